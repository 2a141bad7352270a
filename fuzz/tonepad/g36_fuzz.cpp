// The G36 reader on any bytes; what it reads must write, and the written
// file read and written again must give the same bytes.
#include "songfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tonepadfuzz::Format own = tonepadfuzz::Format::G36;
    return tonepadfuzz::ReadAndWrite(
        data, size,
        [](tonepad::Model& m, tonepad::SongFileReader& f) { return tonepad::ReadG36Song(m, f, 36, 0) != 0; }, &own);
}
