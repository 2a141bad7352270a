// Writes the sample songs of sample/: public-domain melodies that the
// programs open when no file is named, and that the tests use as fixtures.
//
//   mksamples <folder>          writes the songs into <folder>
//   mksamples --check <folder>  exits 1 when a song there differs
#include "smfbuild.h"

#include "platform/atomicfile.h"
#include "platform/cp932.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using smfbuild::Track;

// A note in the notation of these songs: "G4/2" is G above middle C for two
// units, "r/2" a rest, "F#4/1" and "Bb3/3" carry accidentals, "G4/2:text"
// carries a lyric syllable.
struct Step {
    int key; // -1 rest
    int units;
    std::string lyric;
};

int keyOf(const std::string& name)
{
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int k = base[name[0] - 'A'];
    size_t i = 1;
    while (i < name.size() && (name[i] == '#' || name[i] == 'b')) {
        k += name[i] == '#' ? 1 : -1;
        ++i;
    }
    int octave = std::stoi(name.substr(i));
    return 12 * (octave + 1) + k;
}

std::vector<Step> parse(const char* text)
{
    std::vector<Step> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        std::string lyric;
        size_t colon = tok.find(':');
        if (colon != std::string::npos) {
            lyric = tok.substr(colon + 1);
            for (char& c : lyric)
                if (c == '_')
                    c = ' ';
            tok = tok.substr(0, colon);
        }
        size_t slash = tok.find('/');
        int units = std::stoi(tok.substr(slash + 1));
        std::string name = tok.substr(0, slash);
        out.push_back(Step{name == "r" ? -1 : keyOf(name), units, lyric});
    }
    return out;
}

// Lays the steps out from tick 0; notes sound for 90% of their length.
uint32_t play(Track& t, int channel, int velocity, uint32_t unit, const char* text, bool lyrics = false)
{
    uint32_t tick = 0;
    for (const Step& s : parse(text)) {
        uint32_t len = unit * static_cast<uint32_t>(s.units);
        if (s.key >= 0) {
            t.note(tick, channel, s.key, velocity, len * 9 / 10);
            if (lyrics && !s.lyric.empty())
                t.lyric(tick, s.lyric);
        }
        tick += len;
    }
    return tick;
}

smfbuild::Bytes twinkle()
{
    // One track, format 0: the melody with its tempo, metre and key.
    const int div = 480;
    Track t;
    t.name(platform::Utf8ToCp932("きらきら星"));
    t.meter(0, 4, 4).key(0, 0, false).tempoBpm(0, 100);
    t.text(0, "Traditional melody");
    t.program(0, 0, 0).control(0, 0, 7, 100);
    play(t, 0, 90, div,
         "C4/1 C4/1 G4/1 G4/1 A4/1 A4/1 G4/2 "
         "F4/1 F4/1 E4/1 E4/1 D4/1 D4/1 C4/2 "
         "G4/1 G4/1 F4/1 F4/1 E4/1 E4/1 D4/2 "
         "G4/1 G4/1 F4/1 F4/1 E4/1 E4/1 D4/2 "
         "C4/1 C4/1 G4/1 G4/1 A4/1 A4/1 G4/2 "
         "F4/1 F4/1 E4/1 E4/1 D4/1 D4/1 C4/2");
    return smfbuild::File(0, div, {t});
}

