/*
 * Spells notes by key from a 15-row name table, places the spelled names on staff steps, maps
 * signatures to and from the 30 key labels, and tracks accidentals while a staff is drawn. Every
 * lookup clamps the key to -7..7 and the note to 0-127 first. StaffSpelling::SetKeyAccidentals
 * must run before NoteAccidental on a staff, since NoteAccidental reads and updates the per-step
 * state that it sets.
 */
#include "tonepad/editor/spelling.h"

#include <algorithm>

namespace tonepad {

namespace {

// Twelve names per key, from 7 flats to 7 sharps.
const char* const kNoteNames[15][12] = {
    {"C ", "Db", "D ", "Eb", "Fb", "F ", "Gb", "G ", "Ab", "A ", "Bb", "Cb"}, // -7
    {"C ", "Db", "D ", "Eb", "Fb", "F ", "Gb", "G ", "Ab", "A ", "Bb", "Cb"}, // -6
    {"C ", "Db", "D ", "Eb", "Fb", "F ", "Gb", "G ", "Ab", "A ", "Bb", "Cb"}, // -5
    {"C ", "Db", "D ", "Eb", "E ", "F ", "Gb", "G ", "Ab", "A ", "Bb", "Cb"}, // -4
    {"C ", "Db", "D ", "Eb", "E ", "F ", "Gb", "G ", "Ab", "A ", "Bb", "B "}, // -3
    {"C ", "Db", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B "}, // -2
    {"C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B "}, // -1
    {"C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "G#", "A ", "Bb", "B "}, // 0
    {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "Bb", "B "}, // 1
    {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "}, // 2
    {"C ", "C#", "D ", "D#", "E ", "E#", "F#", "G ", "G#", "A ", "A#", "B "}, // 3
    {"B#", "C#", "D ", "D#", "E ", "E#", "F#", "G ", "G#", "A ", "A#", "B "}, // 4
    {"B#", "C#", "D ", "D#", "E ", "E#", "F#", "G ", "G#", "A ", "A#", "B "}, // 5
    {"B#", "C#", "D ", "D#", "E ", "E#", "F#", "G ", "G#", "A ", "A#", "B "}, // 6
    {"B#", "C#", "D ", "D#", "E ", "E#", "F#", "G ", "G#", "A ", "A#", "B "}, // 7
};

// The signature's position in the label list, for -7..7.
constexpr int kLabelOfSignature[15] = {0, 9, 3, 11, 5, 13, 7, 1, 10, 4, 12, 6, 14, 8, 2};

// Letters in staff order from C, and the order in which a signature takes
// its sharps and its flats (as letters counted from C).
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
// The flat order is the sharp order reversed; SetKeyAccidentals marks the first |key| letters of
// one of them.
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};  // B E A D G C F

} // namespace

const char* const kKeyLabels[30] = {
    "Abminor", "A minor", "A#minor", "Bbminor", "B minor", "C minor", "C#minor", "D minor", "D#minor", "Ebminor",
    "E minor", "F minor", "F#minor", "G minor", "G#minor", "CbMAJOR", "C MAJOR", "C#MAJOR", "DbMAJOR", "D MAJOR",
    "EbMAJOR", "E MAJOR", "F MAJOR", "F#MAJOR", "GbMAJOR", "G MAJOR", "AbMAJOR", "A MAJOR", "BbMAJOR", "B MAJOR",
};

int ClampKey(int key) { return std::clamp(key, -7, 7); }

std::string NoteName(int key, int note)
{
    note = std::clamp(note, 0, 127);
    // Row key + 7 of the table, column the pitch class: key 0 with note 61 gives "C#"; key 7 with
    // note 60 gives "B#".
    return kNoteNames[ClampKey(key) + 7][note % 12];
}

int NoteStaffStep(int key, int note)
{
    note = std::clamp(note, 0, 127);
    const std::string name = NoteName(key, note);
    const int c = static_cast<unsigned char>(name[0]);
    const int pitchClass = note % 12;
    const int octave = 7 * (note / 12);
    // Letters are counted from C (67). A and B (65, 66), and a Cb of pitch class 11, get seven
    // steps more. Note 59 as "B " gives 66 - 60 + 28 - 35 = -1, and as "Cb" it gives 0; note 60 as
    // "B#" stays at -1.
    if ((name == "Cb" && pitchClass == 11) || (c < 'C' && pitchClass > 7))
        return c - 60 + octave - 35;
    return c - 67 + octave - 35;
}

int KeyLabelIndex(int sharps, int minor)
{
    // Key 0 gives entry 1 ("A minor"), or 16 ("C MAJOR") when major.
    return kLabelOfSignature[ClampKey(sharps) + 7] + 15 * (minor ? 0 : 1);
}

int KeySharpsOfLabel(int entry)
{
    // Folded into 0..14, even for negative entries: 16 and 1 both give signature 0.
    const int e = ((entry % 15) + 15) % 15;
    for (int s = -7; s <= 7; ++s)
        if (kLabelOfSignature[s + 7] == e)
            return s;
    return 0;
}

std::string KeyName(int sharps, int minor) { return kKeyLabels[KeyLabelIndex(sharps, minor)]; }

void StaffSpelling::SetKeyAccidentals(int key)
{
    key_ = ClampKey(key);
    letter_.fill(0);
    for (int j = 0; j < key_; ++j)
        letter_[kSharpOrder[j]] = 1;
    for (int j = 0; j < -key_; ++j)
        letter_[kFlatOrder[j]] = -1;
    for (int i = 0; i < kSteps; ++i) {
        const int step = i - kSteps / 2;
        // Entry i is staff step i - 64, and its letter is the step modulo 7 counted from C. With
        // key 2, every F step and every C step starts sharp.
        state_[i] = letter_[((step % 7) + 7) % 7];
    }
}

StaffSpelling::Accidental StaffSpelling::NoteAccidental(int note)
{
    const std::string name = NoteName(key_, note);
    const int i = std::clamp(NoteStaffStep(key_, note) + kSteps / 2, 0, kSteps - 1);
    int8_t& state = state_[i];
    // An accidental is drawn only when it differs from the step's running state, which then takes
    // it. In key 0, note 61 draws a sharp, a second 61 draws nothing, and a following 60 draws a
    // natural.
    if (name[1] == '#') {
        if (state == 1)
            return kNone;
        state = 1;
        return kSharp;
    }
    if (name[1] == 'b') {
        if (state == -1)
            return kNone;
        state = -1;
        return kFlat;
    }
    if (state == 0)
        return kNone;
    state = 0;
    return kNatural;
}

} // namespace tonepad
