// Helpers of the tests of the notation steps, the measure preparation and
// the stems and beams: a song read from an SMF image (with an optional
// settings text) and shaped by nmain as a layout would; a stand-in for the
// pagination's measure walk; note dumps and checks of a model's soundness.
#pragma once

#include "enginefixture.h"

#include "engine/model/miditext.h"
#include "engine/model/notes.h"
#include "engine/notation/notevalues.h"
#include "engine/notation/steps.h"
#include "engine/notation/stems.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "smfbuild.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace steptest {

using enginetest::J;

// A song shaped by nmain for a layout: the image, a settings text (UTF-8,
// none when empty) and the caller's settings, with the first measure to
// print made 0-based as the layout does before the steps run.
class Shaped {
public:
    explicit Shaped(const smfbuild::Bytes& file, std::string_view text = {},
                    const std::function<void(PrintSettings&)>& tweak = {})
    {
        engine.image = file;
        auto* model = new NMidiText(&engine);
        engine.SetMidiText(model);
        if (!text.empty())
            model->ReplaceMidiText(J(text).c_str());
        settings = DefaultPrintSettings();
        if (tweak)
            tweak(settings);
    }

    int run()
    {
        AllocSystem(&engine);
        engine.system->song->settings = settings;
        engine.system->song->settings.printStart = settings.printStart > 0 ? settings.printStart - 1 : settings.countIn;
        result = nmain(&engine);
        return result;
    }

    // STEP0 and STEP1 only.
    int read()
    {
        AllocSystem(&engine);
        engine.system->song->settings = settings;
        result = ReadSongFiles(&engine, 1);
        if (result >= 0)
            result = ReadAllTracks(&engine);
        return result;
    }

    Song* song() { return engine.system->song; }
    Track* track(int i) { return GetTrack(&engine, i); }
    Dan* row(int i) { return GetDan(&engine, i); }
    int tracks()
    {
        int n = 0;
        for (Track* t = engine.system->tracks; t; t = t->next)
            ++n;
        return n;
    }

    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    PrintSettings settings{};
    int result = 0;
};

// A model built in code: tracks on rows 0.., one metre and key, notes
// inserted through the list operations with the reader's stem length (70).
class HandModel {
public:
    explicit HandModel(int tracks = 1, int numerator = 4, int denominator = 4, int division = 480)
    {
        enginetest::MakeSong(engine, division);
        AllocTracks(&engine, tracks);
        int k = 0;
        for (Track* t = engine.system->tracks; t; t = t->next, ++k)
            t->dan_no = static_cast<int8_t>(k);
        SizeDanTable(&engine, tracks);
        AddMeter(&engine, enginetest::MeterAt(0, numerator, denominator));
        AddKey(&engine, enginetest::KeyAt(0, 7));
    }

    Note* add(int track, int tick, int len, int pitch, int step = 0, uint16_t flags = 0, int tie = 0, int channel = 1)
    {
        Note n{};
        n.tick = tick;
        n.len = len;
        n.pitch = static_cast<uint8_t>(pitch);
        n.step = static_cast<int8_t>(step);
        n.channel = static_cast<uint8_t>(channel);
        n.flags = flags;
        n.tie = tie;
        n.tail = 70;
        n.velocity = 100;
        n.volume = 100;
        SetNotePosition(&engine, &n, len == 0 ? tick + 1 : tick);
        Note* out = nullptr;
        InsertNote(&engine, this->track(track), -1, &n, &out);
        return out;
    }
    // The measure table up to the end tick.
    void measures(int endTick) { BuildMeasureTable(&engine, endTick); }

    Track* track(int i) { return GetTrack(&engine, i); }
    Note* at(int track, int index) { return GetNoteAt(this->track(track), index); }
    PrintSettings& settings() { return engine.system->song->settings; }
    int T(int n) { return TicksOf(&engine, n); }

    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
};

