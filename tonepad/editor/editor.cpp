#include "tonepad/editor/editor.h"

namespace tonepad {

using namespace screen;

int ExitWindow(RcpEditor& editor)
{
    Toolkit& ui = editor.ui();
    const ScreenWindow window{25, 9, 28, 6};
    ui.DrawFramedWindow(window, "#####  EXIT TO MS-DOS  #####", 0xCF, kFrameLine | 12, kFrameLine | 12);
    ui.TextInWindow(&window, "           QUIT           ", 0xE0, 1, 2);
    return ui.Confirm(window.left + 1, window.top + 4, 15);
}

int EditorMainLoop(RcpEditor& editor)
{
    TextScreen& screen = editor.screen();
    Toolkit& ui = editor.ui();
    for (;;) {
        screen.FillCells(0, 0, 0, screen.Columns() - 1, screen.Rows() - 1);
        const KeyCode key = ui.NextKey();
        if ((key == FunctionKey(10) || key == ShiftFunctionKey(10)) && ExitWindow(editor) == kKeyEnter)
            return 0;
    }
}

} // namespace tonepad
