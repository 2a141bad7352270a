// The file association of MIDI files with the program: a desktop entry
// (scorvexw.desktop) in the user's applications folder, whose main command
// opens a file and whose action "print" runs the program with "/P".
#pragma once

#include <string>

namespace platform {

// $XDG_DATA_HOME/applications when XDG_DATA_HOME is absolute, else
// ~/.local/share/applications.
std::string ApplicationsFolder();

// One argument of an Exec line: in double quotes, with `"`, `` ` ``, `$`
// and `\` escaped by a backslash and `%` doubled (the quoting rules of
// desktop entries), as it appears in the command before the file's own
// escaping of backslashes.
std::string DesktopExecArgument(const std::string& arg);

// The Exec value of the open command and of the print action for the
// program at `programPath`, as the file holds them: the program's path bare
// when it holds no character the quoting rules reserve, else quoted.
std::string AssociationOpenCommand(const std::string& programPath);
std::string AssociationPrintCommand(const std::string& programPath);

// The whole desktop entry.
std::string AssociationEntryText(const std::string& programPath);

// True when the entry at `entryPath` exists and its open command is exactly
// the one for `programPath` (or the one with the path quoted, as earlier
// entries hold it).
bool AssociationPresent(const std::string& entryPath, const std::string& programPath);
// Writes the entry (atomically, creating the folder). False with a reason
// on failure.
bool WriteAssociation(const std::string& entryPath, const std::string& programPath, std::string* error = nullptr);
// Removes the entry; true when it is gone.
bool RemoveAssociation(const std::string& entryPath, std::string* error = nullptr);

} // namespace platform
