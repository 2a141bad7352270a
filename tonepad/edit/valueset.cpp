// Value set: curves of controller, pitch bend, tempo, gate and velocity
// values over a range.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "tonepad/edit/editinternal.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

using detail::IsSounding;

namespace {

// Curve 1, rising fast then slowly: the whole part of sqrt(128 p).
constexpr int8_t kCurveFast[128] = {
    0, 11, 16, 19, 22, 25, 27, 29, 32, 33, 35, 37, 39, 40, 42, 43,
    45, 46, 48, 49, 50, 51, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
    64, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 75, 76, 77,
    78, 79, 80, 80, 81, 82, 83, 83, 84, 85, 86, 86, 87, 88, 89, 89,
    90, 91, 91, 92, 93, 93, 94, 95, 96, 96, 97, 97, 98, 99, 99, 100,
    101, 101, 102, 103, 103, 104, 104, 105, 106, 106, 107, 107, 108, 109, 109, 110,
    110, 111, 112, 112, 113, 113, 114, 114, 115, 115, 116, 117, 117, 118, 118, 119,
    119, 120, 120, 121, 121, 122, 122, 123, 123, 124, 124, 125, 125, 126, 126, 127,
};

// Curve 2, rising slowly then fast.
constexpr int8_t kCurveSlow[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2,
    2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 8,
    8, 9, 9, 10, 10, 11, 11, 12, 13, 13, 14, 15, 15, 16, 17, 18,
    18, 19, 20, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 45, 46, 47, 48, 50,
    51, 52, 53, 55, 56, 57, 59, 60, 61, 63, 64, 66, 67, 69, 70, 72,
    73, 75, 76, 78, 79, 81, 82, 84, 86, 87, 89, 91, 92, 94, 96, 98,
    99, 101, 103, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126, 127,
};

// Curve 3, one sine period: 128 sin(2 pi p / 128) cut toward zero and held
// to -127 .. 127 (with -49 at p = 120).
constexpr int8_t kCurveSine[128] = {
    0, 6, 12, 18, 24, 31, 37, 43, 48, 54, 60, 65, 71, 76, 81, 85,
    90, 94, 98, 102, 106, 109, 112, 115, 118, 120, 122, 124, 125, 126, 127, 127,
    127, 127, 127, 126, 125, 124, 122, 120, 118, 115, 112, 109, 106, 102, 98, 94,
    90, 85, 81, 76, 71, 65, 60, 54, 48, 43, 37, 31, 24, 18, 12, 6,
    0, -6, -12, -18, -24, -31, -37, -43, -48, -54, -60, -65, -71, -76, -81, -85,
    -90, -94, -98, -102, -106, -109, -112, -115, -118, -120, -122, -124, -125, -126, -127, -127,
    -127, -127, -127, -126, -125, -124, -122, -120, -118, -115, -112, -109, -106, -102, -98, -94,
    -90, -85, -81, -76, -71, -65, -60, -54, -49, -43, -37, -31, -24, -18, -12, -6,
};

// The filter row of each curve letter.
FilterWord RowOf(char letter)
{
    // Maps a curve letter to the filter word whose events applyCurve erases; 'O' and any letter
    // not listed fall to volume, while G and V never reach here because they go to
    // applyNoteValues.
    switch (letter) {
    case 'E': return kFilterExpression;
    case 'M': return kFilterModulation;
    case 'N': return kFilterPanpot;
    case 'P': return kFilterPitch;
    case 'T': return kFilterTempo;
    default: return kFilterVolume; // O
    }
}

} // namespace

int32_t CurvePoint(int curve, int p)
{
    // Positions are held to 0..127 so the table lookups never leave the arrays.
    p = std::clamp(p, 0, 127);
    // Curves 1 to 3 come from their tables; any other curve number is the straight line and
    // returns p itself, so curve 0 at p = 64 gives 64.
    switch (curve) {
    case 1: return kCurveFast[p];
    case 2: return kCurveSlow[p];
    case 3: return kCurveSine[p];
    default: return p;
    }
}

