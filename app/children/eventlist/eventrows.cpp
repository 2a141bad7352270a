/*
 * Formats an event's time for the grid and transposes note pairs in place, changing the key of
 * each note start together with its partner's key.
 */
#include "app/children/eventlist/eventrows.h"

#include <cstdio>

std::string TimeText(const TEVENT& e, int32_t division, int timeFormat)
{
    char buf[64];
    if (timeFormat == kTimeMeasureBeatTick) {
        // At division 480 the tick field is three digits wide, so measure 2, beat 0, tick 10
        // prints as 0002:00:010.
        const char* format = division < 100 ? "%04d:%02d:%02d" : division < 1000 ? "%04d:%02d:%03d" : "%04d:%02d:%04d";
        std::snprintf(buf, sizeof buf, format, e.measure, e.beat, e.beatTick);
    } else {
        std::snprintf(buf, sizeof buf, "%08lld", static_cast<long long>(e.tick));
    }
    return buf;
}

namespace {

uint8_t* KeyOf(TEVENT* e)
{
    if (auto* on = dynamic_cast<TNOTEON*>(e))
        return &on->key;
    if (auto* off = dynamic_cast<TNOTEOFF*>(e))
        return &off->key;
    return nullptr;
}

} // namespace

int TransposeNotes(const std::vector<TEVENT*>& events, int semitones)
{
    int moved = 0;
    for (TEVENT* e : events) {
        if (!e || !e->IsNoteStart())
            continue;
        auto* on = static_cast<TNOTEON*>(e);
        uint8_t* partnerKey = KeyOf(on->partner);
        // A null partner, or a partner that is neither a note-on nor a note-off, makes KeyOf
        // return null. The note is then skipped, so no start moves without its end.
        if (!partnerKey)
            continue;
        int key = on->key + semitones;
        if (key < 0 || key > 127)
            continue;
        on->key = static_cast<uint8_t>(key);
        *partnerKey = static_cast<uint8_t>(key);
        ++moved;
    }
    return moved;
}
