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

// Sets the colour switch of the display list (0 black and white, 1 colour by
// track, 2 colour by pitch) and stores it in row 47 when it changes.
void SVX_SetColorMode(SvxDrawState* engine, int mode);
