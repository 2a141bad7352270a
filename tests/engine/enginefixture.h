// Helpers of the engine tests: a home folder of their own (the real one is
// never touched), CP932 texts written in UTF-8, small models built in code,
// and an engine on an A4 recording device that loads songs.
#pragma once

#include "engine/model/settings.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/recdc.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace enginetest {

// Points HOME and XDG_CONFIG_HOME into a temporary folder (with a music
// folder known to the desktop unless `musicKnown` is false) and holds the
// settings store of the test, which takes a program folder of its own there.
// Everything is put back at the end.
class TestHome {
public:
    explicit TestHome(bool musicKnown = true)
    {
        save("HOME", oldHome_);
        save("XDG_CONFIG_HOME", oldXdg_);
        home_ = dir_.path() + "/home";
        program_ = dir_.path() + "/program";
        platform::MakeFolders(home_ + "/.config");
        platform::MakeFolders(program_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        if (musicKnown) {
            platform::MakeFolders(home_ + "/Music");
            testutil::WriteFile(home_ + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        }
        settings_ = std::make_unique<SettingsStore>(program_);
    }
    ~TestHome()
    {
        settings_.reset();
        restore("HOME", oldHome_);
        restore("XDG_CONFIG_HOME", oldXdg_);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The settings of this home, for the engines and windows of the test.
    SettingsStore& settings() const { return *settings_; }
    const std::string& home() const { return home_; }
    const std::string& program() const { return program_; }
    std::string settingsFolder() const { return home_ + "/.config/SVX/"; }
    std::string ini() const { return settingsFolder() + "scorvexw.ini"; }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    struct Saved {
        bool had = false;
        std::string value;
    };
    static void save(const char* name, Saved& s)
    {
        const char* v = std::getenv(name);
        s.had = v != nullptr;
        s.value = v ? v : "";
    }
    static void restore(const char* name, const Saved& s)
    {
        if (s.had)
            ::setenv(name, s.value.c_str(), 1);
        else
            ::unsetenv(name);
    }

    testutil::TempDir dir_;
    std::string home_;
    std::string program_;
    Saved oldHome_;
    Saved oldXdg_;
    std::unique_ptr<SettingsStore> settings_;
};

using testutil::J;

// An engine object with its settings open, bound to an A4-sized recording
// device at 360 dpi (so layout units are device pixels), in a home of its
// own with message boxes scripted.
struct A4Engine {
    TestHome home;
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    PrintSettings settings{};
    platform::RecordingDC dc{2977, 4209, 360, 360};
    std::vector<uint8_t> image;

    A4Engine()
    {
        engine.settingsStore = &home.settings();
        engine.OpenSettings(&settings);
        engine.SetDevice(&dc);
        engine.SetCanvas(&dc);
    }

    // Loads a song with the settings text the engine generates for it,
    // `lines` (UTF-8) added before its end-of-text mark.
    void load(const std::vector<uint8_t>& song, const std::string& lines = "")
    {
        image = song;
        const std::string path = home.file("song.mid");
        const char* text = engine.LoadFile(path.c_str(), &settings, nullptr, image.data(), static_cast<long>(image.size()));
        ASSERT_NE(text, nullptr);
        std::string edited = text;
        const size_t end = edited.find('\x1A');
        edited.insert(end == std::string::npos ? edited.size() : end, J(lines));
        ASSERT_NE(engine.LoadFile(path.c_str(), &settings, edited.c_str(), image.data(), static_cast<long>(image.size())),
                  nullptr);
    }
};

// An engine object with a System and Song of the given division.
inline void MakeSong(SVX_ENGN& engine, int division = 480)
{
    AllocSystem(&engine);
    engine.system->song->division = division;
    engine.system->song->settings = DefaultPrintSettings();
}

inline Meter MeterAt(int tick, int numerator, int denominator, int measure = 0)
{
    Meter m{};
    m.tick = tick;
    m.numerator = static_cast<uint8_t>(numerator);
    m.denominator = static_cast<uint8_t>(denominator);
    m.measure = measure;
    return m;
}

inline Key KeyAt(int tick, int keyIndex, int minor = 0)
{
    Key k{};
    k.tick = tick;
    k.keyIndex = static_cast<uint8_t>(keyIndex);
    k.minor = static_cast<uint8_t>(minor);
    return k;
}

// Measures 0 .. n-1 at their ticks, each of the song's first metre and key.
inline void FillMeasures(SVX_ENGN& engine, int n)
{
    EnsureMeasures(&engine, n);
    for (int i = 0; i < n; ++i) {
        Measure* m = GetMeasure(&engine, i);
        m->tick = MeasureToTick(&engine, i);
        m->meter = GetMeter(&engine, 0);
        m->key = GetKey(&engine, 0);
    }
}

// Appends a note to a track (no tie bookkeeping).
inline Note* AppendNote(SVX_ENGN& engine, Track* track, int tick, int len, int pitch, int channel = 1)
{
    Note* n = MIDI_AllocNote(&engine);
    n->tick = tick;
    n->len = len;
    n->pitch = static_cast<uint8_t>(pitch);
    n->channel = static_cast<uint8_t>(channel);
    MeasurePos pos = TickToMeasure(&engine, tick);
    n->measure = pos.measure;
    n->beat = static_cast<uint8_t>(pos.beat);
    n->unit = static_cast<uint8_t>(pos.unit);
    Note** tail = &track->notes;
    Note* prev = nullptr;
    while (*tail) {
        prev = *tail;
        tail = &(*tail)->next;
    }
    n->prev = prev;
    *tail = n;
    ++track->note_count;
    return n;
}

} // namespace enginetest
