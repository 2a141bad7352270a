// GS rhythm channels and the drum map.
#include "model/model.h"

#include "model/state.h"

#include <algorithm>
#include <cstring>

namespace {

// Entries outside 27..87 get an empty name, step 0, head kind 4 and the lower voice.
constexpr DrumEntry kPlain = {"", 0, 4, 0};

// Entries 27 to 87 of the built-in map: name, staff step, head kind, upper voice.
constexpr DrumEntry kNamed[] = {
    {"High Q", -6, 16, 0}, // 27
    {"Slap", -6, 16, 0}, // 28
    {"Scratch Push", -6, 16, 0}, // 29
    {"Scratch Pull", -6, 16, 0}, // 30
    {"Sticks", -6, 16, 0}, // 31
    {"Square Click", -6, 16, 0}, // 32
    {"Metronome Click", -6, 16, 0}, // 33
    {"Metronome Bell", -6, 16, 0}, // 34
    {"Kick Drum 2", -9, 4, 0}, // 35
    {"Kick Drum 1", -9, 4, 0}, // 36
    {"Side Stick", -5, 4, 0}, // 37
    {"Snare Drum 1", -5, 4, 0}, // 38
    {"Hand Clap", 1, 16, 1}, // 39
    {"Snare Drum 2", -5, 4, 0}, // 40
    {"Low Tom 2", -7, 4, 0}, // 41
    {"Closed Hi-hat", -1, 16, 1}, // 42
    {"Low Tom 1", -7, 4, 0}, // 43
    {"Pedal Hi-hat", -1, 16, 1}, // 44
    {"Mid Tom 2", -4, 4, 0}, // 45
    {"Open Hi-hat", -1, 15, 1}, // 46
    {"Mid Tom 1", -4, 4, 0}, // 47
    {"High Tom 2", -3, 4, 0}, // 48
    {"Crash Cymbal 1", 1, 14, 1}, // 49
    {"High Tom 1", -3, 4, 0}, // 50
    {"Ride Cymbal 1", 1, 14, 1}, // 51
    {"Chinese Cymbal", 1, 14, 1}, // 52
    {"Ride Bell", 1, 14, 1}, // 53
    {"Tambourine", -1, 16, 1}, // 54
    {"Splash Cymbal", 1, 14, 1}, // 55
    {"Cowbell", -1, 16, 1}, // 56
    {"Crash Cymbal 2", 1, 14, 1}, // 57
    {"Vibra-slap", -2, 16, 1}, // 58
    {"Ride Cymbal 2", 1, 14, 1}, // 59
    {"High Bongo", -8, 4, 0}, // 60
    {"Low Bongo", -9, 4, 0}, // 61
    {"Mute Hi-Conga", -6, 14, 0}, // 62
    {"Open High Conga", -6, 4, 0}, // 63
    {"Low Conga", -7, 4, 0}, // 64
    {"High Timbale", -4, 16, 1}, // 65
    {"Low Timbale", -5, 16, 1}, // 66
    {"High Agogo", -2, 4, 0}, // 67
    {"Low Agogo", -3, 4, 0}, // 68
    {"Cabasa", 0, 16, 1}, // 69
    {"Maracas", -1, 16, 1}, // 70
    {"Short Whistle", 2, 4, 0}, // 71
    {"Long Whistle", 1, 4, 0}, // 72
    {"Short Guiro", 2, 16, 1}, // 73
    {"Long Guiro", 1, 16, 1}, // 74
    {"Claves", -10, 4, 0}, // 75
    {"High Wood Block", -4, 4, 0}, // 76
    {"Low Wood Block", -5, 4, 0}, // 77
    {"Mute Cuica", -1, 16, 1}, // 78
    {"Open Cuica", -1, 16, 1}, // 79
    {"Mute Triangle", 0, 16, 1}, // 80
    {"Open Triangle", 0, 16, 1}, // 81
    {"Shaker", -2, 16, 1}, // 82
    {"Jingle Bell", -3, 16, 1}, // 83
    {"Belltree", -4, 16, 1}, // 84
    {"Castanets", -5, 16, 1}, // 85
    {"Mute Surdo", -6, 16, 1}, // 86
    {"Open Surde", -7, 16, 1}, // 87
};
// Ties the table to the 27..87 index range: 87 - 27 + 1 = 61.
static_assert(sizeof kNamed / sizeof kNamed[0] == 61);

struct BuiltIn {
    DrumEntry entries[kDrumEntries];
    // The whole table is built at compile time, so kBuiltIn needs no start-up code.
    constexpr BuiltIn() : entries{}
    {
        for (int i = 0; i < kDrumEntries; ++i)
            entries[i] = (i >= 27 && i <= 87) ? kNamed[i - 27] : kPlain;
    }
};

constexpr BuiltIn kBuiltIn;

} // namespace

const DrumEntry* BuiltInDrumMap()
{
    return kBuiltIn.entries;
}

