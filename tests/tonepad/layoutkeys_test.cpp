// Keys as a keyboard layout gives them: key events of the Qt window (the
// key's X keyboard code, the Qt key, the modifiers and the text) go through
// the window's key queue into the track editor, for a US and a Japanese
// layout. Shift or Alt with a key of the digit row chooses a track, whatever
// the layout prints on it; every other key is the character it types.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <string>
#include <vector>

#include "editcheck.h"
#include "qtapp.h"
#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/screen/qt/qtwindow.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

// One key as the X backend reports it: its X keyboard code, the Qt key of
// the layout's symbol, the modifiers held and the text.
struct LayoutKey {
    quint32 scan;
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
};

// X keyboard codes of the keys used here (a place on the keyboard: the
// layout decides what it types).
constexpr quint32 kX1 = 10, kX2 = 11, kX3 = 12, kX6 = 15, kX7 = 16, kX8 = 17, kX0 = 19;
constexpr quint32 kXMinus = 20, kXRightOfMinus = 21, kXRightOfP = 34, kXRightOfRightOfP = 35, kXReturn = 36;
constexpr quint32 kXRightOfL = 47, kXRightOfRightOfL = 48, kXLeftOfOne = 49, kXC = 54, kXKeypadStar = 63;
constexpr quint32 kXLeftOfRightShift = 97;

// Sends the key's events in the order a keyboard gives them: the modifiers
// go down, the key goes down and up, the modifiers come up.
void Send(QWidget& w, const LayoutKey& k)
{
    struct Modifier {
        Qt::KeyboardModifier bit;
        int key;
        quint32 scan;
    };
    static constexpr Modifier kModifiers[] = {
        {Qt::ShiftModifier, Qt::Key_Shift, 50}, {Qt::ControlModifier, Qt::Key_Control, 37}, {Qt::AltModifier, Qt::Key_Alt, 64}};
    Qt::KeyboardModifiers held;
    for (const Modifier& m : kModifiers) {
        if (!(k.mods & m.bit))
            continue;
        held |= m.bit;
        QKeyEvent e(QEvent::KeyPress, m.key, held, m.scan, 0, 0, QString());
        QCoreApplication::sendEvent(&w, &e);
    }
    const QString text = QString::fromUtf8(k.text);
    QKeyEvent down(QEvent::KeyPress, k.key, k.mods, k.scan, 0, 0, text);
    QCoreApplication::sendEvent(&w, &down);
    QKeyEvent up(QEvent::KeyRelease, k.key, k.mods, k.scan, 0, 0, text);
    QCoreApplication::sendEvent(&w, &up);
    for (const Modifier& m : kModifiers) {
        if (!(k.mods & m.bit))
            continue;
        held &= ~m.bit;
        QKeyEvent e(QEvent::KeyRelease, m.key, held, m.scan, 0, 0, QString());
        QCoreApplication::sendEvent(&w, &e);
    }
}

// The application a window needs, made before the fixture's window.
struct QtApplicationFirst {
    QtApplicationFirst() { testutil::EnsureQtApplication(); }
};

// The track editor on a song of 12 tracks (track 1: a note and a measure
// end), its keys coming from a Qt window's key events.
struct LayoutFixture : QtApplicationFirst {
    EditorHarness h;
    EditorScreens screens{h.editor};
    screen::TextScreenWindow window{"test", h.keys};
    TrackRecord* track = nullptr;

    LayoutFixture()
    {
        // The window feeds the editor's queue; the script still drives it.
        h.keys.SetPump(&h.pump);
        h.model.ClearSong(12);
        track = h.model.TrackByIndex(0);
        Fill(h.model, track, Events("N60:480:450 FD"));
        h.model.RecalcTrack(track);
    }
    // The keys go to the window one at a time, then `after` (scripted keys)
    // must leave the editor.
    void Run(const std::vector<LayoutKey>& keys, const std::string& after)
    {
        for (const LayoutKey& k : keys)
            h.pump.Then([this, k] { Send(window, k); });
        h.pump.Type(after);
        EXPECT_EQ(TrackEditLoop(screens, 1, 1), 0);
        EXPECT_EQ(h.pump.Remaining(), 0u) << "keys left over";
    }
    // What one key did on the note at the cursor.
    std::string Command()
    {
        switch (h.model.EventKind(track, 0)) {
        case kKindComment: return "MEMO";
        case kKindMusicKey: return "KEY SET";
        case kKindMeasureEnd: return "MEAS END";
        case kKindRepeatStart: return "REPEAT TOP";
        default: break;
        }
        if (h.model.currentTrack != 0)
            return "track " + std::to_string(h.model.currentTrack + 1);
        const std::string dump = Dump(h.model, track);
        return dump == "N60:480:450:100 FD" ? "nothing" : "something else: " + dump;
    }
};

const Qt::KeyboardModifiers kNone = Qt::NoModifier, kShift = Qt::ShiftModifier;

} // namespace

