// Texts and colours where the system's data meets Qt: code page 932 texts,
// native (UTF-8) paths and 0x00BBGGRR colours.
#pragma once

#include "platform/cp932.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>

class QUrl;

#include <cstdint>
#include <string>

inline QString FromCp932(const std::string& s)
{
    return QString::fromStdString(platform::Cp932ToUtf8(s));
}

// A path as the file system holds it, for Qt's file calls. A name that is
// not UTF-8 does not survive the way there and back: for showing a path use
// ShownPath, and take paths from Qt through NativePathFromDialog or
// NativePathFromUrl.
inline QString FromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

inline std::string ToNative(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

// A path (native bytes) as the user reads it (platform::PathForDisplay).
inline QString ShownPath(const std::string& path)
{
    return QString::fromStdString(platform::PathForDisplay(path));
}

// The path a file dialog chose, as the bytes the file system holds. Qt
// shows a name that is not UTF-8 with replacement characters and hands it
// back so: `proposed` (what the dialog was offered) is taken when the user
// kept it, and every folder and file of the chosen path that exists is
// taken as it is on disk (the entry whose name Qt shows the same way); the
// rest (a new name typed in) is encoded as usual.
std::string NativePathFromDialog(const QString& chosen, const std::string& proposed = {});

// The local file a dropped URL names, as native bytes: its percent-encoded
// path decoded byte for byte, so that a name that is not UTF-8 stays whole.
std::string NativePathFromUrl(const QUrl& url);

// 0x00BBGGRR, the colour form of the event classes and the settings.
inline QColor ToColor(uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A text shown as a menu item's caption, where "&" marks the access key.
inline QString EscapeAmpersands(QString s)
{
    return s.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
