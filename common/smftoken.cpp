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
    const uint64_t there = size - std::min(size, offset + kSmfChunkHeaderBytes);
    c.length = std::min<uint64_t>(c.declared, there);
    return c;
}

bool SmfChunkAt(const uint8_t* image, uint64_t size, uint64_t offset, SmfChunk& out)
{
    if (offset > size || size - offset < kSmfChunkHeaderBytes)
        return false;
    out = SmfChunkOf(image + offset, offset, size);
    return true;
}

int SmfChannelDataBytes(uint8_t status)
{
    if (status < 0x80 || status >= 0xF0)
        return 0;
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

uint8_t SmfRunningStatus::statusOf(uint8_t first, bool& taken)
{
    taken = (first & 0x80) != 0;
    if (!taken)
        return running_;
    if (first < 0xF0)
        running_ = first;
    else if (rule_ == SmfRunning::EndedByMetaAndSysex)
        running_ = 0;
    return first;
}

uint8_t SmfTrackTokens::status(bool* running)
{
    if (pos_ >= end_)
        return 0;
    bool taken = false;
    const uint8_t s = running_.statusOf(*pos_, taken);
    if (taken)
        ++pos_;
    if (running)
        *running = !taken;
    return s;
}

bool SmfTrackTokens::channelData(uint8_t status, uint8_t (&data)[2])
{
    const int n = SmfChannelDataBytes(status);
    if (left() < static_cast<size_t>(n))
        return false;
    data[0] = n > 0 ? pos_[0] : 0;
    data[1] = n > 1 ? pos_[1] : 0;
    pos_ += n;
    return true;
}

SmfBodyRead SmfTrackTokens::bodyOf(SmfBody& body)
{
    uint32_t length = 0;
    switch (readVarLen(pos_, end_, length)) {
    case VarLenRead::Cut:
        return SmfBodyRead::Cut;
    case VarLenRead::TooLong:
        return SmfBodyRead::TooLong;
    case VarLenRead::Ok:
        break;
    }
    if (length > left())
        return SmfBodyRead::Cut;
    body.data = pos_;
    body.length = length;
    pos_ += length;
    return SmfBodyRead::Ok;
}

SmfBodyRead SmfTrackTokens::metaBody(SmfBody& body)
{
    if (pos_ >= end_)
        return SmfBodyRead::NoType;
    body.type = *pos_++;
    return bodyOf(body);
}

SmfBodyRead SmfTrackTokens::sysexBody(SmfBody& body)
{
    body.type = 0;
    return bodyOf(body);
}

SmfNext SmfTrackTokens::next(SmfEvent& e)
{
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
    case SmfBodyRead::Cut:
        return SmfNext::EventCut;
    }
    return SmfNext::EventCut;
}

} // namespace common
