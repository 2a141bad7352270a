// What the database records of a Standard MIDI File: the first title, the
// first time signature, the first tempo and the last key signature of its
// first track. A first track read to its end without a time signature or a
// tempo has the format's defaults, 4/4 and 120; a file whose first track
// could not be read whole keeps 0 for what it did not give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tunecask {

// Longest title kept, in CP932 bytes (the table's field width).
constexpr size_t kTitleBytes = 255;
// Largest value of the table's 16-bit number fields.
constexpr int kMaxFieldValue = 32767;

struct MusicInfo {
    std::string title; // CP932 bytes, at most kTitleBytes, no control characters
    std::string key;   // "C", "F#", "Am", ... or empty
    int numerator = 0;
    int denominator = 0;
    int tempo = 0; // quarter notes per minute
    // Empty when the header and the first track were read to the track's
    // end; else why not (English): the values above are then only what
    // came before the fault, and may be none at all.
    std::string damage;
};

// The key name of a key signature: major keys by the number of sharps
// (negative: flats), minor keys with "m" appended. Empty for a signature
// outside -7..7, which names no key.
std::string KeyName(int sharps, int minor);

// Reads a file image. Never fails: what was found before a damaged or
// truncated part stays.
MusicInfo ReadMusicInfo(const uint8_t* data, size_t size);

// Reads a file from disk. Only the header and the first track are read. A
// file that cannot be opened, or is not a regular file, gives empty values
// and says why in `damage`.
MusicInfo ReadMusicInfoFile(const std::string& path);

// A title as the table keeps it: cut at the first NUL, control characters
// turned into spaces, at most kTitleBytes long, never ending in half a
// double-byte character.
std::string CleanTitle(std::string_view cp932);

} // namespace tunecask
