// The test harness of the text-screen editor: scripted keys, the cell mirror
// of the screen, a recording window and a stand-in player.
//
//   ScreenHarness h;                 // toolkit on a recording 80 x 30 screen
//   h.pump.Type("12{Enter}");        // keys as a user types them
//   h.ui.EditDecimal(...);           // runs until its end key
//   h.Text(10, 3, 4)                 // what the cells show
//
//   EditorHarness e;                 // the editor form on the same pieces,
//   e.editor.OnStartTimer();         // with a recording host and a player
//
// Key scripts: a character stands for itself (UTF-8 text becomes code page
// 932 codes, a double-byte character one code); {Name} names a key: Enter
// Esc BS Tab Space PgUp PgDn End Home Left Up Right Down Ins Del F1..F12,
// with S- (Shift), A- (Alt), C- (Ctrl) in front ({S-F10}, {C-PgUp});
// {0x8125} is a code as it stands; {LBrace} is "{".
//
// The script is the only keyboard: when a screen waits for a key after the
// script has run out, the test fails there (and the wait ends by an
// exception) instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "testutil.h"
#include "tonepad/editor/form.h"
#include "tonepad/editor/player.h"
#include "tonepad/model/model.h"
#include "tonepad/screen/host.h"
#include "tonepad/screen/keyinput.h"
#include "tonepad/screen/recsurface.h"
#include "tonepad/screen/textscreen.h"
#include "tonepad/screen/toolkit.h"

namespace tonepadtest {

using tonepad::screen::KeyCode;

inline std::vector<KeyCode> Keys(std::string_view script)
{
    using namespace tonepad::screen;
    std::vector<KeyCode> out;
    size_t i = 0;
    while (i < script.size()) {
        const unsigned char c = static_cast<unsigned char>(script[i]);
        if (c == '{') {
            const size_t close = script.find('}', i);
            if (close == std::string_view::npos) {
                ADD_FAILURE() << "unclosed { in key script " << script;
                return out;
            }
            std::string name(script.substr(i + 1, close - i - 1));
            i = close + 1;
            KeyCode mods = 0;
            for (;;) {
                if (name.rfind("S-", 0) == 0)
                    mods |= kKeyShift;
                else if (name.rfind("A-", 0) == 0)
                    mods |= kKeyAlt;
                else if (name.rfind("C-", 0) == 0)
                    mods |= kKeyCtrl;
                else
                    break;
                name.erase(0, 2);
            }
            static const std::pair<const char*, KeyCode> kNamed[] = {
                {"Enter", kKeyEnter},   {"Esc", kKeyEscape},     {"BS", kKeyBackspace}, {"Tab", kKeyTab},
                {"Space", kKeySpace},   {"PgUp", kKeyPageUp},    {"PgDn", kKeyPageDown}, {"End", kKeyEnd},
                {"Home", kKeyHome},     {"Left", kKeyLeft},      {"Up", kKeyUp},         {"Right", kKeyRight},
                {"Down", kKeyDown},     {"Ins", kKeyInsert},     {"Del", kKeyDelete},    {"LBrace", '{'},
            };
            KeyCode code = 0;
            bool known = false;
            for (const auto& [n, k] : kNamed)
                if (name == n) {
                    code = k;
                    known = true;
                }
            if (!known && name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
                code = FunctionKey(std::stoi(name.substr(1)));
                known = true;
            }
            if (!known && name.rfind("0x", 0) == 0) {
                code = static_cast<KeyCode>(std::stoul(name, nullptr, 16));
                known = true;
            }
            if (!known) {
                ADD_FAILURE() << "unknown key {" << name << "} in key script";
                continue;
            }
            out.push_back(static_cast<KeyCode>(code + mods));
            continue;
        }
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        const std::string bytes = platform::Utf8ToCp932(script.substr(i, len));
        i += len;
        if (bytes.size() == 2)
            out.push_back(static_cast<KeyCode>(static_cast<unsigned char>(bytes[0]) << 8 |
                                               static_cast<unsigned char>(bytes[1])));
        else if (bytes.size() == 1)
            out.push_back(static_cast<unsigned char>(bytes[0]));
    }
    return out;
}

// Thrown out of a key wait when the script has run out (after the failure
// has been recorded), so that the screen under test unwinds.
struct ScriptExhausted {};

// The keyboard of a test: delivers one scripted step each time the screen
// pumps events with an empty queue. A step is a key or an action (a clock
// tick, a close request, a look at the screen in the middle of a dialog).
//
// With `ready`, a step also waits until it says yes (a play test waits for
// the walk to catch up with the clock, so that each key lands where the
// script puts it); a screen that then pumps two million times without
// taking a step fails, instead of hanging.
class ScriptedPump : public tonepad::screen::EventPump {
public:
    explicit ScriptedPump(tonepad::screen::KeyInput& keys, std::function<bool()> ready = {})
        : keys_(keys), ready_(std::move(ready))
    {
    }

    void Type(std::string_view script)
    {
        for (KeyCode k : Keys(script))
            steps_.push_back(Step{k, {}});
    }
    void Key(KeyCode k) { steps_.push_back(Step{k, {}}); }
    void Then(std::function<void()> action) { steps_.push_back(Step{0, std::move(action)}); }
    size_t Remaining() const { return steps_.size(); }
    int passes() const { return passes_; }

