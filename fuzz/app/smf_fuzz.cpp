// The main program's SMF reader on arbitrary images: as a new song, and
// added and appended to a small song. Whatever it reads must write, and what
// it writes must read back to the same bytes.
#include "app/model/smfio.h"
#include "platform/msgbox.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint8_t kBase[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0,
    'M', 'T', 'r', 'k', 0, 0, 0, 17, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08,
    0x83, 0x60, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00,
    'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0xC0, 0x05, 0x8F, 0x00, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00,
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void WriteAndReadBack(const TSONG& song)
{
    std::vector<uint8_t> first;
    Check(WriteSmfImage(nullptr, song, first));
    TSONG again;
    Check(readSMF(nullptr, again, first.data(), first.size(), kSmfNewSong) == 1);
    std::vector<uint8_t> second;
    Check(WriteSmfImage(nullptr, again, second));
    Check(first == second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetMessageHandler([](const platform::MessageRequest& r) { return r.defaultAnswer; });
        return true;
    }();
    (void)quiet;

    // Headers that claim thousands of tracks make a run take a second under
    // the sanitizers without reaching new code (the tests cover them).
    for (size_t off : {size_t{0}, size_t{128}}) {
        if (size >= off + 12 && std::memcmp(data + off, "MThd", 4) == 0 && (data[off + 10] << 8 | data[off + 11]) > 4096)
            return 0;
    }

    // Read from a copy of exactly `size` bytes, so that any read past the
    // end is caught.
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(image.get(), data, size);

    {
        TSONG song;
        if (readSMF(nullptr, song, image.get(), size, kSmfNewSong) == 1)
            WriteAndReadBack(song);
    }
    for (int mode : {kSmfAddTracks, kSmfMedley}) {
        TSONG song;
        Check(readSMF(nullptr, song, kBase, sizeof kBase, kSmfNewSong) == 1);
        if (readSMF(nullptr, song, image.get(), size, mode) == 1)
            WriteAndReadBack(song);
    }
    return 0;
}
