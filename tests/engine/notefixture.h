// A song of one track with a metre, a key and its measures, for the tests
// of the note lists, the quantization and the spelling; and a text dump of
// a track's notes.
#pragma once

#include "enginefixture.h"

#include "engine/model/model.h"
#include "engine/model/notes.h"
#include "engine/svx.h"
#include "platform/msgbox.h"

#include <sstream>
#include <string>

namespace enginetest {

// Notes as "tick:len" (plus "~tie" when tied, and the flags in hex when
// any), separated by blanks.
inline std::string DumpNotes(const Track* track, bool withPitch = false)
{
    std::ostringstream out;
    for (const Note* n = track ? track->notes : nullptr; n; n = n->next) {
        if (n != track->notes)
            out << ' ';
        out << n->tick << ':' << n->len;
        if (withPitch)
            out << 'p' << int(n->pitch);
        if (n->tie)
            out << '~' << n->tie;
        if (n->flags)
            out << "f" << std::hex << n->flags << std::dec;
    }
    return out.str();
}

class SongFixture {
public:
    explicit SongFixture(int division = 480, int measures = 8, int keyIndex = 7, int minor = 0)
    {
        MakeSong(engine, division);
        AllocTracks(&engine, 1);
        track = GetTrack(&engine, 0);
        SetCurrentTrack(&engine, 0);
        AddMeter(&engine, MeterAt(0, 4, 4));
        AddKey(&engine, KeyAt(0, keyIndex, minor));
        FillMeasures(engine, measures);
    }

    Song* song() { return engine.system->song; }
    PrintSettings& settings() { return engine.system->song->settings; }

    // Inserts a note in time order (through the list operations).
    Note* add(int tick, int len, int pitch, int channel = 1, uint16_t flags = 0, int tie = 0)
    {
        Note n{};
        n.tick = tick;
        n.len = len;
        n.pitch = static_cast<uint8_t>(pitch);
        n.channel = static_cast<uint8_t>(channel);
        n.flags = flags;
        n.tie = tie;
        SetNotePosition(&engine, &n, len == 0 ? tick + 1 : tick);
        Note* out = nullptr;
        InsertNote(&engine, track, -1, &n, &out);
        return out;
    }

    Note* at(int index) { return GetNoteAt(track, index); }
    std::string dump(bool withPitch = false) const { return DumpNotes(track, withPitch); }

    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    Track* track = nullptr;
};

} // namespace enginetest
