// The whole of the engine's settings as the settings file keeps them: the
// PrintSettings record (model/settings.h) with the drum map, the chord-pattern
// lists and the two switches of the drawing, the 360dpi switch of the device
// and the colour mode of the display list.
#pragma once

#include "draw/state.h"

// Fills the record from the settings file (minimum note and quarter-note
// spacing are corrected; the error-check field stays 0), then loads the drum
// map rows, the 360dpi switch, the chord-pattern lists and the colour mode.
void ReadPrintSettings(SvxDrawState* engine, PrintSettings* settings);
// Writes the record and the switches in the fixed order.
void WritePrintSettings(SvxDrawState* engine, const PrintSettings* settings);

// How much of the page the margins may take. Margins are layout units and
// stay as they are when the layout shrinks a song that does not fit, so
// margins that take nearly the whole page make it shrink the song into what
// is left: a long song lands on one page, too small to read. The two
// margins across, and the two down, take at most half of the page at the
// reduction asked for (the layout's page is the device's page enlarged by
// 100 / reduction). Negative margins (the page's edge) take nothing.
constexpr int kMarginsShareOfPage = 50; // percent

// The most the two margins of one direction may take together on a page
// `extent` layout units long at 100 percent, laid out at `reduction`
// percent (below 1 counts as 1). 0 for a page of no extent.
int MarginRoom(int extent, int reduction);

// Lowers the positive margins of a pair in proportion until together they
// take at most `room`; whether they had to be lowered.
bool HoldMarginPair(int32_t& a, int32_t& b, long long room);

// Whether the margins of `settings` leave their room (MarginRoom at
// settings.reduction) on a page of pageWidth x pageHeight layout units.
bool MarginsLeaveRoom(const PrintSettings& settings, int pageWidth, int pageHeight);

// Lowers the margins of a direction that take more than their room, both in
// proportion, until they fit in it; negative margins stay. True when any
// changed.
bool HoldMarginsToPage(PrintSettings& settings, int pageWidth, int pageHeight);

// Sets the colour switch of the display list (0 black and white, 1 colour by
// track, 2 colour by pitch) and stores it in row 47 when it changes.
void SVX_SetColorMode(SvxDrawState* engine, int mode);