// What the pagination does to every measure, on the full note lists: the
// preparation of every printed track's measures (in one walk, or measure by
// measure), then per measure the note values, stems, x positions (two units
// per 96th), beams and voice rests.
inline void LayOutMeasures(SVX_ENGN* e, bool oneByOne = false)
{
    Song* song = e->system->song;
    const int count = GetMeasureCount(e);
    const int first = std::max(0, song->settings.printStart);
    for (Track* t = e->system->tracks; t; t = t->next) {
        if (t->dan_no < 0)
            continue;
        if (oneByOne) {
            for (int m = first; m < count; ++m)
                PrepareMeasure(e, m, t);
        } else {
            PrepareMeasures(e, first, count - 1, t);
        }
    }
    const int t96 = std::max(1, TicksOf(e, 96));
    for (int m = first; m < count; ++m) {
        AssignNoteValues(e, m);
        StemsForMeasure(e, m);
        const int start = MeasureToTick(e, m);
        for (Track* t = e->system->tracks; t; t = t->next) {
            for (Note* n = t->notes; n; n = n->next) {
                if (n->measure == m)
                    n->x = static_cast<int16_t>(std::clamp((n->tick - start) / t96 * 2, 0, 30000));
            }
        }
        if (!(song->settings.printMode & 0x20))
            BeamMeasure(e, m);
        PlaceVoiceRests(e, m);
    }
}

// The soundness of a model: every list is linked both ways, counts match,
// every tie leads back inside its list, beam links stay inside the list.
inline void ExpectSound(SVX_ENGN* e)
{
    int ti = 0;
    for (Track* t = e->system->tracks; t; t = t->next, ++ti) {
        std::vector<Note*> notes;
        Note* prev = nullptr;
        for (Note* n = t->notes; n; n = n->next) {
            EXPECT_EQ(n->prev, prev) << "track " << ti;
            prev = n;
            notes.push_back(n);
            ASSERT_LT(notes.size(), 10000000u);
        }
        if (t->dan_no >= 0) {
            EXPECT_EQ(t->note_count, static_cast<int>(notes.size())) << "track " << ti;
        }
        for (size_t i = 0; i < notes.size(); ++i) {
            const long long tieTo = static_cast<long long>(i) + notes[i]->tie;
            EXPECT_TRUE(notes[i]->tie <= 0 && tieTo >= 0) << "track " << ti << " note " << i << " tie " << notes[i]->tie;
            const long long next = static_cast<long long>(i) + notes[i]->beamNext;
            const long long back = static_cast<long long>(i) + notes[i]->beamPrev;
            EXPECT_TRUE(next >= 0 && next < static_cast<long long>(notes.size())) << "track " << ti << " note " << i;
            EXPECT_TRUE(back >= 0 && back < static_cast<long long>(notes.size())) << "track " << ti << " note " << i;
        }
        EXPECT_TRUE(t->dan_no < 0 || t->dan_no < GetDanCount(e)) << "track " << ti << " row " << int(t->dan_no);
    }
    EXPECT_LE(GetDanCount(e), kMaxStaffRows);
}

// Notes as "m:b:u/len" (plus "~tie", "p<pitch>" when asked, "r" for a rest),
// separated by blanks, in 96ths of a whole note (units).
inline std::string Values(SVX_ENGN* e, const Track* t, bool withPitch = false)
{
    std::ostringstream out;
    const int t96 = std::max(1, TicksOf(e, 96));
    for (const Note* n = t ? t->notes : nullptr; n; n = n->next) {
        if (n != t->notes)
            out << ' ';
        out << n->measure << ':' << int(n->beat) << ':' << int(n->unit) << '/' << n->len / t96;
        if (n->flags & kNoteRest)
            out << 'r';
        if (withPitch)
            out << 'p' << int(n->pitch);
        if (n->tie)
            out << '~' << n->tie;
    }
    return out.str();
}

} // namespace steptest
