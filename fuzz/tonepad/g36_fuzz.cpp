// The G36 reader on any bytes.
#include "songfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tonepadfuzz::ReadAndWrite(data, size, [](tonepad::Model& m, tonepad::SongFileReader& f) {
        return tonepad::ReadG36Song(m, f, 36, 0) != 0;
    });
}
