// The prompt dialogs of the text screen: one-line prompts that ask the
// command loops for their parameters, the parameter dialog of the
// value-curve commands, and the line of exclusive-message bytes. Each prompt
// draws itself on one row (labels black on cyan or yellow, values white on
// black), runs its fields in a fixed order with Escape stepping back one
// field, and clears its row again when it ends. They touch no song; they fill
// the caller's variables.
//
// Results are key codes: 13 confirmed, 27 cancelled. The copy and quantize
// prompts store each field as it is confirmed, so a field confirmed with
// Enter keeps its new value even when a later Escape cancels the prompt:
// callers act only on 13.
#pragma once

#include <cstdint>
#include <functional>

#include "tonepad/screen/toolkit.h"

namespace tonepad {

// Measure (1-9999) and, when `step` is given, step. Space or Right at the
// first cell stands for the end of the song (measure 9999).
int MeasStepPrompt(screen::Toolkit& ui, int column, int row, int32_t& measure, int32_t* step);
// -99..99, starting from 0; returns the ending key (13 stores the bias).
screen::KeyCode BiasPrompt(screen::Toolkit& ui, int column, int row, int32_t& bias);
// 1..99, width 2; returns the ending key.
screen::KeyCode TrackNumberPrompt(screen::Toolkit& ui, int column, int row, int32_t& track);
// COPY TR. / TOP / END / TIMES / BIAS on one row.
int CopyPrompt(screen::Toolkit& ui, int column, int row, int32_t& track, int32_t& top, int32_t& end, int32_t& times,
               int32_t& bias);
// RESOLUTION (1 to the song's time base) and RATE (0-100); Right at the rate
// opens the quantize option window (`optionWindow`) and comes back.
int QuantizePrompt(screen::Toolkit& ui, int column, int row, int32_t& resolution, int32_t& rate, int32_t timeBase,
                   const std::function<void()>& optionWindow);

// The parameter dialog keeps the field that has the key-wait cell between
// calls.
struct ParameterDialogState {
    int field = 0;
};

// One pass of the parameter dialog of kind E, M, N, O, T (5 fields, 0-127),
// P (5 fields, -8192..8191), G (2 fields, 0-9999) or V (2 fields, 0-127):
// top, end, then delay, width and step up to `limit`. Returns the key that
// ended the pass (Enter, Escape, "1"-"5", "M", "m", F1-F10, the page keys,
// Left and Right); an Enter that ends a direct entry of G or V comes back as
// Page Up.
screen::KeyCode ParameterDialog(screen::Toolkit& ui, ParameterDialogState& state, char kind, int column, int row,
                                int32_t& top, int32_t& end, int32_t& delay, int32_t& width, int32_t& step,
                                int32_t limit);

// Bytes of an exclusive line: data 0-127, placeholders 0x80 gt, 0x81 ve,
// 0x82 ch, 0x83 cs, 0x84 ss, and 0xF7 ending the message.
enum ExclusiveByte : uint8_t {
    kExGate = 0x80,
    kExVelocity = 0x81,
    kExChannel = 0x82,
    kExClearSum = 0x83,
    kExSendSum = 0x84,
    kExEnd = 0xF7,
};

// Draws `length` bytes three cells each from (column, row), underlined white
// on black, with the placeholders' names black on white; with a cursor
// inside the line, its byte's value in decimal and bits at the info cell.
void DrawExclusiveLine(screen::Toolkit& ui, const uint8_t* bytes, int length, int column, int row, int cursor,
                       int infoColumn, int infoRow, bool showF7);
// Edits byte `position` of the line: hexadecimal digits (two end the entry
// as Right), F1-F5 put the placeholders (returning Right), F10 fills the
// rest of the line with F7 (returning F10); any other key is returned.
screen::KeyCode EditExclusiveByte(screen::Toolkit& ui, uint8_t* bytes, int length, int column, int row,
                                  int position);

} // namespace tonepad
