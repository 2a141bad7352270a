#include "draw/measure.h"

#include "draw/fonts.h"
#include "draw/logfont.h"
#include "draw/pagedraw.h"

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