int32_t EditSession::CurveValue(const ValueSetParams& params, int32_t x)
{
    // Width, periods and curve are held to at least 1, 1..10 and 0..4, so a zero width cannot
    // divide by zero below.
    const int64_t width = std::max(1, params.width);
    const int64_t periods = std::clamp(params.periods, 1, 10);
    const int curve = std::clamp(params.curve, 0, 4);
    int64_t c;
    // The far end x == width is pinned, not looked up: curves 0-2 give c = 127, the end value,
    // while curves 3 and 4 give c = 0, the top value, so they close where they began.
    if (x == width) {
        c = curve <= 2 ? 127 : 0;
    } else {
        // Each period is width / periods rounded up; width 480 with 2 periods gives 240, and x =
        // 120 then maps to p = 120 * 128 / 240 = 64, half way through the table.
        const int64_t period = std::max<int64_t>(1, (periods + width - 1) / periods);
        const int p = static_cast<int>((std::max<int64_t>(x, 0) % period) * 128 / period);
        // Curve 4 takes c from random_() modulo 128 on every call, so each preview of it can
        // differ.
        c = curve == 4 ? static_cast<int64_t>(random_() % 128) : CurvePoint(curve, p);
    }
    // c scales from top (c = 0) to end (c = 127) in 64-bit arithmetic; top 0, end 127 and c 64
    // give v = 64, and the sine curve's negative c carries v past top on the other side.
    const int64_t v = params.top + c * (static_cast<int64_t>(params.end) - params.top) / 127;
    // The result is held to the range of the event it goes into: bend limits for P, 0..kMaxGate
    // for G, 0..kMaxMidiValue for every other letter.
    switch (params.letter) {
    case 'P': return static_cast<int32_t>(std::clamp<int64_t>(v, kMinBend, kMaxBend));
    case 'G': return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxGate));
    default: return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxMidiValue));
    }
}

// A curve point: step 0; CONTROL 11, 1, 10 or 7 for E, M, N, O, PITCH for P,
// TEMPO for T (the value is its factor, the resulting tempo follows it).
SeqEvent EditSession::curveEvent(char letter, int32_t value)
{
    // The step stays unset here; applyCurve writes it later as the gap to the next point.
    SeqEvent e;
    switch (letter) {
    case 'P':
        e.setKind(kKindPitchBend);
        e.setWide(value);
        break;
    case 'T':
        e.setKind(kKindTempo);
        // The wide field holds the tempo model_ derives from the factor, and byte 10 keeps the
        // factor itself.
        e.setWide(model_.FactorToTempo(value));
        e.setU8(10, static_cast<uint8_t>(value));
        e.setU8(11, 0);
        break;
    default: {
        const int controller = letter == 'E' ? 11 : letter == 'M' ? 1 : letter == 'N' ? 10 : 7;
        e.setKind(kKindControl);
        e.setValue1(static_cast<uint16_t>(controller));
        e.setValue2(static_cast<uint8_t>(value));
        break;
    }
    }
    return e;
}

