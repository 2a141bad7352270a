/*
 * Judges a Standard MIDI File image without building a song from it. JudgeSmf finds the header at
 * byte 0 or after a 128-byte file header, refuses what no reader takes, then walks the chunks in
 * order, running JudgeTrack over each MTrk and XF chunk to record how far it reads, why it stops,
 * its notes, pitch classes and keys, and the first meta event it leaves out. The SmfJudgement
 * keeps MTrk records in tracks and XF records in xf, each in file order. SmfLossClauses,
 * SmfSkipClauses, SmfFormat0Note and SmfRefusalText then turn a judgement into sentences from
 * tables of printf formats, English ones given here.
 */
#include "smfjudge.h"

#include "smfnum.h"
#include "smftoken.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

// Format, track count and division, two bytes each, read at header offsets 8, 10 and 12.
constexpr uint64_t kMinHeaderLength = 6;
constexpr uint64_t kFileHeaderBytes = 128; // a file header some systems put before the song
constexpr uint8_t kRhythmChannel = 9;      // channel 10 counted from 0: drums, no pitches

// XFIH and XFKM chunks are read for their events like track chunks, but are numbered -1 and kept
// in the judgement's xf list.
bool IsXfId(const uint8_t* id)
{
    return std::memcmp(id, "XFIH", 4) == 0 || std::memcmp(id, "XFKM", 4) == 0;
}

// The chunks a reader reads events from.
bool IsEventChunkId(const uint8_t* id)
{
    return std::memcmp(id, "MTrk", 4) == 0 || IsXfId(id);
}

// A note-on that sounds, in a track chunk.
void CountNote(SmfTrackJudgement& t, const SmfEvent& e)
{
    // data[0] is the key number and % 12 its pitch class, e.g. 61 gives 1. Drum notes on channel 9
    // count as notes but add no pitch class.
    ++t.notes;
    if ((e.status & 0x0F) != kRhythmChannel)
        ++t.pitchClasses[e.data[0] % 12];
}

// A key signature a reader takes, of `sharps` (negative: flats).
void CountKey(SmfTrackJudgement& t, int8_t sharps)
{
    ++t.keys;
    // keyRun holds each change of key, not each event: sharps 2, 2, -1, 2 give the run 2, -1, 2
    // while keys counts 4.
    if (t.keyRun.empty() || t.keyRun.back() != sharps)
        t.keyRun.push_back(sharps);
}

