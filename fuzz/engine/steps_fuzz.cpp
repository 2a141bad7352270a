// Feeds arbitrary bytes to the notation steps as a song image (the first
// byte picks some settings), then prepares, values, stems and beams the
// first measures as the pagination does. Nothing may crash, hang or write
// outside its tables, whatever the file holds.
#include "engine/model/model.h"
#include "engine/model/notes.h"
#include "engine/notation/notevalues.h"
#include "engine/notation/steps.h"
#include "engine/notation/stems.h"
#include "engine/svx.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static platform::ScriptedMessages quiet;
    const uint8_t pick = data[0];
    NScorvexFilenames engine;
    engine.image.assign(data + 1, data + size);
    AllocSystem(&engine);
    PrintSettings s = DefaultPrintSettings();
    s.tieSplit = pick & 0x01;
    s.printMode = (pick & 0x02) ? (s.printMode | 0x20) : s.printMode;
    s.lengthCorrection = (pick & 0x04) ? 0 : 1;
    s.upbeat = (pick >> 3) & 1;
    s.countIn = (pick >> 4) & 1;
    s.crescendo = 20;
    static const int kMinNotes[] = {4, 8, 12, 16, 24, 32, 48, 96};
    s.minNote = kMinNotes[(pick >> 5) & 7];
    engine.system->song->settings = s;
    if (nmain(&engine) < 0)
        return 0;

    // The first measures, on the full lists (a row's window, as it were).
    const int last = std::min(GetMeasureCount(&engine), 24) - 1;
    for (Track* t = engine.system->tracks; t; t = t->next)
        if (t->dan_no >= 0)
            PrepareMeasures(&engine, 0, last, t);
    const int t96 = std::max(1, TicksOf(&engine, 96));
    for (int m = 0; m <= last; ++m) {
        AssignNoteValues(&engine, m);
        StemsForMeasure(&engine, m);
        const int start = MeasureToTick(&engine, m);
        for (Track* t = engine.system->tracks; t; t = t->next) {
            for (Note* n = t->notes; n && n->measure <= m; n = n->next)
                if (n->measure == m)
                    n->x = static_cast<int16_t>(std::clamp((n->tick - start) / t96 * 2, 0, 30000));
        }
        BeamMeasure(&engine, m);
        PlaceVoiceRests(&engine, m);
    }
    return 0;
}
