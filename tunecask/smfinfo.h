// What the database records of a Standard MIDI File: the first title, the
// first time signature and the first tempo of its first track, and the last
// key signature of the first track that holds one (the song's keys, as the
// engraver takes them); a first track without a title leaves it to the
// file's XF chunks, wherever they stand (the first text there, an XF song
// text giving its song's name, as the engraver takes it). A first track read
// to its end without a time signature or a tempo has the format's defaults,
// 4/4 and 120; a file whose first track could not be read whole keeps 0 for
// what it did not give. The file is judged whole, as every program of the
// suite judges it (common::JudgeSmf): one they refuse gives no values, one
// they read with parts left out is marked damaged, and a value they leave
// out (common/smfmeta.h) is never shown, nor a default in its place.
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
    // Empty when the file is read whole; else why not (English, in the
    // words the programs use): the values above are then only what the
    // first track gave before any fault of its own, and may be none at all.
    std::string damage;
};

// The key name of a key signature: major keys by the number of sharps
// (negative: flats), minor keys with "m" appended. Empty for a signature
// outside -7..7, which names no key.
std::string KeyName(int sharps, int minor);

// Reads a file image. Never fails: what was found before a damaged or
// truncated part stays.
MusicInfo ReadMusicInfo(const uint8_t* data, size_t size);

// Reads a file from disk. Its values come from the header and the first
// track, its key from the first track that holds one. A file that cannot be
// opened, is not a regular file or is larger than common::kMaxWholeFile
// gives empty values and says why in `damage`.
MusicInfo ReadMusicInfoFile(const std::string& path);

// A title as the table keeps it: cut at the first NUL, control characters
// turned into spaces, at most kTitleBytes long, never ending in half a
// double-byte character.
std::string CleanTitle(std::string_view cp932);

} // namespace tunecask
