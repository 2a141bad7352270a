#include "smfjudge.h"

#include "smfnum.h"
#include "smftoken.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

constexpr uint64_t kHeaderBytes = 14;
constexpr uint64_t kFileHeaderBytes = 128; // a file header some systems put before the song

// Walks a track chunk's body: how far a reader reads it, and why not further.
void JudgeTrack(const uint8_t* image, SmfTrackJudgement& t)
{
    const uint8_t* begin = image + t.body();
    const uint8_t* end = begin + t.length;
    SmfTrackTokens tokens(begin, end, SmfRunning::KeptOverMetaAndSysex);
    uint64_t ticks = 0;
    t.readable = t.length;
    for (;;) {
        SmfEvent e;
        const SmfNext next = tokens.next(e);
        SmfTrackLoss loss = SmfTrackLoss::None;
        switch (next) {
        case SmfNext::Event:
            if (e.status < 0xF0 && ((e.data[0] | e.data[1]) & 0x80)) {
                loss = SmfTrackLoss::StatusInData;
                t.byte = e.status;
                break;
            }
            ticks += e.delta;
            if ((e.status & 0xF0) == 0x90 && e.data[1] > 0)
                ++t.notes;
            if (e.status == 0xFF && e.body.type == 0x2F) {
                // Whatever follows the end of the track is no event of it.
                t.readable = static_cast<uint64_t>(tokens.pos() - begin);
                return;
            }
            continue;
        case SmfNext::End:
        case SmfNext::EndAfterDelta:
            return;
        case SmfNext::DeltaCut:
        case SmfNext::EventCut:
            loss = SmfTrackLoss::EventCut;
            break;
        case SmfNext::DeltaTooLong:
            loss = SmfTrackLoss::DeltaTooLong;
            break;
        case SmfNext::LengthTooLong:
            loss = SmfTrackLoss::LengthTooLong;
            break;
        case SmfNext::NoStatus:
            loss = SmfTrackLoss::NoStatus;
            t.byte = *e.at;
            break;
        case SmfNext::Undefined:
            loss = SmfTrackLoss::Undefined;
            t.byte = *e.at;
            break;
        }
        // The delta time of the event that cannot be read is kept when it
        // can be: what sounds there sounds up to that time.
        const bool deltaRead = next != SmfNext::DeltaCut && next != SmfNext::DeltaTooLong;
        if (deltaRead)
            ticks += e.delta;
        t.readable = static_cast<uint64_t>((deltaRead ? e.at : e.start) - begin);
        t.eventAt = t.body() + t.readable;
        t.tick = ticks;
        // A chunk that runs past the end of the file is said as that: the
        // event it cuts is the file's end.
        if (t.loss == SmfTrackLoss::None)
            t.loss = loss;
        return;
    }
}

bool OnlyPadding(const uint8_t* image, uint64_t from, uint64_t size)
{
    return std::all_of(image + from, image + size, [](uint8_t b) { return b == 0; });
}

