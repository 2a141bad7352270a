// A song model with its notices recorded, tracks filled in the notation of
// trackbuild.h, and the readers and writers run on bytes in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "songbytes.h"
#include "testutil.h"
#include "trackbuild.h"
#include "tonepad/formats/g36file.h"
#include "tonepad/formats/partfile.h"
#include "tonepad/model/model.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/recordio.h"
#include "tonepad/formats/smfread.h"
#include "tonepad/formats/smfwrite.h"
#include "tonepad/formats/songfile.h"

namespace tonepadtest {

struct FileFixture {
    tonepad::Model m;
    std::vector<std::string> notices;

    FileFixture()
    {
        m.noticeSink = [this](const std::string& s) { notices.push_back(s); };
        m.ClearSong(0);
    }

    // Saves a part of two notes (N60 and N62, a quarter note apart, from
    // the copy buffer of a song of one track) as `path`: its bytes.
    std::string SavedPartOfTwoNotes(const std::string& path)
    {
        m.ClearSong(1);
        tonepadtest::Fill(m, m.song.copyBuffer.get(), Events("N60:480:400 N62:480:400 FD"));
        m.song.workFileName = path;
        EXPECT_TRUE(tonepad::SavePartFile(m));
        return testutil::ReadFile(path);
    }

    int ReadRcp(const Bytes& b, int type = tonepad::kReadSong, int defaultCount = 18)
    {
        tonepad::SongFileReader r;
        r.OpenBytes(b.data(), b.size());
        return tonepad::ReadRcpSong(m, r, defaultCount, type);
    }
    int ReadG36(const Bytes& b, int type = tonepad::kReadSong, int defaultCount = 36)
    {
        tonepad::SongFileReader r;
        r.OpenBytes(b.data(), b.size());
        return tonepad::ReadG36Song(m, r, defaultCount, type);
    }
    int ReadSmf(const Bytes& b, int type = tonepad::kReadSong)
    {
        tonepad::SongFileReader r;
        r.OpenBytes(b.data(), b.size());
        return tonepad::ReadSmfSong(m, r, type);
    }

    // The written bytes; empty (with the refusal) when the writer refused.
    Bytes WriteRcp(std::string* refusal = nullptr)
    {
        tonepad::SongFileWriter w;
        w.OpenMemory();
        std::string why;
        if (!tonepad::WriteRcpSong(m, w, m.TrackCount(), 0, &why)) {
            if (refusal)
                *refusal = why;
            return {};
        }
        EXPECT_TRUE(w.Commit());
        return w.Bytes();
    }
    Bytes WriteG36(std::string* refusal = nullptr)
    {
        tonepad::SongFileWriter w;
        w.OpenMemory();
        std::string why;
        if (!tonepad::WriteG36Song(m, w, m.TrackCount(), 0, &why)) {
            if (refusal)
                *refusal = why;
            return {};
        }
        EXPECT_TRUE(w.Commit());
        return w.Bytes();
    }
    Bytes WriteSmf(int format = 1, int port = 0, std::string* refusal = nullptr)
    {
        tonepad::SongFileWriter w;
        w.OpenMemory();
        std::string why;
        if (!tonepad::WriteSmfSong(m, w, format, port, &why)) {
            if (refusal)
                *refusal = why;
            else
                ADD_FAILURE() << "the MIDI writer refused: " << why;
            return {};
        }
        EXPECT_TRUE(w.Commit());
        return w.Bytes();
    }

    // Every note the song sounds, track by track, as its MIDI file has them.
    std::vector<std::vector<Note>> SoundedNotes()
    {
        MidiFile f = ParseMidi(WriteSmf());
        std::vector<std::vector<Note>> out;
        for (size_t t = 1; t < f.tracks.size(); ++t)
            out.push_back(NotesOf(f.tracks[t]));
        return out;
    }

    tonepad::TrackRecord* Track(int i) { return m.TrackByIndex(i); }
    // Appends events in the notation of trackbuild.h to a track and
    // recalculates it.
    void Fill(int track, const std::string& events)
    {
        tonepadtest::Fill(m, Track(track), Events(events));
        m.RecalcTrack(Track(track));
    }
    // Appends a tempo change: `factor` in 64ths of the song tempo,
    // `graduation` 0 for a change at once (see TempoClock::TempoRampStart).
    void Tempo(int track, uint32_t step, uint8_t factor, uint8_t graduation)
    {
        tonepad::SeqEvent* e = m.EventAt(Track(track), Track(track)->eventCount);
        e->clear();
        e->setKind(tonepad::kKindTempo);
        e->setStep(step);
        e->setU8(10, factor);
        e->setU8(11, graduation);
        m.RecalcTrack(Track(track));
    }
    const tonepad::SeqEvent& Event(int track, int i) { return *m.EventIfAny(m.TrackByIndex(track), i); }
    std::string Text(int track, int i)
    {
        std::vector<uint8_t> t = tonepad::AttachedText(m, Event(track, i));
        return std::string(t.begin(), t.end());
    }
    Bytes Attached(int track, int i)
    {
        const std::vector<uint8_t>* a = m.AttachedBytes(Event(track, i));
        return a ? *a : Bytes();
    }
};

} // namespace tonepadtest
