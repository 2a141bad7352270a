// Load and save dispatch, the file menu, and the conversion of mode 1.
//
// Every file operation works on the song's work file name. Loading picks the
// reader by the file's identification text, then by its extension (letter
// case does not matter); saving picks the writer by command and extension.
// Failures are shown as notices ("Not found %s", "Not Loaded %s.", "Open
// Error : %s", "Write Error Occurred!", "Not support \"%s\".", or "Not Saved
// %s : ..." when the song holds something the format cannot). A save goes to
// a temporary file that replaces the target only when it was written whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

// What a song file's first 32 bytes say: 1 RCP, 2 G36, 0 neither.
int SniffSongHeader(SongFileReader& file);

// Loads the work file: d = 16 into tracks 19 on ("LOAD(19-36)"), d = 15
// appended ("APPEND"), anything else as the song (cleared first). A name
// without an extension that is not there is looked for with ".G36". The
// identification text picks the reader first; without one the extension
// does (".G18", ".G36", ".MID", ".MFF", ".R36"); any other file without the
// RCP identification is refused ("Not Supported Format : ..."). A reader
// that cannot read a file says why in a notice before "Not Loaded %s.", as
// does a file that is there but cannot be opened (a folder, no permission);
// only a name that is not there is "Not found %s".
// After a failure the song is cleared to 36 tracks. True when the file was read; the model's `leftOut`
// then counts the parts of it that could not be read and were left out.
bool LoadSongFile(Model& m, int d);

enum SaveKind : int { kSaveSequencer = 1, kSaveSmf0 = 9, kSaveSmf1 = 10 };
// Saves the song to the work file: kind 1 in the RCP family by the
// extension (".RCP", ".R36", ".G36", ".G18"; ".G36" added when there is
// none), 9 a format-0 MIDI file of `port`, 10 a format-1 MIDI file (".MID"
// added when there is no extension). True when the file was written.
bool SaveSongFile(Model& m, int kind, int port);

// Writes the song to `path` as the format-1 MIDI file the editor plays:
// muted tracks without their notes. True when the file was written.
bool SavePlayFile(Model& m, const std::string& path);

// Whether a mode-1 output path names the RCP family: its last four
// characters are ".RCP", ".R36", ".G36" or ".G18" in any letter case.
bool IsSequencerPath(const std::string& path);

// What a conversion came to: nothing written; written with every note and
// event the input holds (values the output holds only approximately, such
// as a tempo a little off or a lyric kept as a comment, are said in the
// summary); written, but notes or events of the input are left out or
// merged (notices said what and how many).
enum class ConvertOutcome { kNotWritten, kWhole, kIncomplete };

// Mode 1 of the library entry: a fresh song, the setup file, `input`
// loaded, the song written to exactly `output` in the format its last four
// characters name, everything freed. Nothing is written when the input could
// not be loaded or the song not saved (the caller sees that no file came).
// Notices go to `notice`; after a written output, each thing kept only
// approximately goes to `summary` ("Kept approximately : ...", one line
// each; to `notice` when no summary sink is given), last of them, for a
// MIDI file read, how far the output (read back) ends from where it ends,
// when more than 20 ms (SaySongEnd).
ConvertOutcome ConvertSongFile(const std::string& input, const std::string& output,
                               const std::function<void(const std::string&)>& notice,
                               const std::function<void(const std::string&)>& summary = {});

// What the file menu needs of the screen (the text-screen toolkit provides
// it in the editor).
class FileMenuUi {
public:
    virtual ~FileMenuUi() = default;
    // The file dialog with a title and a filter ("description|pattern|...");
    // `name` in and out. 13 when confirmed, 27 when cancelled.
    virtual int SelectFile(const std::string& title, const std::string& filter, std::string& name) = 0;
    // The yes/no question at a cell with an attribute: 13 yes, 27 no.
    virtual int Confirm(int column, int row, int attribute) = 0;
    // The choice of " Select Ch. to write" among the entries, starting at
    // entry 0: the chosen index, or -1 when escaped.
    virtual int ChooseWritePort(const std::vector<std::string>& entries) = 0;
    // Highlights a function-key entry.
    virtual void HighlightFunctionKey(int entry) = 0;
};

// The file dialogs' filters.
extern const char* const kFilterSongs;
extern const char* const kFilterSequencer;
extern const char* const kFilterParts;
extern const char* const kFilterGsd;
extern const char* const kFilterMidi;
extern const char* const kFilterRex;
extern const char* const kFilterAny;

// The file menu: command a and flag b select the entry (title, filter,
// operation). 13 when the dialog was confirmed, 27 when it or a question was
// cancelled. With `done`, whether the operation ran and succeeded.
int FileMenu(Model& m, FileMenuUi& ui, int a, int b, bool* done = nullptr);
// 13 when the work file does not exist or the user agrees to replace it.
int ConfirmOverwrite(Model& m, FileMenuUi& ui, int column, int row);
// The port whose tracks a format-0 file takes: 0 when every track is on
// port 0, else the user's choice (-1 when cancelled).
int SelectWritePort(Model& m, FileMenuUi& ui);
void HighlightCommand(FileMenuUi& ui, int x, int command);

} // namespace tonepad
