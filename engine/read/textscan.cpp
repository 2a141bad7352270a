/*
 * Scans the settings text: SkipBlanks and SkipToNextLine move a shared cursor past blanks,
 * comments and line ends, and ParseNumber reads values that may be written as note names.
 */
#include "read/textscan.h"

#include <climits>

void SkipToNextLine(const char*& cursor)
{
    // The loop ends on NUL or 0x1A without passing it, so a caller's loop stops there too.
    while (*cursor && *cursor != '\x1A') {
        if (*cursor++ == '\n')
            return;
    }
}

bool StartsNumber(const char* cursor)
{
    if (*cursor == '-' || *cursor == '+') {
        ++cursor;
        SkipBlanks(cursor);
    }
    return *cursor >= '0' && *cursor <= '9';
}

void SkipBlanks(const char*& cursor)
{
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*cursor);
        if (c == ' ' || c == '\t') {
            ++cursor;
        } else if (c == 0x81 && static_cast<unsigned char>(cursor[1]) == 0x40) {
            cursor += 2;
        } else if (c == '\\') {
            // The loop goes on after the skip, so the blanks that open the next line are skipped
            // as well.
            SkipToNextLine(cursor);
        } else {
            return;
        }
    }
}

int ParseNumber(const char*& cursor)
{
    // Semitones above C for each letter from A.
    static const int kPitch[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    // Whether a name was read is kept apart from its pitch class: "Cb" is
    // one below C, a pitch class of -1.
    bool named = false;
    int pitch = 0;
    if (*cursor >= 'A' && *cursor <= 'G') {
        named = true;
        pitch = kPitch[*cursor - 'A'];
        ++cursor;
        if (*cursor == 'b') {
            --pitch;
            ++cursor;
        } else if (*cursor == '#') {
            ++pitch;
            ++cursor;
        }
    }
    SkipBlanks(cursor);
    bool negative = false;
    if (*cursor == '-' || *cursor == '+') {
        negative = *cursor == '-';
        ++cursor;
        SkipBlanks(cursor);
    }
    long long n = 0;
    while (*cursor >= '0' && *cursor <= '9') {
        n = n * 10 + (*cursor - '0');
        // Clamping after each digit keeps n from overflowing however many digits follow.
        if (n > INT_MAX)
            n = INT_MAX;
        ++cursor;
    }
    if (named) {
        // For example, "C4" gives 0 + 48 + 12 = 60 and "Cb4" gives 59; any sign read above is
        // ignored here.
        long long note = pitch + 12 * n + 12;
        return note > INT_MAX ? INT_MAX : static_cast<int>(note);
    }
    return static_cast<int>(negative ? -n : n);
}
