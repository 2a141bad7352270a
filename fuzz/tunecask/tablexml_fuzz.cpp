// tunecask.xml as the user's disk may hold it: arbitrary bytes read as a
// table. Whatever reads must write, and what is written must read back to
// the same table (the same bytes when written again).
#include "tablexml.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tunecask::MusicTable table;
    if (!tunecask::TableFromXml(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), table))
        return 0;
    const QByteArray written = tunecask::TableToXml(table);
    tunecask::MusicTable again;
    std::string error;
    if (!tunecask::TableFromXml(written, again, &error))
        std::abort();
    if (tunecask::TableToXml(again) != written)
        std::abort();
    return 0;
}
