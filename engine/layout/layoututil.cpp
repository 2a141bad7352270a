/*
 * Gives the layout bounded, null-safe access to the song's measures and the facts about them that
 * row filling and drawing need: printed neighbours, the key a staff shows, metre changes, text
 * repeats, staff intervals and the vertical room of chord names and markers. MeasureAt is the
 * bounds-checked entry point the other measure helpers go through. The text-repeat index lives in
 * engine->textRepeats and is built on first use, then reused until its found flag is cleared.
 * TextLines splits engine text into lines; MarkerLines counts them, and WrapText rewraps them,
 * breaking each overlong line with WrapLine.
 */
#include "layout/layoututil.h"

#include "model/measure.h"
#include "model/measuretext.h"
#include "model/miditext.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace layout {

int MeasureCount(SvxLayoutState* engine)
{
    const Song* song = engine && engine->system ? engine->system->song : nullptr;
    if (!song)
        return 0;
    // The song's own count caps the list's only when positive, e.g. 40 listed and 32 own gives 32,
    // while 0 own gives all 40.
    return song->songMeasureCount > 0 ? std::min(song->measureCount, song->songMeasureCount) : song->measureCount;
}

Measure* MeasureAt(SvxLayoutState* engine, int m)
{
    // GetMeasure is only reached with an index inside 0 .. MeasureCount - 1.
    if (m < 0 || m >= MeasureCount(engine))
        return nullptr;
    return GetMeasure(engine, m);
}

int PrevShown(SvxLayoutState* engine, int m)
{
    for (int i = m - 1; i >= 0; --i)
        if (Shown(MeasureAt(engine, i)))
            return i;
    return -1;
}

int NextShown(SvxLayoutState* engine, int m)
{
    // A negative m starts the search at measure 0; the loop ends at the first index MeasureAt
    // rejects.
    for (int i = std::max(m, 0);; ++i) {
        Measure* ms = MeasureAt(engine, i);
        if (!ms)
            return -1;
        if (Shown(ms))
            return i;
    }
}

KeySigns KeyOf(SvxLayoutState* engine, int m, int capo)
{
    const Measure* ms = MeasureAt(engine, m);
    const int k = ms && ms->key && ms->key->keyIndex <= 14 ? ms->key->keyIndex : 7;
    const int t = TransposeKey(k, capo);
    KeySigns s;
    // E.g. t = 10 gives 3 sharps and t = 4 gives 3 flats; both are capped at 7.
    s.sharps = std::min(t >= 8 ? t - 7 : 0, 7);
    s.flats = std::min(t <= 6 ? 7 - t : 0, 7);
    return s;
}

bool MeterDiffers(const Measure* a, const Measure* b)
{
    // A measure or metre that is missing never counts as a change.
    if (!a || !b || !a->meter || !b->meter)
        return false;
    return a->meter->numerator != b->meter->numerator || a->meter->denominator != b->meter->denominator ||
           a->meter->scale != b->meter->scale;
}

const std::vector<int32_t>* TextRepeatsOf(SvxLayoutState* engine, int measure)
{
    auto& repeats = engine->textRepeats;
    // The index is built once and then reused until found is cleared.
    if (!repeats.found) {
        repeats.found = true;
        repeats.of.clear();
        const NMidiText* text = engine->GetMidiText();
        int32_t at = 0;
        for (const TextRepeat* r = text ? text->pRepeat : nullptr; r; r = r->next, ++at) {
            // `at` is the entry's position in the repeat list; only entries naming an earlier
            // entry are kept, so self and forward references drop out.
            if (r->source < 0 || r->source >= at)
                continue;
            // E.g. entry 5 repeating entry 2 grows the table to at least 3 slots and appends 5 to
            // slot 2.
            if (static_cast<size_t>(r->source) >= repeats.of.size())
                repeats.of.resize(static_cast<size_t>(r->source) + 1);
            repeats.of[static_cast<size_t>(r->source)].push_back(at);
        }
    }
    // The returned pointer points into the index, so it stays usable only until the index is
    // rebuilt.
    if (measure < 0 || static_cast<size_t>(measure) >= repeats.of.size() ||
        repeats.of[static_cast<size_t>(measure)].empty())
        return nullptr;
    return &repeats.of[static_cast<size_t>(measure)];
}

Track* RowTrack(SvxLayoutState* engine, int row)
{
    if (!engine || !engine->system)
        return nullptr;
    for (Track* t = engine->system->tracks; t; t = t->next)
        if (t->dan_no == row)
            return t;
    return nullptr;
}

