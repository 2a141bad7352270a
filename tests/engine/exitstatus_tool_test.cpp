// The exit statuses of the two engravers, svx-engrave and scorvexw's
// command-line print ("/P"), run as programs. On songs that pass a limit of
// the score engine each writes its pages without what lies past the limit,
// says once what limit was met and where, in its own language (English,
// Japanese), and exits 3. A print that ends at once (a refused file) ends
// cleanly: nothing of the program's start is left running to spoil its
// status.
#include "smfbuild.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using smfbuild::Bytes;

namespace {

// Runs `command` in `dir` with the settings folder there (no printer:
// scorvexw prints to SONG.pdf beside the song).
testutil::ProgramRun RunIn(const testutil::TempDir& dir, const std::string& command)
{
    return testutil::RunProgram("cd '" + dir.path() + "' && export HOME='" + dir.path() + "' XDG_CONFIG_HOME='" +
                                dir.path() + "/config' QT_QPA_PLATFORM=offscreen && " + command);
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

smfbuild::Track Conductor()
{
    smfbuild::Track t;
    t.meter(0, 4, 4).tempoBpm(0, 120);
    return t;
}

// A song of two quarter notes at `division` whose first track holds
// `conductor`'s events besides a tempo.
Bytes TwoNotes(int division, smfbuild::Track conductor)
{
    smfbuild::Track notes;
    const auto quarter = static_cast<uint32_t>(division);
    notes.note(0, 0, 60, 100, quarter).note(quarter, 0, 64, 100, quarter);
    conductor.tempoBpm(0, 120);
    return smfbuild::File(1, division, {conductor, notes});
}

// Two quarter notes in measure 1, and `texts` in the same track.
Bytes NotesWithTexts(smfbuild::Track texts)
{
    texts.note(0, 0, 60, 100, 480).note(480, 0, 64, 100, 480);
    return smfbuild::File(1, 480, {Conductor(), texts});
}

// Far past measure 65535 (a long rest, not 65535 measures of pages).
constexpr uint32_t kPastTheLastMeasure = 70000u * 1920;

} // namespace

TEST(EngraverExitStatus, ASongPastALimitIsEngravedWithoutTheRestSaidOnceWithWhereAndExits3)
{
    std::vector<smfbuild::Track> many(70);
    for (smfbuild::Track& t : many)
        t.note(0, 0, 60, 100, 480);
    // A note in measure 1 and one far past measure 65535 (a long rest, not
    // 65535 measures of pages).
    smfbuild::Track far;
    far.note(0, 0, 60, 100, 480).note(70000u * 1920, 0, 62, 100, 480);
    // At 1000 ticks a quarter (3000 in the engine) the latest tick a score
    // holds falls in measure 22370: a note in measure 30000 lies past it.
    smfbuild::Track late;
    late.note(0, 0, 60, 100, 1000).note(29999u * 4000, 0, 62, 100, 1000);
    // Two channels of every key at once: a chord of 256 notes.
    smfbuild::Track chord;
    for (int channel = 0; channel < 2; ++channel)
        for (int key = 0; key < 128; ++key)
            chord.note(0, channel, key, 100, 480);
    smfbuild::Track plain;
    plain.note(0, 0, 60, 100, 480).note(480, 0, 64, 100, 480);
    // A sequence song's full memo as the converter writes it (twelve lines
    // of 28 bytes and two blanks, at the start of the first track) and a
    // marker on every beat of four measures.
    smfbuild::Track memo = Conductor();
    for (int k = 0; k < 12; ++k) {
        std::string line = "Memo line " + std::to_string(10 + k) + " of the song";
        line.resize(28, '.');
        memo.marker(0, line + "  ");
    }
    const char* const beats[4] = {"Intro", "Verse", "Bridge", "Chorus"};
    smfbuild::Track melody;
    for (uint32_t beat = 0; beat < 16; ++beat) {
        memo.marker(beat * 480, beats[beat % 4]);
        melody.note(beat * 480, 0, 60 + static_cast<int>(beat % 5), 100, 480);
    }
    // A marker on every beat of twelve measures, the first of measure 10
    // 200 letters long: it folds within the staves, whole.
    smfbuild::Track beatMarkers = Conductor(), beatNotes;
    for (uint32_t beat = 0; beat < 48; ++beat) {
        std::string marker = beats[beat % 4];
        if (beat == 36)
            for (int k = 0; marker.size() < 200; ++k)
                marker += static_cast<char>('a' + k % 26);
        beatMarkers.marker(beat * 480, marker);
        beatNotes.note(beat * 480, 0, 60 + static_cast<int>(beat % 5), 100, 480);
    }
    struct Case {
        const char* what;
        Bytes file;
        int status;
        const char* english; // what svx-engrave says, once
        const char* japanese; // what scorvexw /P says, once
    } cases[] = {
        {"a song within every limit", smfbuild::File(1, 480, {Conductor(), plain}), 0, nullptr, nullptr},
        {"a full memo and a marker on every beat", smfbuild::File(1, 480, {memo, melody}), 0, nullptr, nullptr},
        {"a marker of 200 letters among markers on every beat", smfbuild::File(1, 480, {beatMarkers, beatNotes}), 0,
         nullptr, nullptr},
        {"70 tracks", smfbuild::File(1, 480, many), 3, "This MIDI file has 70 tracks; only the first 64 are read.",
         "この MIDI ファイルには 70 トラックあります。読むのは最初の 64 トラックだけです。"},
        {"a note past measure 65535", smfbuild::File(1, 480, {Conductor(), far}), 3,
         "This MIDI file holds notes after measure 65535, the last a score can hold: they are left out (first met "
         "in track 1).",
         "この MIDI ファイルには楽譜が扱える最後の小節（65535 小節目）より後の音符があります。それらは省きました"
         "（最初はトラック 1）。"},
        {"a note past the latest tick", smfbuild::File(1, 1000, {Conductor(), late}), 3,
         "Track 1 runs on past the latest time a score can hold, in measure 22370: the rest of it is left out.",
         "トラック 1 は楽譜が扱える最後の時刻を超えて続いています。22370 小節目から後は省きました。"},
        {"a chord of 256 notes", smfbuild::File(1, 480, {Conductor(), chord}), 3,
         "Off Limit: the chord of 256 notes in track 1, measure 1 has more than the 200 notes whose heads and "
         "accidentals a chord sets apart; the other 56 may be drawn over them.",
         "Off Limit: トラック 1 の 1 小節目の和音は 256 音あり、符頭と臨時記号を並べられる 200 音を超えています。"
         "残りの 56 音はほかの音符に重なることがあります。"},
        // A metre the common rule takes but the engine cannot lay out: 200
        // halves are counted as 400 quarters, past the 255 a measure holds.
        {"a time signature of 200/2", TwoNotes(480, smfbuild::Track().meter(0, 200, 2)), 3,
         "This song has a time signature 200/2 at measure 1 that cannot be laid out; it is left out.",
         "この曲の 1 小節目の拍子記号 200/2 は楽譜に割り付けられません。省きました。"},
        // At 8 ticks a quarter (24 in the engine) a 64th is a tick and a half.
        {"3/64 at 8 ticks a quarter", TwoNotes(8, smfbuild::Track().meter(0, 3, 64)), 3,
         "This song has a time signature 3/64 at measure 1 that cannot be laid out; it is left out.",
         "この曲の 1 小節目の拍子記号 3/64 は楽譜に割り付けられません。省きました。"},
        {"a lyric past measure 65535",
         NotesWithTexts(smfbuild::Track().lyric(0, "la").lyric(kPastTheLastMeasure, "lost")), 3,
         "This MIDI file holds lyrics, chord names or markers after measure 65535, the last a score can hold: they "
         "are left out (first met in track 1).",
         "この MIDI ファイルには楽譜が扱える最後の小節（65535 小節目）より後の歌詞、コード名またはマーカーがあります。"
         "それらは省きました（最初はトラック 1）。"},
        {"a marker past measure 65535", TwoNotes(480, smfbuild::Track().marker(kPastTheLastMeasure, "Coda")), 3,
         "This MIDI file holds lyrics, chord names or markers after measure 65535, the last a score can hold: they "
         "are left out (first met in track 0).",
         "この MIDI ファイルには楽譜が扱える最後の小節（65535 小節目）より後の歌詞、コード名またはマーカーがあります。"
         "それらは省きました（最初はトラック 0）。"},
        // 60 syllables of six bytes with their marks: more than the 255
        // bytes the settings text keeps of a measure's lyrics.
        {"lyrics past what a measure's text holds",
         NotesWithTexts([] {
             smfbuild::Track t;
             for (uint32_t k = 0; k < 60; ++k)
                 t.lyric(k * 8, "word");
             return t;
         }()),
         3,
         "Track 1 has more lyrics or chord names in measure 1 than the 255 bytes a measure keeps for a staff: the "
         "rest of them is left out.",
         "トラック 1 の 1 小節目の歌詞とコード名は、一段の一小節に入る 255 バイトを超えています。残りは省きました。"},
    };
    // The keys of a song as a notation program writes them: in the parts'
    // tracks, none in the first; a transposing part holds its own.
    auto part = [](int sharps) {
        smfbuild::Track t;
        t.name("Part").key(0, sharps, false).note(0, 0, 70, 100, 480).note(480, 0, 72, 100, 480);
        return t;
    };
    smfbuild::Track kana;
    for (uint32_t k = 0; k < 20; ++k)
        kana.lyric(k * 24, "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86"); // 180 bytes of UTF-8
    const Case more[] = {
        {"keys in the parts alone", smfbuild::File(1, 480, {Conductor(), part(-1), part(-1)}), 0, nullptr, nullptr},
        {"a transposing part", smfbuild::File(1, 480, {Conductor(), part(-1), part(1)}), 3,
         "Track 2 has key signatures that differ from those of track 1, in which the score is written (the first in "
         "measure 1): they are left out.",
         "トラック 2 には、楽譜を書いたトラック 1 の調号と違う調号があります（最初は 1 小節目）。それらは省きました。"},
        {"a lone lead byte in a measure's lyrics",
         NotesWithTexts(smfbuild::Track().lyric(0, "ab\x83").lyric(8, "cd").lyric(16, "ef").lyric(24, "gh")), 0,
         nullptr, nullptr},
        {"180 bytes of UTF-8 lyrics in a measure", NotesWithTexts(kana), 0, nullptr, nullptr},
        // A brass score: the trumpet holds the key of its written notes,
        // the three others the sounding key, in which the score is written.
        {"a transposing part before three in the sounding key",
         smfbuild::File(1, 480, {Conductor(), part(-2), part(-4), part(-4), part(-4)}), 3,
         "Track 1 has key signatures that differ from those of track 2, in which the score is written (the first in "
         "measure 1): they are left out.",
         "トラック 1 には、楽譜を書いたトラック 2 の調号と違う調号があります（最初は 1 小節目）。それらは省きました。"},
        {"a staff name past its field", NotesWithTexts(smfbuild::Track().name("Cymbals & Drum Rolls")), 3,
         "Track 1's name is longer than the 16 bytes its field holds: the page shows \"Cymbals & Drum R\", without "
         "\"olls\".",
         "トラック 1 の名前は、欄に入る 16 バイトより長くなっています。「Cymbals & Drum R」と表示し、「olls」は省きました。"},
        // ソプラノ・サクソフォーン in code page 932 (24 bytes; its second byte is a backslash).
        {"a double-byte staff name past its field",
         NotesWithTexts(smfbuild::Track().name(
             "\x83\x5c\x83\x76\x83\x89\x83\x6d\x81\x45\x83\x54\x83\x4e\x83\x5c\x83\x74\x83\x48\x81\x5b\x83\x93")),
         3,
         "Track 1's name is longer than the 16 bytes its field holds: the page shows \"ソプラノ・サクソ\", without "
         "\"フォーン\".",
         "トラック 1 の名前は、欄に入る 16 バイトより長くなっています。「ソプラノ・サクソ」と表示し、「フォーン」は省きました。"},
        {"a zero byte in a track name", NotesWithTexts(smfbuild::Track().name(std::string("Text\0 Stress", 12))), 3,
         "Track 1's name holds a zero byte: the page shows \"Text\", without the \" Stress\" after it.",
         "トラック 1 の名前にはゼロのバイトがあります。「Text」と表示し、その後の「 Stress」は省きました。"},
        {"a zero byte in the title", TwoNotes(480, smfbuild::Track().name(std::string("Song\0 of Songs", 15))), 3,
         "The song's title holds a zero byte: the page shows \"Song\", without the \" of Songs\" after it.",
         "曲のタイトルにはゼロのバイトがあります。「Song」と表示し、その後の「 of Songs」は省きました。"},
        {"a zero byte in a text", NotesWithTexts(smfbuild::Track().text(480, std::string("G\0sus4", 6))), 3,
         "A text of track 1 in measure 1 holds a zero byte: the page shows \"G\", without the \"sus4\" after it.",
         "トラック 1 の 1 小節目のテキストにはゼロのバイトがあります。「G」と表示し、その後の「sus4」は省きました。"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(more), std::end(more));
    const std::string bin = std::string(SVX_BINARY_DIR) + "/bin/";
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        testutil::WriteFile(dir.file("song.mid"), std::string(c.file.begin(), c.file.end()));
        const testutil::ProgramRun engrave = RunIn(dir, "'" + bin + "svx-engrave' --pdf out.pdf song.mid");
        const testutil::ProgramRun print = RunIn(dir, "'" + bin + "scorvexw' /P song.mid");
        EXPECT_EQ(engrave.status, c.status) << engrave.output;
        EXPECT_EQ(print.status, c.status) << print.output;
        // The pages are written in every case.
        EXPECT_TRUE(std::filesystem::exists(dir.file("out.pdf")));
        EXPECT_TRUE(std::filesystem::exists(dir.file("song.pdf")));
        if (c.status == 0) {
            EXPECT_EQ(engrave.output.find("left out"), std::string::npos) << engrave.output;
            EXPECT_EQ(print.output.find("省き"), std::string::npos) << print.output;
            continue;
        }
        EXPECT_EQ(Count(engrave.output, c.english), 1u) << engrave.output;
        EXPECT_EQ(Count(print.output, c.japanese), 1u) << print.output;
        EXPECT_NE(engrave.output.find("svx-engrave: song.mid engraved without what a score cannot hold"),
                  std::string::npos)
            << engrave.output;
        EXPECT_NE(print.output.find("song.mid: printed without what a score cannot hold"), std::string::npos)
            << print.output;
        // The English words stay out of the program's output, the
        // Japanese caption out of the engraver's.
        EXPECT_EQ(print.output.find(c.english), std::string::npos) << print.output;
        EXPECT_EQ(engrave.output.find("中断処理"), std::string::npos) << engrave.output;
    }
}

// The fonts' configuration loads on a thread while the program starts; a
// print of a refused file ends before any text is measured. The load must
// be over before Qt ends (whose font code loads the configuration again
// to let it go): else the sanitized build's leak checker finds what the
// two loads left and the status says so. The race is met only now and
// then, more often under load: the prints run side by side, many times.
TEST(EngraverExitStatus, APrintThatEndsAtOnceLeavesNothingBehind)
{
    Bytes refused = smfbuild::File(1, 480, {Conductor()});
    refused[9] = 2; // format 2
    testutil::TempDir dir;
    testutil::WriteFile(dir.file("song.mid"), std::string(refused.begin(), refused.end()));
    const std::string print = "'" + std::string(SVX_BINARY_DIR) + "/bin/scorvexw' /P song.mid";
    // Three shells print ten times each; each print says its status.
    const std::string runs = "for i in 1 2 3 4 5 6 7 8 9 10; do " + print + "; echo \"status $?\"; done";
    const testutil::ProgramRun run = RunIn(dir, "{ (" + runs + ") & (" + runs + ") & (" + runs + ") & wait; }");
    EXPECT_EQ(Count(run.output, "status 1\n"), 30u) << run.output;
    EXPECT_EQ(Count(run.output, "LeakSanitizer"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "nothing was printed"), 30u) << run.output;
}
