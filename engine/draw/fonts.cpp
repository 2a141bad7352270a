// The engine object's score fonts and the placing of texts.
#include "draw/fonts.h"

#include "draw/enginedc.h"
#include "model/settings.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// Steps a fitting loop may take: each step moves the width by one unit, so
// no sane text needs more, and a text engine that snaps sizes cannot hold
// the loop.
constexpr int kMaxFitSteps = 2000;

bool validFont(SvxDrawState* engine, int n)
{
    return engine && n >= 1 && n <= kScoreFonts && engine->fonts[n];
}

} // namespace

bool NLogFont::ChooseLogFont(FontDialogHook dialog, void* owner, platform::DeviceContext* printer)
{
    if (!dialog)
        return false;
    platform::LogFont chosen = logFont;
    chosen.width = 0;
    int tenths = pointSize * 10;
    platform::ColorRef chosenColor = color;
    if (!dialog(owner, printer, &chosen, &tenths, &chosenColor))
        return false;
    pointSize = std::clamp(tenths / 10, 4, 128);
    keptPointSize = pointSize;
    logFont = chosen;
    logFont.height = pointSize; // the point size until the font is bound
    logFont.width = 0;
    color = chosenColor;
    if (dc)
        SetDC(dc, dpi);
    return true;
}

// ---------------------------------------------------------------------------


void NewFonts(SvxDrawState* engine)
{
    if (!engine)
        return;
    IniBatch batch(engine->Settings());
    for (int k = 1; k <= kScoreFonts; ++k) {
        delete engine->fonts[k];
        engine->fonts[k] = new NLogFont(INI_FONT_FACE + 2 * (k - 1), engine->Settings());
    }
}

void DeleteFonts(SvxDrawState* engine)
{
    if (!engine)
        return;
    for (NLogFont*& f : engine->fonts) {
        delete f;
        f = nullptr;
    }
}

void SetDCAll(SvxDrawState* engine, platform::DeviceContext* dc, int dpi)
{
    if (!engine)
        return;
    for (int k = 1; k <= kScoreFonts; ++k)
        if (engine->fonts[k])
            engine->fonts[k]->SetDC(dc, dpi);
}

NLogFont* GetFont(SvxDrawState* engine, int n)
{
    return validFont(engine, n) ? engine->fonts[n] : nullptr;
}

void SetFitWidth(SvxDrawState* engine, int n, const char*, int value)
{
    if (validFont(engine, n))
        engine->fonts[n]->fitWidth = value;
}

void SetFitHeight(SvxDrawState* engine, int n, const char*, int value)
{
    if (validFont(engine, n))
        engine->fonts[n]->fitHeight = value;
}

platform::DcSize TextExtent(const NLogFont& font, const char* text)
{
    if (!font.dc || !text)
        return {};
    return MeasureTextLines(font.dc, font.logFont, text);
}

int TextWidth(SvxDrawState* engine, int n, const char* text)
{
    return validFont(engine, n) ? TextExtent(*engine->fonts[n], text).cx : 0;
}

int TextHeight(SvxDrawState* engine, int n, const char* text)
{
    return validFont(engine, n) ? TextExtent(*engine->fonts[n], text).cy : 0;
}

platform::DcSize MeasureFitted(SvxDrawState* engine, NLogFont& copy, const char* text)
{
    const platform::DcSize first = TextExtent(copy, text);
    const Song* song = SongOf(engine);
    if (!song || song->settings.reduction == 100)
        return first;
    if (copy.logFont.height < 0)
        copy.logFont.height = copy.charHeight;
    if (copy.logFont.width <= 0)
        copy.logFont.width = copy.charWidth;
    platform::DcSize m = TextExtent(copy, text);
    for (int i = 0; i < kMaxFitSteps && m.cx < first.cx; ++i) {
        ++copy.logFont.width;
        m = TextExtent(copy, text);
    }
    for (int i = 0; i < kMaxFitSteps && m.cx > first.cx && copy.logFont.width > 1; ++i) {
        --copy.logFont.width;
        m = TextExtent(copy, text);
    }
    return m;
}

namespace {

// The reference point moved so that a box of w x h is aligned by the flags
// (halves rounded toward zero).
void align(int& x, int& y, int w, int h, unsigned flags)
{
    if (flags & kTextRight)
        x -= w;
    else if (flags & kTextCenter)
        x -= w / 2;
    if (flags & kTextBottom)
        y -= h;
    else if (flags & kTextMiddle)
        y -= h / 2;
}

} // namespace

int PlaceText(SvxDrawState* engine, int x, int y, const char* text, int n, unsigned flags)
{
    if (!validFont(engine, n) || !text)
        return 0;
    NLogFont copy(*engine->fonts[n]);
    const platform::DcSize m = MeasureFitted(engine, copy, text);
    if (const Song* song = SongOf(engine)) {
        x += song->settings.leftMargin;
        y += song->settings.topMargin;
    }
    align(x, y, m.cx, m.cy, flags);
    if (engine->drawing)
        engine->display.AddText(x, y, n, text, copy.fitWidth, copy.fitHeight);
    return m.cy;
}

