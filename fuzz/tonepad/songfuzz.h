// What the three fuzz targets share: a fresh song read from the input, then
// written out in every format (in memory), so that whatever a reader accepts
// is also walked by the writers. Where the reader has a writer (RCP, G36),
// what it wrote must read back whole (nothing said left out: a file of our
// own is no damaged file), and write again to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tonepad/formats/g36file.h"
#include "tonepad/model/model.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/smfwrite.h"
#include "tonepad/formats/songfile.h"

namespace tonepadfuzz {

enum class Format { Smf, G36, Rcp };

// The song in one format; empty when the writer refuses it.
inline std::vector<uint8_t> Write(tonepad::Model& m, Format format)
{
    std::string refusal;
    tonepad::SongFileWriter w;
    w.OpenMemory();
    int ok = 0;
    switch (format) {
    case Format::Smf:
        ok = tonepad::WriteSmfSong(m, w, 1, 0, &refusal);
        break;
    case Format::G36:
        ok = tonepad::WriteG36Song(m, w, m.TrackCount(), 0, &refusal);
        break;
    case Format::Rcp:
        ok = tonepad::WriteRcpSong(m, w, m.TrackCount(), 0, &refusal);
        break;
    }
    if (!ok || !w.Commit())
        return {};
    return w.Bytes();
}

inline void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Reads the input with `read` into a fresh song; when it reads, writes every
// format, and with `own` (the reader's own format) writes, reads and writes
// again: the second reading leaves nothing out, and the two writings are
// the same bytes.
template <typename Read>
int ReadAndWrite(const uint8_t* data, size_t size, Read read, const Format* own = nullptr)
{
    tonepad::Model m;
    m.noticeSink = [](const std::string&) {};
    m.ClearSong(0);
    tonepad::SongFileReader file;
    file.OpenBytes(data, size);
    if (!read(m, file))
        return 0;
    std::vector<uint8_t> written[3];
    for (Format f : {Format::Smf, Format::G36, Format::Rcp})
        written[static_cast<int>(f)] = Write(m, f);
    if (!own)
        return 0;
    const std::vector<uint8_t>& first = written[static_cast<int>(*own)];
    if (first.empty())
        return 0; // refused, with its reason: nothing to read back
    tonepad::Model again;
    again.noticeSink = [](const std::string&) {};
    again.ClearSong(0);
    tonepad::SongFileReader back;
    back.OpenBytes(first.data(), first.size());
    Check(read(again, back)); // what the writer wrote must read
    Check(again.leftOut == 0);
    Check(Write(again, *own) == first);
    return 0;
}

} // namespace tonepadfuzz
