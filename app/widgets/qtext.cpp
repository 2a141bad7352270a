/*
 * Turns a path Qt hands back into the bytes the file system holds. A dialog's choice that matches
 * the proposed path returns that path. Otherwise the plain encoding is used if that entry exists.
 * Failing both, the path is rebuilt one component at a time, taking the on-disk name whose decoded
 * form equals what Qt showed.
 */
#include "app/widgets/qtext.h"

#include <QDir>
#include <QStringList>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool entryExists(const std::string& path)
{
    struct stat st;
    // lstat is used, so a dangling symlink still counts as an existing entry.
    return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that Qt shows as `shown`, as the folder holds it;
// empty when none does.
std::string entryShownAs(const std::string& folder, const QString& shown)
{
    std::string found;
    // An empty folder means the first component of a relative path, looked up in the current
    // folder.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (QFile::decodeName(QByteArray::fromStdString(name)) == shown) {
            found = name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::string NativePathFromDialog(const QString& chosen, const std::string& proposed)
{
    const QString clean = QDir::cleanPath(chosen);
    if (!proposed.empty() && clean == QDir::cleanPath(FromNative(proposed)))
        return proposed;
    const std::string plain = ToNative(clean);
    if (entryExists(plain))
        return plain;
    std::string path = clean.startsWith(QLatin1Char('/')) ? "/" : "";
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::string name = ToNative(parts[i]);
        // Earlier components are already their on-disk names, so this lookup runs in the folder
        // that really exists.
        if (!entryExists(path + name)) {
            const std::string onDisk = entryShownAs(path, parts[i]);
            if (!onDisk.empty())
                name = onDisk;
        }
        path += name;
        if (i + 1 < parts.size())
            path += '/';
    }
    return path;
}

std::string NativePathFromUrl(const QUrl& url)
{
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}
