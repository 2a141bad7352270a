// Which track's key signatures are a song's: those its notes sound in.
//
// Where the first track that holds keys has no notes, it is a conductor
// track, whose keys are the song's, a transposing part's own beside them.
// Otherwise a notation program wrote the keys into the parts, each its own:
// each track of notes that holds keys votes for them, the same run of keys
// (each change once, wherever it stands) counting as one, and the run that
// most of them hold is the song's, so that a transposing part (a trumpet
// holding the key of its written notes, two flats, beside three parts in
// four) does not write the score in its key. Where as many tracks hold one
// run as another, the run whose first key most of the song's notes fit (the
// pitch classes of its major scale, which its minor shares) is the song's;
// then the run an earlier track holds. The song's keys are those of the
// first track that holds the run.
#include "common/smfjudge.h"

#include <algorithm>

namespace common {

namespace {

// The notes of `pitchClasses` that fit the major scale of a key of
// `sharps` (negative: flats).
uint64_t NotesInScale(const uint64_t (&pitchClasses)[12], int sharps)
{
    static constexpr int kMajorSteps[] = {0, 2, 4, 5, 7, 9, 11};
    // Each sharp moves the tonic a fifth up: C, G, D ...; each flat a fifth down.
    const int tonic = ((sharps * 7) % 12 + 12) % 12;
    uint64_t n = 0;
    for (const int step : kMajorSteps)
        n += pitchClasses[(tonic + step) % 12];
    return n;
}

struct KeyVote {
    const std::vector<int8_t>* run = nullptr;
    int tracks = 0;
    uint64_t notesFit = 0;
    int firstHolder = 0; // the first track (in file order) that holds the run
};

} // namespace

int SmfJudgement::keyTrack() const
{
    const auto first =
        std::find_if(tracks.begin(), tracks.end(), [](const SmfTrackJudgement& t) { return t.keys > 0; });
    if (first == tracks.end())
        return -1;
    if (first->notes == 0)
        return first->number;
    uint64_t pitchClasses[12] = {};
    for (const SmfTrackJudgement& t : tracks)
        for (int k = 0; k < 12; ++k)
            pitchClasses[k] += t.pitchClasses[k];
    std::vector<KeyVote> votes;
    for (auto t = first; t != tracks.end(); ++t) {
        if (t->notes == 0 || t->keys == 0)
            continue;
        auto vote = std::find_if(votes.begin(), votes.end(), [&t](const KeyVote& v) { return *v.run == t->keyRun; });
        if (vote == votes.end()) {
            KeyVote v;
            v.run = &t->keyRun;
            v.notesFit = NotesInScale(pitchClasses, t->keyRun.front());
            v.firstHolder = t->number;
            vote = votes.insert(votes.end(), v);
        }
        ++vote->tracks;
    }
    const auto wins = [](const KeyVote& a, const KeyVote& b) {
        if (a.tracks != b.tracks)
            return a.tracks > b.tracks;
        if (a.notesFit != b.notesFit)
            return a.notesFit > b.notesFit;
        return a.firstHolder < b.firstHolder;
    };
    return std::min_element(votes.begin(), votes.end(), wins)->firstHolder;
}

} // namespace common
