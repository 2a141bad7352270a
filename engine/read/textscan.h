// The lexical rules of the score-settings text, shared by its reader and by
// the SMF reader's text conventions: blanks, line skipping and numbers that
// may be written as note names.
#pragma once

// Skips blanks: space, tab and the full-width space (0x81 0x40). A backslash
// met here skips to the start of the next line (a comment, or the
// continuation of a list on the next line).
void SkipBlanks(const char*& cursor);

// Moves past the next LF; stops without moving at 0x1A or NUL.
void SkipToNextLine(const char*& cursor);

// Whether a number starts at the cursor: decimal digits, perhaps after a
// sign and blanks (what the reader takes as a value where a keyword may
// stand instead).
bool StartsNumber(const char* cursor);

// The number or note number at the cursor: an optional note name directly
// at the cursor (A to G, then an optional "b" or "#"), then blanks, an
// optional sign (blanks after it), decimal digits. With a note name the
// result is pitch class + 12 x number + 12 (C4 is 60) and the sign is not
// used. No digits give 0. The cursor stays on the first character that is
// not a digit. Values saturate at the limits of int.
int ParseNumber(const char*& cursor);
