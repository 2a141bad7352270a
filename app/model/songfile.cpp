/*
 * Reads songs from files and writes them back, either as standard MIDI files directly or, for the
 * four sequence-file extensions, through the context's converter, which turns one file into
 * another by way of a temporary MIDI file. Reading refuses a path that is not a regular file,
 * converts when needed, loads the whole image and hands it to readSMF. Writing first copies an
 * existing target to a time-stamped backup that is never replaced, then writes directly or into a
 * temporary file that is renamed over the target. Status text, the clock and the converter all
 * come from the Context, and each may be absent.
 */
#include "app/model/songfile.h"

#include "app/model/smfio.h"
#include "common/filehelp.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace songfile {

namespace {

// Status text goes out only when the context has a status callback; without one, nothing is
// reported.
void say(const Context& ctx, const std::string& text)
{
    if (ctx.status)
        ctx.status(text);
}

std::tm localNow(const Context& ctx)
{
    // A context clock takes the place of the system time, so backup stamps follow whatever it
    // returns.
    std::time_t t = ctx.clock ? ctx.clock() : std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The index just past the last slash, or 0 for a path without one, so the whole path is then the
// name.
size_t fileNameStart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The dot that starts the extension of the file name, or npos.
size_t extensionDot(const std::string& path)
{
    size_t dot = path.rfind('.');
    // A dot in a folder name, as in "a.b/c", lies before the name start and so is no extension.
    if (dot == std::string::npos || dot < fileNameStart(path))
        return std::string::npos;
    return dot;
}

// stat follows symbolic links, so a link to nothing counts as not existing.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string errnoText()
{
    return std::strerror(errno);
}

// Permissions for a file that replaces `target`: the target's own, else
// what a new file gets.
mode_t modeFor(const std::string& target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // The umask can only be read by setting it, so the second call puts the old mask back; a mask
    // of 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Why nothing is found at `path`: missing, or there and out of reach.
std::string WhyNothingToRead(const std::string& path)
{
    // An error of 0, ENOENT or ENOTDIR means nothing stands at the name; lstat then tells a
    // dangling symbolic link apart from a missing name.
    switch (const int error = platform::PathLookupError(path)) {
    case 0:
    case ENOENT:
    case ENOTDIR: {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return "シンボリックリンクの指す先がありません。読み込みません。";
        return "ファイルがありません。";
    }
    case ELOOP:
        return "シンボリックリンクが循環していて、ファイルにたどり着けません。読み込みません。";
    case EACCES:
        return "ファイルのあるフォルダーを開く権限がありません。読み込みません。";
    default:
        return std::string("ファイルを調べられません（") + std::strerror(error) + "）。読み込みません。";
    }
}

} // namespace

std::string TemporaryFileName(const std::string& tempFolder)
{
    // WriteSongFile makes no backup when saving to this exact name.
    return tempFolder + "svx_temp.mid";
}

bool IsSequenceFile(const std::string& path)
{
    // A name with no dot, or with a dot only in a folder, is no sequence file.
    size_t dot = extensionDot(path);
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot);
    // The extension is upper-cased in ASCII only, so "song.rcp" and "song.Rcp" both match.
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext == ".RCP" || ext == ".R36" || ext == ".G36" || ext == ".G18";
}

std::string BackupName(const std::string& path, const std::tm& when)
{
    char stamp[64];
    // Fourteen digits, year down to second, zero-padded.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
                  when.tm_hour, when.tm_min, when.tm_sec);
    size_t dot = extensionDot(path);
    if (dot == std::string::npos)
        return path + "." + stamp;
    // The stamp goes between the name and its extension: "x/a.mid" becomes "x/a." + stamp +
    // ".mid"; a name with no extension gets "." + stamp appended.
    return path.substr(0, dot + 1) + stamp + path.substr(dot);
}

bool CopyFileNoReplace(const std::string& from, const std::string& to, std::string* error)
{
    // errno is read when the lambda runs, so it must still hold the failing call's error.
    auto failed = [&](const std::string& what) {
        if (error)
            *error = what + ": " + errnoText();
        return false;
    };
    // A write beyond the file-size limit must fail, not end the program.
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed("cannot read " + from);
    struct stat st;
    // The copy gets the source's permission bits, or 0644 when fstat fails.
    mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0644;
    // O_EXCL makes the open fail when anything already stands at `to`, so an existing backup is
    // never overwritten.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        // close may change errno, so it is saved and restored for the message about the open.
        const int e = errno;
        ::close(in);
        errno = e;
        return failed("cannot create " + to);
    }
    std::string why;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        // An interrupted read is retried; another read error records why and ends the loop, as end
        // of file (0) does.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            why = "cannot read " + from + ": " + errnoText();
        if (n <= 0)
            break;
        if (common::WriteAt(out, -1, buffer, static_cast<size_t>(n)) != 0) {
            why = "cannot write " + to + ": " + errnoText();
            break;
        }
    }
    // fsync and close are both checked, but only the first error found is kept.
    if (::fsync(out) != 0 && why.empty())
        why = "cannot write " + to + ": " + errnoText();
    if (::close(out) != 0 && why.empty())
        why = "cannot write " + to + ": " + errnoText();
    ::close(in);
    if (why.empty())
        return true;
    ::unlink(to.c_str());
    if (error)
        *error = why;
    return false;
}

