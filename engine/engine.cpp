#include "svx.h"

#include "common/filehelp.h"
#include "common/smfjudge.h"
#include "draw/enginedc.h"
#include "draw/fonts.h"
#include "draw/printsettings.h"
#include "model/miditext.h"
#include "read/textread.h"
#include "platform/cp932.h"
#include "platform/dc.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// DeviceMetrics

int DeviceMetrics::GetWidth() const
{
    if (!dpi360 || logPixelsX <= 0)
        return horzRes;
    return static_cast<int>(static_cast<long long>(horzRes) * 360 / logPixelsX);
}

int DeviceMetrics::GetHeight() const
{
    if (!dpi360 || logPixelsY <= 0)
        return vertRes;
    return static_cast<int>(static_cast<long long>(vertRes) * 360 / logPixelsY);
}

void DeviceMetrics::Read(platform::DeviceContext* dc)
{
    if (!dc)
        return;
    horzRes = dc->GetDeviceCaps(platform::HORZRES);
    vertRes = dc->GetDeviceCaps(platform::VERTRES);
    logPixelsX = dc->GetDeviceCaps(platform::LOGPIXELSX);
    logPixelsY = dc->GetDeviceCaps(platform::LOGPIXELSY);
}

// ---------------------------------------------------------------------------
// Construction

SVX_ENGN::SVX_ENGN() : stages(DefaultStages())
{
    for (const char* const* p = kDefaultUpperChords; *p; ++p)
        upperChords.emplace_back(*p);
    for (const char* const* p = kDefaultLowerChords; *p; ++p)
        lowerChords.emplace_back(*p);
    SetRhythmFromGS(this, nullptr);
    // A changed text model that goes writes through the stage table, as
    // every other write of it does.
    writeMidiText = [this](NMidiText* text, int save) {
        if (stages.WriteMidiText)
            stages.WriteMidiText(text, save);
    };
}

SVX_ENGN::~SVX_ENGN()
{
    ResetReadyToPrint();
    image.clear();
    // A model still held (the window was not closed through CloseSettings)
    // goes with the engine object.
    if (midiText) {
        NMidiText* t = midiText;
        SetMidiText(nullptr);
        delete t;
    }
    if (std::any_of(std::begin(fonts), std::end(fonts), [](NLogFont* f) { return f != nullptr; }) &&
        stages.DeleteFonts)
        stages.DeleteFonts(this);
    ClearWordsRects(this);
    pool.FreeAll();
    display.Clear();
}

NScorvexFilenames::NScorvexFilenames()
{
    readyFlag = 0;
    syncTimeCount = 0;
}

NScorvexFilenames::~NScorvexFilenames()
{
    ResetReadyToPrint();
}

void SVX_ENGN::SetMidiText(NMidiText* text)
{
    midiText = text;
    if (text)
        text->SetOwner(this);
}

// ---------------------------------------------------------------------------
// LoadFile

namespace {

// The image of a MIDI file to keep, the file whole (offsets are said alike
// by every program), judged as it is taken: a file that every reader of the
// suite refuses by its header (common::JudgeSmf) is not kept, and `why` says
// why.
bool acceptImage(const uint8_t* data, size_t length, SmfImage& kept, std::string& why)
{
    kept.assign(data, data + length);
    const common::SmfJudgement& judged = kept.judged();
    if (judged.refusal != common::SmfRefusal::None && judged.refusal != common::SmfRefusal::NothingRead) {
        why = common::SmfRefusalText(judged);
        return false;
    }
    return true;
}

} // namespace

const char* SVX_ENGN::LoadFile(const char* path, PrintSettings* settings, const char* text, const void* data,
                               long size)
{
    // An empty path keeps the image and the paths as they are.
    if (path && *path) {
        SmfImage kept;
        std::string why = kMsgNotFoundMidi;
        bool ok = false;
        if (data) {
            ok = acceptImage(static_cast<const uint8_t*>(data), static_cast<size_t>(std::max(size, 0L)), kept, why);
        } else if (common::FileSize(path) == 0) {
            ok = acceptImage(nullptr, 0, kept, why); // said as an empty file
        } else {
            size_t n = 0;
            char* buf = common::ReadWholeFile(path, &n);
            if (buf)
                ok = acceptImage(reinterpret_cast<const uint8_t*>(buf), n, kept, why);
            common::FreeBlock(buf);
        }
        if (!ok) {
            // Nothing changes: the previous image, paths, text and layout stay.
            nError(this, why, kCaptionFileError);
            return nullptr;
        }
        ResetReadyToPrint();
        pageCount = 0;
        image = std::move(kept);
        ++imageSerial;
        midiPath = path;
        textPath = SettingsTextPath(midiPath);
    }
    SetRowMask(this, nullptr);

    // The caller's text may be the old model's own: keep a copy first.
    std::string given;
    if (text)
        given = text;
    if (midiText) {
        NMidiText* old = midiText;
        SetMidiText(nullptr);
        delete old; // may ask whether to save a changed text
    }
    auto* model = new NMidiText(this);
    SetMidiText(model);
    if (text) {
        model->ReplaceMidiText(given.c_str());
    } else {
        PrintSettings local = settings ? *settings : DefaultPrintSettings();
        stages.ReadMidiText(model, settings ? settings : &local);
        if (!model->GetText())
            stages.WriteMidiText(model, 0);
    }
    return model->GetText();
}

