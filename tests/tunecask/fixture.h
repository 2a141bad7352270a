// A folder tree of music files for the scan tests, written by the tests.
#pragma once

#include "platform/cp932.h"
#include "qtapp.h"
#include "smfbuild.h"
#include "testutil.h"
#include "tonepadcall.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fixture {

struct Song {
    std::string title; // UTF-8; written to the file as CP932
    double bpm = 0;    // 0: no tempo
    int numerator = 0; // 0: no time signature
    int denominator = 4;
    int sharps = 0;
    bool minor = false;
    bool key = true;
    bool textTitle = false; // the title as a text event rather than a track name
};

inline smfbuild::Bytes SongBytes(const Song& s)
{
    smfbuild::Track first;
    if (!s.title.empty()) {
        if (s.textTitle)
            first.text(0, platform::Utf8ToCp932(s.title));
        else
            first.name(platform::Utf8ToCp932(s.title));
    }
    if (s.bpm > 0)
        first.tempoBpm(0, s.bpm);
    if (s.numerator > 0)
        first.meter(0, s.numerator, s.denominator);
    if (s.key)
        first.key(0, s.sharps, s.minor);
    first.note(0, 0, 60, 100, 480).note(480, 0, 64, 100, 480);
    smfbuild::Track second;
    second.program(0, 1, 40).note(0, 1, 67, 90, 960);
    return smfbuild::File(1, 480, {first, second});
}

inline void WriteSong(const std::string& path, const Song& s)
{
    smfbuild::Bytes b = SongBytes(s);
    testutil::WriteFile(path, std::string(b.begin(), b.end()));
}

// Where the real libtonepad.so lies when it has been built.
inline std::string BuiltTonepad()
{
    return std::string(SVX_BINARY_DIR) + "/bin/" + tunecask::kTonepadLibrary;
}

inline bool HaveTonepad()
{
    return ::access(BuiltTonepad().c_str(), R_OK) == 0;
}

// The tree below `root`/music; returns that folder (without a trailing '/').
//
//   music/a.mid          Piano Sonata, 120, 4/4, C
//   music/B.MID          Waltz, 90, 3/4, Am          (upper-case extension)
//   music/.hidden.mid    Hidden, 100, 2/4, F         (hidden files count)
//   music/notes.txt                                  (no mask matches)
//   music/broken.mid     a header cut short          (a record with no values)
//   music/locked.mid     Secret, 80, 5/4, E          (unreadable: mode 000)
//   music/fifo.mid       a FIFO                      (not a file: passed over)
//   music/dangling.mid   a link to nothing           (passed over)
//   music/bad<FF>.mid    a name that is not UTF-8    (passed over)
//   music/song.rcp       an RCP file: `rcpBytes`
//   music/sub/c.mid      ピアノ・ソナタ, 66, 6/8, D
//   music/sub/nometre.mid  Free, 100, no time signature, no key
//   music/sub/loop  ->  ..                           (a link loop)
//   music/sub/LLL.../MMM.../long.mid  Long, 140, 7/8, Bb (path above 255 bytes)
inline std::string WriteTree(const std::string& root, const std::string& rcpBytes)
{
    std::string m = root + "/music";
    std::string sub = m + "/sub";
    std::string deep = sub + "/" + std::string(120, 'L') + "/" + std::string(120, 'M');
    ::mkdir(m.c_str(), 0777);
    ::mkdir(sub.c_str(), 0777);
    ::mkdir((sub + "/" + std::string(120, 'L')).c_str(), 0777);
    ::mkdir(deep.c_str(), 0777);
    WriteSong(m + "/a.mid", {"Piano Sonata", 120, 4, 4, 0, false});
    WriteSong(m + "/B.MID", {"Waltz", 90, 3, 4, 0, true});
    WriteSong(m + "/.hidden.mid", {"Hidden", 100, 2, 4, -1, false});
    testutil::WriteFile(m + "/notes.txt", "not music");
    testutil::WriteFile(m + "/broken.mid", std::string("MThd\0\0\0\x06\0\x01", 10));
    WriteSong(m + "/locked.mid", {"Secret", 80, 5, 4, 4, false});
    ::chmod((m + "/locked.mid").c_str(), 0);
    ::mkfifo((m + "/fifo.mid").c_str(), 0666);
    ::symlink("/nonexistent/target.mid", (m + "/dangling.mid").c_str());
    WriteSong(m + "/bad\xFF.mid", {"Bad name", 100, 4, 4, 0, false});
    testutil::WriteFile(m + "/song.rcp", rcpBytes);
    WriteSong(sub + "/c.mid", {"ピアノ・ソナタ", 66, 6, 8, 2, false});
    WriteSong(sub + "/nometre.mid", {"Free", 100, 0, 4, 0, false, false});
    ::symlink("..", (sub + "/loop").c_str());
    WriteSong(deep + "/long.mid", {"Long", 140, 7, 8, -2, false});
    return m;
}

inline std::string DeepFolder(const std::string& music)
{
    return music + "/sub/" + std::string(120, 'L') + "/" + std::string(120, 'M') + "/";
}

} // namespace fixture