TEST(LayoutKeys, EveryTrackEditorCommandHasAKeyOnAUsAndAJapaneseKeyboard)
{
    struct Case {
        const char* layout;
        const char* what;
        LayoutKey key;
        const char* command;
    } cases[] = {
        // US: "@", "^" and "*" sit on the digit row, where Shift chooses a
        // track; "`", "~" and "_" stand in for them, and so do the digit
        // keys with Ctrl and Shift.
        {"US", "Shift+2", {kX2, Qt::Key_At, kShift, "@"}, "track 2"},
        {"US", "Shift+6", {kX6, Qt::Key_AsciiCircum, kShift, "^"}, "track 6"},
        {"US", "Shift+8", {kX8, Qt::Key_Asterisk, kShift, "*"}, "track 8"},
        {"US", "Shift+0", {kX0, Qt::Key_ParenRight, kShift, ")"}, "track 10"},
        {"US", "Alt+7", {kX7, Qt::Key_7, Qt::AltModifier, "7"}, "track 7"},
        {"US", "the apostrophe", {kXRightOfRightOfL, Qt::Key_Apostrophe, kNone, "'"}, "nothing"},
        {"US", "the double quote", {kXRightOfRightOfL, Qt::Key_QuoteDbl, kShift, "\""}, "nothing"},
        {"US", "the grave accent", {kXLeftOfOne, Qt::Key_QuoteLeft, kNone, "`"}, "MEMO"},
        {"US", "the tilde", {kXLeftOfOne, Qt::Key_AsciiTilde, kShift, "~"}, "KEY SET"},
        {"US", "the underscore", {kXMinus, Qt::Key_Underscore, kShift, "_"}, "MEAS END"},
        {"US", "the keypad's star", {kXKeypadStar, Qt::Key_Asterisk, Qt::KeypadModifier, "*"}, "MEAS END"},
        {"US", "Ctrl+Shift+2", {kX2, Qt::Key_At, kShift | Qt::ControlModifier, ""}, "MEMO"},
        {"US", "Ctrl+Shift+6", {kX6, Qt::Key_AsciiCircum, kShift | Qt::ControlModifier, "\x1e"}, "KEY SET"},
        {"US", "the left bracket", {kXRightOfP, Qt::Key_BracketLeft, kNone, "["}, "REPEAT TOP"},
        // Japanese: "@", "^" and "*" have keys of their own.
        {"JIS", "the at sign", {kXRightOfP, Qt::Key_At, kNone, "@"}, "MEMO"},
        {"JIS", "the circumflex", {kXRightOfMinus, Qt::Key_AsciiCircum, kNone, "^"}, "KEY SET"},
        {"JIS", "the star", {kXRightOfRightOfL, Qt::Key_Asterisk, kShift, "*"}, "MEAS END"},
        {"JIS", "Shift+2", {kX2, Qt::Key_QuoteDbl, kShift, "\""}, "track 2"},
        {"JIS", "Shift+7", {kX7, Qt::Key_Apostrophe, kShift, "'"}, "track 7"},
        {"JIS", "Shift+0", {kX0, Qt::Key_AsciiTilde, kShift, "~"}, "track 10"},
        {"JIS", "the grave accent", {kXRightOfP, Qt::Key_QuoteLeft, kShift, "`"}, "MEMO"},
        {"JIS", "the tilde", {kXRightOfMinus, Qt::Key_AsciiTilde, kShift, "~"}, "KEY SET"},
        {"JIS", "the underscore", {kXLeftOfRightShift, Qt::Key_Underscore, kShift, "_"}, "MEAS END"},
        {"JIS", "the left bracket", {kXRightOfRightOfP, Qt::Key_BracketLeft, kNone, "["}, "REPEAT TOP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.what);
        LayoutFixture f;
        // The memo's text field takes one more Escape.
        f.Run({c.key}, std::string(c.command) == "MEMO" ? "{Esc}{Esc}{Esc}" : "{Esc}{Esc}");
        EXPECT_EQ(f.Command(), c.command);
    }

    // Shift+1 with 12 tracks asks for the second digit, here Shift+2 of a
    // Japanese keyboard.
    LayoutFixture f;
    f.h.pump.Then([&] { Send(f.window, {kX1, Qt::Key_Exclam, kShift, "!"}); });
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(0, 2, 24), "QUICK TRACK CHANGE TR.=1"); });
    f.Run({{kX2, Qt::Key_QuoteDbl, kShift, "\""}}, "{Esc}{Esc}");
    EXPECT_EQ(f.h.model.currentTrack + 1, 12);
}

TEST(LayoutKeys, FieldsTypeTheCharacterTheLayoutGivesTheKey)
{
    const LayoutKey c{kXC, Qt::Key_C, kNone, "c"}, enter{kXReturn, Qt::Key_Return, kNone, "\r"};
    struct Case {
        const char* layout;
        const char* what;
        std::vector<LayoutKey> keys;
        std::string after;
    } cases[] = {
        {"US and JIS", "C, Shift+3 for a sharp", {c, {kX3, Qt::Key_NumberSign, kShift, "#"}, enter},
         "N61:480:450:100 FD"},
        {"US", "C, a plus for a sharp", {c, {kXRightOfMinus, Qt::Key_Plus, kShift, "+"}, enter}, "N61:480:450:100 FD"},
        {"JIS", "C, a plus for a sharp", {c, {kXRightOfL, Qt::Key_Plus, kShift, "+"}, enter}, "N61:480:450:100 FD"},
        {"US", "a memo of Shift+2 and Shift+6",
         {{kXLeftOfOne, Qt::Key_QuoteLeft, kNone, "`"}, {kX2, Qt::Key_At, kShift, "@"},
          {kX6, Qt::Key_AsciiCircum, kShift, "^"}, enter},
         "M:0:@^" + std::string(18, ' ') + " N60:480:450:100 FD"},
        {"JIS", "a memo of Shift+2 and Shift+7",
         {{kXRightOfP, Qt::Key_At, kNone, "@"}, {kX2, Qt::Key_QuoteDbl, kShift, "\""},
          {kX7, Qt::Key_Apostrophe, kShift, "'"}, enter},
         "M:0:\"'" + std::string(18, ' ') + " N60:480:450:100 FD"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.layout) + " " + k.what);
        LayoutFixture f;
        f.Run(k.keys, "{Esc}{Esc}");
        EXPECT_EQ(Dump(f.h.model, f.track), k.after);
        EXPECT_EQ(f.h.model.currentTrack, 0) << "no track chosen";
    }
}
