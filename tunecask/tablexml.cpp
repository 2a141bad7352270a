/*
 * Turns the music table into an XML data packet and back, and loads, saves and sets aside table
 * files on disk. TableToXml writes a DATAPACKET: METADATA holds one FIELD per kFields entry plus
 * PARAMS with AUTOINCVALUE, and ROWDATA holds one ROW per record. TableFromXml clears the table,
 * decodes the bytes as UTF-8 or else as CP932, restores each ROW and raises the next index only on
 * success. LoadTableFile checks the path's kind, reads the file whole and passes it to
 * TableFromXml. SaveTableFile writes TableToXml's output atomically, and SetAsideBrokenFile moves
 * a file to a time-stamped name beside it.
 */
#include "tablexml.h"

#include "platform/atomicfile.h"
#include "platform/cp932.h"
#include "platform/folders.h"

#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace tunecask {

namespace {

// One column of the table: name becomes the FIELD's attrname, type its fieldtype, and a positive
// width its WIDTH attribute.
struct FieldDef {
    const char* name;
    const char* type;
    int width; // 0: no width attribute
};

// The table's fields in their order. The last, the verdict of the last
// scan, came later: a row of a file that was read whole leaves it out (an
// empty field), so that a table of sound files is written as before.
const FieldDef kFields[] = {
    {"index", "i4", 0},
    {"filename", "string", 255},
    {"path", "string", 255},
    {"ext", "string", 3},
    {"title", "string", 255},
    {"key", "string", 4},
    {"rhythm_numerator", "i2", 0},
    {"rhythm_denominator", "i2", 0},
    {"tempo", "i2", 0},
    {"comment", "string", 255},
    {"unread", "string", 255},
};

// A string as XML 1.0 can carry it: characters it forbids become U+FFFD.
QString xmlText(const std::string& utf8)
{
    QString s = QString::fromUtf8(utf8);
    // Each UTF-16 unit is checked alone: tab, LF and CR stay, other units below 0x20 and the
    // noncharacters U+FFFE and U+FFFF become U+FFFD.
    for (QChar& c : s) {
        char16_t u = c.unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            c = QChar(0xFFFD);
    }
    return s;
}

// A number attribute clamped to the 16-bit range: " 90 " gives 90 after trimming, "40000" gives
// 32767, and a missing or non-numeric value gives 0.
int fieldNumber(QStringView text)
{
    bool ok = false;
    long long v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32768;
    return static_cast<int>(v);
}

// A strict UTF-8 check: it refuses overlong forms, surrogates, values above U+10FFFF and sequences
// cut off at the end. For example, C0 80 decodes to 0, below kMin[1] = 0x80, so it is refused. ED
// A0 80 decodes to 0xD800, a surrogate, and is refused too.
bool isUtf8(const QByteArray& data)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.constData());
    const unsigned char* end = p + data.size();
    while (p < end) {
        unsigned char c = *p;
        int n;
        uint32_t cp;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A lead byte and its n continuation bytes need n + 1 bytes. E3 81 at the very end gives
        // end - p = 2 with n = 2, so the sequence is refused.
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

std::string errorText(const QXmlStreamReader& xml)
{
    // The reader's line number goes in front of its error text, so a load failure points to the
    // place in the file.
    return "line " + std::to_string(xml.lineNumber()) + ": " + xml.errorString().toStdString();
}

} // namespace

