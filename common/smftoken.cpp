/*
 * Reads chunk headers, with their length held to the data present. Steps through one track event
 * by chaining the delta, status and body steps, and turns each failure into an SmfNext.
 */
#include "smftoken.h"

#include <algorithm>

namespace common {

bool SmfChunk::hasTextId() const
{
    for (uint8_t c : id)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

SmfChunk SmfChunkOf(const uint8_t* header, uint64_t offset, uint64_t size)
{
    SmfChunk c;
    std::memcpy(c.id, header, 4);
    c.declared = readBigEndian(header + 4, 4);
    c.start = offset;
    // The bytes after the header, or 0 when the header reaches the end. Size 100, offset 90 and
    // declared 50 give a length of 2, a cut chunk.
    const uint64_t there = size - std::min(size, offset + kSmfChunkHeaderBytes);
    c.length = std::min<uint64_t>(c.declared, there);
    return c;
}

bool SmfChunkAt(const uint8_t* image, uint64_t size, uint64_t offset, SmfChunk& out)
{
    // Tests offset > size first, so size - offset cannot wrap.
    if (offset > size || size - offset < kSmfChunkHeaderBytes)
        return false;
    out = SmfChunkOf(image + offset, offset, size);
    return true;
}

SmfNext SmfTrackTokens::next(SmfEvent& e)
{
    // Cleared so that a failure returns no field of the previous event; start is set even at End.
    e = SmfEvent{};
    e.start = pos_;
    if (pos_ >= end_)
        return SmfNext::End;
    switch (delta(e.delta)) {
    case VarLenRead::Cut:
        return SmfNext::DeltaCut;
    case VarLenRead::TooLong:
        return SmfNext::DeltaTooLong;
    case VarLenRead::Ok:
        break;
    }
    e.at = pos_;
    if (pos_ >= end_)
        return SmfNext::EndAfterDelta;
    e.status = status(&e.running);
    if (e.status == 0)
        return SmfNext::NoStatus;
    SmfBodyRead body = SmfBodyRead::Ok;
    // FF, then F0 and F7, are tested before the range above F0, so only the other statuses F1-FE
    // are Undefined.
    if (e.status == 0xFF)
        body = metaBody(e.body);
    else if (e.status == 0xF0 || e.status == 0xF7)
        body = sysexBody(e.body);
    else if (e.status > 0xF0)
        return SmfNext::Undefined;
    else if (!channelData(e.status, e.data))
        return SmfNext::EventCut;
    switch (body) {
    case SmfBodyRead::Ok:
        return SmfNext::Event;
    case SmfBodyRead::TooLong:
        return SmfNext::LengthTooLong;
    case SmfBodyRead::NoType:
    // A missing type after FF is reported like a body that runs past the end.
    case SmfBodyRead::Cut:
        return SmfNext::EventCut;
    }
    return SmfNext::EventCut;
}

} // namespace common
