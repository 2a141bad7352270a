/*
 * Judges a meta event in two steps: SmfMetaLength gives the body length the type must have, and
 * JudgeSmfMeta returns a Length fault for any other length before it reads a byte of the value.
 * The XF helpers only compare the first characters of a text or cue.
 */
#include "smfmeta.h"

#include "smfnum.h"

#include <cstring>

namespace common {

int SmfMetaLength(uint8_t type)
{
    switch (type) {
    case 0x20:
    case 0x21:
        return 1;
    case 0x51:
        return 3;
    case 0x54:
        return 5;
    case 0x58:
        return 4;
    case 0x59:
        return 2;
    default:
        return -1;
    }
}

SmfMetaFault JudgeSmfMeta(uint8_t type, const uint8_t* data, uint32_t length)
{
    const int fixed = SmfMetaLength(type);
    if (fixed < 0)
        return SmfMetaFault::None;
    // A null body also counts as a wrong length, so the checks below always have exactly the fixed
    // number of bytes to read.
    if (length != static_cast<uint32_t>(fixed) || !data)
        return SmfMetaFault::Length;
    switch (type) {
    case 0x20:
        return data[0] > 15 ? SmfMetaFault::Channel : SmfMetaFault::None;
    case 0x51: {
        // As a tempo is shown: 1831 microseconds are 32769 a minute.
        return QuarterNotesPerMinute(readBigEndian(data, 3)) > kSmfFastestTempo ? SmfMetaFault::Tempo
                                                                                : SmfMetaFault::None;
    }
    case 0x58:
        // The second byte is the power of two: 3/8 is stored as 3, 3. A power of 0 (a denominator
        // of 1) or of 7 gives a Metre fault.
        return data[0] >= 1 && data[1] >= 1 && data[1] <= kSmfLargestMetrePower ? SmfMetaFault::None
                                                                                 : SmfMetaFault::Metre;
    case 0x59: {
        // The byte is signed: FD reads as -3, three flats.
        const int sharps = static_cast<int8_t>(data[0]);
        if (sharps < -7 || sharps > 7)
            return SmfMetaFault::KeySharps;
        return data[1] > 1 ? SmfMetaFault::KeyMode : SmfMetaFault::None;
    }
    // A port (21) and an SMPTE offset (54) are judged by their length alone.
    default:
        return SmfMetaFault::None;
    }
}

bool SmfIsXfHeaderText(std::string_view text)
{
    return text.substr(0, 5) == "XFhd:";
}

bool SmfIsXfInformationText(std::string_view text)
{
    return SmfIsXfHeaderText(text) || text.substr(0, 5) == "XFln:";
}

std::optional<std::string> SmfXfSongName(std::string_view text)
{
    if (text.substr(0, 5) != "XFln:")
        return std::nullopt;
    // "XFln:" and a language of two characters and its colon.
    constexpr size_t kNameAt = 8;
    // "XFln:" with fewer than 8 characters gives an empty name, not nullopt. A name with no
    // closing ':' runs to the end of the text: "XFln:xx:Name" gives "Name".
    if (text.size() < kNameAt)
        return std::string();
    const std::string_view name = text.substr(kNameAt);
    return std::string(name.substr(0, name.find(':')));
}

bool SmfIsXfCue(const uint8_t* data, uint32_t length)
{
    // A cue "$Lyrc" and at least one byte after it.
    return length >= 6 && std::memcmp(data, "$Lyrc", 5) == 0;
}

} // namespace common
