/*
 * Reads and writes the G36 song format: a fixed-size header of song values, then per track a track
 * header and 6-byte records. Reading checks the header's time base and metre, copies its fields
 * into the song, and hands the tracks to the shared ReadTrackList and ReadTrackBody, with kForm
 * describing this layout. Writing fills the same header offsets and encodes each track with
 * EncodeG36Body, which lays long texts out in continuation records and long steps in rests, then
 * patches the same-measure records once every record number is known. Refusals name the track and
 * event the format cannot hold.
 */
#include "tonepad/formats/g36file.h"

#include <algorithm>
#include <cstring>

#include "tonepad/formats/recordio.h"
#include "tonepad/formats/songend.h"
#include "tonepad/formats/smfwrite.h"

namespace tonepad {

// The identification text at the start of the header; SniffSongHeader takes a file as G36 when it
// matches and byte 31 is zero.
const uint8_t kG36Identification[31] = {0x43, 0x4F, 0x4D, 0x45, 0x20, 0x4F, 0x4E, 0x20, 0x4D, 0x55, 0x53,
                                        0x49, 0x43, 0x20, 0x52, 0x45, 0x43, 0x4F, 0x4D, 0x50, 0x4F, 0x53,
                                        0x45, 0x52, 0x20, 0x52, 0x43, 0x50, 0x33, 0x2E, 0x30};

namespace {

constexpr uint32_t kRecordsPerChunk = 2730;
constexpr size_t kFlushAt = 16372;

bool ReadSongHeader(Model& m, const uint8_t* h)
{
    SongData& s = m.song;
    const uint32_t tb = Le16(h + 522);
    // A time base the model refuses stops the read before any other song value is set.
    if (!m.SetTimeBase(tb)) {
        m.ShowNotice(Format("Not Supported Time Base %u.", tb));
        return false;
    }
    const uint8_t numerator = h[526], denominator = h[527];
    // The metre must be valid and give a nonzero measure length at the song's time base.
    if (!MetreIsValid(numerator, denominator) || MeasureSteps(numerator, denominator, s.timeBase) == 0) {
        m.ShowNotice(Format("Not Supported Metre %u/%u.", numerator, denominator));
        return false;
    }
    // Each text is copied at its fixed width and ended with a zero one byte past it, so its array
    // holds one byte more than the field.
    std::memcpy(s.title, h + 32, 64);
    s.title[64] = 0;
    std::memcpy(s.headerText, h, 32);
    s.headerText[32] = 0;
    std::memcpy(s.secondText, h + 96, 64);
    s.secondText[64] = 0;
    for (int k = 0; k < 12; ++k) {
        std::memcpy(s.memo[k], h + 160 + 30 * k, 30);
        s.memo[k][30] = 0;
    }
    // The tempo at offset 524 goes through HeaderTempo, and the current tempo starts as that song
    // tempo.
    m.SetSongTempo(HeaderTempo(m, Le16(h + 524)));
    s.tempoFactor = 64;
    s.currentTempo = s.songTempo;
    s.playBias = static_cast<int8_t>(h[529]);
    // The key byte at 528 and the metre become the song's entries at time 0.
    m.AddKeyChange(0, h[528]);
    m.SetMetre(0, numerator, denominator);
    std::memcpy(s.smpte, h + 530, 6);
    std::memcpy(s.busBlock, h + 536, 16);
    std::memcpy(s.controlFileNames[0], h + 664, 16);
    std::memcpy(s.controlFileNames[1], h + 680, 16);
    std::memcpy(s.controlFileNames[2], h + 696, 16);
    std::memcpy(s.rhythmNames, h + 792, sizeof s.rhythmNames);
    std::memcpy(s.userExclusives, h + 2840, sizeof s.userExclusives);
    return true;
}

// A record: kind, value 2, step (16 bits), value 1 (16 bits); a
// continuation or a comment holds text in its last five bytes.
BodyRecord DecodeG36Record(const uint8_t* rec)
{
    // A continuation's or comment's text starts at byte 1, over value 2 and the step.
    return BodyRecord{rec[0], Le16(rec + 2), Le16(rec + 4), rec[1], rec + 1, 5};
}

uint32_t G36TrackSize(const uint8_t* header)
{
    // The track header's first four bytes hold the track's size, its header included, as the
    // writer puts it.
    return Le32(header);
}

// The track layout of the form.
// A same-measure record's value is the number of the record it leads to
// plus 0x30.
const BodyForm kForm{"G36", kG36TrackHeaderSize, &G36TrackSize, 4, 5, 6, kRecordsPerChunk, &DecodeG36Record, false,
                     kG36FirstReference, 1, 0xFFFF};

} // namespace

bool ReadG36Body(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                 uint32_t fileTimeBase, const std::string& name, BodyRead* read)
{
    // The same layout `kForm` serves the reading here and MeasureReferenceValues in the writer.
    return ReadTrackBody(m, file, offset, records, track, fileTimeBase, kForm, name, nullptr, read);
}

int ReadG36Song(Model& m, SongFileReader& file, int defaultCount, int type)
{
    uint8_t h[kG36HeaderSize];
    if (!ReadFileHeader(m, file, h, sizeof h))
        return 0;
    const uint32_t fileTb = Le16(h + 522);
    // A zero time base is refused for every read type, also those that skip the song header below.
    if (fileTb == 0) {
        m.ShowNotice("Not Supported Time Base 0.");
        return 0;
    }
    // Only a whole-song read takes the header's values; APPEND and LOAD(19-36) keep the song's
    // own.
    if (type == kReadSong && !ReadSongHeader(m, h))
        return 0;
    // Example: a count field of 0 reads `defaultCount` tracks (36 from the dispatcher), and
    // ReadTrackList is told that no count was stored.
    const int n = Le16(h + 520) ? Le16(h + 520) : defaultCount;
    return ReadTrackList(m, file, kG36HeaderSize, n, Le16(h + 520) != 0, type, fileTb, kForm);
}

// ---------------------------------------------------------------- writing

std::vector<uint8_t> EncodeG36Body(Model& m, TrackRecord* track, int trackNumber, bool endRecord,
                                   std::string* refusal, bool* ok)
{
    *ok = false;
    std::vector<uint8_t> out;
    // Six bytes per event plus the end record; the vector still grows when continuations or rests
    // add more.
    out.reserve(static_cast<size_t>(track->eventCount) * 6 + 6);
    // Every record that begins an event, for the values of the same-measure
    // records.
    std::vector<LaidRecord> laid;
    // Each laid record keeps the index of its event, so a reference value can be tied back to an
    // event.
    int32_t event = -1; // the event being written
    // Every record is 6 bytes, so the output size over 6 is the number of the record about to be
    // written.
    auto begin = [&](uint8_t kind) { laid.push_back({kind, static_cast<uint32_t>(out.size() / 6), 0, event}); };
    auto record = [&](uint8_t kind, uint8_t v2, uint32_t step, uint32_t v1) {
        begin(kind);
        uint8_t r[6] = {kind, v2};
        PutLe16(r + 2, step);
        PutLe16(r + 4, v1);
        out.insert(out.end(), r, r + 6);
    };
    auto continuation = [&](const std::vector<uint8_t>& bytes, size_t from) {
        for (size_t i = from; i < bytes.size(); i += 5) {
            // The unfilled bytes of a last continuation stay 0xF7. Example: 7 bytes from index 2
            // make two records, of 5 and of 2 bytes plus 3 pad bytes.
            uint8_t r[6] = {kKindContinuation, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7};
            for (size_t j = 0; j < 5 && i + j < bytes.size(); ++j)
                r[1 + j] = bytes[i + j];
            out.insert(out.end(), r, r + 6);
        }
    };
    for (int32_t i = 0; i < track->eventCount; ++i) {
        const SeqEvent& e = *m.EventIfAny(track, i);
        const uint8_t k = e.kind();
        event = i;
        auto refuse = [&](const char* why) {
            if (refusal)
                *refusal = EventRefusal(trackNumber, i + 1, why);
            return std::vector<uint8_t>();
        };
        uint64_t step = e.step();
        // A timed event's long step goes on in rests below; comments, measure ends and
        // same-measure records store no step, and an end of track is skipped, so only the other
        // kinds are refused.
        if (!IsTimed(k) && step > 0xFFFF && k != kKindComment && k != kKindMeasureEnd && k != kKindEndOfTrack &&
            k != kKindSameMeasure)
            return refuse(k == kKindRepeatEnd ? "has a repeat count above 65535" : "has a step above 65535");
        // The first record takes at most 65535 of the step; the loop after the switch writes the
        // remainder.
        const uint32_t low = static_cast<uint32_t>(std::min<uint64_t>(step, 0xFFFF));
        if (IsNote(k)) {
            // A note keeps its velocity in value 2 and its gate in value 1.
            record(k, e.velocity(), low, e.gate());
        } else {
            switch (k) {
            case kKindTrackExclusive:
            case kKindExclusiveCont: {
                std::vector<uint8_t> bytes = AttachedExclusive(m, e);
                // Fewer than two bytes are padded to two zeros: the first two go into the record,
                // the rest into continuations.
                if (bytes.size() < 2)
                    bytes.assign(2, 0);
                record(k, bytes[1], low, bytes[0]);
                continuation(bytes, 2);
                break;
            }
            case kKindExternal: {
                std::vector<uint8_t> text = AttachedText(m, e);
                text.resize(std::max<size_t>(text.size(), 2), 0);
                record(k, text[1], low, text[0]);
                continuation(text, 2);
                break;
            }
            case kKindComment: {
                // The comment's step is not stored.
                std::vector<uint8_t> text = AttachedText(m, e);
                // The comment record itself holds the first five text bytes; continuations carry
                // on from byte 5.
                uint8_t r[6] = {kKindComment, 0, 0, 0, 0, 0};
                for (size_t j = 0; j < 5 && j < text.size(); ++j)
                    r[1 + j] = text[j];
                begin(kKindComment);
                out.insert(out.end(), r, r + 6);
                continuation(text, 5);
                break;
            }
            case kKindMidiChannel:
                // Channel value 255 is written as 0, any other one as itself plus one: 0 as 1, 15
                // as 16.
                record(k, 0, low, e.value1() == 255 ? 0 : e.value1() + 1u);
                if (e.value1() > 255)
                    return refuse("has a MIDI channel value above 255");
                break;
            case kKindTempo:
                record(k, e.graduation(), low, e.factor());
                break;
            case kKindPitchBend:
                if (e.bend() < -8192 || e.bend() > 8191)
                    return refuse("has a pitch bend outside -8192..8191");
                // The bend is offset by 8192 into 0..16383 and split into 7-bit halves, the high
                // one in value 2 and the low one in value 1. Example: bend 0 gives 8192, value 2
                // 64, value 1 0.
                record(k, static_cast<uint8_t>(((e.bend() + 8192) >> 7) & 0x7F), low,
                       static_cast<uint32_t>(e.bend() + 8192) & 0x7F);
                break;
            case kKindMusicKey:
                if (e.keySharps() < -7 || e.keySharps() > 7)
                    return refuse("has a key of more than 7 sharps or flats");
                record(k, 0, low, KeyByte(e.keySharps(), e.keyMinor() != 0));
                break;
            case kKindSameMeasure:
                // When ParkedReferenceMeasureEnds returns a count, that many measure ends are
                // written instead of the reference.
                if (const int ends = ParkedReferenceMeasureEnds(m, track, i)) {
                    for (int k = 0; k < ends; ++k)
                        record(kKindMeasureEnd, 0, 0, 0);
                    break;
                }
                if (e.refMeasure() < 1 || e.refMeasure() > 0x10000)
                    return refuse("refers to a measure outside 1..65536");
                // The step holds the measure minus one, so measures 1..65536 fit 16 bits; value 1
                // is written as 0 and filled in after every record is laid.
                record(k, 0, static_cast<uint32_t>(e.refMeasure() - 1), 0); // its value below
                // `laid.back()` is the entry `record` just added for this reference.
                laid.back().measure = e.refMeasure();
                break;
            case kKindMeasureEnd:
                record(k, 0, 0, 0);
                break;
            case kKindEndOfTrack:
                continue; // a song holds none: one written here would end the track for its reader
            default:
                record(k, e.value2(), low, e.value1());
                break;
            }
        }
        // A step longer than 16 bits goes on in rests.
        for (uint64_t left = IsTimed(k) && step > 0xFFFF ? step - 0xFFFF : 0; left > 0;) {
            uint64_t s = std::min<uint64_t>(left, 0xFFFF);
            record(0, 0, static_cast<uint32_t>(s), 0);
            left -= s;
        }
    }
    std::vector<uint32_t> values;
    // The values come in the order of the same-measure entries in `laid`; a failure leaves its
    // reason in `refusal`.
    if (!MeasureReferenceValues(kForm, laid, trackNumber, values, refusal))
        return {};
    size_t next = 0;
    for (const LaidRecord& r : laid)
        if (r.kind == kKindSameMeasure)
            PutLe16(&out[static_cast<size_t>(r.record) * 6 + 4], values[next++]);
    if (endRecord)
        record(kKindEndOfTrack, 0, 0, 0);
    *ok = true;
    return out;
}

int WriteG36Song(Model& m, SongFileWriter& file, int n, int first, std::string* refusal)
{
    const SongData& s = m.song;
    auto refuse = [&](const std::string& why) {
        if (refusal)
            *refusal = why;
        return 0;
    };
    // The song-wide checks run before any byte is put to the file.
    if (s.currentTempo < 1)
        return refuse("the tempo is 0");
    if (s.playBias < -128 || s.playBias > 127)
        return refuse(Format("the play bias %d is outside -128..127", s.playBias));

    std::vector<uint8_t> header(kG36HeaderSize, 0);
    uint8_t* h = header.data();
    std::memcpy(h, kG36Identification, sizeof kG36Identification);
    std::memcpy(h + 32, s.title, 64);
    std::memcpy(h + 96, s.secondText, 64);
    for (int k = 0; k < 12; ++k)
        std::memcpy(h + 160 + 30 * k, s.memo[k], 30);
    // The real count is stored, so a reader never falls back to its default count.
    PutLe16(h + 520, static_cast<uint32_t>(n));
    PutLe16(h + 522, s.timeBase);
    PutLe16(h + 524, s.currentTempo);
    uint16_t numerator, denominator;
    FirstMetre(m, numerator, denominator);
    h[526] = static_cast<uint8_t>(numerator);
    h[527] = static_cast<uint8_t>(denominator);
    h[528] = FirstKeyByte(m);
    h[529] = static_cast<uint8_t>(s.playBias);
    std::memcpy(h + 530, s.smpte, 6);
    std::memcpy(h + 536, s.busBlock, 16);
    std::memcpy(h + 664, s.controlFileNames[0], 16);
    std::memcpy(h + 680, s.controlFileNames[1], 16);
    std::memcpy(h + 696, s.controlFileNames[2], 16);
    std::memcpy(h + 792, s.rhythmNames, sizeof s.rhythmNames);
    std::memcpy(h + 2840, s.userExclusives, sizeof s.userExclusives);
    file.Put(header);

    for (int t = first; t < first + n; ++t) {
        const int number = t - first + 1;
        // A track index outside the model ends the write with no refusal text, which WriteSongTo
        // tells as a plain write error.
        TrackRecord* track = t >= 0 && t < m.TrackCount() ? m.TrackByIndex(t) : nullptr;
        if (!track)
            return 0;
        m.ShowStatus(Format("SAVE G36 : %2d / %2d tracks", number, n));
        if (track->keyShift < -64 || track->keyShift > 63)
            return refuse(TrackRefusal(number, "the key shift is outside -64..63"));
        if (track->stepShift < -128 || track->stepShift > 127)
            return refuse(TrackRefusal(number, "the step shift is outside -128..127"));
        // Channel 255 skips the port check; otherwise channel and port may each be up to 15, but
        // not both 15.
        if (track->channel != 255 && (track->channel > 15 || track->port > 15 || (track->port == 15 && track->channel == 15)))
            return refuse(TrackRefusal(number, "the port or channel cannot be written"));
        bool ok;
        std::vector<uint8_t> body = EncodeG36Body(m, track, number, true, refusal, &ok);
        if (!ok)
            return 0;
        uint8_t th[kG36TrackHeaderSize] = {};
        // The size counts the track header as well, as G36TrackSize reads it back.
        PutLe32(th, static_cast<uint32_t>(kG36TrackHeaderSize + body.size()));
        // Byte 4 holds the track's number from 1.
        th[4] = static_cast<uint8_t>(number);
        WriteTrackSettings(track, track->stepShift, th + 5); // written at the song's time base
        file.Put(th, sizeof th);
        file.Put(body);
        file.FlushOver(kFlushAt);
        // The writer's failure is checked after each track, so a failed write stops before
        // encoding the next.
        if (file.Failed())
            return 0;
    }
    if (file.Failed())
        return 0;
    // Notices of what the format holds only approximately are given only after every track was
    // written.
    SayMetresHeldByMeasures(m, "a G36");
    SayTemposHeldAsFactors(m, "a G36");
    SayTextsEndedAtZero(m, "a G36");
    SayKeysHeldByTracks(m, "a G36");
    SayReleaseVelocitiesNotHeld(m, "a G36");
    SayFileEndNotHeld(m, "a G36");
    return 1;
}

} // namespace tonepad
