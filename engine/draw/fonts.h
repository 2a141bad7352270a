// The engine object's score fonts: creating and deleting the 21 fonts,
// binding them to a device, measuring texts, placing texts on the page
// (aligned, chord names split into normal, superscript and subscript parts),
// rendering one text into a bitmap for the edit mode, and the font dialog.
#pragma once

#include "draw/logfont.h"
#include "draw/state.h"
#include "platform/dc.h"

// nSetLFPointer codes besides the font numbers 1 to 21.

// Placement flags of PlaceText and PutText (x, y is the top-left corner
// without them). Other bits have no effect.
constexpr unsigned kTextRight = 0x8000;    // x is the right edge
constexpr unsigned kTextCenter = 0x4000;   // x is the centre (not with kTextRight)
constexpr unsigned kTextBottom = 0x1000;   // y is the bottom edge
constexpr unsigned kTextMiddle = 0x800;    // y is the vertical middle (not with kTextBottom)

// Font k from key row 60 + 2(k - 1), for k = 1..21.
void NewFonts(SvxDrawState* engine);
void DeleteFonts(SvxDrawState* engine);
// Binds fonts 1 to 21 to the device at the resolution.
void SetDCAll(SvxDrawState* engine, platform::DeviceContext* dc, int dpi);
// Font n, or null.
NLogFont* GetFont(SvxDrawState* engine, int n);
// The fit width and height of font n; they stay until changed.
void SetFitWidth(SvxDrawState* engine, int n, const char* text, int value);
void SetFitHeight(SvxDrawState* engine, int n, const char* text, int value);
// The extent of a text (lines split at "\n") in font n on its device; 0
// without the font or a device.
int TextWidth(SvxDrawState* engine, int n, const char* text);
int TextHeight(SvxDrawState* engine, int n, const char* text);
platform::DcSize TextExtent(const NLogFont& font, const char* text);
// The extent of a text in a copy of a font as the page will show it: when
// the song's reduction setting is not 100, the copy takes the fixed
// character size of its binding and its width is moved until the text is
// as wide as at first.
platform::DcSize MeasureFitted(SvxDrawState* engine, NLogFont& copy, const char* text);
// Adds a text in font n to the display list (page margins added, aligned by
// the flags) when drawing is on; returns its height.
int PlaceText(SvxDrawState* engine, int x, int y, const char* text, int n, unsigned flags);
// PlaceText, except that chord names (font 3) with the chord option of the
// song are split into parts in fonts 3, 14 (raised) and 15 (lowered) (normal
// characters in a row one part), aligned as one text.
int PutText(SvxDrawState* engine, int x, int y, const char* text, int n, unsigned flags);
// The width PutText gives a text in font n (a chord name's parts together).
int PutTextWidth(SvxDrawState* engine, const char* text, int n);
// The room a text in font n takes as PutText draws it besides its lines'
// height, a line of it: for a chord name drawn in parts with a raised or a
// lowered part, as far as those parts stand above and below the line (a
// fifth of its height each way); else 0.
int PartsRoom(SvxDrawState* engine, const char* text, int n);
// Draws a lyric (kWordsRectLyric), a chord name (kWordsRectChord) or a
// marker (other kinds), each in the font of its kMeasureText*, at the
// top-left of the text bitmap, then whitens the rectangle (x, y, width,
// height) of the target, scaled from the engine's resolution to the
// target's and by the current reduction, and ANDs the bitmap's area (0, 0,
// width, height) into it. False when nothing could be drawn.
bool DrawTextBitmap(SvxDrawState* engine, int kind, const char* text, platform::DeviceContext* textBitmap,
                    platform::DeviceContext* target, int x, int y, int width, int height, int targetDpi);