QByteArray TableToXml(const MusicTable& table)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    // Declares version 1.0 and standalone="yes". Auto-formatting puts each element on its own
    // line, indented by one space.
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("DATAPACKET"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("METADATA"));
    xml.writeStartElement(QStringLiteral("FIELDS"));
    for (const FieldDef& f : kFields) {
        xml.writeEmptyElement(QStringLiteral("FIELD"));
        xml.writeAttribute(QStringLiteral("attrname"), QString::fromLatin1(f.name));
        xml.writeAttribute(QStringLiteral("fieldtype"), QString::fromLatin1(f.type));
        // Only the index field is marked read-only and auto-incremented.
        if (std::strcmp(f.name, "index") == 0) {
            xml.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
            xml.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Autoinc"));
        }
        if (f.width > 0)
            xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.width));
    }
    xml.writeEndElement(); // FIELDS
    xml.writeEmptyElement(QStringLiteral("PARAMS"));
    xml.writeAttribute(QStringLiteral("DEFAULT_ORDER"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("PRIMARY_KEY"), QStringLiteral("1"));
    // The next index is stored so that numbering goes on from where it was after the file is read
    // back (TableFromXml raises it again).
    xml.writeAttribute(QStringLiteral("AUTOINCVALUE"), QString::number(table.nextIndex()));
    xml.writeEndElement(); // METADATA
    xml.writeStartElement(QStringLiteral("ROWDATA"));
    // Rows are written in record-number order.
    for (const MusicRecord* r : table.recordsByNumber()) {
        xml.writeEmptyElement(QStringLiteral("ROW"));
        xml.writeAttribute(QStringLiteral("index"), QString::number(r->index));
        xml.writeAttribute(QStringLiteral("filename"), xmlText(r->filename));
        xml.writeAttribute(QStringLiteral("path"), xmlText(r->path));
        xml.writeAttribute(QStringLiteral("ext"), xmlText(r->ext));
        xml.writeAttribute(QStringLiteral("title"), xmlText(r->title));
        xml.writeAttribute(QStringLiteral("key"), xmlText(r->key));
        xml.writeAttribute(QStringLiteral("rhythm_numerator"), QString::number(r->numerator));
        xml.writeAttribute(QStringLiteral("rhythm_denominator"), QString::number(r->denominator));
        xml.writeAttribute(QStringLiteral("tempo"), QString::number(r->tempo));
        xml.writeAttribute(QStringLiteral("comment"), xmlText(r->comment));
        if (!r->unread.empty())
            xml.writeAttribute(QStringLiteral("unread"), xmlText(r->unread));
    }
    xml.writeEndElement(); // ROWDATA
    xml.writeEndElement(); // DATAPACKET
    xml.writeEndDocument();
    return out;
}

// Every failure path goes through fail, which clears the table again, so a caller never sees a
// half-read table.
bool TableFromXml(const QByteArray& data, MusicTable& table, std::string* error)
{
    table.clear();
    // The text is decoded here, so that a packet in CP932 (whatever its
    // declaration says) is read like one in UTF-8.
    QString text = isUtf8(data) ? QString::fromUtf8(data)
                                : QString::fromStdString(platform::Cp932ToUtf8(std::string_view(data.constData(),
                                                                                            static_cast<size_t>(data.size()))));
    QXmlStreamReader xml(text);
    auto fail = [&](const std::string& why) {
        table.clear();
        if (error)
            *error = why;
        return false;
    };

    // The first element must be DATAPACKET. An empty text and a reader error give different
    // messages.
    if (!xml.readNextStartElement())
        return fail(xml.hasError() ? errorText(xml) : std::string("the file holds no table"));
    if (xml.name() != QLatin1String("DATAPACKET"))
        return fail("not a table data packet (the first element is <" + xml.name().toString().toStdString() + ">)");

    int autoInc = 0;
    bool rowData = false;
    // Unknown elements at any level are skipped whole. Only PARAMS and ROW are read, so extra
    // fields or elements from another writer do no harm.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("METADATA")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("PARAMS")) {
                    bool ok = false;
                    // An AUTOINCVALUE that is missing or not a number leaves autoInc at 0.
                    int v = xml.attributes().value(QLatin1String("AUTOINCVALUE")).toInt(&ok);
                    if (ok)
                        autoInc = v;
                }
                // Reading attributes does not move past the element. Without this skip, the next
                // readNextStartElement would descend into the element or stop early.
                xml.skipCurrentElement();
            }
        } else if (xml.name() == QLatin1String("ROWDATA")) {
            rowData = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("ROW")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    MusicRecord r;
                    bool ok = false;
                    // A missing or non-numeric index becomes 0.
                    r.index = a.value(QLatin1String("index")).toInt(&ok);
                    if (!ok)
                        r.index = 0;
                    r.filename = a.value(QLatin1String("filename")).toString().toStdString();
                    r.path = a.value(QLatin1String("path")).toString().toStdString();
                    r.ext = a.value(QLatin1String("ext")).toString().toStdString();
                    r.title = a.value(QLatin1String("title")).toString().toStdString();
                    r.key = a.value(QLatin1String("key")).toString().toStdString();
                    r.numerator = fieldNumber(a.value(QLatin1String("rhythm_numerator")));
                    r.denominator = fieldNumber(a.value(QLatin1String("rhythm_denominator")));
                    r.tempo = fieldNumber(a.value(QLatin1String("tempo")));
                    r.comment = a.value(QLatin1String("comment")).toString().toStdString();
                    // A row without the unread attribute (a file read whole, or an older table)
                    // gets an empty verdict.
                    r.unread = a.value(QLatin1String("unread")).toString().toStdString();
                    table.restore(std::move(r));
                }
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // readNextStartElement returns false on a parse error as well as at an element's end, so the
    // error is checked only after the loops.
    if (xml.hasError())
        return fail(errorText(xml));
    // A packet without ROWDATA is refused, while an empty ROWDATA gives an empty table.
    if (!rowData)
        return fail("the data packet has no ROWDATA");
    table.raiseNextIndex(autoInc);
    return true;
}

