// Texts and colours where the system's data meets Qt: code page 932 texts,
// native (UTF-8) paths and 0x00BBGGRR colours.
#pragma once

#include "platform/cp932.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>

#include <cstdint>
#include <string>

inline QString FromCp932(const std::string& s)
{
    return QString::fromStdString(platform::Cp932ToUtf8(s));
}

// A path as the file system holds it, for showing and for Qt's file calls.
inline QString FromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

inline std::string ToNative(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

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
