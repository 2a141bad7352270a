// The event filter of the edit commands: 17 signed 32-bit words, a key range
// and then one switch (0 OFF, 1 ON) per kind of event. The erase (H), the
// quantize (Q) and the value-curve commands pick the events they move with
// it. Its layout is the one the setup file stores (68 bytes, little-endian).
//
//   word  0 / 1  key range, upper (Hi) / lower (Lo) number
//   word  2      PITCH (0xEE)             word 10  AFTER K. (0xED)
//   word  3      PROGRAM (0xEC)           word 11  notes (kinds 0-127)
//   word  4      CONTROL 64 (pedal)       word 12  TEMPO (0xE7)
//   word  5      CONTROL 7 (volume)       word 13  MIDI CH. (0xE6)
//   word  6      CONTROL 11 (expression)  word 14  exclusives (0x90-0x98,
//   word  7      CONTROL 1 (modulation)            0x9A, 0xC0-0xDF)
//   word  8      any other CONTROL (0xEB) word 15  CONTROL 10 (panpot)
//   word  9      AFTER C. (0xEA)          word 16  comment (0xF6)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tonepad/model/seqevent.h"

namespace tonepad::edit {

enum FilterWord : int {
    kFilterKeyHigh = 0,
    kFilterKeyLow = 1,
    kFilterPitch = 2,
    kFilterProgram = 3,
    kFilterPedal = 4,
    kFilterVolume = 5,
    kFilterExpression = 6,
    kFilterModulation = 7,
    kFilterControl = 8,
    kFilterAfterChannel = 9,
    kFilterAfterKey = 10,
    kFilterNotes = 11,
    kFilterTempo = 12,
    kFilterMidiChannel = 13,
    kFilterExclusive = 14,
    kFilterPanpot = 15,
    kFilterMemo = 16,
};
inline constexpr int kFilterWords = 17;

struct EditFilter {
    std::array<int32_t, kFilterWords> words{};

    int32_t& operator[](int w) { return words[static_cast<size_t>(w)]; }
    int32_t operator[](int w) const { return words[static_cast<size_t>(w)]; }
    bool operator==(const EditFilter&) const = default;
};

// The erase filter of a setup without a file: key range 127 and 0, every
// switch off.
EditFilter EraseFilterDefaults();
// The quantize filter: key range 128 and 128 (every note), with PROGRAM,
// PEDAL, CONTROL CHANGE and the notes on.
EditFilter QuantizeFilterDefaults();
// A filter that selects one row only (every other switch off, no notes).
EditFilter SingleRowFilter(FilterWord row);
// The filter as the setup block holds it (17 words).
EditFilter FilterFromWords(const int32_t (&words)[kFilterWords]);

// 1 when the filter selects the event, 0 for the events no filter ever
// takes (repeat end and start, same measure, measure end), -1 otherwise.
//
// A note is selected only with the note switch on, by its number against
// Lo and Hi: with Lo above Hi the numbers strictly between them, else the
// numbers outside Lo..Hi. So Lo 0 / Hi 127 selects no note, Lo 72 / Hi 60
// selects 61-71 and Lo = Hi = 128 every note.
int FilterMatch(const SeqEvent& event, const EditFilter& filter);

} // namespace tonepad::edit