std::string Printf(const char* format, auto... args)
{
    char text[400];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

int SmfJudgement::missing() const
{
    if (refusal != SmfRefusal::None && refusal != SmfRefusal::NothingRead)
        return 0; // the chunks were not looked at
    if (noDataFrom || headerCutAt)
        return 0; // said as the bytes that end the chunks
    return std::max(0, declared - static_cast<int>(tracks.size()));
}

bool SmfJudgement::leftOut() const
{
    if (noDataFrom || headerCutAt || otherCutAt || missing() > 0)
        return true;
    return std::any_of(tracks.begin(), tracks.end(),
                       [](const SmfTrackJudgement& t) { return t.loss != SmfTrackLoss::None; });
}

uint64_t SmfJudgement::notes() const
{
    uint64_t n = 0;
    for (const SmfTrackJudgement& t : tracks)
        n += t.notes;
    return n;
}

const SmfTrackJudgement* SmfJudgement::trackAt(uint64_t offset) const
{
    auto it = std::lower_bound(tracks.begin(), tracks.end(), offset,
                               [](const SmfTrackJudgement& t, uint64_t at) { return t.start < at; });
    return it != tracks.end() && it->start == offset ? &*it : nullptr;
}

SmfJudgement JudgeSmf(const uint8_t* image, uint64_t size)
{
    SmfJudgement j;
    if (!image)
        size = 0;
    if (size >= 4 && std::memcmp(image, "MThd", 4) == 0)
        j.headerAt = 0;
    else if (size >= kFileHeaderBytes + 4 && std::memcmp(image + kFileHeaderBytes, "MThd", 4) == 0)
        j.headerAt = kFileHeaderBytes;
    else {
        j.refusal = SmfRefusal::NotSmf;
        return j;
    }
    const uint8_t* h = image + j.headerAt;
    if (size - j.headerAt < 8) {
        j.refusal = SmfRefusal::HeaderCut;
        return j;
    }
    j.headerLength = readBigEndian(h + 4, 4);
    if (j.headerLength != 6) {
        j.refusal = SmfRefusal::HeaderLength;
        return j;
    }
    if (size - j.headerAt < kHeaderBytes) {
        j.refusal = SmfRefusal::HeaderCut;
        return j;
    }
    j.format = static_cast<int>(readBigEndian(h + 8, 2));
    j.declared = static_cast<int>(readBigEndian(h + 10, 2));
    j.division = static_cast<int16_t>(readBigEndian(h + 12, 2));
    if (j.format != 0 && j.format != 1) {
        j.refusal = SmfRefusal::Format;
        return j;
    }
    if (j.division <= 0) {
        j.refusal = SmfRefusal::Division;
        return j;
    }

    // The chunks: as common::SmfFindTrackChunk walks them, each chunk of
    // another kind looked at on the way.
    uint64_t offset = j.headerAt + kHeaderBytes;
    while (offset < size) {
        SmfChunk c;
        if (!SmfChunkAt(image, size, offset, c)) {
            // Fewer bytes than a chunk header: the start of one when they
            // begin like an id, else bytes of no chunk.
            const uint64_t idBytes = std::min<uint64_t>(4, size - offset);
            const bool idLike = std::all_of(image + offset, image + offset + idBytes,
                                            [](uint8_t b) { return b >= 0x20 && b <= 0x7E; });
            if (OnlyPadding(image, offset, size))
                break;
            if (idLike)
                j.headerCutAt = offset;
            else
                j.noDataFrom = offset;
            break;
        }
        if (SmfIsMTrk(c)) {
            SmfTrackJudgement t;
            t.number = static_cast<int>(j.tracks.size());
            t.start = c.start;
            t.declared = c.declared;
            t.length = c.length;
            if (c.cut()) {
                t.loss = SmfTrackLoss::ChunkCut;
                t.eventAt = c.next();
            }
            JudgeTrack(image, t);
            j.tracks.push_back(t);
        } else if (!c.hasTextId()) {
            if (!OnlyPadding(image, offset, size))
                j.noDataFrom = offset;
            break;
        } else if (c.cut()) {
            j.otherCutAt = offset;
            std::memcpy(j.otherCutId, c.id, 4);
        }
        offset = c.next();
    }
    if (j.leftOut() && j.notes() == 0)
        j.refusal = SmfRefusal::NothingRead;
    return j;
}

const SmfLossWords kSmfLossEnglish = {
    .chunkCut = "track %d runs past the end of the file (its chunk gives %u bytes, the file holds %llu)",
    .stops = "track %d cannot be read on from byte %llu (tick %llu): %s",
    .eventCut = "an event runs past the end of the track",
    .deltaTooLong = "a delta time of more than four bytes",
    .lengthTooLong = "a length of more than four bytes",
    .noStatus = "a data byte %02X with no status before it",
    .statusInData = "a message %02X whose data holds a status byte",
    .undefined = "status %02X, whose length no MIDI file gives",
    .headerCut = "it ends inside a chunk header at byte %llu",
    .noData = "from byte %llu on it holds no MIDI data",
    .otherCut = "its chunk \"%s\" at byte %llu runs past the end of the file",
    .missing = "its header counts %d tracks and it holds %d",
};

std::vector<std::string> SmfLossClauses(const SmfJudgement& j, const SmfLossWords& words, int firstTrack)
{
    std::vector<std::string> out;
    for (const SmfTrackJudgement& t : j.tracks) {
        const int track = firstTrack + t.number;
        const char* why = nullptr;
        switch (t.loss) {
        case SmfTrackLoss::None:
            continue;
        case SmfTrackLoss::ChunkCut:
            out.push_back(Printf(words.chunkCut, track, t.declared, static_cast<unsigned long long>(t.length)));
            continue;
        case SmfTrackLoss::EventCut:
            why = words.eventCut;
            break;
        case SmfTrackLoss::DeltaTooLong:
            why = words.deltaTooLong;
            break;
        case SmfTrackLoss::LengthTooLong:
            why = words.lengthTooLong;
            break;
        case SmfTrackLoss::NoStatus:
            why = words.noStatus;
            break;
        case SmfTrackLoss::StatusInData:
            why = words.statusInData;
            break;
        case SmfTrackLoss::Undefined:
            why = words.undefined;
            break;
        }
        out.push_back(Printf(words.stops, track, static_cast<unsigned long long>(t.eventAt),
                             static_cast<unsigned long long>(t.tick),
                             Printf(why, static_cast<unsigned>(t.byte)).c_str()));
    }
    if (j.headerCutAt)
        out.push_back(Printf(words.headerCut, static_cast<unsigned long long>(j.headerCutAt)));
    if (j.noDataFrom)
        out.push_back(Printf(words.noData, static_cast<unsigned long long>(j.noDataFrom)));
    if (j.otherCutAt)
        out.push_back(Printf(words.otherCut, j.otherCutId, static_cast<unsigned long long>(j.otherCutAt)));
    if (j.missing() > 0)
        out.push_back(Printf(words.missing, j.declared, static_cast<int>(j.tracks.size()), j.missing()));
    return out;
}

std::string SmfRefusalText(const SmfJudgement& j)
{
    switch (j.refusal) {
    case SmfRefusal::None:
        return {};
    case SmfRefusal::NotSmf:
        return "This is no Standard MIDI File: it does not begin with \"MThd\".";
    case SmfRefusal::HeaderCut:
        return "The header of this MIDI file is cut short.";
    case SmfRefusal::HeaderLength:
        return Printf("The header of this MIDI file is %llu bytes long; only headers of 6 bytes can be read.",
                      static_cast<unsigned long long>(j.headerLength));
    case SmfRefusal::Format:
        return Printf("This MIDI file is of format %d; only formats 0 and 1 can be read.", j.format);
    case SmfRefusal::Division:
        return Printf("This MIDI file counts its time in SMPTE frames or has no time division (division %d). "
                      "Only files that count ticks per quarter note can be read.",
                      j.division);
    case SmfRefusal::NothingRead:
        return "This MIDI file is damaged and no note of it can be read.";
    }
    return {};
}

} // namespace common
