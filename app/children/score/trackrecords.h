// Which record of the score-settings text stands for which track of the
// song, and how an edit of the song's tracks (a track deleted, copied, split
// by channel, tracks added from a file or appended as a medley) moves them,
// so that the text can follow the edit (FollowTrackEdit,
// engine/read/textfollow.h).
//
// The engine numbers the track chunks of the file the song is written as
// (a track written as an XF information chunk is none): a format-0 file's
// one track is laid out as one track per channel (with one to spare), the
// track chunks of any other file one each; when the first of them holds
// notes, record 0 stands for no track and track k is record k + 1.
// What a copy or a split track takes:
// - a copy (also a third up or down) takes a copy of its source's record:
//   the same track again, so the same name, clef, transposition, tablature
//   and colour, on a staff of its own;
// - a track split off by channel takes that channel's record when the
//   song was laid out by channel (a format-0 song), and otherwise the
//   settings of a new track: its source's record was written for all its
//   channels on one staff (one clef, one name), which fits none of them
//   alone;
// - a track added from a file, or appended behind the song's by a medley,
//   takes the settings of a new track.
#pragma once

#include "engine/read/textfollow.h"

#include <vector>

class TSONG;

// What a track of the song after an edit was before it.
struct TrackOrigin {
    enum Kind : unsigned char {
        New,     // a track new to the song
        Same,    // track `from`, perhaps under another number
        Copy,    // a copy of track `from`
        Channel, // the messages of channel `channel` of track `from`
    };
    Kind kind = New;
    int from = -1;
    int channel = -1;
};

// How the settings text numbers the tracks of a song.
struct TrackRecordLayout {
    bool byChannel = false;  // written as format 0: track 0 laid out by channel
    bool blankFirst = false; // the engine's first track holds notes
    // For each track of the song, the engine's track it is (-1: none, an XF
    // chunk, or one past what the engine lays out).
    std::vector<int> engineTrack;
    int engineTracks = 0;
    // The records: numbers 0 to Records() - 1.
    int Records() const;
};

TrackRecordLayout RecordLayoutOf(const TSONG& song);

// The tracks after deleting track `deleted` of `tracksBefore`.
std::vector<TrackOrigin> OriginsAfterDelete(int tracksBefore, int deleted);
// The tracks after a copy of track `source` was appended.
std::vector<TrackOrigin> OriginsAfterCopy(int tracksBefore, int source);
// The tracks after new ones were appended behind the song's (added from a
// file, or by a medley, which appends the file's material to the song's own
// tracks in place).
std::vector<TrackOrigin> OriginsAfterAppend(int tracksBefore, int tracksAfter);
// The tracks after track `source` was split by channel: the new tracks
// behind `tracksBefore` each take the channel of their first channel
// message.
std::vector<TrackOrigin> OriginsAfterSplit(const TSONG& song, int tracksBefore, int source);

// The records of the text after the edit, from the layouts before and after
// it and the origin of every track after it.
TrackRecordEdit RecordEditOf(const TrackRecordLayout& before, const TrackRecordLayout& after,
                             const std::vector<TrackOrigin>& origins);
