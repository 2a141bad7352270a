// Opening a file with the desktop's program for its type, as the desktop
// itself does (the XDG rules for MIME applications and desktop entries),
// without an outside opener: the program is found and its command line
// built here, so that a failure can be told to the user.
//
// Folders, in the order they are searched (each from its XDG variable,
// else its default): the configuration folders ($XDG_CONFIG_HOME, else
// ~/.config; then $XDG_CONFIG_DIRS, else /etc/xdg) and the applications
// folders ($XDG_DATA_HOME, else ~/.local/share; then $XDG_DATA_DIRS, else
// /usr/local/share:/usr/share; each followed by "applications").
#pragma once

#include <string>
#include <vector>

namespace platform {

// The desktop entry (its path) that opens files of the first of `mimeTypes`
// that has one: the default of the mimeapps.list files (a desktop's own
// "<desktop>-mimeapps.list" first, by $XDG_CURRENT_DESKTOP), else an added
// association, else an installed entry whose MimeType lists the type and
// that no mimeapps.list removes. Only entries that exist, are applications
// and are not hidden count. Empty when none.
std::string DefaultHandlerEntry(const std::vector<std::string>& mimeTypes);

// The command line of desktop entry `entryPath` that opens `file` (an
// absolute path): its Exec value unescaped and split by the quoting rules of
// desktop entries, with %f and %F the file, %u and %U its file: URL, %i the
// icon option, %c the name, %k the entry's path, %% a percent sign (other
// codes dropped). An Exec line without a file code gets the file appended.
// Empty, with `error` set, when the entry has no usable Exec line.
std::vector<std::string> DesktopEntryCommand(const std::string& entryPath, const std::string& file,
                                             std::string* error = nullptr);

// A file: URL of an absolute path, bytes outside the unreserved characters
// and "/" percent-encoded.
std::string FileUrl(const std::string& path);

} // namespace platform
