// The readers' share of the engine object (see model/state.h): what the SMF
// reader keeps between the notation steps that call it.
#pragma once

#include "common/smfjudge.h"
#include "model/state.h"
#include "read/smfread.h"

#include <cstdint>
#include <string>
#include <vector>

// The SMF reader's state for the song being read: set up by read_midifile
// for each song, kept while the steps read its tracks.
struct SmfReaderState {
    int divisionFactor = 1;
    int trackCount = 0;
    int splitPoint = 0;
    int noteCounts[kMaxSmfTracks] = {};
    bool track0HasNotes = false;
    bool leftOut = false;         // a damaged part of the file was left out (and said)
    bool reportedTooLarge = false;
    long long work = 0;
    long long notes = 0;
    int readingTrack = -1;   // the track being read (from 0) and the time read up to
    long long readingTick = 0;
    int warnings = 0;
    // The file's markers as they were read, each at its measure and tick:
    // they go into the measures' texts once every track is read
    // (PlaceFileMarkers), standing on the notes of the first staff.
    struct FileMarker {
        int measure;
        long long tick;
        std::string text;
    };
    std::vector<FileMarker> markers;
    size_t markerRunBytes = 0;  // of the last measure's markers kept
    int markersLeftOut = 0;     // more than their measure's text holds
    int markerLostAt = -1;      // the first measure that lost one
    // The track whose key signatures are the song's: those its notes sound
    // in (common::SmfJudgement::keyTrack), 0 when no track holds one.
    int keyTrack = 0;
    // The key signatures of a track that are not the song's (a later one at
    // the same tick replaces the one before), kept to be compared with the
    // song's; those of printed tracks read before the song's keys wait here.
    struct OwnKey {
        long long tick;
        int keyIndex;
    };
    struct TrackKeys {
        int track;
        std::vector<OwnKey> keys;
    };
    std::vector<TrackKeys> keysBeforeTheSongs;
};

struct SvxReadState : SvxModelState {
    SmfReaderState reader;
    // What the SMF reader has told about `image`: every layout reads the
    // image again, and each thing is told once (until another image comes).
    struct {
        const uint8_t* image = nullptr;
        uint64_t serial = 0;  // imageSerial of that image
        std::vector<std::string> texts;
    } toldAboutImage;
    std::string readerMessage;                // "unexpected data found :" report
    int syncTimeCount = 0;                    // "SyncTime:" marks seen by the SMF reader
    int32_t syncTimes[100][2] = {};           // the marks: (tick, seconds); entry syncTimeCount is open
    // Steps of the SMF reader's searches over the notes (pairing, volume
    // changes, bends) of one song. Real songs need a few million; a crafted
    // file that piles up sounding notes would otherwise cost a search
    // through all of them per event: it is cut where it passes the bound.
    long long readerWorkBudget = 200000000;
    // A note-off walks back over the notes of its key. On, a run of notes
    // such a walk passed and left as they were is passed at once by the next
    // one (with the same steps counted, so the same result); off, every walk
    // looks at each note again.
    bool readerPassesRunsAtOnce = true;
};
