#include "draw/measure.h"

#include "draw/fonts.h"
#include "draw/logfont.h"
#include "draw/pagedraw.h"
#include "layout/layoututil.h"

#include <algorithm>
#include <map>
#include <utility>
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

bool DrawMeasure::FoldRowTexts(int m, int x)
{
    // The row is placed as its page will draw it, where its page draws it:
    // a tempo word too wide for the room before the first measure stands at
    // the page's edge instead.
    // A verse after a first one that took lines below in some measures only
    // would stand lower there than in the others: each verse of a staff
    // row's texts of one kind starts under every line the row's verse
    // before it took, in every measure. Where that moves a verse, the lines
    // its pieces take may change, so the row is placed again until every
    // verse starts where the row's does (the starts only go down, and a text
    // has at most 64 lines; the rounds are bounded all the same).
    SvxDrawState::RowTextFolding folding;
    for (int round = 0; round < 16; ++round) {
        folding.texts.clear();
        engine_->folding = &folding;
        measured(engine_, [&] { return draw_score(engine_, x, 0, m); });
        engine_->folding = nullptr;
        std::map<std::pair<int, int>, std::vector<int>> starts = folding.verseStarts;
        for (const SvxDrawState::RowTextFolding::Text& f : folding.texts) {
            std::vector<int>& s = starts[{f.kind, f.row}];
            for (size_t v = 0; v < f.verseAt.size() && v < f.verseTook.size(); ++v) {
                if (s.size() < v + 2)
                    s.resize(v + 2, 0);
                s[v + 1] = std::max(s[v + 1], f.verseAt[v] + f.verseTook[v]);
            }
        }
        bool lined = true;
        for (const SvxDrawState::RowTextFolding::Text& f : folding.texts) {
            const std::vector<int>& s = starts[{f.kind, f.row}];
            for (size_t v = 1; v < f.verseAt.size(); ++v)
                lined = lined && f.verseAt[v] == s[v];
        }
        if (lined)
            break;
        folding.verseStarts = std::move(starts);
    }
    bool changed = false;
    for (const SvxDrawState::RowTextFolding::Text& f : folding.texts) {
        if (f.text.empty())
            continue;
        // Its lines other than those its verses start on go on with the
        // line before them: placed again, a folded piece stays together.
        uint64_t joined = 0;
        if (!f.verseAt.empty()) {
            const int lines = static_cast<int>(layout::TextLines(f.text.c_str()).size());
            for (int l = 1; l < std::min(lines, 64); ++l)
                joined |= uint64_t{1} << l;
            for (const int at : f.verseAt)
                if (at > 0 && at < 64)
                    joined &= ~(uint64_t{1} << at);
        }
        bool done = false;
        if (f.kind == kMeasureTextChord) {
            done = ReplaceChordText(engine_, f.row, f.measure, f.text.c_str(), joined);
        } else if (f.kind == kMeasureTextLyric) {
            done = ReplaceLyricText(engine_, f.row, f.measure, f.text.c_str(), joined);
        } else if (Measure* ms = layout::MeasureAt(engine_, f.measure)) {
            // The row's marker: its first entry, the one the drawing takes.
            MeasureText* t = ms->markers;
            while (t && t->row != f.row)
                t = t->next;
            done = t && ReplaceEntryText(engine_, t, f.text);
        }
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