// ---------------------------------------------------------------------------
// CalcPage and the layout

void SVX_ENGN::ResetReadyToPrint()
{
    FreePageStates(this);
    if (system)
        FreeSong(this);
    readyFlag = 0;
}

int SVX_ENGN::ReadyToGo(int width, int height, const PrintSettings* settings)
{
    if (readyFlag)
        return pageCount;
    auto abandon = [this]() {
        FreePageStates(this);
        FreeSong(this);
        pageCount = 0;
        return kLayoutAbandoned;
    };
    if (!StartPageStates(this) || !AllocSystem(this))
        return abandon();

    SetLineInterval(this, nullptr);
    Song* song = system->song;
    std::string name = platform::Cp932Cut(platform::PathToCp932(FileNamePart(textPath)), sizeof song->fileName - 1);
    std::memcpy(song->fileName, name.data(), name.size());
    song->settings = *settings;
    song->settings.printStart = settings->printStart > 0 ? settings->printStart - 1 : settings->countIn;

    FreeMeasures(this);
    system->currentTrack = nullptr;
    system->currentTrackIndex = 0;
    system->pageWidth = static_cast<unsigned>(width);
    system->pageHeight = height;
    stages.nmain(this);
    if (!system)
        return abandon();

    const PrintSettings& s = system->song->settings;
    drawBounds = {0, 0, width, height};
    drawBounds.left = s.leftMargin > 0 ? 0 : -s.leftMargin;
    drawBounds.right = width - s.leftMargin;
    drawBounds.top = s.topMargin > 0 ? 0 : -s.topMargin;
    drawBounds.bottom = height - s.topMargin;

    const long long areaWidth = static_cast<long long>(width) - s.leftMargin - s.rightMargin;
    const long long areaHeight = static_cast<long long>(height) - s.topMargin - s.bottomMargin;
    int result;
    if (areaWidth <= 0 || areaHeight <= 0 || areaWidth > INT_MAX || areaHeight > INT_MAX) {
        // Margins that leave no room: nothing of the song fits at this size.
        result = 0;
    } else {
        result = stages.MIDI_step4(this, static_cast<int>(areaWidth), static_cast<int>(areaHeight));
        if (result == kLayoutAbandoned)
            return abandon();
    }
    pageCount = result;
    readyFlag = 1;
    return result;
}

int SVX_ENGN::CalcPage(platform::DeviceContext* canvas, PrintSettings* settings, const char* text)
{
    if (!settings)
        return 0;
    if (!canvas) {
        // Only the text model's lists are rebuilt; the model building
        // replaces any layout, so the layout goes first.
        ResetReadyToPrint();
        pageCount = 0;
        if (midiText) {
            midiText->FreeLists();
            stages.ReadMidiText(midiText, settings);
        }
        return 0;
    }
    display.canvas = canvas;
    ResetReadyToPrint();
    if (!midiText) {
        pageCount = 0;
        return 0;
    }
    if (text) {
        midiText->ReplaceMidiText(text);
        midiText->FreeLists();
        stages.ReadMidiText(midiText, settings);
        const RowMask keep = rowMask;
        SetRowMask(this, &keep);
    } else {
        *midiText->GetPrintSettings() = *settings;
        stages.WriteMidiText(midiText, 0);
    }

    // The reduction is never below 1: the page size is divided by it.
    int r = std::max(1, static_cast<int>(settings->reduction));
    settings->reduction = 100;
    reduction = r;
    stages.SetDCAll(this, canvas, GetDpiY());

    int result = 0;
    bool laidOut = false;
    for (int pass = 0; pass < 100 && r > 1; ++pass) {
        reduction = r;
        const int w = static_cast<int>(static_cast<long long>(GetPageWidth()) * 100 / r);
        const int h = static_cast<int>(static_cast<long long>(GetPageHeight()) * 100 / r);
        result = ReadyToGo(w, h, settings);
        if (result == kLayoutAbandoned) {
            result = 0;
            laidOut = false;
            break;
        }
        laidOut = true;
        if (result > 0)
            break;
        // result is minus the percentage that fits: jump straight there.
        const long long n = static_cast<long long>(r) * -static_cast<long long>(result) / 100;
        r = (n > 0 && n < r) ? static_cast<int>(n) : r - 1;
        ResetReadyToPrint();
        const RowMask keep = rowMask;
        SetRowMask(this, &keep);
    }
    // A layout that never ran leaves nothing to report as pages.
    pageCount = laidOut ? result : 0;
    settings->reduction = r;
    reduction = r;
    return pageCount;
}

