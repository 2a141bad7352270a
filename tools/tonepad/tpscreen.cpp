// tpscreen: shows screens of the sequence editor's text screen in its window,
// for looking at them by hand (not part of the editor).
//
//   tpscreen exclusive   the TRACK EXCLUSIVE editor on a sample message
//                        (framed window, function-key bar, hex field editor)
//   tpscreen glyphs      every glyph of the glyph sheet on the screen (on
//                        black and on the yellow of the function-key bar),
//                        the staff glyphs on the staff image, and the bars
//
// Escape (or Enter) leaves.
#include <cstdio>
#include <cstring>
#include <string>

#include "tonepad/editor/exclusiveeditor.h"
#include "tonepad/editor/form.h"
#include "tonepad/editor/player.h"
#include "tonepad/screen/glyphs.h"
#include "tonepad/screen/qt/qtwindow.h"

#include <QApplication>

using namespace tonepad;
using namespace tonepad::screen;

namespace {

int ShowExclusive(RcpEditor& e)
{
    SeqEvent event;
    event.setKind(kKindTrackExclusive);
    e.model().AttachBytes(event, {0, 100, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x83, 0x40, 0x01, 0x10,
                                  0x00, 0x84, 0x82, 0x80, 0x81, 0xF7});
    e.ui().TextInWindow(nullptr, " TRACK EDITOR ", 160, 0, 0);
    TrackExclusiveEditor(e, event);
    return 0;
}

int ShowGlyphs(RcpEditor& e)
{
    TextScreen& s = e.screen();
    Toolkit& ui = e.ui();
    ui.TextInWindow(nullptr, "glyphs 0-53 on black and on yellow", 15, 0, 0);
    s.FillCells(14, 0, 8, 79, 9);
    for (int g = 2; g < kGlyphCount; ++g) {
        const int x = 8 + ((g - 2) % 26) * 24;
        const int row = 2 + ((g - 2) / 26) * 3;
        ui.TextInWindow(nullptr, std::to_string(g), 7, x / 8, row - 1);
        s.ScreenGlyph(x, row * 16, g, 0x0F);
        s.ScreenGlyph(x, (row + 7) * 16, g, 0xE0);
    }
    s.ScreenGlyph(152, 16 * 14, 1, 0x20);
    s.ScreenGlyph(252, 16 * 14, 0, 0x20);
    s.SetStaffOrigin(0);
    s.ClearStaffImage();
    for (int line = 0; line < 5; ++line)
        s.StaffLine(0, 138 - 6 * line - 6, 630, 138 - 6 * line - 6);
    int x = 20;
    for (int g : {12, 13, 14, 15, 16, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33}) {
        s.StaffGlyph(x, 4, g);
        x += 24;
    }
    for (int g : {20, 21, 22, 23}) {
        s.StaffLine(x + 2, 138 - 3 * 0, x + 2, 138 - 3 * 7);
        s.StaffGlyph(x - 4, 0, 17);
        s.StaffGlyph(x + 2, 7, g);
        x += 24;
    }
    s.CopyStaffToScreen(0, 80, 640, 80, 0, 16 * 16);
    ui.DrawFunctionKeyBar(6);
    ui.SetShiftRestSwitch(1);
    const int bar = s.Rows() - 1;
    (void)bar;
    KeyCode k = 0;
    while (k != kKeyEscape && k != kKeyEnter) {
        k = ui.NextKey();
        if (k == FunctionKey(1))
            ui.DrawFunctionKeyBar(10);
        if (k == FunctionKey(2))
            ui.DrawFunctionKeyBar(6);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "exclusive";
    if (what != "exclusive" && what != "glyphs") {
        std::fprintf(stderr, "usage: tpscreen [exclusive|glyphs]\n");
        return 2;
    }
    QApplication app(argc, argv);
    Model model;
    KeyInput keys;
    TextScreenWindow window(kEditorCaption, keys);
    NdxPlayer player(std::string{});
    RcpEditor editor(model, window.surface(), keys, window, player);
    editor.mainLoop = what == "glyphs" ? ShowGlyphs : ShowExclusive;
    window.SetProgram(&editor);
    editor.FormCreate(true);
    window.RunModal();
    window.SetProgram(nullptr);
    return 0;
}