DrumEntry* GetDrumEntry(SvxModelState* engine, int note)
{
    if (!engine)
        return nullptr;
    // A negative note drops the engine's copy, so the next call starts again from the built-in
    // map.
    if (note < 0) {
        engine->drumMap.reset();
        return nullptr;
    }
    // Each engine gets its own copy on first use, so edits to its entries never reach kBuiltIn.
    if (!engine->drumMap) {
        engine->drumMap = std::make_unique<DrumEntry[]>(kDrumEntries);
        std::memcpy(engine->drumMap.get(), kBuiltIn.entries, sizeof kBuiltIn.entries);
    }
    // Notes past the last index all share the last entry.
    return &engine->drumMap[std::min(note, kDrumEntries - 1)];
}

int GetDrumStem(SvxModelState* engine, int note)
{
    DrumEntry* e = GetDrumEntry(engine, note);
    // The stem points up (1) only for entries marked upper voice; a null engine or entry gives -1.
    return e && e->upper == 1 ? 1 : -1;
}

void SetRhythmFromGS(SvxModelState* engine, const uint8_t* gs)
{
    if (!gs) {
        // Uses channel 10 unless the song's settings name another one.
        int d = 10;
        if (engine->system && engine->system->song)
            d = engine->system->song->settings.drumChannel;
        if (d < 1 || d > 16) {
            // No drum channel: every part keeps its own channel.
            for (int p = 0; p < 16; ++p)
                engine->partChannel[p] = static_cast<uint16_t>(p + 1);
            engine->rhythmMask = 0;
            return;
        }
        // Part 0 takes the drum channel and the other parts fill the remaining channels in order.
        // For d = 10, parts 1..9 map to channels 1..9 and parts 10..15 to channels 11..16.
        engine->partChannel[0] = static_cast<uint16_t>(d);
        for (int i = 1; i < 16; ++i)
            engine->partChannel[i] = static_cast<uint16_t>(i < d ? i : i + 1);
        // Only the drum channel's bit is set; for d = 10 that is bit 9 (0x0200).
        engine->rhythmMask = static_cast<uint16_t>(1u << (d - 1));
        return;
    }
    const uint8_t a1 = gs[0], a2 = gs[1], a3 = gs[2], v = gs[3];
    // Any other address leaves the state unchanged.
    if (a1 != 0x40 || (a2 & 0xF0) != 0x10)
        return;
    const int part = a2 & 0x0F;
    // Sets or clears the bit of the channel the part maps to at this moment. A channel change for
    // the same part must therefore come first to move the bit.
    if (a3 == 0x15) {
        const int ch = engine->partChannel[part];
        if (ch < 1 || ch > 16)
            return;
        if (v != 0)
            engine->rhythmMask = static_cast<uint16_t>(engine->rhythmMask | (1u << (ch - 1)));
        else
            engine->rhythmMask = static_cast<uint16_t>(engine->rhythmMask & ~(1u << (ch - 1)));
    } else if (a3 == 0x02 && v < 16) {
        // v 0..15 becomes channel 1..16; larger values are ignored.
        engine->partChannel[part] = static_cast<uint16_t>(v + 1);
    }
}

bool IsRhythmChannel(SvxModelState* engine, int channel)
{
    return channel >= 1 && channel <= 16 && (engine->rhythmMask >> (channel - 1)) & 1u;
}

void AdjustDrumLength(SvxModelState* engine, Note* note)
{
    if (!note || !IsRhythmChannel(engine, note->channel))
        return;
    // Skips notes that start at the same tick or earlier, such as the rest of a chord.
    Note* later = note->next;
    while (later && later->tick <= note->tick)
        later = later->next;
    AdjustDrumLengthBefore(engine, note, later);
}

void AdjustDrumLengthBefore(SvxModelState* engine, Note* note, Note* later)
{
    if (!note || !IsRhythmChannel(engine, note->channel))
        return;
    const int t32 = TicksOf(engine, 32);
    const int nextMeasure = MeasureToTick(engine, note->measure + 1);
    // A note shorter than a 32nd is stretched to the next start or the next measure, whichever
    // comes first. A longer note is only cut where it overlaps the next start.
    if (note->len < t32) {
        int end = later ? std::min(nextMeasure, later->tick) : nextMeasure;
        note->len = end - note->tick;
    } else if (later && later->tick < note->tick + note->len) {
        note->len = later->tick - note->tick;
    }
    // If it is still under a 32nd, it runs to the measure's end. Say t32 = 60 with a note at 1000
    // and the next start at 1030: the length is 30, so with the next measure at 1920 it becomes
    // 920.
    if (note->len < t32)
        note->len = nextMeasure - note->tick;
}

void SetDrumHead(SvxModelState* engine, Note* note)
{
    if (!note)
        return;
    DrumEntry* e = GetDrumEntry(engine, note->pitch);
    if (!e)
        return;
    switch (e->kind) {
    case 14: {
        // A triplet's length is scaled by 3/2 before the half-note test: 320 becomes 480, which is
        // a cymbal head when a half note is 960. long long keeps the product from overflowing.
        long long written = note->len;
        if (note->flags & kNoteTriplet)
            written = written * 3 / 2;
        note->type = written < TicksOf(engine, 2) ? kGlyphDrumCymbal : kGlyphDrumHalfCymbal;
        break;
    }
    case 15:
        note->type = kGlyphDrumOpen;
        break;
    case 16:
        note->type = kGlyphDrumCross;
        break;
    // Kind 4 and any other kind leave the note's type as it is.
    default:
        break;
    }
}