    void ProcessPending() override
    {
        ++passes_;
        if (ready_ && ++idle_ > kMostIdlePasses) {
            ADD_FAILURE() << "the screen went on without taking the next step";
            throw ScriptExhausted{};
        }
        if (keys_.KeyCount() != 0 || steps_.empty() || (ready_ && !ready_()))
            return;
        idle_ = 0;
        Step s = std::move(steps_.front());
        steps_.pop_front();
        if (s.action)
            s.action();
        else
            keys_.PutKey(s.key);
    }
    void WaitForEvents(int) override
    {
        if (keys_.KeyCount() == 0 && steps_.empty()) {
            ADD_FAILURE() << "the key script ran out while a screen waited for a key";
            throw ScriptExhausted{};
        }
    }

private:
    struct Step {
        KeyCode key;
        std::function<void()> action;
    };
    static constexpr long kMostIdlePasses = 2000000;
    tonepad::screen::KeyInput& keys_;
    std::function<bool()> ready_;
    std::deque<Step> steps_;
    int passes_ = 0;
    long idle_ = 0;
};

// The toolkit on a recording 80 x 30 screen with scripted keys.
struct ScreenHarness {
    explicit ScreenHarness(int cellWidth = 8, int cellHeight = 16) : surface(cellWidth, cellHeight)
    {
        keys.SetPump(&pump);
        screen.Setup();
    }
    std::string Text(int column, int row, int length) const { return screen.cells().Text(column, row, length); }
    std::string Row(int row) const { return screen.cells().RowText(row); }
    tonepad::screen::Attribute Attr(int column, int row) const { return screen.cells().Attr(column, row); }

    tonepad::screen::RecordingSurface surface;
    tonepad::screen::TextScreen screen{surface};
    tonepad::screen::KeyInput keys;
    ScriptedPump pump{keys};
    tonepad::screen::Toolkit ui{screen, keys};
};

// The window of the editor in a test: timers are flags, notices and closes
// are counted, file dialogs answer from a script.
class RecordingHost : public tonepad::screen::ScreenHost {
public:
    void EnableStartTimer(bool on) override { startTimer = on; }
    void EnableClockTimer(bool on) override { clockTimer = on; }
    void Notice(const std::string& text) override
    {
        notices.push_back(text);
        if (onNotice)
            onNotice(text);
    }
    int SelectFile(const std::string& title, const std::string& filter, std::string& name,
                   tonepad::screen::FileDialogPurpose purpose) override
    {
        dialogs.push_back(title + " | " + filter + " | " + name);
        saveDialogs.push_back(purpose == tonepad::screen::FileDialogPurpose::kSave);
        if (fileAnswers.empty())
            return 27;
        name = fileAnswers.front();
        fileAnswers.pop_front();
        return 13;
    }
    void CloseWindow() override { ++closes; }
    std::uintptr_t WindowHandle() const override { return 0x1234; }

    bool startTimer = false;
    bool clockTimer = false;
    int closes = 0;
    std::vector<std::string> notices;
    // Runs while a notice is up (the screen as the user sees it then).
    std::function<void(const std::string&)> onNotice;
    std::vector<std::string> dialogs;
    std::vector<bool> saveDialogs; // for each dialog: a save dialog
    std::deque<std::string> fileAnswers;
};

// The player in a test: hands out a handle, reports scripted positions and
// writes down every call. At Init it keeps the bytes of the file it was
// given (the file is gone once the editor has stopped playing).
class FakePlayer : public tonepad::Player {
public:
    int32_t Init(std::uintptr_t window, const std::string& path) override
    {
        calls.push_back("init " + path);
        initPath = path;
        initBytes = testutil::ReadFile(path);
        return handle;
    }
    void Play(int32_t h, int32_t startQuarter) override
    {
        calls.push_back("play " + std::to_string(h) + " " + std::to_string(startQuarter));
    }
    int32_t GetPos(int32_t h, bool* isMidi) override
    {
        if (isMidi)
            *isMidi = true;
        if (positions.empty())
            return last;
        last = positions.front();
        positions.pop_front();
        return last;
    }
    void Term(int32_t h) override { calls.push_back("term " + std::to_string(h)); }
    void TempoChange(int32_t h, float ratio) override
    {
        char buf[48];
        std::snprintf(buf, sizeof buf, "tempo %d %.3f", h, ratio);
        calls.push_back(buf);
    }

    int32_t handle = 7;
    int32_t last = 0;
    std::deque<int32_t> positions;
    std::vector<std::string> calls;
    std::string initPath;
    std::string initBytes;
};

// The editor form on the harness pieces, created (not interactive) and with
// its play file in a fresh folder.
struct EditorHarness {
    EditorHarness()
    {
        keys.SetPump(&pump);
        editor.FormCreate(false);
    }
    std::string Text(int column, int row, int length) const
    {
        return editor.screen().cells().Text(column, row, length);
    }

    testutil::TempDir dir;
    tonepad::screen::RecordingSurface surface;
    tonepad::screen::KeyInput keys;
    ScriptedPump pump{keys};
    RecordingHost host;
    FakePlayer player;
    tonepad::Model model;
    tonepad::RcpEditor editor{model, surface, keys, host, player, dir.path() + "/play"};
};

// Code page 932 bytes of a UTF-8 text (for comparing with cells).
using testutil::J;

} // namespace tonepadtest
