// The language of a measure's text: a marker, chord name or lyric of one
// staff row in one measure, as the settings text holds it and the page
// draws it. The separators TAB, ";" and "|" put the pieces after them on
// the notes of the measure, the two characters "\n" start a new line, and
// a backslash takes the separator, backslash or caret after it as the
// character it is ("\;" is a semicolon on the page, "\\" a backslash).
// Any other backslash is a backslash. A caret that starts a piece after a
// separator marks the piece as centred on its note ("\^" starts it with a
// caret). A double-byte character is always whole: its
// trail byte is never taken for a separator or a backslash.
//
// A text of a MIDI file (a syllable, a chord name, a marker) becomes a
// piece of such a text through MeasureTextOf, so that every character of
// it reaches the page and the settings text written from it reads back the
// same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// One element of a measure text, from `at` on, `length` bytes of it.
struct MeasureTextItem {
    enum Kind {
        End,       // no more text
        Character, // a character as the page shows it: `shown`
        Separator, // TAB, ';' or '|': `separator`
        LineBreak, // the two characters "\n"
    };
    Kind kind = End;
    size_t length = 0;
    char separator = 0;
    std::string_view shown;
};

// The element of `text` at byte `at`.
MeasureTextItem MeasureTextItemAt(std::string_view text, size_t at);

// `text` as a piece of measure text that shows every character of it: its
// separators and backslashes taken as characters, and its control
// characters (a TAB, a line end, ...), which show nothing, as blanks.
std::string MeasureTextOf(std::string_view text);

// The bytes of `text` that fit `maxBytes` without cutting a character, an
// escaped separator or a line break in two.
size_t MeasureTextCutLength(std::string_view text, size_t maxBytes);
