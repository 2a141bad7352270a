// The fixture of the edit-operation tests: a song of one track, built from
// the notation of trackbuild.h and recalculated, with an edit session on it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editcheck.h"
#include "tonepad/edit/editsession.h"

namespace tonepadtest {

struct EditFixture : SongFixture {
    tonepad::edit::EditSession s{m};
    tonepad::TrackRecord* t = nullptr;
    explicit EditFixture(const std::string& events = "")
    {
        t = build(events);
        m.RecalcTrack(t);
    }
    std::string dump() { return Dump(m, t); }
    std::string buffer() { return Dump(m, s.CopyBuffer()); }
    // A comment with its text at index i.
    void comment(int32_t i, const char* text)
    {
        ASSERT_EQ(m.InsertEvents(t, i, 1), 0);
        tonepad::SeqEvent& e = *m.EventIfAny(t, i);
        e.setKind(tonepad::kKindComment);
        ASSERT_TRUE(m.AttachBytes(e, std::vector<uint8_t>(text, text + std::strlen(text) + 1)));
        m.RecalcTrack(t);
    }
    // Appends events until the track holds `count`.
    void fillTo(int32_t count, const char* event = "N60:0:0:0")
    {
        const tonepad::SeqEvent e = Events(event).at(0);
        for (int32_t i = t->eventCount; i < count; ++i)
            *m.EventAt(t, i) = e;
        m.RecalcTrack(t);
    }
};

} // namespace tonepadtest