std::string MakeTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
    std::string name = folder + prefix + "XXXXXX" + suffix;
    // mkstemps replaces the six X's and keeps the last suffix-length characters; the file is
    // created, closed, and only its name returned, empty on failure with errno set.
    int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

bool IsGsReset(const TEVENT& e)
{
    static const uint8_t kGsReset[10] = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    // Only a system-exclusive status is examined; the cast then confirms exclusive data, and both
    // the stated length and the stored bytes must cover all ten table bytes.
    if (e.status != 0xF0)
        return false;
    auto* x = dynamic_cast<const TEXCLUSIVE*>(&e);
    return x && x->length == 10 && x->data.size() >= 10 && std::memcmp(x->data.data(), kGsReset, 10) == 0;
}

bool HasGsReset(const TSONG& song)
{
    // Walks every linked track, not just the first trackCount.
    for (const TTRACK* t = song.tracks; t; t = t->next)
        for (const TEVENT* e = t->events; e; e = e->next)
            if (IsGsReset(*e))
                return true;
    return false;
}

bool HasNotes(const TSONG& song)
{
    for (const TTRACK* t = song.tracks; t; t = t->next)
        for (const TEVENT* e = t->events; e; e = e->next)
            if (e->IsNoteStart())
                return true;
    return false;
}

std::string WhyNotASongFile(const std::string& path)
{
    // A regular file passes with an empty text; any kind not listed falls through to the general
    // refusal.
    switch (platform::KindOfPath(path)) {
    case platform::PathKind::Regular:
        return {};
    case platform::PathKind::Missing:
        return WhyNothingToRead(path);
    case platform::PathKind::Folder:
        return "フォルダーです。曲のファイルを選んでください。";
    case platform::PathKind::Fifo:
        return "通常のファイルではありません（FIFO）。読み込みません。";
    case platform::PathKind::Device:
        return "通常のファイルではありません（デバイス）。読み込みません。";
    case platform::PathKind::Socket:
        return "通常のファイルではありません（ソケット）。読み込みません。";
    case platform::PathKind::Other:
        break;
    }
    return "通常のファイルではありません。読み込みません。";
}

bool ReadSongFileInto(const Context& ctx, TSONG& song, const std::string& path, int mode, std::string* why)
{
    if (why)
        why->clear();
    // The path is checked before any temporary file is created.
    if (std::string refusal = WhyNotASongFile(path); !refusal.empty()) {
        if (why)
            *why = refusal;
        return false;
    }
    std::string source = path;
    std::string temp;
    std::string leftOut; // what the conversion left out
    bool leftOutSaid = false;
    if (IsSequenceFile(path)) {
        // A unique temporary name, so concurrent reads do not share one file.
        temp = MakeTempFile(ctx.tempFolder, "svx_temp", ".mid");
        if (temp.empty()) {
            if (why)
                *why = "一時ファイルを作れません（" + ctx.tempFolder + "）: " + errnoText();
            return false;
        }
        // A missing converter and a failed conversion both remove the temporary file and give the
        // same message.
        if (!ctx.converter || !ctx.converter(temp, path)) {
            ::unlink(temp.c_str());
            if (why)
                *why = "RCP 系のファイルを読むには libtonepad.so がプログラムのフォルダーに必要です。";
            return false;
        }
        source = temp;
        // leftOutSaid reports whether the converter has already told the user.
        if (ctx.conversionLeftOut)
            leftOut = ctx.conversionLeftOut(&leftOutSaid);
    }
    size_t size = 0;
    char* image = common::ReadWholeFile(source.c_str(), &size);
    // The image is in memory now, so the temporary file goes whether or not reading worked.
    if (!temp.empty())
        ::unlink(temp.c_str());
    if (!image) {
        if (why) {
            if (!temp.empty()) {
                *why = "ファイルを変換できませんでした。";
                // For a converted file, the context's reason, when not empty, goes on a second
                // line.
                if (const std::string reason = ctx.conversionReason ? ctx.conversionReason() : ""; !reason.empty())
                    *why += "\n" + reason;
            }
            else
                *why = "ファイルが空か、読めません。";
        }
        return false;
    }
    int ok = readSMF(ctx.host, song, reinterpret_cast<const uint8_t*>(image), size, mode);
    common::FreeBlock(image);
    // readSMF reports its own failures, so `why` stays empty here.
    if (!ok)
        return false; // the reader has told why
    // Only after a successful read: the host is told parts were left out, and the user too unless
    // the converter already did.
    if (!leftOut.empty()) {
        if (ctx.host)
            ctx.host->PartsLeftOut();
        if (!leftOutSaid)
            TellReadNotice("このファイルは変換の途中で読めないところがありました。読めたところまでを取り込みました。\n" +
                           leftOut);
    }
    return true;
}

