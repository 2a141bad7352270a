// The scan's reader of a MIDI file's title, metre, tempo and key on
// arbitrary bytes: nothing may crash or hang, and what it gives stays in
// its bounds.
#include "smfinfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const tunecask::MusicInfo info = tunecask::ReadMusicInfo(data, size);
    if (info.title.size() > tunecask::kTitleBytes || info.title.size() > size || info.key.size() > 3 ||
        info.numerator < 0 || info.denominator < 0 || info.tempo < 0)
        std::abort();
    return 0;
}
