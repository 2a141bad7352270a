/*
 * Reads and writes the sync metas of the first track: text metas whose first nine characters are a
 * prefix and whose rest is either a wave file name or a minutes'seconds time. Times are parsed by
 * ReadNumber and range-checked by Checked before any MinSec is made, so every MinSec returned fits
 * the 32-bit second count. A wave name goes through ResolveWaveName, which tries several spellings
 * through AsPath and keeps the first one that stat reports as a regular file. ReadSyncTable turns
 * the metas into rows per measure, and WriteSyncTable reads every cell before it deletes the old
 * metas, inserts new ones and rebuilds the song.
 */
#include "app/model/syncmeta.h"

#include "platform/cp932.h"
#include "platform/folders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace syncmeta {

namespace {

// minutes * 60 + seconds must fit a 32-bit second count.
constexpr int64_t kMaxSeconds = std::numeric_limits<int32_t>::max();

// A decimal number at `pos` (blanks and one sign before it, as %d reads);
// advances `pos` behind it. Nothing when no digit follows or the value is
// beyond kMaxSeconds either way.
std::optional<int64_t> ReadNumber(std::string_view s, size_t& pos)
{
    // Works on a copy, so `pos` moves only when a number was read and stays where it was on
    // failure.
    size_t p = pos;
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t'))
        ++p;
    bool negative = false;
    // Blanks are skipped only before the sign, so "- 5" reads no number.
    if (p < s.size() && (s[p] == '-' || s[p] == '+'))
        negative = s[p++] == '-';
    const size_t digits = p;
    int64_t v = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
        v = v * 10 + (s[p] - '0');
        // Checked after every digit, so v never exceeds kMaxSeconds * 10 + 9 and the int64 cannot
        // overflow however many digits follow; 99999999999 fails at its tenth digit.
        if (v > kMaxSeconds)
            return std::nullopt;
        ++p;
    }
    // A sign with no digit behind it also ends here, without moving pos.
    if (p == digits)
        return std::nullopt;
    pos = p;
    return negative ? -v : v;
}

std::optional<MinSec> Checked(int64_t minutes, int64_t seconds)
{
    // ReadNumber keeps minutes at most kMaxSeconds, so minutes * 60 fits int64. 1'23 gives 83
    // seconds and passes; a negative value is refused here, as is 35791395'0 (2147483700 seconds).
    if (minutes < 0 || seconds < 0 || minutes * 60 + seconds > kMaxSeconds)
        return std::nullopt;
    return MinSec{static_cast<int32_t>(minutes), static_cast<int32_t>(seconds)};
}

