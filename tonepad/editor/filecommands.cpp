#include "tonepad/editor/filecommands.h"

#include <functional>
#include <string>

#include "tonepad/editor/editor.h"
#include "tonepad/formats/songfile.h"
#include "tonepad/model/snapshot.h"

namespace tonepad {

using namespace screen;

int ScreenFileMenuUi::SelectFile(const std::string& title, const std::string& filter, std::string& name)
{
    if (saveExtension_.empty())
        return s_.editor.SelectFileDialog(title, filter, name);
    const int r = s_.editor.SelectFileDialog(title, filter, name, FileDialogPurpose::kSave);
    bool hasDot = false;
    ExtensionOf(name, &hasDot);
    if (r == kKeyEnter && !name.empty() && !hasDot)
        name += "." + saveExtension_;
    return r;
}

int ScreenFileMenuUi::Confirm(int column, int row, int attribute)
{
    return s_.ui().Confirm(column, row, static_cast<Attribute>(attribute));
}

int ScreenFileMenuUi::ChooseWritePort(const std::vector<std::string>& entries)
{
    Toolkit& ui = s_.ui();
    const ScreenWindow w{45, 5, 22, 4};
    ui.DrawFramedWindow(w, " Select Ch. to write", 160, kFrameLine | 11, kFrameLine | 11);
    int32_t index = 0;
    const KeyCode key = ui.EditChoice(true, 46, 7, 6, index, entries, 15, 15, kEndEscape | kEndEnter);
    return key == kKeyEscape ? -1 : index;
}

void ScreenFileMenuUi::HighlightFunctionKey(int entry) { s_.ui().DrawFunctionKey(entry, 1); }

int RunFileCommand(EditorScreens& s, int command)
{
    Model& m = s.model();
    // A notice during a file command says it failed: what the command showed
    // on the status row (tracks loaded or saved so far) goes first.
    struct StatusRowCleared {
        EditorScreens& s;
        std::function<void(const std::string&)> shown;
        explicit StatusRowCleared(EditorScreens& screens) : s(screens), shown(screens.model().noticeSink)
        {
            s.model().noticeSink = [this](const std::string& text) {
                s.ui().ClearCells(0, kStatusRow, s.screen().Columns());
                if (shown)
                    shown(text);
            };
        }
        ~StatusRowCleared() { s.model().noticeSink = shown; }
    } statusRow(s);
    const bool loads = command == kFileLoadSong || command == kFileAppend || command == kFileLoadTracks19;
    if (!loads) {
        ScreenFileMenuUi ui(s, command == kFileSaveSong ? "G36" : "");
        return FileMenu(m, ui, command, 0);
    }
    ScreenFileMenuUi ui(s);

    // The dispatcher clears the song when a file cannot be read; the user
    // keeps the song they had instead.
    const SongSnapshot before = SongSnapshot::Take(m);
    bool done = false;
    const int r = FileMenu(m, ui, command, 0, &done);
    if (r == kKeyEnter && !done)
        before.Restore(m);
    if (r == kKeyEnter && done) {
        // A new song starts at its first measure.
        s.main.lastMeasure = 1;
        s.main.lastStep = 1;
    }
    return r;
}

} // namespace tonepad
