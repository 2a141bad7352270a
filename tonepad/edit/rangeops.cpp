// Transpose, velocity shift, exp/comp and quantize over a range.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "tonepad/edit/editinternal.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

using detail::IsSounding;

EditResult EditSession::Transpose(TrackRecord* track, int32_t first, int32_t last, int32_t bias)
{
    bias = std::clamp(bias, -99, 99);
    if (bias == 0 || !normalise(track, first, last))
        return EditResult::kNothing;
    if (const EditResult saved = SaveUndo(track, first, last, kUndoTranspose); saved != EditResult::kDone)
        return saved;
    // Notes and key after touch move; controller values (volume, pan,
    // pedal ...) are no pitches and stay.
    for (int32_t i = first; i <= last; ++i) {
        SeqEvent& e = *model_.EventIfAny(track, i);
        if (IsNote(e.kind()))
            e.setKind(static_cast<uint8_t>(ClampMidi(e.kind() + bias)));
        else if (e.kind() == kKindKeyAfterTouch)
            e.setValue1(static_cast<uint16_t>(ClampMidi(e.value1() + bias)));
    }
    model_.RecalcTrack(track);
    finishSpan(track);
    return EditResult::kDone;
}

EditResult EditSession::VelocityShift(TrackRecord* track, int32_t first, int32_t last, int32_t bias)
{
    bias = std::clamp(bias, -99, 99);
    if (bias == 0 || !normalise(track, first, last))
        return EditResult::kNothing;
    if (const EditResult saved = SaveUndo(track, first, last, kUndoVelocityShift); saved != EditResult::kDone)
        return saved;
    for (int32_t i = first; i <= last; ++i) {
        SeqEvent& e = *model_.EventIfAny(track, i);
        if (IsNote(e.kind()) && IsSounding(e))
            e.setVelocity(static_cast<uint8_t>(ClampMidi(e.velocity() + bias)));
    }
    model_.RecalcTrack(track);
    finishSpan(track);
    return EditResult::kDone;
}

EditResult EditSession::ExpComp(TrackRecord* track, char letter, int32_t first, int32_t last, int32_t bias)
{
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    bias = std::clamp(bias, -99, 99);
    static constexpr const char* kLetters = "ACEGMOPSTV";
    if (bias == 0 || letter == 0 || !std::strchr(kLetters, letter) || !normalise(track, first, last))
        return EditResult::kNothing;
    if (const EditResult saved = SaveUndo(track, first, last, kUndoExpComp); saved != EditResult::kDone)
        return saved;
    const int64_t f = 100 + bias; // 1 .. 199 percent
    auto control = [&](SeqEvent& e, int controller) {
        if (e.kind() == kKindControl && (controller < 0 || e.value1() == controller))
            e.setValue2(static_cast<uint8_t>(ScalePercent(e.value2(), f, 0, kMaxMidiValue)));
    };
    for (int32_t i = first; i <= last; ++i) {
        SeqEvent& e = *model_.EventIfAny(track, i);
        switch (letter) {
        case 'A':
            if (e.kind() == kKindAfterTouch)
                e.setValue1(static_cast<uint16_t>(ScalePercent(e.value1(), f, 0, kMaxMidiValue)));
            break;
        case 'C': control(e, -1); break;
        case 'E': control(e, 11); break;
        case 'M': control(e, 1); break;
        case 'O': control(e, 7); break;
        case 'G':
            // Bounded by the gate field, not by the note's own step: a chord
            // member (step 0) keeps its length.
            if (IsNote(e.kind()) && e.tie() == 0)
                e.setGate(static_cast<uint16_t>(ScalePercent(e.gate(), f, 0, kMaxGate)));
            break;
        case 'P':
            if (e.kind() == kKindPitchBend)
                e.setWide(ScalePercent(e.bend(), f, kMinBend, kMaxBend));
            break;
        case 'S':
            if (IsTimed(e.kind()))
                e.setStep(static_cast<uint32_t>(ScalePercent(e.step(), f, 0, kMaxStep)));
            break;
        case 'T':
            // The factor is what players and writers read; the resulting
            // tempo follows it.
            if (e.kind() == kKindTempo) {
                const int32_t factor = ScalePercent(e.factor(), f, 0, kMaxTempoFactor);
                e.setU8(10, static_cast<uint8_t>(factor));
                e.setWide(model_.FactorToTempo(factor));
            }
            break;
        case 'V':
            // A silent note (gate or velocity 0) stays silent.
            if (IsNote(e.kind()) && IsSounding(e))
                e.setVelocity(static_cast<uint8_t>(ScaleAround64(e.velocity(), f, 0, kMaxMidiValue)));
            break;
        default: break;
        }
    }
    model_.RecalcTrack(track);
    finishSpan(track);
    return EditResult::kDone;
}

int32_t EditSession::QuantizeResolution(TrackRecord* track, int32_t first)
{
    const SeqEvent* e = model_.EventIfAny(track, first);
    const int64_t step = e ? e->step() : 0;
    return static_cast<int32_t>(std::clamp<int64_t>(step, 1, std::max<int32_t>(1, model_.song.timeBase)));
}

EditResult EditSession::Quantize(TrackRecord* track, int32_t first, int32_t last, int32_t resolution, int32_t rate)
{
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    const int64_t r = std::clamp<int64_t>(resolution, 1, std::max<int32_t>(1, model_.song.timeBase));
    const int64_t percent = std::clamp(rate, 0, 100);
    // A quantized event may move up to half the resolution past the range's
    // end: the span reaches that far, so that the undo takes it back.
    if (const EditResult saved = SaveUndo(track, first, last, kUndoQuantize, static_cast<int32_t>(r));
        saved != EditResult::kDone)
        return saved;

    // The selected events go to the copy buffer at their times.
    if (EraseRange(track, first, last, &filters.quantize) == EditResult::kNoMemory)
        return failAndRestore(EditResult::kNoMemory);

    // t: the time after each event before quantizing, q: after quantizing,
    // both from the first event in the buffer.
    TrackRecord* buffer = CopyBuffer();
    const int32_t n = buffer ? buffer->eventCount : 0;
    int64_t t = 0, q = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        SeqEvent& e = *model_.EventIfAny(buffer, i);
        if (!IsTimed(e.kind()) || e.step() == 0)
            continue;
        t += e.step();
        int64_t target = r * ((r / 2 + t) / r);
        if (percent != 100)
            target = t + percent * (target - t) / 100;
        e.setStep(static_cast<uint32_t>(target - q));
        q = target;
    }
    if (n > 0) {
        SeqEvent& e = *model_.EventIfAny(buffer, n - 1);
        if (IsTimed(e.kind()))
            e.setStep(static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(e.step()) + t - q)));
    }

    const EditResult merged = merge(track, first);
    if (merged == EditResult::kOffLimit || merged == EditResult::kNoMemory)
        return failAndRestore(merged);
    model_.RecalcTrack(track);
    finishSpan(track);
    return EditResult::kDone;
}

} // namespace tonepad::edit
