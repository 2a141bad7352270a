#include "engrave.h"

#include "app/print/scoreprint.h"
#include "common/filehelp.h"
#include "engine/draw/glyphs.h"
#include "engine/model/miditext.h"
#include "engine/model/settingsstore.h"
#include "engine/read/smfread.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engrave {

QImage PageImage(int width, int height, int dpi)
{
    QImage image(width, height, QImage::Format_RGB32);
    const int perMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMeter);
    image.setDotsPerMeterY(perMeter);
    image.fill(Qt::white);
    return image;
}

Engraver::Engraver()
    : store_(std::make_unique<SettingsStore>()), musicFont_(std::make_unique<SvxFontManager>())
{
    LoadMusicFont(*store_, *musicFont_);
    readOnly_ = std::make_unique<IniReadOnly>(*store_);
    engine_ = std::make_unique<NScorvexFilenames>();
    engine_->settingsStore = store_.get();
    engine_->musicFont = musicFont_.get();
    engine_->leftOutSink = [this](const ::LeftOut& notice) {
        limits_.push_back(notice);
        // The song's own texts a notice quotes are code page 932.
        std::fprintf(stderr, "svx-engrave: %s\n", platform::Cp932ToUtf8(LeftOutEnglish(notice)).c_str());
    };
    engine_->OpenSettings(&settings_);
}

Engraver::~Engraver()
{
    // The engine goes without CloseSettings, and before the settings it
    // reads: the settings file stays as it was.
    engine_.reset();
    readOnly_.reset();
}

void Engraver::UsePrintPage()
{
    // The layout measures on a small image; the page is the stand-in's.
    useLayoutImage(8, 8, platform::kPdfResolution);
    scoreprint::BindStandInDevice(*engine_);
    scoreprint::HoldToPrintPage(*engine_, settings_);
    printPage_ = true;
}

void Engraver::UseImagePage(int width, int height, int dpi)
{
    useLayoutImage(width, height, dpi);
    engine_->SetDevice(layoutDc_.get());
    scoreprint::HoldToPrintPage(*engine_, settings_);
    printPage_ = false;
}

void Engraver::useLayoutImage(int width, int height, int dpi)
{
    // The canvas goes before the image it paints on.
    layoutDc_.reset();
    layoutImage_ = std::make_unique<QImage>(PageImage(width, height, dpi));
    layoutDc_ = platform::QtDeviceContext::ForImage(*layoutImage_);
    engine_->SetCanvas(layoutDc_.get());
}

SVX_ENGN& Engraver::engine()
{
    return *engine_;
}