// ---------------------------------------------------------------------------
// The settings-text model's lists, rebuilt by every stage of the engine

int NMidiText::ReadMidiText(PrintSettings* caller)
{
    // The owner is the engine object that holds the model.
    SVX_ENGN* e = static_cast<SVX_ENGN*>(owner);
    if (!e || !caller)
        return 1;
    FreeLists();
    // The model is built afresh; a layout the engine held goes first.
    e->ResetReadyToPrint();
    if (!AllocSystem(e)) {
        SetRhythm(0, 4, 4);
        SetKey(0, 7, 0);
        return 1;
    }
    Song* song = e->system->song;
    song->settings = *caller;
    const std::string name =
        platform::Cp932Cut(platform::PathToCp932(FileNamePart(e->GetTextFileName())), sizeof song->fileName - 1);
    std::memcpy(song->fileName, name.data(), name.size());

    // The lists hold every staff row by the song's own numbering, whatever
    // rows the engine shows: the print mask is put aside while the steps run.
    const RowMask shown = e->rowMask;
    const RowMask working = e->workRowMask;
    SetRowMask(e, nullptr);
    // The steps read the engine's text model: this one while they run.
    NMidiText* held = e->midiText;
    e->midiText = this;
    readingLists = true;
    if (e->stages.nmain)
        e->stages.nmain(e);
    readingLists = false;
    e->midiText = held;
    e->rowMask = shown;
    e->workRowMask = working;

    if (e->system && e->system->song)
        copyFromSong(caller, FileDivision(e));
    else {
        SetRhythm(0, 4, 4);
        SetKey(0, 7, 0);
    }
    PackRows();
    FreeSong(e);
    return 1;
}

// ---------------------------------------------------------------------------
// PrintPage

void SVX_ENGN::PrintPage(platform::DeviceContext* canvas, int page, int width, int height)
{
    if (!system)
        return;
    if (canvas)
        display.canvas = canvas;
    platform::DeviceContext* dc = display.canvas;
    if (!dc)
        return;
    if (width == 0)
        width = GetDeviceWidth();
    if (height == 0)
        height = GetDeviceHeight();
    ClearWordsRects(this);
    const int r = std::max(1, reduction);
    display.reduction = r;

    // Map the layout onto the target, keeping the previous mapping.
    const PageMapping previous = SetPageMapping(dc, GetPageWidth(), GetPageHeight(), r, width, height);
    stages.SetDCAll(this, dc, GetDpiY());
    stages.DrawPage(this, page);
    RestorePageMapping(dc, previous);
}

// ---------------------------------------------------------------------------
// Settings

void SVX_ENGN::OpenSettings(PrintSettings* settings)
{
    IniBatch batch(Settings());
    stages.NewFonts(this);
    ReadPrintSettings(this, settings);
}

void SVX_ENGN::CloseSettings(PrintSettings* settings)
{
    stages.DeleteFonts(this);
    ResetReadyToPrint();
    if (midiText) {
        NMidiText* t = midiText;
        delete t; // may ask whether to save a changed text
        SetMidiText(nullptr);
    }
    WritePrintSettings(this, settings);
    ResetReadyToPrint();
    // Everything below points into the pool.
    for (NWordsRect*& head : wordsRects)
        head = nullptr;
    for (auto& last : wordsRectIndex.last)
        last.clear();
    pool.FreeAll();
}

// ---------------------------------------------------------------------------
// Settings and font dialog

int nSetLFPointer(SVX_ENGN* engine, int code, void* recordOrOwner, platform::DeviceContext* printer)
{
    if (!engine)
        return 0;
    if (code == NPT_NEW) {
        engine->OpenSettings(static_cast<PrintSettings*>(recordOrOwner));
        return 1;
    }
    if (code == NPT_DELETE) {
        engine->CloseSettings(static_cast<PrintSettings*>(recordOrOwner));
        return 1;
    }
    NLogFont* font = GetFont(engine, code);
    if (!font || !font->ChooseLogFont(engine->stages.fontDialog, recordOrOwner, printer))
        return 0;
    font->WriteLogFont(nullptr);
    return 1;
}