smfbuild::Bytes odeToJoy()
{
    // Format 1: conductor, melody, bass and drums on channel 10, in D major.
    const int div = 480;
    const uint32_t e = div / 2; // eighth
    Track cond;
    cond.name("Ode to Joy").meter(0, 4, 4).key(0, 2, false).tempoBpm(0, 120);
    cond.marker(0, "A").marker(16 * div, "A'").marker(32 * div, "B").marker(48 * div, "A''");

    Track mel;
    mel.name("Melody").program(0, 0, 73);
    play(mel, 0, 96, e,
         "F#4/2 F#4/2 G4/2 A4/2 A4/2 G4/2 F#4/2 E4/2 D4/2 D4/2 E4/2 F#4/2 F#4/3 E4/1 E4/4 "
         "F#4/2 F#4/2 G4/2 A4/2 A4/2 G4/2 F#4/2 E4/2 D4/2 D4/2 E4/2 F#4/2 E4/3 D4/1 D4/4 "
         "E4/2 E4/2 F#4/2 D4/2 E4/2 F#4/1 G4/1 F#4/2 D4/2 E4/2 F#4/1 G4/1 F#4/2 E4/2 D4/2 E4/2 A3/4 "
         "F#4/2 F#4/2 G4/2 A4/2 A4/2 G4/2 F#4/2 E4/2 D4/2 D4/2 E4/2 F#4/2 E4/3 D4/1 D4/4");

    Track bass;
    bass.name("Bass").program(0, 1, 32);
    play(bass, 1, 100, e,
         "D2/4 D2/4 A2/4 A2/4 D2/4 D2/4 A2/4 A2/4 "
         "D2/4 D2/4 A2/4 A2/4 D2/4 G2/4 A2/4 D2/4 "
         "A2/4 D2/4 A2/4 D2/4 A2/4 D2/4 A2/4 A2/4 "
         "D2/4 D2/4 A2/4 A2/4 D2/4 G2/4 A2/4 D2/4");

    Track drums;
    drums.name("Drums");
    for (uint32_t bar = 0; bar < 16; ++bar) {
        uint32_t t0 = bar * 4 * div;
        for (int beat = 0; beat < 4; ++beat) {
            uint32_t tb = t0 + static_cast<uint32_t>(beat) * div;
            drums.note(tb, 9, beat % 2 == 0 ? 36 : 38, beat % 2 == 0 ? 110 : 96, e / 2);
            drums.note(tb, 9, 42, 70, e / 2);
            drums.note(tb + e, 9, 42, 60, e / 2);
        }
    }
    return smfbuild::File(1, div, {cond, mel, bass, drums});
}

smfbuild::Bytes amazingGrace()
{
    // Format 1 at division 96, 3/4 in G major, melody with lyrics and a bass.
    const int div = 96;
    const uint32_t e = div / 2;
    Track cond;
    cond.name("Amazing Grace").meter(0, 3, 4).key(0, 1, false).tempoBpm(0, 80);

    Track mel;
    mel.name("Voice").program(0, 0, 52);
    play(mel, 0, 92, e,
         "r/4 D4/2:A- "
         "G4/4:maz- B4/1:ing G4/1 B4/4:grace A4/2:how G4/4:sweet E4/2:the D4/4:sound D4/2:that "
         "G4/4:saved B4/1:a G4/1 B4/4:wretch A4/2:like D5/6:me r/4 B4/2:I "
         "D5/4:once B4/1:was G4/1 B4/4:lost A4/2:but G4/4:now E4/2:am D4/4:found D4/2:was "
         "G4/4:blind B4/1:but G4/1 B4/4:now A4/2:I G4/6:see.",
         true);

    Track bass;
    bass.name("Bass").program(0, 1, 32);
    play(bass, 1, 90, e,
         "r/6 G2/6 G2/6 C3/6 G2/6 G2/6 G2/6 D2/6 D2/6 "
         "G2/6 G2/6 C3/6 G2/6 G2/6 D2/6 G2/6");
    return smfbuild::File(1, div, {cond, mel, bass});
}

struct Sample {
    const char* name;
    smfbuild::Bytes (*make)();
};

const Sample kSamples[] = {
    {"01-twinkle.mid", twinkle},
    {"02-ode-to-joy.mid", odeToJoy},
    {"03-amazing-grace.mid", amazingGrace},
};

} // namespace

int main(int argc, char** argv)
{
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!(argc == 2 || check)) {
        std::fprintf(stderr, "usage: mksamples [--check] <folder>\n");
        return 2;
    }
    std::string folder = argv[argc - 1];
    int status = 0;
    for (const Sample& s : kSamples) {
        smfbuild::Bytes data = s.make();
        std::string path = folder + "/" + s.name;
        if (check) {
            std::ifstream in(path, std::ios::binary);
            std::string have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (have != std::string(data.begin(), data.end())) {
                std::fprintf(stderr, "mksamples: %s differs from what the generator writes\n", path.c_str());
                status = 1;
            }
            continue;
        }
        std::string error;
        if (!platform::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                       &error)) {
            std::fprintf(stderr, "mksamples: %s\n", error.c_str());
            status = 1;
        } else {
            std::printf("wrote %s (%zu bytes)\n", path.c_str(), data.size());
        }
    }
    return status;
}