// Walks a track or XF chunk's body: how far a reader reads it, and why not
// further; the meta events it leaves out are counted into `j`.
void JudgeTrack(const uint8_t* image, SmfTrackJudgement& t, SmfJudgement& j)
{
    const uint8_t* begin = image + t.body();
    const uint8_t* end = begin + t.length;
    SmfTrackTokens tokens(begin, end, SmfRunning::KeptOverMetaAndSysex);
    uint64_t ticks = 0;
    // The whole body counts as readable until an end event or a fault lowers it.
    t.readable = t.length;
    for (;;) {
        SmfEvent e;
        const SmfNext next = tokens.next(e);
        SmfTrackLoss loss = SmfTrackLoss::None;
        switch (next) {
        case SmfNext::Event:
            // A channel message whose data byte has bit 7 set took a status byte as data, e.g. 90
            // 3C 90. The break goes to the stop code below with its delta still added.
            if (e.status < 0xF0 && ((e.data[0] | e.data[1]) & 0x80)) {
                loss = SmfTrackLoss::StatusInData;
                t.byte = e.status;
                break;
            }
            // Ticks are absolute from the start of the chunk, so a meta fault or stop is reported
            // at its tick.
            ticks += e.delta;
            if (e.status != 0xFF) {
                // An XF chunk holds texts: its notes and exclusives are left
                // out, and sound nowhere.
                if (t.xf()) {
                    // Only the count and the first one's offset in the image are kept; nothing of
                    // them is counted as notes.
                    if (t.nonMeta++ == 0)
                        t.nonMetaAt = static_cast<uint64_t>(e.at - image);
                } else if ((e.status & 0xF0) == 0x90 && e.data[1] > 0) {
                    CountNote(t, e);
                }
                continue;
            }
            // readable becomes the bytes up to just after this event, so bytes after it are
            // neither read nor a loss; Overruns relies on endEvent.
            if (e.body.type == 0x2F) {
                // Whatever follows the end of the track is no event of it.
                t.readable = static_cast<uint64_t>(tokens.pos() - begin);
                t.endEvent = true;
                return;
            }
            // Only a meta event of a right length and value counts as a key or an XF cue; any
            // other is counted as left out.
            if (const SmfMetaFault fault = JudgeSmfMeta(e.body.type, e.body.data, e.body.length);
                fault == SmfMetaFault::None) {
                if (e.body.type == 0x59 && !t.xf())
                    CountKey(t, static_cast<int8_t>(e.body.data[0]));
                if (e.body.type == 0x07 && SmfIsXfCue(e.body.data, e.body.length))
                    j.xfLayout = true;
            } else if (j.badMetas++ == 0) {
                SmfBadMeta& m = j.firstBadMeta;
                m.track = t.number;
                m.chunk = t.start;
                std::memcpy(m.chunkId, t.id, sizeof m.chunkId);
                m.at = static_cast<uint64_t>(e.at - image);
                m.tick = ticks;
                m.type = e.body.type;
                m.fault = fault;
                m.length = e.body.length;
                std::memcpy(m.data, e.body.data, std::min<size_t>(e.body.length, sizeof m.data));
            }
            continue;
        // The body ended with no end event: no loss, and readable stays the whole length.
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

// Whether the track chunk `t` (judged) has a damaged length: it runs on past
// the track's end event, the next chunk begins right after that event, and
// the chunk's stated end begins none (or lies past the end of the file).
bool Overruns(const uint8_t* image, uint64_t size, const SmfTrackJudgement& t)
{
    // e.g. a body at 22 with readable 100 gives after 122; a declared 200 gives stated 222. With
    // an MTrk header at 122 and none at 222, the length is taken as damaged.
    const uint64_t after = t.body() + t.readable;
    const uint64_t stated = t.body() + t.declared;
    // The bytes left after the end event are 0 when after lies at or past size, so no header fits
    // there.
    if (!t.endEvent || after >= stated || size - std::min(size, after) < kSmfChunkHeaderBytes ||
        !IsEventChunkId(image + after))
        return false;
    return stated > size || size - stated < kSmfChunkHeaderBytes || !IsEventChunkId(image + stated);
}

// True for an empty range too, e.g. from == size.
bool OnlyPadding(const uint8_t* image, uint64_t from, uint64_t size)
{
    return std::all_of(image + from, image + size, [](uint8_t b) { return b == 0; });
}

// Text longer than the buffer is cut to 479 characters by snprintf.
std::string Printf(const char* format, auto... args)
{
    char text[480];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// ChunkCut gives null here because SmfLossClauses gives it a sentence of its own; the other
// formats take t.byte as their %02X, or ignore it.
const char* WhyNot(const SmfTrackJudgement& t, const SmfLossWords& words)
{
    switch (t.loss) {
    case SmfTrackLoss::None:
    case SmfTrackLoss::ChunkCut:
        return nullptr;
    case SmfTrackLoss::EventCut:
        return words.eventCut;
    case SmfTrackLoss::DeltaTooLong:
        return words.deltaTooLong;
    case SmfTrackLoss::LengthTooLong:
        return words.lengthTooLong;
    case SmfTrackLoss::NoStatus:
        return words.noStatus;
    case SmfTrackLoss::StatusInData:
        return words.statusInData;
    case SmfTrackLoss::Undefined:
        return words.undefined;
    }
    return nullptr;
}

// What a meta event left out is, in the words given.
std::string BadMetaWhat(const SmfBadMeta& m, const SmfLossWords& words)
{
    switch (m.fault) {
    case SmfMetaFault::None:
        return {};
    // The name follows the type; any type not listed here is named as a key signature.
    // SmfMetaLength gives the length expected.
    case SmfMetaFault::Length: {
        const char* name = m.type == 0x20   ? words.nameChannel
                           : m.type == 0x21 ? words.namePort
                           : m.type == 0x51 ? words.nameTempo
                           : m.type == 0x54 ? words.nameSmpte
                           : m.type == 0x58 ? words.nameMetre
                                            : words.nameKey;
        return Printf(words.wrongLength, name, static_cast<unsigned>(m.length),
                      static_cast<unsigned>(SmfMetaLength(m.type)));
    }
    case SmfMetaFault::Tempo: {
        // The three data bytes are read big-endian and turned into quarter notes a minute by
        // QuarterNotesPerMinute.
        return Printf(words.tempo, static_cast<unsigned>(QuarterNotesPerMinute(readBigEndian(m.data, 3))));
    }
    case SmfMetaFault::Metre: {
        // The denominator byte is a power of two: 3 gives "8", while 20 is shown as "2^20" and not
        // shifted.
        const unsigned power = m.data[1];
        const std::string denominator = power <= 15 ? std::to_string(1u << power) : "2^" + std::to_string(power);
        return Printf(words.metre, static_cast<unsigned>(m.data[0]), denominator.c_str());
    }
    case SmfMetaFault::KeySharps:
        // The sharps byte is signed: F9 gives -7, i.e. seven flats.
        return Printf(words.keySharps, static_cast<int>(static_cast<int8_t>(m.data[0])));
    case SmfMetaFault::KeyMode:
        return Printf(words.keyMode, static_cast<unsigned>(m.data[1]));
    case SmfMetaFault::Channel:
        return Printf(words.channel, static_cast<unsigned>(m.data[0]));
    }
    return {};
}

} // namespace

// Tracks the header counts but the chunks lack, e.g. 3 declared and 2 found give 1; more chunks
// than declared give 0.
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
    // An overrun counts even though nothing of the track is lost, so that the skip clause about it
    // is said.
    if (noDataFrom || headerCutAt || otherCutAt || missing() > 0 || badMetas > 0)
        return true;
    auto lost = [](const SmfTrackJudgement& t) {
        return t.loss != SmfTrackLoss::None || t.overrun || t.nonMeta > 0;
    };
    return std::any_of(tracks.begin(), tracks.end(), lost) || std::any_of(xf.begin(), xf.end(), lost);
}

uint64_t SmfJudgement::notes() const
{
    uint64_t n = 0;
    for (const SmfTrackJudgement& t : tracks)
        n += t.notes;
    return n;
}

namespace {

// lower_bound needs the list sorted by start, which holds because JudgeSmf appends chunks as its
// offset only grows; only a chunk starting exactly at offset is found.
const SmfTrackJudgement* ChunkAt(const std::vector<SmfTrackJudgement>& list, uint64_t offset)
{
    auto it = std::lower_bound(list.begin(), list.end(), offset,
                               [](const SmfTrackJudgement& t, uint64_t at) { return t.start < at; });
    return it != list.end() && it->start == offset ? &*it : nullptr;
}

} // namespace

const SmfTrackJudgement* SmfJudgement::trackAt(uint64_t offset) const
{
    return ChunkAt(tracks, offset);
}

const SmfTrackJudgement* SmfJudgement::xfAt(uint64_t offset) const
{
    return ChunkAt(xf, offset);
}

// Merges both lists by start, so the clauses follow the chunks in file order.
std::vector<const SmfTrackJudgement*> SmfJudgement::chunksInOrder() const
{
    std::vector<const SmfTrackJudgement*> all;
    all.reserve(tracks.size() + xf.size());
    for (const SmfTrackJudgement& t : tracks)
        all.push_back(&t);
    for (const SmfTrackJudgement& t : xf)
        all.push_back(&t);
    std::sort(all.begin(), all.end(),
              [](const SmfTrackJudgement* a, const SmfTrackJudgement* b) { return a->start < b->start; });
    return all;
}

SmfJudgement JudgeSmf(const uint8_t* image, uint64_t size)
{
    SmfJudgement j;
    // A null image is judged as empty: NotSmf with size 0, which SmfRefusalText says as an empty
    // file.
    if (!image)
        size = 0;
    j.size = size;
    if (size >= 4 && std::memcmp(image, "MThd", 4) == 0)
        j.headerAt = 0;
    else if (size >= kFileHeaderBytes + 4 && std::memcmp(image + kFileHeaderBytes, "MThd", 4) == 0)
        j.headerAt = kFileHeaderBytes;
    else {
        j.refusal = SmfRefusal::NotSmf;
        return j;
    }
    const uint8_t* h = image + j.headerAt;
    // The bytes from the header on; the header's offset is no longer counted.
    const uint64_t there = size - j.headerAt;
    if (there < kSmfChunkHeaderBytes) {
        j.refusal = SmfRefusal::HeaderCut;
        return j;
    }
    j.headerLength = readBigEndian(h + 4, 4);
    if (j.headerLength < kMinHeaderLength) {
        j.refusal = SmfRefusal::HeaderLength;
        return j;
    }
    // A longer header is honoured: what it holds after the six bytes known
    // is passed over.
    if (there - kSmfChunkHeaderBytes < j.headerLength) {
        j.refusal = SmfRefusal::HeaderCut;
        return j;
    }
    // e.g. a header at 0 with length 6 puts the chunks at 8 + 6 = 14; a longer header moves them
    // on by its extra bytes.
    j.chunksAt = j.headerAt + kSmfChunkHeaderBytes + j.headerLength;
    j.format = static_cast<int>(readBigEndian(h + 8, 2));
    j.declared = static_cast<int>(readBigEndian(h + 10, 2));
    // Read as signed: a negative division counts SMPTE frames and is refused here together with 0.
    j.division = static_cast<int16_t>(readBigEndian(h + 12, 2));
    if (j.format != 0 && j.format != 1) {
        j.refusal = SmfRefusal::Format;
        return j;
    }
    if (j.division <= 0) {
        j.refusal = SmfRefusal::Division;
        return j;
    }

    // The chunks, each of another kind passed over by its length (as the
    // format asks); a track chunk whose length overruns its end into the
    // next chunk is left at that chunk. Every reader walks the chunks found
    // here, not a walk of its own.
    uint64_t offset = j.chunksAt;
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
        if (IsEventChunkId(c.id)) {
            SmfTrackJudgement t;
            const bool xf = !SmfIsMTrk(c);
            // Track numbers count only MTrk chunks, from 0; XF chunks get -1.
            t.number = xf ? -1 : static_cast<int>(j.tracks.size());
            std::memcpy(t.id, c.id, 4);
            t.start = c.start;
            t.declared = c.declared;
            t.length = c.length;
            t.next = c.next();
            // A cut XF chunk is also kept as otherCutAt. ChunkCut is set before the walk so that
            // JudgeTrack keeps it over the fault the cut causes.
            if (c.cut()) {
                if (xf) {
                    j.otherCutAt = offset;
                    std::memcpy(j.otherCutId, c.id, 4);
                }
                t.loss = SmfTrackLoss::ChunkCut;
                t.eventAt = c.next();
            }
            JudgeTrack(image, t, j);
            // The walk goes on from the end event, where the next chunk starts, and a ChunkCut is
            // cleared because the length alone was damaged.
            if (Overruns(image, size, t)) {
                // Nothing of the track is lost: what its length claims after
                // its end is the next chunk.
                t.overrun = true;
                t.length = t.readable;
                t.next = t.body() + t.readable;
                if (t.loss == SmfTrackLoss::ChunkCut)
                    t.loss = SmfTrackLoss::None;
                if (xf && j.otherCutAt == offset)
                    j.otherCutAt = 0;
            }
            (xf ? j.xf : j.tracks).push_back(t);
            offset = t.next;
            continue;
        }
        // A chunk whose id is not text ends the walk: noDataFrom is set unless only zero bytes
        // follow.
        if (!c.hasTextId()) {
            if (!OnlyPadding(image, offset, size))
                j.noDataFrom = offset;
            break;
        }
        // A chunk of another kind is passed over by its length; when it runs past the file's end
        // it is still reported.
        if (c.cut()) {
            j.otherCutAt = offset;
            std::memcpy(j.otherCutId, c.id, 4);
        }
        offset = c.next();
    }
    // Any XF chunk marks the file as XF, besides an XF cue found in a track.
    j.xfLayout = j.xfLayout || !j.xf.empty();
    // A damaged file from which not one note reads is refused; refusal is still None here, so
    // missing() counts.
    if (j.leftOut() && j.notes() == 0)
        j.refusal = SmfRefusal::NothingRead;
    return j;
}

// The English formats. badMeta takes its arguments by position, so a table in another language can
// put them in its own order.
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
    .xfStops = "its chunk \"%s\" at byte %llu cannot be read on from byte %llu (tick %llu): %s",
    .xfNonMeta = "its chunk \"%s\" at byte %llu holds notes or other events that such a chunk does not hold (%d "
                 "of them, the first at byte %llu): they are left out",
    .overrun = "the chunk of track %d gives %u bytes, which run past the track's end into the next chunk at byte "
               "%llu: the file is read on from there",
    .badMeta = "at tick %3$llu (byte %4$llu) %1$s has %2$s: it is left out",
    .inTrack = "track %d",
    .inXf = "its chunk \"%s\" at byte %llu",
    .moreBadMetas = "%d more meta events of a length or value no reader takes are left out",
    .wrongLength = "a %s of %u bytes instead of %u",
    .tempo = "a tempo of %u quarter notes a minute, faster than 32767",
    .metre = "a time signature %u/%s, which no score holds",
    .keySharps = "a key signature of %d sharps, which names no key",
    .keyMode = "a key signature of mode %u, neither major nor minor",
    .channel = "a channel prefix of %u, which names no channel",
    .nameChannel = "channel prefix",
    .namePort = "port prefix",
    .nameTempo = "tempo",
    .nameSmpte = "SMPTE offset",
    .nameMetre = "time signature",
    .nameKey = "key signature",
};

