// What the three fuzz targets share: a fresh song read from the input, then
// written out in every format (in memory), so that whatever a reader accepts
// is also walked by the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tonepad/formats/g36file.h"
#include "tonepad/model/model.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/smfwrite.h"
#include "tonepad/formats/songfile.h"

namespace tonepadfuzz {

template <typename Read>
int ReadAndWrite(const uint8_t* data, size_t size, Read read)
{
    tonepad::Model m;
    m.noticeSink = [](const std::string&) {};
    m.ClearSong(0);
    tonepad::SongFileReader file;
    file.OpenBytes(data, size);
    if (!read(m, file))
        return 0;
    std::string refusal;
    {
        tonepad::SongFileWriter w;
        w.OpenMemory();
        tonepad::WriteSmfSong(m, w, 1, 0, &refusal);
    }
    {
        tonepad::SongFileWriter w;
        w.OpenMemory();
        tonepad::WriteG36Song(m, w, m.TrackCount(), 0, &refusal);
    }
    {
        tonepad::SongFileWriter w;
        w.OpenMemory();
        tonepad::WriteRcpSong(m, w, m.TrackCount(), 0, &refusal);
    }
    return 0;
}

} // namespace tonepadfuzz
