// The tempo mark over the first row: of several tempo events, the first
// that the file holds is the song's tempo (the first track read first, then
// each event in the order the track holds it), whatever comes after it at
// the same tick, a little later in the measure or in a later track.
#include "pagebook.h"

#include "engine/model/model.h"
#include "engine/model/settings.h"
#include "smfbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using smfbuild::Track;

constexpr int kDivision = 480;

// The texts of the tempo mark that the first page of `song` shows, with
// the tempo's word and number both asked for: which they are, sorted, not
// the order the page draws them in.
std::vector<std::string> MarksShown(std::vector<uint8_t> song)
{
    pagebook::PageSong page{"tempo", std::move(song), "", [](PrintSettings& s) {
                                s.printMode |= PrintModeTempoSuji | PrintModeTempoItalian;
                            }};
    const pagebook::Engraved engraved = pagebook::Engrave(page);
    EXPECT_EQ(engraved.error, "");
    if (engraved.pages.empty())
        return {"(no page)"};
    std::set<std::string> words;
    for (int bpm = 1; bpm <= 400; ++bpm)
        words.insert(GetTempoName(bpm));
    std::vector<std::string> out;
    std::istringstream in(engraved.pages.front());
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("text ", 0) != 0)
            continue;
        const size_t open = line.find('"');
        if (open == std::string::npos || line.size() < open + 2)
            continue;
        const std::string text = line.substr(open + 1, line.size() - open - 2);
        if (text.rfind(" = ", 0) == 0 || words.count(text))
            out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> marks)
{
    std::sort(marks.begin(), marks.end());
    return marks;
}

// A melody of two measures in 4/4, so that the page has a row to carry the mark.
Track Melody()
{
    Track t;
    t.name("Melody").program(0, 0, 0);
    for (uint32_t q = 0; q < 8; ++q)
        t.note(q * kDivision, 0, 60 + static_cast<int>(q), 90, kDivision - 10);
    return t;
}

TEST(TempoMark, TheFirstTempoEventOfTheFileIsTheOneThePageShows)
{
    // 100 beats per minute is "Moderato", 150 "Allegro vivace", 60 "Adagio".
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> song;
        std::vector<std::string> marks;
    } cases[] = {
        {"two tempos at the first tick of one track",
         [] {
             Track c;
             c.meter(0, 4, 4).tempoBpm(0, 100).tempoBpm(0, 150);
             return smfbuild::File(1, kDivision, {c, Melody()});
         },
         {"Moderato", " = 100"}},
        {"the same two the other way round",
         [] {
             Track c;
             c.meter(0, 4, 4).tempoBpm(0, 150).tempoBpm(0, 100);
             return smfbuild::File(1, kDivision, {c, Melody()});
         },
         {"Allegro vivace", " = 150"}},
        {"one at the start of the measure, one a little later",
         [] {
             Track c;
             c.meter(0, 4, 4).tempoBpm(0, 100).tempoBpm(10, 150);
             return smfbuild::File(1, kDivision, {c, Melody()});
         },
         {"Moderato", " = 100"}},
        {"the first a little after the start, another at the next measure",
         [] {
             Track c;
             c.meter(0, 4, 4).tempoBpm(10, 150).tempoBpm(4 * kDivision, 100);
             return smfbuild::File(1, kDivision, {c, Melody()});
         },
         {"Allegro vivace", " = 150"}},
        {"the first track's tempo before the second's at the same tick",
         [] {
             Track c;
             c.meter(0, 4, 4).tempoBpm(0, 60);
             Track m = Melody();
             m.tempoBpm(0, 150);
             return smfbuild::File(1, kDivision, {c, m});
         },
         {"Adagio", " = 60"}},
        {"no tempo in the first track: the second track's before the third's",
         [] {
             Track c;
             c.meter(0, 4, 4);
             Track m = Melody();
             m.tempoBpm(0, 100).tempoBpm(0, 60);
             Track bass;
             bass.name("Bass").tempoBpm(0, 150).note(0, 1, 36, 90, 4 * kDivision);
             return smfbuild::File(1, kDivision, {c, m, bass});
         },
         {"Moderato", " = 100"}},
        {"a single track of format 0 with three tempos at one tick",
         [] {
             Track t = Melody();
             t.meter(0, 4, 4).tempoBpm(0, 60).tempoBpm(0, 150).tempoBpm(0, 100);
             return smfbuild::File(0, kDivision, {t});
         },
         {"Adagio", " = 60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MarksShown(c.song()), Sorted(c.marks));
    }
}

// A sequencer writes a tempo as the whole microseconds nearest to it: the
// page shows the whole tempo nearest to those, and the word of that tempo
// (68 is "Andante", 67 would be "Larghetto").
TEST(TempoMark, TheMarkShowsTheTempoASequencerWroteNotOneBelowIt)
{
    const struct {
        uint32_t microseconds;
        std::vector<std::string> marks;
    } cases[] = {
        {909091, {"Larghetto", " = 66"}},  // 65.99999 a minute
        {882353, {"Andante", " = 68"}},    // 67.99999
        {1000001, {"Adagio", " = 60"}},    // 59.99994, a microsecond slow
        {600000, {"Moderato", " = 100"}},  // exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microseconds);
        Track conductor;
        conductor.meter(0, 4, 4).tempo(0, c.microseconds);
        EXPECT_EQ(MarksShown(smfbuild::File(1, kDivision, {conductor, Melody()})), Sorted(c.marks));
    }
}

} // namespace
