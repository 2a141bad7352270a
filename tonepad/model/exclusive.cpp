/*
 * Turns sequence events into exclusive message bytes. ExpandExclusive replaces a user-exclusive or
 * device-command event with a track-exclusive event whose attached bytes are two value bytes
 * followed by a message body. ExclusiveBody turns such attached bytes into the bytes that are
 * sent, filling in placeholders and checksums. TemplateExclusiveCommand edits the track's 11-byte
 * template and returns it on a send. Every expansion shares one attachment, which the next call
 * overwrites.
 */
#include "tonepad/model/exclusive.h"

#include <cstring>
#include <new>

namespace tonepad {

namespace {

// Device command bodies (after the two value bytes); 0xC1 and 0xC5 fill
// some of their bytes from the first value.
struct DeviceTemplate {
    uint8_t kind;
    // How many leading bytes of body are used; the remaining bytes are zero.
    uint8_t length;
    uint8_t body[7];
};

// FindTemplate searches this table linearly; for a kind not listed here, ExpandExclusive returns
// its event unchanged.
const DeviceTemplate kDeviceTemplates[] = {
    {0xC0, 6, {0x43, 0x10, 0x08, 0x80, 0x81, 0xF7}},
    {0xC1, 6, {0x43, 0x10, 0x00, 0x00, 0x81, 0xF7}},
    {0xC2, 6, {0x43, 0x10, 0x04, 0x80, 0x81, 0xF7}},
    {0xC3, 6, {0x43, 0x10, 0x11, 0x80, 0x81, 0xF7}},
    {0xC5, 6, {0x43, 0x10, 0x15, 0x80, 0x81, 0xF7}},
    {0xC7, 6, {0x43, 0x10, 0x12, 0x80, 0x81, 0xF7}},
    {0xC8, 6, {0x43, 0x10, 0x13, 0x80, 0x81, 0xF7}},
    {0xC9, 6, {0x43, 0x10, 0x10, 0x80, 0x81, 0xF7}},
    {0xCA, 7, {0x43, 0x10, 0x10, 0x7B, 0x80, 0x81, 0xF7}},
    {0xCB, 7, {0x43, 0x10, 0x10, 0x7C, 0x80, 0x81, 0xF7}},
    {0xCC, 6, {0x43, 0x10, 0x1B, 0x80, 0x81, 0xF7}},
    {0xCD, 6, {0x43, 0x10, 0x18, 0x80, 0x81, 0xF7}},
    {0xCE, 6, {0x43, 0x10, 0x19, 0x80, 0x81, 0xF7}},
    {0xCF, 6, {0x43, 0x10, 0x1A, 0x80, 0x81, 0xF7}},
    {0xDC, 6, {0x41, 0x32, 0x00, 0x80, 0x81, 0xF7}},
};

const DeviceTemplate* FindTemplate(uint8_t kind)
{
    for (const DeviceTemplate& t : kDeviceTemplates)
        if (t.kind == kind)
            return &t;
    return nullptr;
}

} // namespace

SeqEvent Model::ExpandExclusive(int channel, const TrackRecord* track, const SeqEvent& event)
{
    (void)track;
    const uint8_t kind = event.kind();
    std::vector<uint8_t> bytes;
    try {
        if (kind >= kKindUserExclusive0 && kind <= kKindUserExclusive7) {
            const UserExclusive& u = song.userExclusives[kind - kKindUserExclusive0];
            // Thirty bytes of F7: the two value bytes, the user data from index 2, its end byte at
            // index 26, and F7 in whatever the data leaves untouched.
            bytes.assign(30, 0xF7);
            std::memcpy(&bytes[2], u.data, sizeof u.data);
            bytes[26] = u.end;
        } else if (const DeviceTemplate* t = FindTemplate(kind)) {
            bytes.assign(2, 0);
            bytes.insert(bytes.end(), t->body, t->body + t->length);
            uint16_t v = event.value1();
            // 0xC1 splits the value over two bytes of its body: 200 gives 1 at index 4 and 200 &
            // 0x7F = 72 at index 5.
            if (kind == 0xC1) {
                bytes[4] = v > 127 ? 1 : 0;
                bytes[5] = static_cast<uint8_t>(v & 0x7F);
            } else if (kind == 0xC5 && v > 63) {
                bytes.assign({0, 0, 0x43, 0x10, 0x15, static_cast<uint8_t>(v & 0x0F),
                              static_cast<uint8_t>((v >> 4) & 0x0F), 0x81, 0xF7});
            }
            // The channel byte is 0x10 plus the low four bits of the channel, so channel 17 gives
            // 0x11. It goes to index 3 for bodies starting with 0x43 and to index 4 otherwise.
            uint8_t channelByte = static_cast<uint8_t>(0x10 + (channel & 0x0F));
            if (bytes[2] == 0x43)
                bytes[3] = channelByte;
            else
                bytes[4] = channelByte;
        } else {
            return event;
        }
    } catch (const std::bad_alloc&) {
        return event;
    }
    // These are filled last because the 0xC5 case reassigns the whole vector; only the low byte of
    // value1 is kept.
    bytes[0] = static_cast<uint8_t>(event.value1());
    bytes[1] = event.value2();

    // The one expansion buffer of the model, overwritten by the next call.
    std::vector<uint8_t>* buffer = attachments.Get(expansionHandle_);
    // When Get no longer knows the stored handle, a fresh attachment is added and its handle kept.
    if (!buffer) {
        expansionHandle_ = attachments.Add({});
        buffer = attachments.Get(expansionHandle_);
        if (!buffer)
            return event;
    }
    *buffer = std::move(bytes);
    SeqEvent temp;
    temp.setKind(kKindTrackExclusive);
    temp.setStep(0);
    temp.setHandle(expansionHandle_);
    return temp;
}

std::vector<uint8_t> ExclusiveBody(const std::vector<uint8_t>& attached, int channel)
{
    std::vector<uint8_t> out;
    const uint8_t v1 = attached.size() > 0 ? attached[0] : 0;
    const uint8_t v2 = attached.size() > 1 ? attached[1] : 0;
    unsigned sum = 0;
    bool closed = false;
    for (size_t i = 2; i < attached.size(); ++i) {
        uint8_t b = attached[i];
        // F8 ends the body without being output, and no F7 is added after it.
        if (b == 0xF8) {
            closed = true;
            break;
        }
        switch (b) {
        case kPlaceValue1:
            b = v1;
            break;
        case kPlaceValue2:
            b = v2;
            break;
        case kPlaceChannel:
            b = static_cast<uint8_t>(channel);
            break;
        case kPlaceChecksumStart:
            sum = 0;
            continue;
        case kPlaceChecksum:
            // The two's complement of the running sum mod 128: a sum of 21 gives 107, and a sum of
            // 256 gives 0.
            b = static_cast<uint8_t>((128 - sum % 128) % 128);
            break;
        default:
            break;
        }
        out.push_back(b);
        sum += b;
        // The original byte is tested, so a value placeholder that turns into F7 does not end the
        // message.
        if (attached[i] == 0xF7) {
            closed = true;
            break;
        }
    }
    if (!closed)
        out.push_back(0xF7);
    return out;
}

std::vector<uint8_t> TemplateExclusiveCommand(TrackRecord& track, const SeqEvent& event)
{
    uint8_t* t = track.exclusiveTemplate;
    const uint8_t v1 = static_cast<uint8_t>(event.value1());
    const uint8_t v2 = event.value2();
    switch (event.kind()) {
    case kKindTemplateAddress:
        t[5] = v1;
        t[6] = v2;
        return {};
    case kKindTemplateDevice:
        t[2] = v1;
        t[3] = v2;
        return {};
    case kKindTemplateSend:
        t[7] = v1;
        t[8] = v2;
        // Checksum over bytes 5 to 8: 0x40 + 0x00 + 0x7F + 0x00 = 191, and 191 mod 128 = 63, which
        // gives 65.
        t[9] = static_cast<uint8_t>((128 - (t[5] + t[6] + t[7] + t[8]) % 128) % 128);
        return std::vector<uint8_t>(t, t + 11);
    default:
        return {};
    }
}

} // namespace tonepad
