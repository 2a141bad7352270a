#include "smfinfo.h"

#include "common/filehelp.h"
#include "common/smfjudge.h"
#include "common/smfmeta.h"
#include "common/smftempo.h"
#include "common/smftoken.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tunecask {

namespace {

const char* const kKeyNames[18] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",  "G",
                                   "D",  "A",  "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

// A text (FF 01) or name (FF 03) gives the title while there is none (the
// engraver's rule): an XF song text its song's name, in a file of the XF
// layout. Only the first kTitleBytes are kept.
void TakeTitle(MusicInfo& info, uint8_t type, const uint8_t* d, uint32_t len, bool xf)
{
    if (!info.title.empty())
        return;
    std::string_view text(reinterpret_cast<const char*>(d), len);
    text = text.substr(0, text.find('\0'));
    if (type == 0x01 && common::SmfIsXfHeaderText(text))
        return;
    std::optional<std::string> name;
    if (xf && type == 0x01)
        name = common::SmfXfSongName(text);
    info.title = CleanTitle(name ? std::string_view(*name) : text.substr(0, std::min<size_t>(text.size(), kTitleBytes)));
}

// What the first track gives: its events as far as the rule lets a reader
// read them, the meta events it leaves out passed over as if absent.
// `timed`: whether the track holds a time signature, and a tempo, at all
// (one left out counts: no default stands in for it). `xf`: the file
// follows the XF layout, as its judgement found.
void readFirstTrack(const uint8_t* begin, const uint8_t* end, bool xf, MusicInfo& info, bool& metred, bool& timed)
{
    common::SmfTrackTokens tokens(begin, end, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfEvent e;
    while (tokens.next(e) == common::SmfNext::Event) {
        if (e.status != 0xFF)
            continue;
        const uint8_t type = e.body.type;
        const uint8_t* d = e.body.data;
        const uint32_t len = e.body.length;
        if (type == 0x2F)
            return;
        metred = metred || type == 0x58;
        timed = timed || type == 0x51;
        if (!common::SmfMetaUsable(type, d, len))
            continue;
        if (type == 0x51) {
            if (info.tempo == 0)
                info.tempo = static_cast<int>(common::QuarterNotesPerMinute(common::readBigEndian(d, 3)));
        } else if (type == 0x58) {
            if (info.numerator == 0) {
                info.numerator = d[0];
                info.denominator = 1 << d[1];
            }
        } else if (type == 0x01 || type == 0x03) {
            TakeTitle(info, type, d, len, xf);
        }
    }
}

// The texts of an XF chunk (read as far as the rule lets): the first that
// names the song is its title when the first track gave none, as the
// engraver takes it. Its other events are none of the database's.
void ReadXfTitle(const uint8_t* begin, const uint8_t* end, MusicInfo& info)
{
    common::SmfTrackTokens tokens(begin, end, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfEvent e;
    while (info.title.empty() && tokens.next(e) == common::SmfNext::Event) {
        if (e.status != 0xFF)
            continue;
        if (e.body.type == 0x2F)
            return;
        if (e.body.type == 0x01 || e.body.type == 0x03)
            TakeTitle(info, e.body.type, e.body.data, e.body.length, true);
    }
}

// The last key signature of a track that holds one a reader takes.
std::string LastKey(const uint8_t* begin, const uint8_t* end)
{
    std::string key;
    common::SmfTrackTokens tokens(begin, end, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfEvent e;
    while (tokens.next(e) == common::SmfNext::Event) {
        if (e.status == 0xFF && e.body.type == 0x2F)
            break;
        if (e.status == 0xFF && e.body.type == 0x59 && common::SmfMetaUsable(0x59, e.body.data, e.body.length))
            key = KeyName(static_cast<int8_t>(e.body.data[0]), e.body.data[1]);
    }
    return key;
}

std::string Joined(const std::vector<std::string>& clauses)
{
    std::string out;
    for (const std::string& c : clauses)
        out += (out.empty() ? "" : "; ") + c;
    return out;
}

} // namespace

std::string KeyName(int sharps, int minor)
{
    if (sharps < -7 || sharps > 7)
        return {};
    if (minor == 0)
        return kKeyNames[sharps + 7];
    return std::string(kKeyNames[sharps + 10]) + "m";
}

std::string CleanTitle(std::string_view cp932)
{
    size_t nul = cp932.find('\0');
    if (nul != std::string_view::npos)
        cp932 = cp932.substr(0, nul);
    std::string out = platform::Cp932Cut(cp932, kTitleBytes);
    // Trail bytes of double-byte characters are 0x40 and above, so this
    // never touches half a character.
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return out;
}

MusicInfo ReadMusicInfo(const uint8_t* data, size_t size)
{
    // The file is judged as every program of the suite judges it
    // (common::JudgeSmf): one they refuse gives no values here, one they
    // read with parts left out is marked damaged, in their words.
    MusicInfo info;
    const common::SmfJudgement judged = common::JudgeSmf(data, size);
    if (judged.refusal != common::SmfRefusal::None && judged.refusal != common::SmfRefusal::NothingRead) {
        info.damage = common::SmfRefusalText(judged);
        return info;
    }
    std::vector<std::string> clauses = common::SmfLossClauses(judged);
    for (std::string& c : common::SmfSkipClauses(judged))
        clauses.push_back(std::move(c));
    if (judged.refusal == common::SmfRefusal::NothingRead) {
        info.damage = "This MIDI file is damaged: " + Joined(clauses) + ". No note of it can be read.";
        return info;
    }
    if (!clauses.empty())
        info.damage = "This MIDI file is damaged: " + Joined(clauses) + ".";
    if (judged.tracks.empty())
        return info;
    // The first track chunk there is, whatever count the header gives: one
    // that counts none hides no track.
    const common::SmfTrackJudgement& first = judged.tracks.front();
    bool metred = false, timed = false;
    readFirstTrack(data + first.body(), data + first.body() + first.readable, judged.xfLayout, info, metred, timed);
    // A first track without a title: the XF chunks may name the song,
    // wherever they stand among the track chunks.
    for (const common::SmfTrackJudgement& xf : judged.xf)
        ReadXfTitle(data + xf.body(), data + xf.body() + xf.readable, info);
    // The song's keys are those of the first track that holds any, as the
    // engraver takes them: a notation program writes them into the parts'
    // tracks, not the first.
    if (const int keyed = judged.keyTrack(); keyed >= 0) {
        const common::SmfTrackJudgement& track = judged.tracks[static_cast<size_t>(keyed)];
        info.key = LastKey(data + track.body(), data + track.body() + track.readable);
    }
    if (first.loss == common::SmfTrackLoss::None || first.endEvent) {
        // A track read to its end without them has the Standard MIDI File's
        // defaults: 4/4 and 120 quarter notes a minute.
        if (!metred) {
            info.numerator = 4;
            info.denominator = 4;
        }
        if (!timed)
            info.tempo = 120;
    }
    return info;
}

MusicInfo ReadMusicInfoFile(const std::string& path)
{
    // Non-blocking, so that a FIFO cannot stall the scan; only regular files
    // are read.
    MusicInfo none;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        none.damage = std::string("cannot be opened: ") + std::strerror(errno);
        return none;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        none.damage = "not a regular file";
        return none;
    }
    if (st.st_size > common::kMaxWholeFile) {
        ::close(fd);
        none.damage = "larger than any MIDI file (" + std::to_string(st.st_size) + " bytes)";
        return none;
    }
    // The whole file: what is judged is the file, as every program judges it.
    std::vector<uint8_t> image(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < image.size()) {
        const ssize_t n = ::read(fd, image.data() + got, image.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            none.damage = std::string("cannot be read: ") + std::strerror(errno);
            ::close(fd);
            return none;
        }
        if (n == 0)
            break; // shorter than it was: what is there is judged
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    image.resize(got);
    return ReadMusicInfo(image.data(), image.size());
}

} // namespace tunecask
