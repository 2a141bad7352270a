#include "tonepad/formats/trackend.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tonepad {

namespace {

// At most this many places are checked for a track header behind an end
// record of one track, at most this many headers whose own field is off
// are followed to their end record, and the records are looked at no
// further than this many past the first end record or past the field's
// end: a damaged file full of FE bytes, or without any, costs no more than
// a few readings of it.
constexpr int kMaxEndChecks = 64;
constexpr int kMaxHeadersFollowed = 4;
constexpr uint64_t kMaxRecordsPast = uint64_t{1} << 18;

// The search for the end of one track (FindTrackEnd): what it looks at,
// and what it may still spend. The second way a header is sound (its own
// field off, known by its number) is what keeps a track whose neighbours'
// fields are off too from running on past the next header.
class TrackEndSearch {
public:
    // `nextNumber`: the number of the track that follows in the file.
    TrackEndSearch(SongFileReader& file, const BodyForm& form, int nextNumber)
        : file_(file), form_(form), nextNumber_(nextNumber), header_(form.trackHeaderSize)
    {
    }

    // FindTrackEnd.
    TrackEnd Find(uint64_t body, uint64_t fieldEnd);

private:
    bool EndRecordAt(uint64_t at)
    {
        uint8_t kind = 0;
        return file_.ReadAt(at, &kind, 1) && kind == kKindEndOfTrack;
    }
    // The file ends at `at`, or a header stands there whose size field
    // leads to an end record.
    bool FieldLeadsToEndRecord(uint64_t at);
    // A header of track `number` stands at `at`, its own field off: it
    // carries that number, and an end record of its body is followed by a
    // header whose field leads to one, or by one of the track after it
    // that ends soundly so (neighbouring fields all off).
    bool TrackEndsSoundly(uint64_t at, int number);
    // A sound header follows the end record at `record` (while checks are left).
    bool SoundAfter(uint64_t record)
    {
        if (checks_++ >= kMaxEndChecks)
            return false;
        const uint64_t next = record + form_.recordSize;
        return FieldLeadsToEndRecord(next) || TrackEndsSoundly(next, nextNumber_);
    }
    // The first end record on the record grid from `from` on, before `to`
    // (which `accept` may bring nearer), that `accept` takes.
    template <typename Accept>
    std::optional<uint64_t> FirstEndRecord(uint64_t from, const uint64_t& to, Accept accept);

    SongFileReader& file_;
    const BodyForm& form_;
    int nextNumber_;
    int checks_ = 0;
    int headersFollowed_ = 0;
    std::vector<uint8_t> header_;
};

bool TrackEndSearch::FieldLeadsToEndRecord(uint64_t at)
{
    if (at == file_.Size())
        return true;
    if (!file_.ReadAt(at, header_.data(), form_.trackHeaderSize))
        return false;
    const uint64_t size = form_.trackSize(header_.data());
    return size >= form_.trackHeaderSize + form_.recordSize &&
        (size - form_.trackHeaderSize) % form_.recordSize == 0 && EndRecordAt(at + size - form_.recordSize);
}

bool TrackEndSearch::TrackEndsSoundly(uint64_t at, int number)
{
    if (!file_.ReadAt(at, header_.data(), form_.trackHeaderSize) ||
        header_[form_.numberAt] != static_cast<uint8_t>(number) || headersFollowed_++ >= kMaxHeadersFollowed)
        return false;
    const uint64_t body = at + form_.trackHeaderSize, size = form_.recordSize;
    const uint64_t to = std::min(body + kMaxRecordsPast * size,
                                 file_.Size() > body ? body + (file_.Size() - body) / size * size : body);
    return FirstEndRecord(body, to, [&](uint64_t record) {
               return checks_++ < kMaxEndChecks &&
                   (FieldLeadsToEndRecord(record + size) || TrackEndsSoundly(record + size, number + 1));
           }).has_value();
}

template <typename Accept>
std::optional<uint64_t> TrackEndSearch::FirstEndRecord(uint64_t from, const uint64_t& to, Accept accept)
{
    const uint64_t size = form_.recordSize;
    std::vector<uint8_t> chunk;
    for (uint64_t at = from; at + size <= to;) {
        const uint64_t n = std::min<uint64_t>((to - at) / size, form_.recordsPerChunk);
        chunk.resize(static_cast<size_t>(n * size));
        if (!file_.ReadAt(at, chunk.data(), chunk.size()))
            return std::nullopt; // the reading of the body says so
        for (uint64_t r = 0; r < n && at + r * size < to; ++r)
            if (chunk[static_cast<size_t>(r * size)] == kKindEndOfTrack && accept(at + r * size))
                return at + r * size;
        at += n * size;
    }
    return std::nullopt;
}

TrackEnd TrackEndSearch::Find(uint64_t body, uint64_t fieldEnd)
{
    const uint64_t size = form_.recordSize;
    const bool fieldSlotThere = fieldEnd + size <= file_.Size();
    // The field agrees with the file: FE records before its end are damage.
    if (fieldSlotThere && EndRecordAt(fieldEnd) && FieldLeadsToEndRecord(fieldEnd + size))
        return {TrackEnd::kEndRecord, fieldEnd};
    uint64_t firstBefore = UINT64_MAX, firstAfter = UINT64_MAX;
    uint64_t stop = file_.Size() > body ? body + (file_.Size() - body) / size * size : body;
    auto lookNoFurtherThan = [&](uint64_t from) { stop = std::min(stop, from + kMaxRecordsPast * size); };
    auto firstSound = [&](uint64_t from, uint64_t& first) {
        return FirstEndRecord(from, stop, [&](uint64_t record) {
            if (first == UINT64_MAX) {
                first = record;
                lookNoFurtherThan(record);
            }
            return SoundAfter(record);
        });
    };
    // Up to the field's end (its slot included).
    const uint64_t wholeEnd = stop;
    stop = std::min(stop, fieldEnd + size);
    if (const std::optional<uint64_t> end = firstSound(body, firstBefore))
        return {TrackEnd::kEndRecord, *end};
    if (fieldSlotThere && EndRecordAt(fieldEnd))
        return {TrackEnd::kEndRecord, fieldEnd};
    if (fieldSlotThere && checks_++ < kMaxEndChecks && FieldLeadsToEndRecord(fieldEnd + size))
        return {TrackEnd::kNoEndRecord, fieldEnd};
    // Past the field's end (the field is too small), if the records up to
    // it were all looked at.
    if (stop == fieldEnd + size) {
        stop = wholeEnd;
        lookNoFurtherThan(fieldEnd + size);
        if (firstBefore != UINT64_MAX)
            lookNoFurtherThan(firstBefore);
        if (const std::optional<uint64_t> end = firstSound(fieldEnd + size, firstAfter))
            return {TrackEnd::kEndRecord, *end};
    }
    // Nothing sound follows any end record.
    if (firstBefore != UINT64_MAX)
        return {TrackEnd::kEndRecord, firstBefore};
    if (firstAfter != UINT64_MAX)
        return {TrackEnd::kEndRecord, firstAfter};
    if (fieldSlotThere)
        return {TrackEnd::kNoEndRecord, fieldEnd};
    return {TrackEnd::kCut, fieldEnd};
}

} // namespace

TrackEnd FindTrackEnd(SongFileReader& file, const BodyForm& form, int nextNumber, uint64_t body, uint64_t fieldEnd)
{
    return TrackEndSearch(file, form, nextNumber).Find(body, fieldEnd);
}

} // namespace tonepad