// firstTrack is added to each track number, e.g. firstTrack 1 says track 0 as "track 1". The
// reason is formatted with the stopping byte first, then set into the stop sentence.
std::vector<std::string> SmfLossClauses(const SmfJudgement& j, const SmfLossWords& words, int firstTrack)
{
    std::vector<std::string> out;
    for (const SmfTrackJudgement* t : j.chunksInOrder()) {
        if (t->xf()) {
            // A cut XF chunk is said as a chunk running past the end.
            if (const char* why = WhyNot(*t, words))
                out.push_back(Printf(words.xfStops, t->id, static_cast<unsigned long long>(t->start),
                                     static_cast<unsigned long long>(t->eventAt),
                                     static_cast<unsigned long long>(t->tick),
                                     Printf(why, static_cast<unsigned>(t->byte)).c_str()));
            continue;
        }
        const int track = firstTrack + t->number;
        if (t->loss == SmfTrackLoss::ChunkCut) {
            // Here length is what the file holds of the chunk, against the bytes its header
            // declares.
            out.push_back(Printf(words.chunkCut, track, t->declared, static_cast<unsigned long long>(t->length)));
            continue;
        }
        if (const char* why = WhyNot(*t, words))
            out.push_back(Printf(words.stops, track, static_cast<unsigned long long>(t->eventAt),
                                 static_cast<unsigned long long>(t->tick),
                                 Printf(why, static_cast<unsigned>(t->byte)).c_str()));
    }
    // Clauses about the file's end and the track count follow those of the chunks.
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

// What reading passed over while going on: overrun tracks, non-meta events in XF chunks, and meta
// events left out, of which only the first is described in full.
std::vector<std::string> SmfSkipClauses(const SmfJudgement& j, const SmfLossWords& words, int firstTrack)
{
    std::vector<std::string> out;
    for (const SmfTrackJudgement* t : j.chunksInOrder()) {
        if (t->overrun && !t->xf())
            out.push_back(Printf(words.overrun, firstTrack + t->number, t->declared,
                                 static_cast<unsigned long long>(t->next)));
        if (t->nonMeta > 0)
            out.push_back(Printf(words.xfNonMeta, t->id, static_cast<unsigned long long>(t->start), t->nonMeta,
                                 static_cast<unsigned long long>(t->nonMetaAt)));
    }
    if (j.badMetas > 0) {
        const SmfBadMeta& m = j.firstBadMeta;
        // The place is named as a track, or as the XF chunk's id and offset when track is -1.
        const std::string where = m.track >= 0 ? Printf(words.inTrack, firstTrack + m.track)
                                               : Printf(words.inXf, m.chunkId, static_cast<unsigned long long>(m.chunk));
        out.push_back(Printf(words.badMeta, where.c_str(), BadMetaWhat(m, words).c_str(),
                             static_cast<unsigned long long>(m.tick), static_cast<unsigned long long>(m.at)));
        // The others are only counted.
        if (j.badMetas > 1)
            out.push_back(Printf(words.moreBadMetas, j.badMetas - 1));
    }
    return out;
}

const char* const kSmfFormat0English = "This format-0 MIDI file holds %d track chunks: the first is split by "
                                       "channel, each of the others is read as a track of its own.";

// Empty unless an accepted format-0 file holds two or more track chunks.
std::string SmfFormat0Note(const SmfJudgement& j, const char* words)
{
    if (j.refusal != SmfRefusal::None || j.format != 0 || j.tracks.size() < 2)
        return {};
    return Printf(words, static_cast<int>(j.tracks.size()));
}

const SmfRefusalWords kSmfRefusalEnglish = {
    .empty = "The file is empty.",
    .notSmf = "This is NOT standard MIDI file. It does not begin with \"MThd\".",
    .headerCut = "The header of this MIDI file is cut short: the file holds %llu of its %llu bytes.",
    .headerLength = "The header of this MIDI file is %llu bytes long; a header holds at least 6.",
    .format = "This MIDI file is of format %d; only formats 0 and 1 can be read.",
    .smpte = "This MIDI file counts its time in SMPTE frames (%d frames a second, %d ticks a frame); only files "
             "that count ticks per quarter note can be read.",
    .noDivision = "This MIDI file has a time division of 0 ticks per quarter note; it cannot be read.",
    .nothingRead = "This MIDI file is damaged and no note of it can be read.",
};

std::string SmfRefusalText(const SmfJudgement& j, const SmfRefusalWords& words)
{
    switch (j.refusal) {
    case SmfRefusal::None:
        return {};
    case SmfRefusal::NotSmf:
        // An empty file and one not beginning with "MThd" share the NotSmf refusal and are told
        // apart by size.
        return j.size == 0 ? words.empty : words.notSmf;
    case SmfRefusal::HeaderCut: {
        // The header needs its 8 bytes and the length it gives (6 when the
        // file ends before the length).
        const uint64_t there = j.size - j.headerAt;
        // e.g. a file ending at byte 10 with a header at 0 gives there 10. A header length not yet
        // read is 0, so needed is 8 + 6 = 14.
        const uint64_t needed = kSmfChunkHeaderBytes + std::max<uint64_t>(j.headerLength, kMinHeaderLength);
        return Printf(words.headerCut, static_cast<unsigned long long>(there), static_cast<unsigned long long>(needed));
    }
    case SmfRefusal::HeaderLength:
        return Printf(words.headerLength, static_cast<unsigned long long>(j.headerLength));
    case SmfRefusal::Format:
        return Printf(words.format, j.format);
    case SmfRefusal::Division:
        // e.g. E728: the high byte E7 is -25, giving 25 frames a second, and the low byte 28 gives
        // 40 ticks a frame.
        if (j.division == 0)
            return words.noDivision;
        // The high byte holds minus the frames a second, the low byte the
        // ticks of a frame.
        return Printf(words.smpte, -static_cast<int>(static_cast<int8_t>((j.division >> 8) & 0xFF)),
                      j.division & 0xFF);
    case SmfRefusal::NothingRead:
        return words.nothingRead;
    }
    return {};
}

} // namespace common
