// Note spelling of the sequence editor: how a note number is named and
// placed on the staff in a key, and the labels of the 30 keys.
//
// A key is its signature: -7 (seven flats) to +7 (seven sharps); values
// outside are held to that range. Each key spells the twelve pitch classes
// with two characters: a letter and "#", "b" or a blank ("C ", "C#", "Db").
// Keys with four or more sharps spell C as "B#"; keys with four or more flats
// spell B as "Cb".
//
// Staff steps count lines and spaces from middle C (note 60 = step 0, the D
// above it step 1, the B below it step -1); a "Cb" belongs to the octave
// above its pitch, a "B#" to the octave below.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tonepad {

int ClampKey(int key);

// The two-character name of note n (0-127) in key `key`.
std::string NoteName(int key, int note);
// The staff step of note n in key `key`.
int NoteStaffStep(int key, int note);

// The 30 key labels of the KEY field, in the field's order ("Abminor" ...
// "B MAJOR"); the label of a key with signature s and minor flag m is entry
// KeyLabelIndex(s, m).
extern const char* const kKeyLabels[30];
int KeyLabelIndex(int sharps, int minor);
// KeyLabelIndex's inverse for entry e modulo 15: the signature.
int KeySharpsOfLabel(int entry);
// The label of a key (signature held to -7..7, any non-zero minor flag
// counting as minor).
std::string KeyName(int sharps, int minor);

// The accidentals drawn on one staff while it is drawn: the key's own
// accidental of each letter and a running state per staff step.
class StaffSpelling {
public:
    enum Accidental { kNone = 0, kSharp = 1, kFlat = 2, kNatural = 3 };

    // Takes the key and resets the running state of every step to it.
    void SetKeyAccidentals(int key);
    int key() const { return key_; }
    // The accidental to draw before note n, and the state update: a sharp
    // name draws a sharp unless its step is already sharp; a flat name
    // likewise; a plain name draws a natural when the step is not plain.
    Accidental NoteAccidental(int note);

private:
    static constexpr int kSteps = 128; // steps -64..63 cover notes 0-127
    int key_ = 0;
    std::array<int8_t, 7> letter_{};  // C..B: +1 sharp, -1 flat, 0
    std::array<int8_t, kSteps> state_{};
};

} // namespace tonepad