bool Engraver::Load(const std::string& midi, const std::string& textFile, std::string* error)
{
    std::string text;
    if (!textFile.empty()) {
        size_t n = 0;
        char* buf = common::ReadWholeFile(textFile.c_str(), &n);
        if (!buf) {
            if (error)
                *error = "cannot read the settings text " + textFile;
            return false;
        }
        text.assign(buf, n);
        common::FreeBlock(buf);
    }
    song_ = midi;
    // A FIFO or a device would block the reader or feed it endless bytes: what
    // stands there is named, as for a file that holds too little.
    if (std::string why = platform::WhyNotRegularFile(midi); !why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    if (common::FileSize(midi.c_str()) < 0) {
        if (error)
            *error = "cannot read the MIDI file " + midi;
        return false;
    }
    // A file the engine refuses is refused as every program refuses it, in
    // its words (said by the engine).
    if (!engine_->LoadFile(midi.c_str(), &settings_, textFile.empty() ? nullptr : text.c_str(), nullptr, 0) &&
        engine_->GetImageLength() == 0) {
        if (error)
            *error = midi + " is not read; nothing was written";
        return false;
    }
    if (!textFile.empty())
        readGivenText();
    return true;
}

void Engraver::readGivenText()
{
    // A text found beside the song is read into the settings and the text
    // model's lists as the song is loaded; a text given is read the same way.
    engine_->CalcPage(nullptr, &settings_, nullptr);
}

bool Engraver::LoadImage(const std::string& name, const std::string& image, std::string* error)
{
    song_ = name;
    engine_->LoadFile(name.c_str(), &settings_, nullptr, image.data(), static_cast<long>(image.size()));
    if (engine_->GetImageLength() == 0) {
        if (error)
            *error = name + " is not read; nothing was written";
        return false;
    }
    return true;
}

int Engraver::Layout(int width, int height, int dpi)
{
    UseImagePage(width, height, dpi);
    return Layout();
}

int Engraver::Layout()
{
    if (!layoutDc_)
        UsePrintPage();
    // As a score window lays its song out: the text model's lists, which the
    // song's loading read from the settings text, with the settings.
    pages_ = scoreprint::LayOutForView(engine_.get(), layoutDc_.get(), &settings_, nullptr);
    scoreprint::BindCanvas(*engine_, layoutDc_.get());
    return pages_;
}

int Engraver::Pages() const
{
    return pages_;
}

int Engraver::Reduction() const
{
    return engine_->GetReduction();
}

QImage Engraver::RenderPrintedPage(int page, int dpi)
{
    if (!printPage_ || page < 1 || page > pages_)
        return {};
    // The layout fills the printable area, which lies within the sheet's
    // margins.
    const QPageLayout sheet = platform::PdfPageLayout();
    const QRect paper = sheet.fullRectPixels(dpi);
    const QRect area = sheet.paintRectPixels(dpi);
    QImage printable = PageImage(area.width(), area.height(), dpi);
    if (!RenderPage(page, printable))
        return {};
    QImage whole = PageImage(paper.width(), paper.height(), dpi);
    QPainter painter(&whole);
    painter.drawImage(area.topLeft(), printable);
    painter.end();
    return whole;
}

bool Engraver::RenderPage(int page, QImage& image)
{
    if (page < 1 || page > pages_)
        return false;
    image.fill(Qt::white);
    auto dc = platform::QtDeviceContext::ForImage(image);
    if (!dc || !dc->painter())
        return false;
    engine_->PrintPage(dc.get(), page, image.width(), image.height());
    // The fonts go back to the layout's device before this one goes.
    scoreprint::BindCanvas(*engine_, layoutDc_.get());
    return dc->End();
}

bool Engraver::HasNotes() const
{
    const int tracks = std::min(GetSmfTrackCount(engine_.get()), kMaxSmfTracks);
    for (int i = 0; i < tracks; ++i)
        if (GetTrackNoteCount(engine_.get(), i) > 0)
            return true;
    return false;
}

bool Engraver::LeftOut() const
{
    return ReadLeftOut(engine_.get());
}

std::string Engraver::NoNotesReason() const
{
    // A file the reader refused (said before) gives no track at all.
    if (GetSmfTrackCount(engine_.get()) <= 0)
        return song_ + " is not read; nothing was written";
    return song_ + ": no note could be read; nothing was written";
}

bool Engraver::WritePdf(const std::string& path, std::string* error)
{
    // As the program prints without a printer: the song laid out for the
    // stand-in's page, then every page printed into its PDF.
    if (!printPage_)
        UsePrintPage();
    Layout();
    // The PDF goes to a temporary file first, put in place by End: a song
    // without notes or a failed page leaves no file behind.
    platform::PrintJob job;
    std::string why;
    if (!scoreprint::BeginStandInPdf(job, path, scoreprint::DocumentTitle(*engine_, song_), &why)) {
        if (error)
            *error = why.empty() ? "cannot write " + path : why;
        return false;
    }
    const bool notes = HasNotes();
    int printed = 0;
    if (notes && pages_ > 0)
        scoreprint::PrintPages(*engine_, job, 1, pages_, printed);
    // The fonts go back to the layout's device before the job's goes.
    scoreprint::BindCanvas(*engine_, layoutDc_.get());
    if (!notes || pages_ <= 0) {
        if (error)
            *error = !notes ? NoNotesReason() : song_ + ": the song could not be laid out; nothing was written";
        return false; // the job is abandoned: nothing is written
    }
    if (!job.End(&why)) {
        if (error)
            *error = why.empty() ? "cannot write " + path : why;
        return false;
    }
    return true;
}

} // namespace engrave
