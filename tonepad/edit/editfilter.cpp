/*
 * Builds the preset filters that the edit commands start from, and decides for each event whether
 * a filter picks it. Notes are tested by their number against the key range. Every other kind is
 * tested by the one switch word that its kind or controller number maps to.
 */
#include "tonepad/edit/editfilter.h"

namespace tonepad::edit {

EditFilter EraseFilterDefaults()
{
    EditFilter f;
    // Lo 0 with Hi 127 selects no note, so only the switches turned on later pick events.
    f[kFilterKeyHigh] = 127;
    f[kFilterKeyLow] = 0;
    return f;
}

EditFilter QuantizeFilterDefaults()
{
    EditFilter f;
    f[kFilterKeyHigh] = 128;
    f[kFilterKeyLow] = 128;
    f[kFilterProgram] = 1;
    f[kFilterPedal] = 1;
    f[kFilterControl] = 1;
    f[kFilterNotes] = 1;
    return f;
}

EditFilter SingleRowFilter(FilterWord row)
{
    // Starting from the erase defaults keeps the key range at 0..127. So even
    // SingleRowFilter(kFilterNotes) selects no note.
    EditFilter f = EraseFilterDefaults();
    f[row] = 1;
    return f;
}

EditFilter FilterFromWords(const int32_t (&words)[kFilterWords])
{
    EditFilter f;
    for (int i = 0; i < kFilterWords; ++i)
        f[i] = words[i];
    return f;
}

namespace {

int Switch(const EditFilter& f, FilterWord w)
{
    // Never returns 0: a switch either selects or rejects.
    return f[w] != 0 ? 1 : -1;
}

bool IsExclusiveKind(uint8_t kind)
{
    return (kind >= 0x90 && kind <= 0x98) || kind == kKindExclusiveCont || (kind >= 0xC0 && kind <= 0xDF);
}

} // namespace

int FilterMatch(const SeqEvent& e, const EditFilter& f)
{
    const uint8_t kind = e.kind();
    if (IsNote(kind)) {
        if (f[kFilterNotes] == 0)
            return -1;
        const int32_t lo = f[kFilterKeyLow], hi = f[kFilterKeyHigh];
        // For example, Lo 60 with Hi 72 takes the else branch and selects 0-59 and 73-127.
        const bool selected = lo > hi ? (kind > hi && kind < lo) : (kind < lo || kind > hi);
        return selected ? 1 : -1;
    }
    switch (kind) {
    case kKindPitchBend: return Switch(f, kFilterPitch);
    case kKindProgram: return Switch(f, kFilterProgram);
    case kKindControl:
        // value1 is the controller number. Five numbers have their own words, and the rest share
        // the CONTROL word.
        switch (e.value1()) {
        case 64: return Switch(f, kFilterPedal);
        case 7: return Switch(f, kFilterVolume);
        case 11: return Switch(f, kFilterExpression);
        case 1: return Switch(f, kFilterModulation);
        case 10: return Switch(f, kFilterPanpot);
        default: return Switch(f, kFilterControl);
        }
    case kKindAfterTouch: return Switch(f, kFilterAfterChannel);
    case kKindKeyAfterTouch: return Switch(f, kFilterAfterKey);
    case kKindTempo: return Switch(f, kFilterTempo);
    case kKindMidiChannel: return Switch(f, kFilterMidiChannel);
    case kKindComment: return Switch(f, kFilterMemo);
    case kKindRepeatEnd:
    case kKindRepeatStart:
    case kKindSameMeasure:
    case kKindMeasureEnd: return 0;
    // Kinds with no word of their own, other than exclusives, are never selected.
    default: return IsExclusiveKind(kind) ? Switch(f, kFilterExclusive) : -1;
    }
}

} // namespace tonepad::edit
