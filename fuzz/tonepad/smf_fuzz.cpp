// The Standard MIDI File reader on any bytes.
#include "songfuzz.h"
#include "tonepad/formats/smfread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tonepadfuzz::ReadAndWrite(data, size, [](tonepad::Model& m, tonepad::SongFileReader& f) {
        return tonepad::ReadSmfSong(m, f, 0) != 0;
    });
}
