#include "read/textfollow.h"

#include "read/textlex.h"
#include "read/textscan.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// Staff rows a row word, a row text or a part score can name; a row word
// above it is ignored by the reader.
constexpr int kTextRows = 64;

using RowSet = std::bitset<kTextRows + 1>; // bit r: staff row r (from 1)

struct Span {
    size_t begin = 0;
    size_t end = 0;
};

// "r段目" in a Track line, with an "の上" or "の下" behind it.
struct RowWord {
    size_t cut = 0; // where the blanks before it begin: a copy drops [cut, end)
    Span number;
    size_t end = 0;
    int value = 0;
};

// A line of the text as the reader takes it: from the start of the physical
// line its keyword is on to past its line end (and the lines a backslash
// continued it on).
struct Line {
    size_t from = 0;
    size_t to = 0;
};

struct TrackLine : Line {
    int number = 0;
    Span numberSpan;
    std::vector<RowWord> rows;
};

struct RowTextLine : Line {
    int row = 0; // 0: a line the reader ignores
    Span rowSpan;
};

struct PartLine : Line {
    Span field; // the digits the reader takes
};

struct TextLines {
    std::vector<TrackLine> tracks;
    std::vector<RowTextLine> rowTexts;
    std::vector<PartLine> parts;
    size_t end = 0; // where the reader stops: 0x1A, NUL or the end
};

// ParseNumber, telling where the number is written: from its note name, or
// from the first character after the blanks before it.
int numberAt(const char*& p, const char* base, Span& span)
{
    const char* q = p;
    if (!(*q >= 'A' && *q <= 'G'))
        SkipBlanks(q);
    span.begin = static_cast<size_t>(q - base);
    const int value = ParseNumber(p);
    span.end = static_cast<size_t>(p - base);
    return value;
}

// The start of the physical line that holds `at` (a comment line before a
// keyword belongs to no line of ours).
size_t physicalLineStart(const char* base, size_t from, size_t at)
{
    size_t s = at;
    while (s > from && base[s - 1] != '\n')
        --s;
    return s;
}

// The words of a Track line after its number, stepped over as the reader
// reads them (so that a line continued by a backslash ends where the
// reader's does); the row words are kept.
void scanTrackWords(const char*& p, const char* base, TrackLine& line)
{
    std::string text;
    for (bool more = true; more;) {
        const char* before = p;
        switch (MatchKeyword(p)) {
        case KW_NO_RESTS:
        case KW_SLUR:
        case KW_GUITAR:
        case KW_BASS:
        case KW_VIOLA:
        case KW_GCLEF:
        case KW_FCLEF:
        case KW_CCLEF:
        case KW_PIANO:
        case KW_MARK:
            break;
        case KW_NAME1:
        case KW_NAME2:
            ReadUpToClose(p, text, 16, BracketText::Name);
            break;
        case KW_TAB: {
            const int count = std::clamp(ParseNumber(p), 0, 6);
            const char* q = p;
            if (MatchKeyword(q) != KW_SLASH)
                break;
            p = q;
            ParseNumber(p);
            q = p;
            if (MatchKeyword(q) != KW_SLASH)
                break;
            p = q;
            for (int i = 0; i < count; ++i) {
                ParseNumber(p);
                SkipOneCharacter(p);
            }
            q = p;
            if (MatchKeyword(q) == KW_SHOW)
                p = q;
            break;
        }
        case KW_CAPO:
            ParseNumber(p);
            break;
        case KW_RGB:
            for (int i = 0; i < 3; ++i) {
                ParseNumber(p);
                SkipOneCharacter(p);
            }
            break;
        case KW_NONE: {
            if (!StartsNumber(p)) {
                more = false;
                break;
            }
            RowWord w;
            w.cut = static_cast<size_t>(before - base);
            w.value = numberAt(p, base, w.number);
            const int word = MatchKeyword(p);
            if (word == KW_ROW) {
                const char* q = p;
                const int part = MatchKeyword(q);
                if (part == KW_UPPER || part == KW_LOWER)
                    p = q;
                w.end = static_cast<size_t>(p - base);
                line.rows.push_back(w);
            } else if (word != KW_VA) {
                more = false;
            }
            break;
        }
        default:
            more = false;
            break;
        }
    }
}

