#include "draw/measure.h"

#include "draw/fonts.h"
#include "draw/logfont.h"
#include "draw/pagedraw.h"

#include <vector>

namespace {

// Runs a piece of the drawing with the display list switched off.
template <typename F>
int measured(SvxDrawState* engine, F&& draw)
{
    const int saved = engine->drawing;
    engine->drawing = 0;
    const int result = draw();
    engine->drawing = saved;
    return result;
}

} // namespace

int DrawMeasure::TextWidth(int font, const char* text)
{
    return ::TextWidth(engine_, font, text);
}

int DrawMeasure::TextHeight(int font, const char* text)
{
    return ::TextHeight(engine_, font, text);
}

int DrawMeasure::PartsRoom(int font, const char* text)
{
    return ::PartsRoom(engine_, text, font);
}

int DrawMeasure::GlyphWidth(int id)
{
    return ::GlyphWidth(engine_, id);
}

int DrawMeasure::GlyphHeight(int id)
{
    return ::GlyphHeight(engine_, id);
}

int DrawMeasure::ClefAreaWidth()
{
    return ::ClefAreaWidth(engine_);
}

int DrawMeasure::KeyAndBarlineWidth(int m, int kind)
{
    return measured(engine_, [&] { return KeyAndBarline(engine_, m, 0, 0, 0, kind); });
}

int DrawMeasure::MetreWidth(int m, int kind)
{
    return measured(engine_, [&] { return DrawMetre(engine_, m, 0, 0, kind); });
}

int DrawMeasure::TitleBlockHeight()
{
    return measured(engine_, [&] { return DrawTitleBlock(engine_, 0); });
}

bool DrawMeasure::FoldRowTexts(int m)
{
    // The row is placed as its page will draw it; where it stands across
    // the page does not matter, as its texts and its staves' end move with it.
    std::vector<SvxDrawState::FoldedText> folded;
    engine_->foldedTexts = &folded;
    measured(engine_, [&] { return draw_score(engine_, 0, 0, m); });
    engine_->foldedTexts = nullptr;
    bool changed = false;
    for (const SvxDrawState::FoldedText& f : folded) {
        const bool done = f.kind == 3 ? ReplaceChordText(engine_, f.row, f.measure, f.text.c_str())
                                      : ReplaceLyricText(engine_, f.row, f.measure, f.text.c_str());
        changed = changed || done;
    }
    return changed;
}

bool DrawMeasure::ReadFontText(int font, const char* text)
{
    if (font < 1 || font > 21 || !engine_->fonts[font])
        return false;
    engine_->fonts[font]->ReadLogFont(text);
    engine_->fonts[font]->SetMetrics();
    return true;
}

std::string DrawMeasure::FontText(int font)
{
    if (font < 1 || font > 21 || !engine_->fonts[font])
        return {};
    return engine_->fonts[font]->LogFontText();
}
