// Exclusive messages of the sequence editor: the expansion of user
// exclusives (0x90-0x97) and device commands (0xC0-0xDC) into track
// exclusives is Model::ExpandExclusive; these helpers turn attached bytes and
// the per-track exclusive template into the bytes of a message, with their
// placeholders and checksums filled in. Playback and the MIDI file writer
// share them.
#pragma once

#include <cstdint>
#include <vector>

#include "tonepad/model/model.h"

namespace tonepad {

// Placeholders inside an exclusive body.
enum ExclusivePlaceholder : uint8_t {
    kPlaceValue1 = 0x80,        // the event's first value
    kPlaceValue2 = 0x81,        // the event's second value
    kPlaceChannel = 0x82,       // the channel the track plays on
    kPlaceChecksumStart = 0x83, // nothing written; the checksum sum starts again
    kPlaceChecksum = 0x84,      // (128 - sum mod 128) mod 128
};

// The message bytes that follow the status byte (F0, or F7 for a
// continuation) for the attached bytes of a 0x98 or 0x9A event: the bytes
// from the third on up to an F7 (kept) or an F8 (dropped), placeholders
// replaced. Attached bytes that end without either get an F7, so that the
// message is always closed.
std::vector<uint8_t> ExclusiveBody(const std::vector<uint8_t>& attached, int channel);

// Kinds 0xDD, 0xDE and 0xDF on the track's exclusive template: 0xDD sets the
// first two address bytes, 0xDF the device and the model; both give no
// message. 0xDE sets the third address byte and the data byte, computes the
// checksum and gives the whole 11-byte message (F0 41 device model 12
// address x3 data checksum F7). Any other kind gives nothing.
std::vector<uint8_t> TemplateExclusiveCommand(TrackRecord& track, const SeqEvent& event);

} // namespace tonepad