EditResult EditSession::ValueSetBegin(TrackRecord* track, char letter, int32_t first, int32_t last,
                                      ValueSetParams& params)
{
    // The letter is matched without regard to case.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // letter 0 is refused first because std::strchr finds the string's terminating null and would
    // accept it; a range that normalise rejects also ends here, before any undo is saved.
    if (letter == 0 || !std::strchr("EGMNOPTV", letter) || !normalise(track, first, last))
        return EditResult::kNothing;
    // G and V change existing notes in place; every other letter writes a curve of new events.
    const bool notes = letter == 'G' || letter == 'V';

    int64_t total = 0;
    // total is the range's length in steps from the timed events; for note letters the last
    // event's step is left out, so the width ends at the last event's start, where applyNoteValues
    // gives the end value.
    for (int32_t i = first; i <= (notes ? last - 1 : last); ++i) {
        const SeqEvent& e = *model_.EventIfAny(track, i);
        if (IsTimed(e.kind()))
            total += e.step();
    }
    // At least 1 so the width and limit start valid, and at most the int32 range for the casts
    // below.
    total = std::clamp<int64_t>(total, 1, std::numeric_limits<int32_t>::max());

    ValueSetParams p;
    p.letter = letter;
    // By default velocity or gate runs from the first sounding note's value to the last's, so the
    // first preview keeps both ends; with no sounding note both are 0.
    if (notes) {
        const SeqEvent* firstNote = nullptr;
        const SeqEvent* lastNote = nullptr;
        for (int32_t i = first; i <= last; ++i) {
            const SeqEvent& e = *model_.EventIfAny(track, i);
            if (IsNote(e.kind()) && IsSounding(e)) {
                if (!firstNote)
                    firstNote = &e;
                lastNote = &e;
            }
        }
        auto value = [&](const SeqEvent* e) { return e ? (letter == 'V' ? e->velocity() : e->gate()) : 0; };
        p.top = value(firstNote);
        p.end = value(lastNote);
    } else {
        // Other curves start flat: 127 for expression, 64 for tempo, 0 otherwise.
        p.top = p.end = letter == 'E' ? 127 : letter == 'T' ? 64 : 0;
    }
    p.delay = 0;
    // Width and limit cover the whole range with no delay, and points are sampled every
    // model_.StepsFrom480(10) steps, never fewer than 1.
    p.width = static_cast<int32_t>(total);
    p.limit = static_cast<int32_t>(total);
    p.step = std::max(1, model_.StepsFrom480(10));
    p.curve = 0;
    p.periods = 1;

    // The undo is saved before the value-set state and params are set, so a failed save leaves
    // both untouched.
    if (const EditResult saved = SaveUndo(track, first, last, kUndoValueSet); saved != EditResult::kDone)
        return saved;
    valueTrack_ = track->serial;
    valueFirst_ = first;
    valueLast_ = last;
    params = p;
    // The first preview runs at once on the saved events.
    return ValueSetApply(params);
}

EditResult EditSession::ValueSetApply(const ValueSetParams& given)
{
    TrackRecord* track = trackBySerial(valueTrack_);
    // Works only while the saved undo still belongs to the value-set track, since RestoreUndo
    // below is what rolls back the previous preview.
    if (!track || UndoTrack() != track)
        return EditResult::kNothing;
    ValueSetParams p = given;
    // Clamping works on a copy, so the caller's params keep their values: limit at least 1, delay
    // in 0..limit-1, width in 1..limit-delay; limit 480 with delay 500 becomes delay 479 and width
    // 1.
    p.limit = std::max(1, p.limit);
    p.delay = std::clamp(p.delay, 0, p.limit - 1);
    p.width = std::clamp(p.width, 1, std::max(1, p.limit - p.delay));
    p.step = std::max(1, p.step);
    // Every application starts from the events as they were.
    if (const EditResult back = RestoreUndo(); back != EditResult::kDone)
        return back;
    // G and V retouch the notes; other letters rebuild the curve events.
    const EditResult r = (p.letter == 'G' || p.letter == 'V') ? applyNoteValues(p) : applyCurve(p);
    if (r != EditResult::kDone)
        return failAndRestore(r);
    finishSpan(track);
    return EditResult::kDone;
}

EditResult EditSession::applyNoteValues(const ValueSetParams& p)
{
    TrackRecord* track = trackBySerial(valueTrack_);
    int32_t first = valueFirst_, last = valueLast_;
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    // t is each event's start time from the range's start; a sounding note takes the curve value
    // at t capped at width, so notes at or past the width get the value for x == width, and delay
    // plays no part here.
    int64_t t = 0;
    for (int32_t i = first; i <= last; ++i) {
        SeqEvent& e = *model_.EventIfAny(track, i);
        if (IsNote(e.kind()) && IsSounding(e)) {
            const int32_t v = CurveValue(p, static_cast<int32_t>(std::min<int64_t>(t, p.width)));
            if (p.letter == 'G')
                e.setGate(static_cast<uint16_t>(v));
            else
                e.setVelocity(static_cast<uint8_t>(v));
        }
        // The step is added after the note is set, so a note's own length does not shift its
        // value.
        if (IsTimed(e.kind()))
            t += e.step();
    }
    model_.RecalcTrack(track);
    return EditResult::kDone;
}

