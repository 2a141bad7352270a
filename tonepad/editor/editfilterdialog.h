// The event-filter window of the edit commands: the ERASE filter (H, 15 rows)
// and the QUANTIZE OPTION window (9 rows, opened with Right at the quantize
// prompt's rate). One row per switch, OFF or ON; with the key row (row 10)
// also the key range Lo and Hi.
//
// Keys: Up and Down move between rows; Page Up sets a switch on and Page
// Down off, each then moving down; on the key row Left goes to Hi, Left
// again to Lo, Right from Lo to Hi and from Hi back to the switch, and the
// numbers take 0-127. Enter returns 13 and Escape 27; the filter is changed
// in place either way (a number being typed when Escape comes is not).
#pragma once

#include "tonepad/edit/editfilter.h"
#include "tonepad/screen/toolkit.h"

namespace tonepad {

inline constexpr const char* kEraseFilterTitle = "    ERASE";
inline constexpr int kEraseFilterRows = 15;
inline constexpr const char* kQuantizeOptionTitle = "    QUANTIZE OPTION";
inline constexpr int kQuantizeOptionRows = 9;

// The dialog on `rows` rows (1-15: words 2 to rows + 1), centred on the
// screen.
int EditFilterDialog(screen::Toolkit& ui, const char* title, edit::EditFilter& filter, int rows);

} // namespace tonepad