// The Track, row-text and Part lines of the text, found as the reader's
// second pass finds its lines. Lines of other kinds are passed over to
// their line end (the writer never continues them on another line).
TextLines scanLines(const char* base)
{
    TextLines out;
    const char* p = base;
    while (*p && *p != '\x1A') {
        const size_t start = static_cast<size_t>(p - base);
        const char* keyword = p;
        SkipBlanks(keyword);
        const size_t from = physicalLineStart(base, start, static_cast<size_t>(keyword - base));
        const int code = MatchKeyword(p);
        Line* line = nullptr;
        switch (code) {
        case KW_TRACK: {
            TrackLine& t = out.tracks.emplace_back();
            t.number = numberAt(p, base, t.numberSpan);
            scanTrackWords(p, base, t);
            line = &t;
            break;
        }
        case KW_CHORD:
        case KW_WORDS:
        case KW_MARKER: {
            RowTextLine& r = out.rowTexts.emplace_back();
            const int row = numberAt(p, base, r.rowSpan);
            if (MatchKeyword(p) == KW_ROW && row >= 1 && row <= kTextRows) {
                r.row = row;
                const BracketText kind = code == KW_WORDS ? BracketText::Lyric : BracketText::Item;
                std::string text;
                for (;;) {
                    const int m = ParseNumber(p);
                    if (m <= 0 || !ReadBracketed(p, text, 255, kind))
                        break;
                }
            }
            line = &r;
            break;
        }
        case KW_PART: {
            PartLine& part = out.parts.emplace_back();
            SkipBlanks(p);
            part.field.begin = static_cast<size_t>(p - base);
            for (int k = 0; k < kTextRows && !AtLineEnd(*p) && *p != '\r'; ++k)
                ++p;
            part.field.end = static_cast<size_t>(p - base);
            line = &part;
            break;
        }
        default:
            break;
        }
        SkipToNextLine(p);
        if (line) {
            line->from = from;
            line->to = static_cast<size_t>(p - base);
        }
    }
    out.end = static_cast<size_t>(p - base);
    return out;
}

// The rows of a Part line's digits: digit k is row k + 1.
RowSet partRows(const std::string& text, const Span& field)
{
    RowSet rows;
    for (size_t k = field.begin; k < field.end; ++k)
        if (text[k] == '1')
            rows.set(k - field.begin + 1);
    return rows;
}

// One replacement of the text: [begin, end) becomes `with`.
struct Change {
    size_t begin = 0;
    size_t end = 0;
    std::string with;
};

std::string rowWord(int row)
{
    // "段目"
    return std::to_string(row) + "\x92\x69\x96\xDA";
}

// What the text says of one record before the edit.
struct OldRecord {
    int row = 0;               // its staff row (from 1), 0 when it is not printed
    bool rowWritten = false;   // a row word of its lines sets the row
    std::vector<size_t> lines; // its Track lines
};

// What one record after the edit is to say.
struct NewRecord {
    TrackRecordOrigin origin;
    bool hasRow = false; // false: its lines (or their absence) say it as they stand
    int row = 0;
    int partsFrom = 0;   // a copy: the old row whose part scores it joins
};

} // namespace

bool TrackRecordEdit::Unchanged() const
{
    if (static_cast<int>(after.size()) != before)
        return false;
    for (int m = 0; m < before; ++m) {
        const TrackRecordOrigin& o = after[static_cast<size_t>(m)];
        const bool same = m == 0 && blankFirstBefore ? o.kind == TrackRecordOrigin::Blank
                                                     : o.kind == TrackRecordOrigin::Kept && o.from == m;
        if (!same)
            return false;
    }
    return true;
}

