// The file commands of the main screen: LOAD(SONG), LOAD(19-36), APPEND and
// SAVE(SONG) through the file menu, on the text screen. A load that fails
// (the file cannot be opened or read) puts back the song the user had, with
// its file name, after the file menu's notice has said why, and clears what
// the load showed on the status row; a save writes a temporary file that
// replaces the target only when it was written whole.
//
// SAVE(SONG) asks for its file with a save dialog, which takes a new name.
// A name without an extension gets ".G36", the extension the save gives it,
// before the overwrite question, so that the question is asked about the
// file that will be written.
#pragma once

#include <string>
#include <utility>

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
    // `saveExtension` (without the dot): the dialog saves, and a name chosen
    // without an extension gets this one; empty: the dialog opens a file.
    explicit ScreenFileMenuUi(EditorScreens& s, std::string saveExtension = {})
        : s_(s), saveExtension_(std::move(saveExtension))
    {
    }
    int SelectFile(const std::string& title, const std::string& filter, std::string& name) override;
    int Confirm(int column, int row, int attribute) override;
    int ChooseWritePort(const std::vector<std::string>& entries) override;
    void HighlightFunctionKey(int entry) override;

private:
    EditorScreens& s_;
    std::string saveExtension_;
};

} // namespace tonepad