EditResult EditSession::applyCurve(const ValueSetParams& p)
{
    TrackRecord* track = trackBySerial(valueTrack_);
    int32_t first = valueFirst_, last = valueLast_;
    if (!normalise(track, first, last))
        return EditResult::kNothing;

    // The old values of the range go (into the copy buffer, which then
    // keeps only the leading offset).
    const EditFilter row = SingleRowFilter(RowOf(p.letter));
    // Only the letter's own filter row is erased; other events in the range stay.
    if (EraseRange(track, first, last, &row) == EditResult::kNoMemory)
        return EditResult::kNoMemory;
    // The leading offset is read before resetCopy and written back after it, so the emptied buffer
    // still carries it.
    const int32_t offset = LeadingOffset();
    resetCopy();
    copyInfo().offset = offset;
    TrackRecord* buffer = CopyBuffer();
    if (!buffer)
        return EditResult::kNoMemory;

    // The new values, each where it changes, at times from the range's start.
    const int32_t v0 = CurveValue(p, 0);
    // The value at x = 0 always opens the buffer at time 0, even with a delay; for curves 0-3 the
    // loop's first sample at x = delay repeats it and adds nothing.
    if (!appendTo(buffer, curveEvent(p.letter, v0)))
        return EditResult::kNoMemory;
    int64_t lastTime = 0;
    int32_t lastValue = v0;
    bool full = false;
    // add closes the previous event's step as the gap since the last point, then appends the new
    // one; reaching kMaxTrackEvents sets full, which stops sampling and is reported as kOffLimit.
    auto add = [&](int64_t x, int32_t v) {
        if (buffer->eventCount >= kMaxTrackEvents) {
            full = true;
            return true;
        }
        model_.EventIfAny(buffer, buffer->eventCount - 1)->setStep(static_cast<uint32_t>(x - lastTime));
        if (!appendTo(buffer, curveEvent(p.letter, v)))
            return false;
        lastTime = x;
        lastValue = v;
        return true;
    };
    const int64_t end = static_cast<int64_t>(p.delay) + p.width;
    // Samples run from delay to just before delay + width every p.step steps, writing a point only
    // where the value changes; linear 0 to 127 over width 480 at step 10 gives x = 10 the value 10
    // * 128 / 480 = 2.
    for (int64_t x = p.delay; x < end && !full; x += p.step) {
        const int32_t v = CurveValue(p, static_cast<int32_t>(x - p.delay));
        if (v != lastValue && !add(x, v))
            return EditResult::kNoMemory;
    }
    // The last point lands exactly at delay + width with the value for x == width, unless it
    // equals the last one written.
    if (const int32_t v = CurveValue(p, p.width); v != lastValue && !full && !add(end, v))
        return EditResult::kNoMemory;
    if (full)
        return EditResult::kOffLimit;

    // With nothing before the range to carry it, the first value goes in
    // at the range's first index itself; in the buffer it only keeps time.
    const bool firstAtIndex = offset >= 0;
    if (firstAtIndex) {
        // The head keeps its step so the gap to the second point survives the merge.
        SeqEvent& head = *model_.EventIfAny(buffer, 0);
        const uint32_t step = head.step();
        head = SeqEvent(); // a rest
        head.setStep(step);
    }
    // The whole result must fit before merging, counting the extra event inserted at first.
    if (static_cast<int64_t>(track->eventCount) + buffer->eventCount + (firstAtIndex ? 1 : 0) > kMaxTrackEvents)
        return EditResult::kOffLimit;
    // Any other result of merge is accepted; only kOffLimit and kNoMemory stop here.
    if (const EditResult merged = merge(track, first);
        merged == EditResult::kOffLimit || merged == EditResult::kNoMemory)
        return merged;
    if (firstAtIndex) {
        if (track->eventCount >= kMaxTrackEvents)
            return EditResult::kOffLimit;
        // The real first value goes in at index first itself, ahead of the merged events.
        if (model_.InsertEvents(track, first, 1) != 0)
            return EditResult::kNoMemory;
        *model_.EventIfAny(track, first) = curveEvent(p.letter, v0);
    }
    model_.RecalcTrack(track);
    return EditResult::kDone;
}

void EditSession::ValueSetCancel()
{
    // Events are restored only while the undo still belongs to the value-set track, so an undo now
    // saved for another track is left alone; the buffers are emptied in any case.
    if (valueTrack_ != 0 && trackBySerial(valueTrack_) == UndoTrack())
        RestoreUndo();
    ResetBuffers();
}

} // namespace tonepad::edit