std::string FollowTrackEdit(std::string_view text, const TrackRecordEdit& edit)
{
    std::string out(text);
    if (edit.Unchanged())
        return out;
    const std::string buf(text);
    const char* base = buf.c_str();
    const TextLines lines = scanLines(base);

    const int before = std::max(edit.before, 0);
    const int after = static_cast<int>(edit.after.size());
    auto liveBefore = [&](int t) { return t >= 0 && t < before && !(t == 0 && edit.blankFirstBefore); };

    // What each record said before: its lines and its staff row (a record
    // without a row word is on the row of its number; record 0 on none).
    std::vector<OldRecord> old(static_cast<size_t>(before));
    for (int t = 0; t < before; ++t)
        old[static_cast<size_t>(t)].row = t;
    for (size_t i = 0; i < lines.tracks.size(); ++i) {
        const TrackLine& line = lines.tracks[i];
        if (!liveBefore(line.number))
            continue;
        OldRecord& r = old[static_cast<size_t>(line.number)];
        r.lines.push_back(i);
        for (const RowWord& w : line.rows) {
            if (w.value > kTextRows)
                continue; // the reader passes it over
            r.row = std::max(w.value, 0);
            r.rowWritten = true;
        }
    }

    // Where each record after the edit comes from; a record kept twice is
    // a copy the second time, and one that was not there is new.
    std::vector<NewRecord> records(static_cast<size_t>(after));
    std::vector<int> newNumber(static_cast<size_t>(before), -1);
    for (int m = 0; m < after; ++m) {
        TrackRecordOrigin o = edit.after[static_cast<size_t>(m)];
        if (o.kind == TrackRecordOrigin::Blank && m != 0)
            o = {};
        if ((o.kind == TrackRecordOrigin::Kept || o.kind == TrackRecordOrigin::Copied) && !liveBefore(o.from))
            o = {};
        if (o.kind == TrackRecordOrigin::Kept) {
            int& n = newNumber[static_cast<size_t>(o.from)];
            if (n < 0)
                n = m;
            else
                o.kind = TrackRecordOrigin::Copied;
        }
        records[static_cast<size_t>(m)].origin = o;
    }
    auto liveAfter = [&](int m) {
        return m >= 0 && m < after && records[static_cast<size_t>(m)].origin.kind != TrackRecordOrigin::Blank;
    };

    // The staff rows: a row only records that go were on goes; those behind
    // it move up. Rows named by texts or parts alone stay in their place.
    RowSet keptRows, goneRows;
    int lastRow = 0;
    for (int t = 0; t < before; ++t) {
        const OldRecord& r = old[static_cast<size_t>(t)];
        if (!liveBefore(t) || r.row < 1)
            continue;
        (newNumber[static_cast<size_t>(t)] >= 0 ? keptRows : goneRows).set(static_cast<size_t>(r.row));
        lastRow = std::max(lastRow, r.row);
    }
    for (const RowTextLine& line : lines.rowTexts)
        lastRow = std::max(lastRow, line.row);
    for (const PartLine& line : lines.parts) {
        const RowSet in = partRows(buf, line.field);
        for (int r = kTextRows; r > lastRow; --r)
            if (in.test(static_cast<size_t>(r))) {
                lastRow = r;
                break;
            }
    }
    std::vector<int> rowMap(static_cast<size_t>(lastRow) + 1, 0); // old row -> new row, 0: gone
    int rows = 0;
    for (int r = 1; r <= lastRow; ++r)
        if (!(goneRows.test(static_cast<size_t>(r)) && !keptRows.test(static_cast<size_t>(r))))
            rowMap[static_cast<size_t>(r)] = ++rows;

    // The row each record after the edit is on: a kept record's row where
    // its row went; copies and new records on rows of their own behind the
    // last one, in the order of their numbers.
    for (int m = 0; m < after; ++m) {
        NewRecord& n = records[static_cast<size_t>(m)];
        switch (n.origin.kind) {
        case TrackRecordOrigin::Blank:
            break;
        case TrackRecordOrigin::Kept: {
            const OldRecord& r = old[static_cast<size_t>(n.origin.from)];
            if (r.row >= 1) {
                n.hasRow = true;
                n.row = rowMap[static_cast<size_t>(r.row)];
            } else if (!r.rowWritten && m >= 1) {
                // The first track, which was printed on no row for want of
                // notes, now stands where a track is printed.
                n.hasRow = true;
                n.row = ++rows;
            }
            break;
        }
        case TrackRecordOrigin::Copied: {
            const OldRecord& r = old[static_cast<size_t>(n.origin.from)];
            n.hasRow = true;
            if (r.row >= 1) {
                n.row = ++rows;
                n.partsFrom = r.row;
            }
            break;
        }
        case TrackRecordOrigin::Fresh:
            if (m >= 1) {
                n.hasRow = true;
                n.row = ++rows;
            }
            break;
        }
    }

    // New lines end as the text's lines do.
    const std::string_view head(base, lines.end);
    const std::string eol =
        head.find("\r\n") == std::string_view::npos && head.find('\n') != std::string_view::npos ? "\n" : "\r\n";

    std::vector<Change> changes;
    auto replace = [&](const Span& s, std::string with) {
        if (buf.compare(s.begin, s.end - s.begin, with) != 0)
            changes.push_back({s.begin, s.end, std::move(with)});
    };
    auto drop = [&](const Line& l) { changes.push_back({l.from, l.to, std::string()}); };
    // Whether a record's lines leave it on `row` without a row word.
    auto rowByNumber = [](int m, int row) { return row == (m >= 1 ? m : 0); };

    // The Track lines: a kept record's take its new number and row, those
    // of a record that went go, and a line the reader ignores goes only
    // when the edit gives it a record to take.
    for (const TrackLine& line : lines.tracks) {
        const int t = line.number;
        if (!liveBefore(t)) {
            if (liveAfter(t))
                drop(line);
            continue;
        }
        const int m = newNumber[static_cast<size_t>(t)];
        if (m < 0) {
            drop(line);
            continue;
        }
        const NewRecord& n = records[static_cast<size_t>(m)];
        replace(line.numberSpan, std::to_string(m));
        if (n.hasRow && n.row >= 1)
            for (const RowWord& w : line.rows)
                replace(w.number, std::to_string(n.row));
    }

    // The lines records get: a row that their number would not give them,
    // and a copy's copies of its source's lines.
    std::string added;
    for (int m = 0; m < after; ++m) {
        const NewRecord& n = records[static_cast<size_t>(m)];
        const TrackRecordOrigin::Kind kind = n.origin.kind;
        if (!n.hasRow || kind == TrackRecordOrigin::Blank)
            continue;
        const OldRecord* source =
            kind == TrackRecordOrigin::Fresh ? nullptr : &old[static_cast<size_t>(n.origin.from)];
        if (kind == TrackRecordOrigin::Kept) {
            if (source->rowWritten || rowByNumber(m, n.row))
                continue;
            // Its first line says the row, else a line of its own.
            if (!source->lines.empty()) {
                const TrackLine& first = lines.tracks[source->lines.front()];
                changes.push_back({first.numberSpan.end, first.numberSpan.end, " " + rowWord(n.row)});
                continue;
            }
        }
        if (kind == TrackRecordOrigin::Copied && !source->lines.empty()) {
            bool first = true;
            for (size_t i : source->lines) {
                const TrackLine& line = lines.tracks[i];
                std::string copy = buf.substr(line.from, line.numberSpan.begin - line.from) + std::to_string(m);
                if (first)
                    copy += " " + rowWord(n.row);
                first = false;
                size_t at = line.numberSpan.end;
                for (const RowWord& w : line.rows) {
                    copy += buf.substr(at, w.cut - at);
                    at = w.end;
                }
                copy += buf.substr(at, line.to - at);
                if (copy.empty() || copy.back() != '\n')
                    copy += eol;
                added += copy;
            }
            continue;
        }
        if (rowByNumber(m, n.row))
            continue;
        added += "Track " + std::to_string(m) + " " + rowWord(n.row) + eol;
    }
    if (!added.empty()) {
        size_t at = lines.tracks.empty() ? lines.end : lines.tracks.back().to;
        if (at > 0 && base[at - 1] != '\n')
            added = eol + added;
        changes.push_back({at, at, std::move(added)});
    }

    // The texts of the rows: those of a row that went go, the others take
    // their row's new number.
    for (const RowTextLine& line : lines.rowTexts) {
        if (line.row < 1)
            continue;
        const int row = rowMap[static_cast<size_t>(line.row)];
        if (row < 1)
            drop(line);
        else
            replace(line.rowSpan, std::to_string(row));
    }

    // The part scores: each row's digit goes where its row went, and a
    // copy's row joins the parts of its source's.
    for (const PartLine& line : lines.parts) {
        const RowSet was = partRows(buf, line.field);
        RowSet now;
        for (int r = 1; r <= kTextRows; ++r) {
            if (!was.test(static_cast<size_t>(r)))
                continue;
            const int to = r < static_cast<int>(rowMap.size()) ? rowMap[static_cast<size_t>(r)] : r;
            if (to >= 1 && to <= kTextRows)
                now.set(static_cast<size_t>(to));
        }
        for (const NewRecord& n : records)
            if (n.partsFrom >= 1 && was.test(static_cast<size_t>(n.partsFrom)) && n.row <= kTextRows)
                now.set(static_cast<size_t>(n.row));
        if (now == was)
            continue;
        std::string digits(kTextRows, '0');
        for (int r = 1; r <= kTextRows; ++r)
            if (now.test(static_cast<size_t>(r)))
                digits[static_cast<size_t>(r - 1)] = '1';
        changes.push_back({line.field.begin, line.field.end, digits});
    }

    if (changes.empty())
        return out;
    // Changes never overlap: each lies inside its own line, and a line that
    // goes takes nothing else with it but the changes inside it, which are
    // passed over.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.begin < b.begin; });
    out.clear();
    size_t at = 0;
    for (const Change& c : changes) {
        if (c.begin < at)
            continue; // inside a line that went
        out.append(buf, at, c.begin - at);
        out += c.with;
        at = std::max(at, c.end);
    }
    out.append(buf, at, std::string::npos);
    return out;
}
