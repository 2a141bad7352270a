// The file commands of the main screen: LOAD(SONG), LOAD(19-36), APPEND and
// SAVE(SONG) through the file menu, on the text screen. A load that fails
// (the file cannot be opened or read) puts back the song the user had, with
// its file name, after the file menu's notice has said why; a save writes a
// temporary file that replaces the target only when it was written whole.
#pragma once

#include "tonepad/formats/dispatch.h"

namespace tonepad {

struct EditorScreens;

enum FileCommand : int {
    kFileLoadSong = 0,
    kFileSaveSong = 1,
    kFileAppend = 14,
    kFileLoadTracks19 = 15,
};

// Runs one file command; 13 when its dialog was confirmed, 27 otherwise.
int RunFileCommand(EditorScreens& s, int command);

// The file menu's questions on the text screen.
class ScreenFileMenuUi : public FileMenuUi {
public:
    explicit ScreenFileMenuUi(EditorScreens& s) : s_(s) {}
    int SelectFile(const std::string& title, const std::string& filter, std::string& name) override;
    int Confirm(int column, int row, int attribute) override;
    int ChooseWritePort(const std::vector<std::string>& entries) override;
    void HighlightFunctionKey(int entry) override;

private:
    EditorScreens& s_;
};

} // namespace tonepad
