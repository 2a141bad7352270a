// The font dialog of the score fonts on Qt: the font chooser (face, style,
// size, underline, strike-out) with a colour button and a bold box (the
// stored weight shows there even for a face whose only style is regular). Its signature is that
// of the engine's font-dialog hook (FontDialogHook in engine/draw/logfont.h),
// which the program puts in its engines' stage table:
//
//   engine->stages.fontDialog = platform::QtFontDialog;
#pragma once

#include "platform/dc.h"

namespace platform {

// Shows the dialog, owned by `owner` (a QWidget, or null), starting from
// `font` (face CP932, weight, italic, underline, strike-out), the size in
// tenths of a point and the colour. When the user confirms, writes the
// choice back (sizes held to 4..128 points; what the user did not change
// stays as stored, so a face that is not installed keeps its name and its
// weight) and returns true. Cancelled, or a
// face name the settings file cannot hold (outside code page 932): false,
// nothing changes. `printer` is not used: Qt offers the same fonts for
// every device.
bool QtFontDialog(void* owner, DeviceContext* printer, LogFont* font, int* pointTenths, ColorRef* color);

} // namespace platform