int IntervalOf(SvxLayoutState* engine, const Track* track)
{
    const Song* song = engine && engine->system ? engine->system->song : nullptr;
    // No track, no song or a non-tablature track gives the plain interval of 20.
    if (!track || track->tab == 0 || !song)
        return 20;
    // E.g. a ratio of 150 gives 30; the result never drops below 1.
    return std::max(1, 20 * song->settings.tabLineRatio / 100);
}

int ChordPartsRoom(SvxLayoutState* engine, int row, int first, int last)
{
    int room = 0;
    for (int m = first; m <= last; ++m)
        if (Shown(MeasureAt(engine, m)))
            if (const char* c = GetChordText(engine, row, m))
                room = std::max(room, engine->measure->PartsRoom(kMeasureTextChord, c));
    return room;
}

int MarkerLines(SvxLayoutState* engine, int row, int first, int last)
{
    int lines = 0;
    for (int m = first; m <= last; ++m)
        if (Shown(MeasureAt(engine, m)))
            if (const char* t = GetMarkerText(engine, row, m))
                lines = std::max(lines, static_cast<int>(TextLines(t).size()));
    return lines;
}

std::vector<TextLine> TextLines(const char* text)
{
    // Starting with one line means null or empty text still yields a single empty plain line.
    std::vector<TextLine> lines(1);
    const std::string_view all = text ? text : "";
    size_t at = 0;
    for (MeasureTextItem item = MeasureTextItemAt(all, 0); item.kind != MeasureTextItem::End;
         at += item.length, item = MeasureTextItemAt(all, at)) {
        // A break's own characters are not copied into either line.
        if (item.kind == MeasureTextItem::LineBreak) {
            lines.emplace_back();
            continue;
        }
        if (item.kind == MeasureTextItem::Separator)
            lines.back().plain = false;
        lines.back().text += all.substr(at, item.length);
    }
    return lines;
}

std::vector<std::string> WrapLine(SvxLayoutState* engine, int font, const std::string& line, int room)
{
    std::vector<std::string> pieces;
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        // Blanks are skipped only after the first piece, so a line's leading blanks are kept.
        while (!pieces.empty() && i < n && line[i] == ' ')
            ++i;
        if (i >= n)
            break;
        size_t end = i;
        size_t blank = std::string::npos;
        while (end < n) {
            // Each step covers a whole text item, so an escaped character is never split.
            const size_t next = end + MeasureTextItemAt(line, end).length;
            // `end > i` lets a piece take its first item even when that item alone is wider than
            // the room.
            if (end > i && engine->measure->TextWidth(font, line.substr(i, next - i).c_str()) > room)
                break;
            if (line[end] == ' ')
                blank = end;
            end = next;
        }
        // The cut goes at the last blank only when the line goes on past this piece and the blank
        // is not the piece's start.
        const size_t cut = end < n && blank != std::string::npos && blank > i ? blank : end;
        std::string piece = line.substr(i, cut - i);
        while (!piece.empty() && piece.back() == ' ')
            piece.pop_back();
        pieces.push_back(piece);
        i = cut;
    }
    return pieces;
}

std::string WrapText(SvxLayoutState* engine, int font, const char* text, int room, bool anyLine, uint64_t* joined)
{
    std::vector<std::string> out;
    uint64_t outJoined = 0;
    auto add = [&](std::string line, bool goesOn) {
        // Only the first 64 output lines can be marked as joined, one bit each.
        if (goesOn && out.size() < 64)
            outJoined |= uint64_t{1} << out.size();
        out.push_back(std::move(line));
    };
    const std::vector<TextLine> lines = TextLines(text);
    for (size_t l = 0; l < lines.size(); ++l) {
        const TextLine& line = lines[l];
        // The first input line never carries a joined bit.
        const bool goesOn = joined && l > 0 && l < 64 && ((*joined >> l) & 1);
        // Non-plain lines stay whole unless anyLine is set.
        if ((!line.plain && !anyLine) || engine->measure->TextWidth(font, line.text.c_str()) <= room) {
            add(line.text, goesOn);
            continue;
        }
        bool first = true;
        for (std::string& piece : WrapLine(engine, font, line.text, room)) {
            add(std::move(piece), first ? goesOn : true);
            first = false;
        }
    }
    if (joined)
        *joined = outJoined;
    std::string wrapped;
    for (size_t l = 0; l < out.size(); ++l)
        wrapped += (l ? "\\n" : "") + out[l];
    return wrapped;
}

} // namespace layout
