// Feeds arbitrary bytes to the engine's SMF reader as a song image, then
// shapes what it read the way the notation steps do (positions, splits and
// deletions with their tie repair, quantization, beat lengths, spelling).
// Nothing may crash, hang or leak, whatever the file holds.
#include "engine/model/model.h"
#include "engine/model/notes.h"
#include "engine/notation/quant.h"
#include "engine/read/smfread.h"
#include "engine/notation/spell.h"
#include "engine/svx.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The measure table of a song of `end` ticks (at most `limit` measures), as
// the notation steps build it.
void buildMeasures(SVX_ENGN* e, int end, int limit)
{
    if (GetMeterCount(e) == 0) {
        Meter m{};
        m.numerator = 4;
        m.denominator = 4;
        AddMeter(e, m);
    }
    if (GetKeyCount(e) == 0) {
        Key k{};
        k.keyIndex = 7;
        AddKey(e, k);
    }
    const int count = std::clamp(TickToMeasure(e, end).measure + 2, 1, limit);
    EnsureMeasures(e, count);
    for (int i = 0; i < count; ++i) {
        Measure* m = GetMeasure(e, i);
        m->tick = MeasureToTick(e, i);
        for (int k = GetMeterCount(e) - 1; k >= 0; --k)
            if (GetMeter(e, k)->measure <= i) {
                m->meter = GetMeter(e, k);
                break;
            }
        m->key = GetKey(e, 0);
        for (int k = 0; k < GetKeyCount(e); ++k)
            if (GetKey(e, k)->tick <= m->tick)
                m->key = GetKey(e, k);
    }
}

void shape(SVX_ENGN* e, Track* t, int index, uint8_t variant)
{
    SetCurrentTrack(e, index);
    const int quarter = TicksOf(e, 4);
    int i = 0;
    for (Note* n = t->notes; n; n = n->next, ++i)
        SetNotePosition(e, n, n->len == 0 ? n->tick + 1 : n->tick);
    // Splits and deletions, as the beat splitting and the merges do them.
    // (A bounded number: every split of a note held for ages would only
    // repeat the same path.)
    i = 0;
    int splits = 0;
    for (Note* n = t->notes; n;) {
        if ((variant & 1) && quarter > 0 && n->len > quarter && splits < 200) {
            SplitNote(e, t, i, n, quarter);
            ++splits;
        }
        if ((variant & 2) && i % 7 == 3) {
            Note* next = n->next;
            DeleteNote(e, t, i, n);
            n = next;
            continue;
        }
        n = n->next;
        ++i;
    }
    i = 0;
    for (Note* n = t->notes; n; n = n->next, ++i)
        QuantizeNote(e, i, n);
    FitBeatLengths(e, t);
    for (Note* n = t->notes; n; n = n->next) {
        // A neighbour search over every combination in use.
        for (int flags : {4, 5, 6, 7, 8, 9, 10, 11, 0x32, 0x200, 0x504, 0x704, 0xC0})
            FindNeighbour(n, flags);
        ValueClass(e, n);
        SpellNote(e, n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::SetMessageHandler([](const platform::MessageRequest& r) { return r.defaultAnswer; });
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    // The last byte picks the settings; the rest is the image.
    const uint8_t variant = data[size - 1];
    NScorvexFilenames engine;
    engine.image.assign(data, data + size - 1);
    if (!AllocSystem(&engine))
        return 0;
    PrintSettings& s = engine.system->song->settings;
    s = DefaultPrintSettings();
    s.errorCheck = variant & 4 ? 1 : 0;
    s.crescendo = variant & 8 ? 10 : 128;
    s.wheelRange = variant & 16 ? 2 : 12;
    static const int kMinNotes[8] = {4, 8, 12, 16, 24, 32, 48, 96};
    s.minNote = kMinNotes[(variant >> 5) & 7];

    if (read_midifile(&engine, 0) >= 0) {
        for (int i = 1; i < GetSmfTrackCount(&engine); ++i)
            read_midifile(&engine, i);
        PlaceFileMarkers(&engine);
        int end = 0;
        for (Track* t = engine.system->tracks; t; t = t->next)
            for (Note* n = t->notes; n; n = n->next)
                end = std::max(end, n->tick + std::max(0, n->len));
        buildMeasures(&engine, end, 2000);
        int index = 0;
        for (Track* t = engine.system->tracks; t; t = t->next, ++index)
            shape(&engine, t, index, variant);
    }
    FreeSong(&engine);
    return 0;
}