namespace {

// A part of a chord name in its font (3, or 14 raised, 15 lowered).
struct ChordPart {
    int kind;
    std::string text;
    int width;
};

// True when PutText draws the text in parts: a chord name (font 3) with the
// chord option of the song, all three fonts there.
bool inParts(SvxDrawState* engine, const char* text, int n)
{
    const Song* song = SongOf(engine);
    return n == 3 && song && (song->settings.printMode & PrintModeChord) && text && validFont(engine, 3) &&
           validFont(engine, 14) && validFont(engine, 15);
}

// The parts of a chord name and their widths, in copies of the fonts taken
// before the parts are placed. Normal characters that follow one another
// make one part: the page then holds the words as one text, which a reader
// of the page (a search of a PDF) finds as written. Returns the width of
// them all.
int chordParts(SvxDrawState* engine, const NLogFont (&copies)[3], const char* text, std::vector<ChordPart>& parts)
{
    std::string_view rest(text);
    // Every part takes at least one byte of the text, so the split ends.
    while (!rest.empty()) {
        std::string piece;
        const int kind = SplitChordName(engine, rest, piece);
        if (piece.empty() || piece.size() > rest.size())
            break;
        rest.remove_prefix(piece.size());
        if (kind == 3 && !parts.empty() && parts.back().kind == 3)
            parts.back().text += piece;
        else
            parts.push_back({kind, std::move(piece), 0});
    }
    int W = 0;
    for (ChordPart& p : parts) {
        p.width = TextExtent(p.kind == 14 ? copies[0] : p.kind == 15 ? copies[2] : copies[1], p.text.c_str()).cx;
        W += p.width;
    }
    return W;
}

} // namespace

int PutText(SvxDrawState* engine, int x, int y, const char* text, int n, unsigned flags)
{
    if (!inParts(engine, text, n))
        return PlaceText(engine, x, y, text, n, flags);
    const NLogFont copies[3] = {*engine->fonts[14], *engine->fonts[3], *engine->fonts[15]};
    const int H = TextExtent(copies[1], text).cy;
    std::vector<ChordPart> parts;
    const int W = chordParts(engine, copies, text, parts);
    align(x, y, W, H, flags);
    for (const ChordPart& p : parts) {
        const int py = p.kind == 14 ? y - H / 5 : p.kind == 15 ? y + H / 5 : y;
        PlaceText(engine, x, py, p.text.c_str(), p.kind, 0);
        x += p.width;
    }
    return H;
}

int PutTextWidth(SvxDrawState* engine, const char* text, int n)
{
    if (!inParts(engine, text, n))
        return TextWidth(engine, n, text);
    const NLogFont copies[3] = {*engine->fonts[14], *engine->fonts[3], *engine->fonts[15]};
    std::vector<ChordPart> parts;
    return chordParts(engine, copies, text, parts);
}

int PartsRoom(SvxDrawState* engine, const char* text, int n)
{
    if (!inParts(engine, text, n))
        return 0;
    const NLogFont copies[3] = {*engine->fonts[14], *engine->fonts[3], *engine->fonts[15]};
    std::vector<ChordPart> parts;
    chordParts(engine, copies, text, parts);
    const bool offLine = std::any_of(parts.begin(), parts.end(), [](const ChordPart& p) { return p.kind != 3; });
    return offLine ? 2 * (TextHeight(engine, n, " ") / 5) : 0;
}

bool DrawTextBitmap(SvxDrawState* engine, int kind, const char* text, platform::DeviceContext* textBitmap,
                    platform::DeviceContext* target, int x, int y, int width, int height, int targetDpi)
{
    const int n = kind == kWordsRectLyric   ? kMeasureTextLyric
                  : kind == kWordsRectChord ? kMeasureTextChord
                                            : kMeasureTextMarker;
    if (!validFont(engine, n) || !textBitmap || !text)
        return false;
    NLogFont* font = engine->fonts[n];
    platform::DeviceContext* boundDc = font->dc;
    const int boundDpi = font->dpi;
    textBitmap->SetBkMode(platform::TRANSPARENT);
    font->SetDC(textBitmap, engine->GetDpiY());
    font->DrawTextAt(platform::TA_LEFT | platform::TA_TOP, 0, 0, text);
    const bool ok = StretchTextBitmap(target, textBitmap, x, y, width, height, targetDpi, engine->GetDpiY(),
                                      std::max(1, engine->reduction));
    // The bitmap belongs to the caller and may go at any time: the font goes
    // back to the device it was bound to.
    if (boundDc)
        font->SetDC(boundDc, boundDpi);
    else
        font->dc = nullptr;
    return ok;
}