LoadResult LoadTableFile(const std::string& path, MusicTable& table, std::string* error)
{
    // The table is cleared first, so every result other than Loaded leaves it empty.
    table.clear();
    switch (platform::KindOfPath(path)) {
    case platform::PathKind::Regular:
        break;
    case platform::PathKind::Missing:
        return LoadResult::Missing;
    default:
        if (error)
            *error = platform::WhyNotRegularFile(path);
        return LoadResult::NotAFile;
    }
    std::ifstream in(path, std::ios::binary);
    // If the file vanished between the kind check and the open, this reports Missing rather than
    // Failed.
    if (!in) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
            return LoadResult::Missing;
        if (error)
            *error = std::string("cannot open: ") + std::strerror(errno);
        return LoadResult::Failed;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching end of file sets only eof; bad() marks a real read error.
    if (in.bad()) {
        if (error)
            *error = "cannot read the file";
        return LoadResult::Failed;
    }
    if (!TableFromXml(QByteArray::fromStdString(bytes), table, error))
        return LoadResult::Failed;
    return LoadResult::Loaded;
}

bool SaveTableFile(const std::string& path, const MusicTable& table, std::string* error)
{
    // The whole packet is built in memory before anything is written.
    QByteArray xml = TableToXml(table);
    return platform::WriteFileAtomic(path, std::string_view(xml.constData(), static_cast<size_t>(xml.size())), error);
}

// Moves the file to stem.YYYYMMDDhhmmss[-n].ext and returns that path, or an empty string when no
// name could be taken. For example, "/a/t.xml" becomes "/a/t.<stamp>.xml", or "/a/t.<stamp>-1.xml"
// when that name is taken. Up to 100 names are tried.
std::string SetAsideBrokenFile(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string stem = path;
    std::string ext;
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot counts as the extension only after the last slash, so "/a.b/t" keeps its whole name as
    // the stem.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        stem = path.substr(0, dot);
        ext = path.substr(dot);
    }
    for (int n = 0; n < 100; ++n) {
        std::string target = stem;
        target.append(".").append(stamp);
        if (n)
            target.append("-").append(std::to_string(n));
        target.append(ext);
        // link() never replaces an existing file.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST)
            continue;
        // A file system without hard links: rename, after making sure
        // nothing is there.
        struct stat st;
        // rename would replace an existing target, so a name that is already taken is skipped
        // first.
        if (::lstat(target.c_str(), &st) == 0)
            continue;
        if (::rename(path.c_str(), target.c_str()) == 0)
            return target;
        // Any other link or rename failure ends the attempt.
        return {};
    }
    return {};
}

} // namespace tunecask
