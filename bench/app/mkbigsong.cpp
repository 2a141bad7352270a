// Writes the song the "/P" benchmark prints: a format-1 file at division 480
// in 4/4 and C major with 9 tracks (a conductor track and eight parts:
// melody, counter-melody, piano right and left hand, bass, strings, guitar
// arpeggios and drums on channel 10) over a I-vi-IV-V progression. With the
// default 256 measures it holds 19,968 notes.
//
//   mkbigsong OUT.mid [MEASURES]
#include "smfbuild.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDivision = 480;
constexpr uint32_t kBar = kDivision * 4;

// Root, third and fifth of the chord of measure m (C, Am, F, G).
struct Chord {
    int root, third, fifth;
};
Chord ChordOf(int m)
{
    static const Chord chords[] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    return chords[m % 4];
}

// A scale tone near `base`, moving through the bar.
int ScaleTone(int base, int step)
{
    static const int major[] = {0, 2, 4, 5, 7, 9, 11};
    int octave = step / 7;
    int degree = step % 7;
    if (degree < 0) {
        degree += 7;
        --octave;
    }
    return base + octave * 12 + major[degree];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mkbigsong OUT.mid [MEASURES]\n");
        return 2;
    }
    const int measures = argc > 2 ? std::atoi(argv[2]) : 256;
    if (measures < 1 || measures > 20000) {
        std::fprintf(stderr, "mkbigsong: MEASURES must be from 1 to 20000\n");
        return 2;
    }

    std::vector<smfbuild::Track> tracks(9);
    int notes = 0;
    auto note = [&](smfbuild::Track& t, uint32_t tick, int channel, int key, uint32_t length) {
        t.note(tick, channel, key, 64 + (notes * 7) % 48, length);
        ++notes;
    };

    tracks[0].name("Conductor").tempoBpm(0, 132).meter(0, 4, 4).key(0, 0, false);
    const char* names[] = {"Melody", "Counter", "Piano R", "Piano L", "Bass", "Strings", "Guitar", "Drums"};
    const int programs[] = {73, 71, 0, 0, 33, 48, 25, 0};
    for (int i = 0; i < 8; ++i) {
        const int channel = i == 7 ? 9 : i;
        tracks[i + 1].name(names[i]).program(0, channel, programs[i]);
    }

    for (int m = 0; m < measures; ++m) {
        const uint32_t bar = static_cast<uint32_t>(m) * kBar;
        const Chord c = ChordOf(m);
        const uint32_t eighth = kDivision / 2;
        const uint32_t sixteenth = kDivision / 4;
        for (int k = 0; k < 8; ++k) {
            // Melody: eighths walking up and down the scale.
            note(tracks[1], bar + k * eighth, 0, ScaleTone(72, (m * 3 + (k < 4 ? k : 7 - k)) % 9), eighth);
            // Counter-melody: eighths a third below, offbeat accents.
            note(tracks[2], bar + k * eighth, 1, ScaleTone(64, (m * 2 + k) % 7), eighth);
            // Piano left hand: broken chord in eighths.
            const int lh[] = {c.root - 12, c.fifth - 12, c.third - 12, c.fifth - 12};
            note(tracks[4], bar + k * eighth, 3, lh[k % 4], eighth);
        }
        for (int beat = 0; beat < 4; ++beat) {
            const uint32_t t = bar + beat * kDivision;
            // Piano right hand: a chord on every beat.
            for (int key : {c.root, c.third, c.fifth})
                note(tracks[3], t, 2, key, kDivision);
            // Bass: quarters on root and fifth.
            note(tracks[5], t, 4, (beat % 2 ? c.fifth : c.root) - 24, kDivision);
        }
        for (int half = 0; half < 2; ++half)
            for (int key : {c.root - 12, c.third, c.fifth})
                note(tracks[6], bar + half * 2 * kDivision, 5, key, 2 * kDivision);
        for (int k = 0; k < 16; ++k) {
            // Guitar: sixteenth arpeggios.
            const int arp[] = {c.root, c.third, c.fifth, c.root + 12};
            note(tracks[7], bar + k * sixteenth, 6, arp[k % 4] - 12, sixteenth);
        }
        for (int k = 0; k < 8; ++k) {
            // Drums: hi-hat eighths, kick and snare.
            note(tracks[8], bar + k * eighth, 9, 42, eighth);
            note(tracks[8], bar + k * eighth, 9, k % 4 == 2 ? 38 : 36, eighth);
        }
    }

    const smfbuild::Bytes file = smfbuild::File(1, kDivision, tracks);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkbigsong: %s could not be written\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d tracks, %d measures, %d notes\n", argv[1], static_cast<int>(tracks.size()), measures, notes);
    return 0;
}