std::string_view Trimmed(std::string_view s)
{
    // Only spaces and tabs count as blanks; any other white space stays.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool HasDrive(const std::string& name)
{
    // Any letter followed by a colon counts as a drive, so both C:take.wav and c:/x.wav do.
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// One reading of a name as a path.
std::string AsPath(const std::string& songFolder, std::string name, bool backslashes)
{
    // Backslashes become separators before the drive test, so a name such as \dir\a.wav then
    // counts as absolute.
    if (backslashes)
        std::replace(name.begin(), name.end(), '\\', '/');
    if (HasDrive(name)) {
        // A path of another system: its file name, in the song's folder.
        const size_t cut = name.find_last_of("/\\");
        return songFolder + name.substr(cut == std::string::npos ? 2 : cut + 1);
    }
    if (!name.empty() && name[0] == '/')
        return name;
    // Any other name not starting with a slash is joined to songFolder as it stands.
    return songFolder + name;
}

TTRACK* FirstTrack(const TSONG& song)
{
    // Every sync meta lives in the head of the track list; a song without tracks gives null, which
    // every caller checks.
    return song.tracks;
}

} // namespace

std::optional<std::string> TextOf(const TEVENT& e)
{
    // Only meta events (status FF) are cast, and the cast also refuses a meta that is not a
    // TMETATEXT.
    if (e.status != 0xFF)
        return std::nullopt;
    auto* meta = dynamic_cast<const TMETATEXT*>(&e);
    if (!meta || meta->Type() != kTextMeta)
        return std::nullopt;
    std::string text = meta->Text();
    // Cut at the first NUL, so a text stored with trailing zero bytes compares and parses as its
    // visible part.
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool HasPrefix(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<MinSec> ParseSyncTime(std::string_view rest)
{
    size_t pos = 0;
    std::optional<int64_t> minutes = ReadNumber(rest, pos);
    // The apostrophe must follow the minutes' digits directly: 1 '23 does not read.
    if (!minutes || pos >= rest.size() || rest[pos] != '\'')
        return std::nullopt;
    ++pos;
    std::optional<int64_t> seconds = ReadNumber(rest, pos);
    if (!seconds)
        return std::nullopt;
    // Whatever follows the seconds is not looked at, so a closing quote or any other tail is
    // accepted; seconds above 59 are kept as written (0'75 gives {0, 75}).
    return Checked(*minutes, *seconds);
}

std::optional<MinSec> ParseTypedTime(std::string_view typed)
{
    typed = Trimmed(typed);
    // The full minutes'seconds reading is tried first; only when it fails is the text read as
    // seconds alone.
    if (std::optional<MinSec> t = ParseSyncTime(typed))
        return t;
    // Seconds alone; what follows them must be the closing quote or nothing.
    size_t pos = 0;
    std::optional<int64_t> seconds = ReadNumber(typed, pos);
    if (!seconds)
        return std::nullopt;
    std::string_view tail = typed.substr(pos);
    // Trimming already removed trailing blanks, so 75" and 75 both give {0, 75}, while 75 s or 1 2
    // fail.
    if (!tail.empty() && tail != "\"")
        return std::nullopt;
    return Checked(0, *seconds);
}

std::string FormatSyncTime(const MinSec& t)
{
    // No zero padding: {1, 5} is written as 1'5", which ParseSyncTime reads back unchanged.
    return std::to_string(t.minutes) + "'" + std::to_string(t.seconds) + "\"";
}

std::string FormatWavePosition(int64_t ms)
{
    ms = std::max<int64_t>(0, ms);
    // Example: 83500 ms gives 83500 / 60000 = 1 minute and (83500 / 1000) % 60 = 23 seconds,
    // written 1'23"; the fraction of a second is dropped.
    return std::to_string(ms / 60000) + "'" + std::to_string((ms / 1000) % 60) + "\"";
}

std::vector<SyncPoint> SyncPoints(const TSONG& song)
{
    std::vector<SyncPoint> out;
    if (TTRACK* t = FirstTrack(song))
        for (TEVENT* e = t->events; e; e = e->next) {
            std::optional<std::string> text = TextOf(*e);
            if (!text || !HasPrefix(*text, kSyncTime))
                continue;
            // substr(9) skips the nine-character prefix. A time that does not read gives no point,
            // and the points keep track order without being sorted by time.
            if (std::optional<MinSec> at = ParseSyncTime(std::string_view(*text).substr(9)))
                out.push_back({e->tick, at->TotalSeconds()});
        }
    return out;
}

bool IsPlayableFile(const std::string& path)
{
    struct stat st;
    // The empty path is refused before stat is called; stat follows links, so a link to a regular
    // file passes and a broken link fails.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResolveWaveName(const std::string& songFolder, const std::string& name)
{
    if (name.empty())
        return {};
    // Spellings are tried in order: the name as stored, then its code page 932 to UTF-8 form when
    // that differs and lacks the checked byte sequence; each is tried first with backslashes kept,
    // then with them as separators.
    std::vector<std::string> spellings{name};
    const std::string utf8 = platform::Cp932ToUtf8(name);
    if (utf8 != name && utf8.find("\xEF\xBF\xBD") == std::string::npos)
        spellings.push_back(utf8);
    for (const std::string& s : spellings)
        for (bool backslashes : {false, true}) {
            const std::string path = AsPath(songFolder, s, backslashes);
            if (IsPlayableFile(path))
                return path;
        }
    // When no reading names a file, the plain name with backslashes as separators is returned, so
    // the caller still gets a path for a missing file.
    return AsPath(songFolder, name, true);
}

std::string DefaultWavePath(const std::string& songPath)
{
    // Example: song.mid gives song.wav, and the short name abc gives abc.wav.
    return (songPath.size() >= 4 ? songPath.substr(0, songPath.size() - 4) : songPath) + ".wav";
}

std::string WaveNameFor(const std::string& songPath, const std::string& wavePath)
{
    // Only the file name is kept when both paths share a folder: /m/song.mid with /m/take.wav
    // gives take.wav; any other wave path stays whole.
    std::string name = platform::FolderOf(wavePath) == platform::FolderOf(songPath) ? wavePath.substr(platform::FolderOf(wavePath).size()) : wavePath;
    // Texts of the song are code page 932: a name that has a form there is
    // written in it, so that other programs read it; any other stays as the
    // file system spells it, so that it can still be found.
    const std::string cp932 = platform::Utf8ToCp932(name);
    // The round trip decides: a name that converts to code page 932 and back unchanged is written
    // in code page 932, any other as its own bytes.
    return platform::Cp932ToUtf8(cp932) == name ? cp932 : name;
}

std::string WaveFileFor(const TSONG& song, const std::string& songPath)
{
    std::string result = DefaultWavePath(songPath);
    if (TTRACK* t = FirstTrack(song))
        for (TEVENT* e = t->events; e; e = e->next) {
            std::optional<std::string> text = TextOf(*e);
            // Each SyncWave text overwrites the result, so the last one in track order wins; the
            // default stays only when there is none.
            if (text && HasPrefix(*text, kSyncWave))
                result = ResolveWaveName(platform::FolderOf(songPath), text->substr(9));
        }
    // A named file that is not a regular file gives empty, with no fallback to the default path.
    return IsPlayableFile(result) ? result : std::string();
}

SyncTable ReadSyncTable(const TSONG& song, const std::string& songPath)
{
    int measures = 0;
    // Rows reach the measure of the latest last event of any track; the clamp keeps a very long
    // song to kMaxSyncMeasures rows.
    for (TTRACK* t = song.tracks; t; t = t->next)
        if (TEVENT* last = t->LastEvent())
            measures = std::max(measures, song.TickToPosition(last->tick).measure);
    measures = std::clamp(measures, 0, kMaxSyncMeasures);

    SyncTable table;
    // Sized measures + 1, so measure n sits at index n; a song without events has only the unused
    // row 0.
    table.markers.assign(static_cast<size_t>(measures) + 1, std::string());
    table.times.assign(static_cast<size_t>(measures) + 1, std::string());
    bool named = false;
    if (TTRACK* t = FirstTrack(song))
        for (TEVENT* e = t->events; e; e = e->next) {
            if (e->status != 0xFF)
                continue;
            auto* meta = dynamic_cast<const TMETATEXT*>(e);
            if (!meta)
                continue;
            const int measure = song.TickToPosition(e->tick).measure;
            // Measures outside 1..measures have no row; their markers and times are left out of
            // the table, though the events stay in the song.
            const bool listed = measure >= 1 && measure <= measures;
            // Markers are taken before TextOf, which answers only for type 1 texts.
            if (meta->Type() == kMarkerMeta) {
                if (listed) {
                    std::string text = meta->Text();
                    text.resize(std::strlen(text.c_str()));
                    // Every marker of the measure, in the order they come.
                    std::string& cell = table.markers[static_cast<size_t>(measure)];
                    cell += (cell.empty() ? "" : " / ") + text;
                }
                continue;
            }
            std::optional<std::string> text = TextOf(*e);
            if (!text)
                continue;
            if (HasPrefix(*text, kSyncWave)) {
                table.wavePath = ResolveWaveName(platform::FolderOf(songPath), text->substr(9));
                named = true;
            } else if (HasPrefix(*text, kSyncTime) && listed) {
                // A later SyncTime in the same measure overwrites an earlier one; the raw text
                // after the prefix is kept whether it reads as a time or not.
                table.times[static_cast<size_t>(measure)] = text->substr(9);
            }
        }
    if (!named)
        table.wavePath = DefaultWavePath(songPath);
    return table;
}

bool WriteSyncTable(TSONG& song, const std::string& songPath, const std::string& wavePath,
                    const std::vector<std::string>& times, int* badRow, const TTONEGENERATOR* templates)
{
    // Every cell is read before anything changes.
    std::vector<std::optional<MinSec>> read(times.size());
    // Row 0 is never read; a blank cell stays unset and means no time for that measure.
    for (size_t row = 1; row < times.size(); ++row) {
        if (Trimmed(times[row]).empty())
            continue;
        read[row] = ParseTypedTime(times[row]);
        if (!read[row]) {
            if (badRow)
                *badRow = static_cast<int>(row);
            // Returns before the track is touched, so a bad cell leaves the song unchanged.
            return false;
        }
    }
    TTRACK* track = FirstTrack(song);
    // With no track there is nowhere to write: this counts as success, and nothing is rebuilt or
    // marked changed.
    if (!track)
        return true;

    // The number of measures the table lists; an empty vector gives -1, so only the SyncWave texts
    // are deleted.
    const int rows = static_cast<int>(times.size()) - 1;
    for (TEVENT* e = track->events; e;) {
        // next is taken before DeleteEvent, so the walk never follows a link of the removed event.
        TEVENT* next = e->next;
        std::optional<std::string> text = TextOf(*e);
        if (text) {
            const bool wave = HasPrefix(*text, kSyncWave);
            // Times of measures the table does not list stay as they are.
            const bool time = HasPrefix(*text, kSyncTime) && song.TickToPosition(e->tick).measure <= rows;
            if (wave || time)
                track->DeleteEvent(e);
        }
        e = next;
    }
    auto insertText = [&](uint32_t tick, const std::string& text) {
        track->InsertEvent(new TMETATEXT(tick, static_cast<int32_t>(text.size()),
                                         reinterpret_cast<const uint8_t*>(text.data()), kTextMeta));
    };
    // An empty wave path only removes the old SyncWave texts.
    if (!wavePath.empty())
        insertText(0, kSyncWave + WaveNameFor(songPath, wavePath));
    for (size_t row = 1; row < read.size(); ++row)
        if (read[row])
            insertText(song.PositionToTick(static_cast<int32_t>(row), 0, 0), kSyncTime + FormatSyncTime(*read[row]));
    // Rebuild runs once, after all deletions and insertions, and MarkChanged follows it.
    song.Rebuild(templates);
    song.MarkChanged();
    return true;
}

} // namespace syncmeta
