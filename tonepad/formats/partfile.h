// Part files and user-exclusive files, behind file-menu entries that no
// command of the editor offers. They work on the song's work file name.
//
//   part file: an 8-byte header (5 identification bytes, the byte 1, the
//     body length in bytes at offset 6), then the records of one track
//     without an end record: 6-byte records in a GRT file, 4-byte records
//     at time base 48 in a PRT file. Read into the copy buffer; GRT files
//     are written from it.
//   REX file: a 26-byte header, then the eight 48-byte user exclusives.
#pragma once

#include <cstdint>
#include <string>

#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

extern const uint8_t kPartFileHeader[6];
extern const uint8_t kRexHeader[26];

// "PART LOAD": by the extension (".GRT" added when there is none). Shows
// "Not found %s" or "Not Loaded %s." on failure.
bool LoadPartFile(Model& m);
// "PART SAVE": only ".GRT" ("Not support \"%s\"." otherwise).
bool SavePartFile(Model& m);
int ReadGrtPart(Model& m, SongFileReader& file);
int ReadPrtPart(Model& m, SongFileReader& file);
int WriteGrtPart(Model& m, SongFileWriter& file, std::string* refusal);

// "REX LOAD" and "REX SAVE".
bool LoadRexFile(Model& m);
bool SaveRexFile(Model& m);

} // namespace tonepad