std::unique_ptr<TSONG> ReadSongFile(const Context& ctx, const std::string& path, bool* gsReset, std::string* why)
{
    say(ctx, "read " + path);
    auto song = std::make_unique<TSONG>();
    // On failure the unique_ptr destroys the partly filled song.
    if (!ReadSongFileInto(ctx, *song, path, kSmfNewSong, why))
        return nullptr;
    if (gsReset)
        *gsReset = HasGsReset(*song);
    return song;
}

bool WriteSongFile(const Context& ctx, const TSONG& song, const std::string& path, std::string* error)
{
    say(ctx, "write " + path);
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // Only a free name or a file is replaced: a folder or a FIFO stays.
    if (std::string why = platform::WhyNotReplaceable(path); !why.empty())
        return fail("保存先がファイルではありません。\n" + why);
    // A backup is made only when a file already stands at the target and the target is not the
    // temporary name.
    if (exists(path) && path != TemporaryFileName(ctx.tempFolder)) {
        // A file at the backup's name is the backup of this second: it
        // holds what was before, and is never replaced. Anything else there
        // (a folder, a FIFO) is no backup: the save is refused rather than
        // made without one, and the backup is not put under a name of
        // another form where the user would not look for it. The next
        // second's stamp names another backup.
        const std::string backup = BackupName(path, localNow(ctx));
        std::string why;
        switch (platform::KindOfPath(backup)) {
        case platform::PathKind::Regular:
            break;
        case platform::PathKind::Missing:
            // The copy refuses to overwrite, so a file that appears at the backup name meanwhile
            // makes the save fail rather than be replaced.
            if (!CopyFileNoReplace(path, backup, &why))
                return fail("バックアップを作れないため、保存しませんでした。\n" + why);
            break;
        default:
            return fail("バックアップを作れないため、保存しませんでした。\n" + platform::WhyNotReplaceable(backup));
        }
    }

    // Anything without a sequence-file extension is written directly as a MIDI file.
    if (!IsSequenceFile(path)) {
        std::string why;
        if (!WriteSmfFile(ctx.host, song, path, &why))
            return fail(why);
        return true;
    }

    if (!ctx.converter)
        return fail("RCP 系のファイルに保存するには libtonepad.so がプログラムのフォルダーに必要です。");
    // The song goes first into a temporary MIDI file, which is the converter's input.
    std::string smf = MakeTempFile(ctx.tempFolder, "svx_temp", ".mid");
    if (smf.empty())
        return fail("一時ファイルを作れません（" + ctx.tempFolder + "）: " + errnoText());
    std::string why;
    if (!WriteSmfFile(ctx.host, song, smf, &why)) {
        ::unlink(smf.c_str());
        return fail(why);
    }
    // The library picks the format from the last four characters of the
    // name it writes: the temporary output ends as the target does.
    size_t nameStart = fileNameStart(path);
    std::string folder = path.substr(0, nameStart);
    // "song.r36" gives ".r36"; a name under four characters, such as "a.x", gives the whole name.
    std::string suffix = path.size() - nameStart >= 4 ? path.substr(path.size() - 4) : path.substr(nameStart);
    // The output is made in the target's folder so that rename can replace the target within one
    // file system.
    std::string out = MakeTempFile(folder.empty() ? std::string("./") : folder, ".svx_save", suffix);
    if (out.empty()) {
        // errno is saved across unlink for the message.
        int e = errno;
        ::unlink(smf.c_str());
        errno = e;
        return fail("一時ファイルを作れません（" + (folder.empty() ? std::string(".") : folder) + "）: " + errnoText());
    }
    bool called = ctx.converter(out, smf);
    ::unlink(smf.c_str());
    long long written = common::FileSize(out.c_str());
    // A size of 0 or less counts as failure even when the converter reports success.
    if (!called || written <= 0) {
        ::unlink(out.c_str());
        return fail(called ? "RCP 系のファイルに変換できませんでした。" : "libtonepad.so を読み込めません。");
    }
    ::chmod(out.c_str(), modeFor(path));
    if (::rename(out.c_str(), path.c_str()) != 0) {
        // The error text is taken before unlink can change errno.
        std::string e = errnoText();
        ::unlink(out.c_str());
        return fail("cannot replace " + path + ": " + e);
    }
    return true;
}

char* SongToMemory(SmfHost* host, const TSONG& song, size_t* size)
{
    std::vector<uint8_t> image;
    if (!WriteSmfImage(host, song, image))
        return nullptr;
    // One zeroed byte more than the image, so the block ends with a zero; `size` gets the image
    // length without it, and an empty image still yields a one-byte block.
    auto* block = static_cast<char*>(common::AllocZeroed(image.size() + 1));
    if (!block)
        return nullptr;
    std::memcpy(block, image.data(), image.size());
    if (size)
        *size = image.size();
    return block;
}

} // namespace songfile
