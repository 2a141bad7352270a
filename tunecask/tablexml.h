// tunecask.xml: the music-file table in its XML data-packet form:
//
//   <DATAPACKET Version="2.0">
//    <METADATA>
//     <FIELDS><FIELD attrname="index" fieldtype="i4" .../> ...</FIELDS>
//     <PARAMS .../>
//    </METADATA>
//    <ROWDATA><ROW index="1" filename="..." .../> ...</ROWDATA>
//   </DATAPACKET>
//
// Written in UTF-8 and replaced atomically. A stored table that is not UTF-8
// is read as CP932 text.
#pragma once

#include "musictable.h"

#include <QByteArray>
#include <string>

namespace tunecask {

// The table as a data packet (rows in record-number order).
QByteArray TableToXml(const MusicTable& table);

// Reads a data packet into `table` (which is emptied first). False, with a
// readable reason in `error`, when the text is not a table; `table` is then
// left empty.
bool TableFromXml(const QByteArray& xml, MusicTable& table, std::string* error = nullptr);

enum class LoadResult { Loaded, Missing, Failed, NotAFile };

// Reads the table file. A missing file gives an empty table. A path that is
// no regular file (a FIFO, a device, a folder) is not opened at all, so it
// never blocks the start: NotAFile, with what it is in `error`.
LoadResult LoadTableFile(const std::string& path, MusicTable& table, std::string* error = nullptr);

// Replaces the table file atomically. False, with the reason, when it could
// not be written; the old file then stays as it was.
bool SaveTableFile(const std::string& path, const MusicTable& table, std::string* error = nullptr);

// Moves an unreadable table file aside so that nothing is written over it:
// "tunecask.xml" becomes "tunecask.<yyyymmddhhmmss>.xml" (a number is added
// when that name is taken). Returns the new path, or empty on failure.
std::string SetAsideBrokenFile(const std::string& path);

} // namespace tunecask
