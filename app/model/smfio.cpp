#include "app/model/smfio.h"

#include "common/chain.h"
#include "common/smfjudge.h"
#include "common/smfnum.h"
#include "common/smftoken.h"
#include "platform/atomicfile.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr uint32_t kLabelBlue = eventcolour::kBlue;
constexpr uint32_t kLabelRed = eventcolour::kRed;
const char kNotSupported[] = " : Sorry! Not Supported.";

// How a chunk's ticks become song ticks: file ticks from the chunk's start,
// scaled from the file's division to the song's, counted from `base`.
struct TrackReader {
    explicit TrackReader(TSONG& s) : song(s) {}
    TSONG& song;
    int64_t fileDivision = 0; // 0: no conversion
    int64_t songDivision = 0;
    uint32_t base = 0;        // material starts no earlier than this
    int refusedMeters = 0;
    std::string firstRefused;
    // What the song holds so far, against what a score can lay out; once
    // the limit is met the rest of the file is left out, from where it was
    // met (the chunk being read counted from 0, and its tick).
    long long notes = 0;
    long long events = 0;
    int chunkNumber = 0;
    // The chunk is an XF chunk: its texts are read, its other events left
    // out (the file's judgement says so).
    bool xfChunk = false;
    bool full = false;
    int fullChunk = 0;
    uint32_t fullTick = 0;

    uint32_t SongTick(uint32_t start, uint64_t fileTicks) const
    {
        uint64_t t = fileTicks;
        if (fileDivision > 0 && songDivision > 0 && fileDivision != songDivision)
            t = (fileTicks * static_cast<uint64_t>(songDivision) + static_cast<uint64_t>(fileDivision) / 2) /
                static_cast<uint64_t>(fileDivision);
        uint64_t s = start + t;
        return s > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(s);
    }
};

// Takes the track's existing events as the start: end-of-track events are
// removed, the last event's tick is where the new material begins. Returns
// the link behind the last event.
TEVENT** OpenTrackEnd(TTRACK& track, uint32_t& lastTick)
{
    lastTick = 0;
    TEVENT** link = &track.events;
    while (*link) {
        TEVENT* e = *link;
        lastTick = std::max(lastTick, e->tick);
        if (e->IsEndOfTrack()) {
            *link = e->next;
            e->next = nullptr;
            --track.eventCount;
            delete e;
            continue;
        }
        link = &e->next;
    }
    return link;
}

int ReadTrack(TrackReader& r, const uint8_t* data, size_t size, TTRACK& track)
{
    std::memset(track.registers, 255, sizeof track.registers);
    uint32_t start;
    TEVENT** tail = OpenTrackEnd(track, start);
    start = std::max(start, r.base);

    // Channel messages after a meta event or an exclusive run on the status
    // before them.
    common::SmfTrackTokens tokens(data, data + size, common::SmfRunning::KeptOverMetaAndSysex);
    uint64_t fileTicks = 0;
    uint32_t tick = start;
    auto append = [&](TEVENT* e) {
        tail = track.InsertAt(tail, e);
        ++r.events;
    };
    auto fail = [&]() {
        append(new TMETA(tick, 0, nullptr, 0x2F));
        return 0;
    };
    // The limit is checked before an event is made, so that a file of any
    // size costs no more than the limit's worth of events.
    auto stop = [&]() {
        r.full = true;
        r.fullChunk = r.chunkNumber;
        r.fullTick = tick;
        append(new TMETA(tick, 0, nullptr, 0x2F));
        return 1;
    };

    for (;;) {
        uint32_t delta = 0;
        if (tokens.delta(delta) != common::VarLenRead::Ok)
            return fail();
        fileTicks = std::min<uint64_t>(fileTicks + delta, uint64_t{1} << 40);
        tick = r.SongTick(start, fileTicks);
        if (tokens.atEnd())
            return fail();
        const uint8_t b = tokens.status();
        if (b == 0) {
            // A data byte with no status before it: the chunk is damaged.
            return fail();
        }
        if (r.events >= kSmfMaxEvents)
            return stop();

        if (b == 0xFF) {
            common::SmfBody body;
            if (tokens.metaBody(body) != common::SmfBodyRead::Ok)
                return fail();
            const uint8_t type = body.type;
            int32_t n = static_cast<int32_t>(body.length);
            if (type == 0x2F) {
                // The end of the track; any data it carries mean nothing.
                append(new TMETA(tick, 0, nullptr, 0x2F));
                return 1;
            }
            // A meta event of a length or value no reader of the suite takes
            // is left out, as every reader leaves it out (said with what the
            // file loses).
            if (!common::SmfMetaUsable(type, body.data, body.length))
                continue;
            TMETA* m = MakeMeta(tick, type, n, body.data);
            append(m);
            if (type == kTrackNameMeta) {
                std::string text = static_cast<TMETATEXT*>(m)->Text();
                track.name = text.substr(0, text.find('\0'));
            } else if (type == 0x51) {
                if (r.song.tempo == 1)
                    r.song.tempo = static_cast<TMETA51*>(m)->Bpm();
            } else if (type == 0x58) {
                int num = m->DataByte(0), power = m->DataByte(1);
                if (n >= 2 && r.song.MeterUsable(num, power)) {
                    auto* meter = new TMETER;
                    meter->tick = tick;
                    meter->numerator = num;
                    meter->denominator = 1 << power;
                    r.song.AddMeter(meter);
                } else {
                    if (r.refusedMeters++ == 0) {
                        char buf[160];
                        std::snprintf(buf, sizeof buf, "%d/2^%d（ティック %u）", num, power, tick);
                        r.firstRefused = buf;
                    }
                }
            } else if (type == 0x59) {
                {
                    auto* k = new TKEY;
                    k->tick = tick;
                    k->sharps = static_cast<int8_t>(m->DataByte(0));
                    k->minor = m->DataByte(1);
                    r.song.AddKey(k);
                }
            }
            continue;
        }

        // Any other system status is read as an exclusive: a length, then
        // the bytes.
        if (b >= 0xF0) {
            common::SmfBody body;
            if (tokens.sysexBody(body) != common::SmfBodyRead::Ok)
                return fail();
            if (!r.xfChunk)
                append(new TEXCLUSIVE(tick, static_cast<int32_t>(body.length), body.data, b));
            continue;
        }

        const uint8_t running = b;
        uint8_t st = running & 0xF0;
        uint8_t ch = running & 0x0F;
        uint8_t d[2];
        if (!tokens.channelData(running, d))
            return fail();
        if (r.xfChunk)
            continue;
        uint8_t d1 = d[0];
        uint8_t d2 = d[1];
        auto& reg = track.registers;
        switch (st) {
        case 0x80:
            append(new TNOTEOFF(tick, d2, d1, running));
            break;
        case 0x90:
            if (d2 > 0 && r.notes >= kSmfMaxNotes)
                return stop();
            if (d2 > 0)
                ++r.notes;
            append(new TNOTEON(tick, d2, d1, running));
            break;
        case 0xA0:
            append(new TKEYPRESS(tick, d2, d1, running));
            break;
        case 0xB0:
            if (d1 == 6 || d1 == 38) {
                bool rpn = reg[TTRACK::kRpnMsb][ch] != 255;
                uint8_t msb = rpn ? reg[TTRACK::kRpnMsb][ch] : reg[TTRACK::kNrpnMsb][ch];
                uint8_t lsb = rpn ? reg[TTRACK::kRpnLsb][ch] : reg[TTRACK::kNrpnLsb][ch];
                append(new TRPN(tick, lsb, msb, d2, d1, running));
                break;
            }
            append(new TCONTROL(tick, d2, d1, running));
            switch (d1) {
            case 0:
                reg[TTRACK::kBankMsb][ch] = d2;
                break;
            case 32:
                reg[TTRACK::kBankLsb][ch] = d2;
                break;
            case 99:
            case 98:
                reg[d1 == 99 ? TTRACK::kNrpnMsb : TTRACK::kNrpnLsb][ch] = d2;
                reg[TTRACK::kRpnMsb][ch] = reg[TTRACK::kRpnLsb][ch] = 255;
                break;
            case 101:
            case 100:
                reg[d1 == 101 ? TTRACK::kRpnMsb : TTRACK::kRpnLsb][ch] = d2;
                reg[TTRACK::kNrpnMsb][ch] = reg[TTRACK::kNrpnLsb][ch] = 255;
                break;
            }
            break;
        case 0xC0:
            append(new TPROGRAM(tick, reg[TTRACK::kBankLsb][ch], reg[TTRACK::kBankMsb][ch], d1, running));
            break;
        case 0xD0:
            append(new TCHPRESS(tick, d1, running));
            break;
        case 0xE0:
            append(new TPITCH(tick, d2, d1, running));
            break;
        }
    }
}

// The notes (note-ons that sound) and events the song holds already.
void CountHeld(const TSONG& song, long long& notes, long long& events)
{
    int index = 0;
    for (const TTRACK* t = song.tracks; t && index < song.trackCount; t = t->next, ++index) {
        for (const TEVENT* e = t->events; e; e = e->next) {
            ++events;
            if (e->IsNoteStart())
                ++notes;
        }
    }
}

// A track that holds one of the XF information chunks.
bool IsXfPseudoTrack(const TTRACK& t)
{
    return t.name.compare(0, 4, "XFIH") == 0 || t.name.compare(0, 4, "XFKM") == 0;
}

} // namespace

// A track written back as the XF chunk it was read from: a track after the
// first, named by an XF chunk's id, that holds texts only (as every reader
// takes an XF chunk). Any other track is written as a track chunk, so that
// nothing of it is left out when the file is read again.
bool WrittenAsXfChunk(const TTRACK& t, int index)
{
    if (index == 0 || !IsXfPseudoTrack(t))
        return false;
    for (const TEVENT* e = t.events; e; e = e->next)
        if (e->status != 0xFF)
            return false;
    return true;
}

namespace {

// The header values, metres and keys of a song, which a read changes before
// it knows whether the file is taken.
class SongHead {
public:
    explicit SongHead(const TSONG& song) : format_(song.format), division_(song.division), tempo_(song.tempo)
    {
        for (const TMETER* m = song.meters; m; m = m->next)
            meters_.push_back(*m);
        for (const TKEY* k = song.keys; k; k = k->next)
            keys_.push_back(*k);
    }

    void Restore(TSONG& song) const
    {
        song.format = format_;
        song.division = division_;
        song.tempo = tempo_;
        common::ChainFrom(song.meters, meters_);
        common::ChainFrom(song.keys, keys_);
    }

private:
    int32_t format_;
    int32_t division_;
    int32_t tempo_;
    std::vector<TMETER> meters_;
    std::vector<TKEY> keys_;
};

// The first pause no file holds in the song as a read leaves it: the tracks
// it made (from `oldCount` on) as they are, and in a medley each of the
// song's own tracks without its end, followed by what `appended` holds for
// it, or else by its end moved to `base`. The tracks an addition leaves
// alone (`keepsOwn`) are not looked at.
std::optional<LongPause> LongPauseOfMerge(const TSONG& song, int oldCount, bool keepsOwn,
                                          const std::vector<TTRACK*>& own,
                                          const std::vector<std::unique_ptr<TTRACK>>& appended, uint32_t base)
{
    int index = 0;
    for (const TTRACK* t = song.tracks; t && index < song.trackCount; t = t->next, ++index) {
        if (index < oldCount && keepsOwn)
            continue;
        PauseWalk walk;
        std::optional<LongPause> found;
        auto take = [&](uint32_t tick) {
            std::optional<LongPause> p = walk.Over(index, tick);
            if (p && !found)
                found = p;
        };
        const size_t i = static_cast<size_t>(index);
        if (i < own.size()) {
            const TTRACK* more = appended[i].get();
            if (more && more->events) {
                for (const TEVENT* e = t->events; e; e = e->next)
                    if (!e->IsEndOfTrack())
                        take(e->tick);
                for (const TEVENT* e = more->events; e; e = e->next)
                    take(e->tick);
            } else if (t->events) {
                for (const TEVENT* e = t->events; e; e = e->next)
                    if (e->next || !e->IsEndOfTrack())
                        take(e->tick);
                take(base);
            }
        } else {
            for (const TEVENT* e = t->events; e; e = e->next)
                take(e->tick);
        }
        if (found)
            return found;
    }
    return std::nullopt;
}

// What a file loses, a sentence each (common::SmfLossClauses).
const common::SmfLossWords kLossSentences = {
    .chunkCut = "トラック %d がファイルの終わりで切れています（チャンクの長さは %u バイト、ファイルにあるのは %llu "
                "バイトです）。",
    .stops = "トラック %d は %llu バイト目（ティック %llu）から後を読めません：%s。",
    .eventCut = "イベントがトラックの終わりを越えています",
    .deltaTooLong = "デルタタイムが 4 バイトを超えています",
    .lengthTooLong = "長さが 4 バイトを超えています",
    .noStatus = "ステータスのないデータバイト %02X があります",
    .statusInData = "メッセージ %02X のデータにステータスバイトがあります",
    .undefined = "長さの決まらないステータス %02X があります",
    .headerCut = "ファイルが %llu バイト目のチャンクヘッダーの途中で終わっています。",
    .noData = "ファイルの %llu バイト目から後は MIDI のデータではありません。",
    .otherCut = "ファイルの %2$llu バイト目のチャンク「%1$s」がファイルの終わりを越えています。",
    .missing = "ヘッダーには %d トラックとありますが、読めたのは %d トラックです。残りの %d トラックはファイルにありません。",
    .xfStops = "ファイルの %2$llu バイト目のチャンク「%1$s」は %3$llu バイト目（ティック %4$llu）から後を読めません：%5$s。",
    .xfNonMeta = "ファイルの %2$llu バイト目のチャンク「%1$s」には、このチャンクに置けない音符などのイベントが %3$d "
                 "個あります（最初は %4$llu バイト目）。これらは取り込みません。",
    .overrun = "トラック %d のチャンクの長さ（%u バイト）がトラックの終わりを越えて次のチャンクに入っています。%llu "
               "バイト目の次のチャンクから読み続けました。",
    .badMeta = "%1$s のティック %3$llu（%4$llu バイト目）にある%2$sは取り込みません。",
    .inTrack = "トラック %d",
    .inXf = "ファイルの %2$llu バイト目のチャンク「%1$s」",
    .moreBadMetas = "ほかに、長さか値を読めないメタイベントが %d 個あり、取り込みません。",
    .wrongLength = "%1$s（%2$u バイト。正しくは %3$u バイト）",
    .tempo = "テンポ（毎分 %u 拍。32767 を超えています）",
    .metre = "拍子記号 %u/%s（楽譜にできません）",
    .keySharps = "調号（シャープ %d 個。どの調にもなりません）",
    .keyMode = "調号（モード %u。長調でも短調でもありません）",
    .channel = "チャンネルプレフィックス %u（チャンネルになりません）",
    .nameChannel = "チャンネルプレフィックス",
    .namePort = "ポート指定",
    .nameTempo = "テンポ",
    .nameSmpte = "SMPTE オフセット",
    .nameMetre = "拍子記号",
    .nameKey = "調号",
};

// Why a file is refused, a sentence each (common::SmfRefusalText).
const common::SmfRefusalWords kRefusalSentences = {
    .empty = "ファイルが空です。",
    .notSmf = "このファイルはスタンダードMIDIファイルではありません（先頭に MThd がありません）。",
    .headerCut = "ファイルがヘッダーの途中で切れています（ヘッダーの %2$llu バイトのうち %1$llu バイトしかありません）。",
    .headerLength = "ヘッダーの長さが %llu バイトです。ヘッダーは 6 バイト以上なければなりません。",
    .format = "フォーマット %d のMIDIファイルには対応していません。",
    .smpte = "SMPTE タイムコード（毎秒 %d フレーム、1 フレーム %d ティック）で時間を数えるMIDIファイルには対応していません。"
             "4分音符あたりのティック数で書かれたファイルだけを読めます。",
    .noDivision = "分解能が 0 のMIDIファイルは読めません。4分音符あたりのティック数が要ります。",
    .nothingRead = "このファイルは壊れていて、音符を一つも読めません。",
};

// Every clause of what a file loses, in the program's words.
std::vector<std::string> DamageSentences(const common::SmfJudgement& judged, int firstTrack)
{
    std::vector<std::string> out = common::SmfLossClauses(judged, kLossSentences, firstTrack);
    for (std::string& clause : common::SmfSkipClauses(judged, kLossSentences, firstTrack))
        out.push_back(std::move(clause));
    return out;
}

} // namespace

void TellReadNotice(const std::string& utf8Text)
{
    platform::MessageRequest r;
    r.text = platform::Utf8ToCp932(utf8Text);
    r.caption = "readSMF";
    r.icon = platform::MsgIcon::Warning;
    platform::ShowMessage(r);
}

int readSMFTrack(SmfHost* host, TSONG& song, const uint8_t* data, size_t size, TTRACK& track)
{
    (void)host;
    TrackReader r(song);
    return ReadTrack(r, data, size, track);
}

int readSMF(SmfHost* host, TSONG& song, const uint8_t* image, size_t size, int mode)
{
    if (!image)
        return 1;
    if (mode < kSmfNewSong || mode > kSmfMedley)
        return 0;
    SmfHost none;
    if (!host)
        host = &none;

    // The file is judged by the rule of all the suite's readers: what it
    // refuses is refused here in the program's words, the parts it loses are
    // left out and said (tracks numbered as the track list shows them), and
    // each chunk is read as far as it lets.
    const common::SmfJudgement judged = common::JudgeSmf(image, size);
    const std::string refusal = common::SmfRefusalText(judged, kRefusalSentences);
    if (judged.refusal == common::SmfRefusal::NotSmf) {
        TellReadNotice(refusal);
        return 0;
    }

    // The header label tells as much of the header as there is.
    std::string label = "MThd ";
    auto refuse = [&](bool red) {
        host->SetHeaderLabel(label, red ? kLabelRed : kLabelBlue);
        TellReadNotice(refusal);
        return 0;
    };
    const uint64_t there = size - judged.headerAt;
    if (there < common::kSmfChunkHeaderBytes)
        return refuse(false);
    label += std::to_string(judged.headerLength) + "bytes ";
    if (judged.refusal == common::SmfRefusal::HeaderLength || judged.refusal == common::SmfRefusal::HeaderCut)
        return refuse(false);
    const int format = judged.format;
    label += "Format" + std::to_string(format) + " ";
    if (judged.refusal == common::SmfRefusal::Format) {
        label += kNotSupported;
        return refuse(true);
    }
    label += std::to_string(judged.declared) + "tracks ";
    const int division = judged.division;
    label += "TB=" + std::to_string(division) + " ";
    if (judged.headerAt == 128)
        label += platform::Utf8ToCp932("(MAC binary 付き)");
    if (judged.refusal == common::SmfRefusal::Division) {
        label += kNotSupported;
        return refuse(true);
    }
    host->SetHeaderLabel(label, kLabelBlue);
    const int firstTrack = mode == kSmfAddTracks ? song.trackCount : 0;
    if (judged.refusal == common::SmfRefusal::NothingRead) {
        std::string text = refusal;
        for (const std::string& d : DamageSentences(judged, firstTrack))
            text += "\n" + d;
        TellReadNotice(text);
        return 0;
    }

    // The file's tracks are the track chunks it holds, whatever its header
    // counts: a header that counts fewer (or none) hides none of them. Each
    // XF chunk takes a track of its own, where it stands, but never before
    // the first track chunk: every reader gives an XF chunk's texts to the
    // first track, which the song's first track is (its title, markers and
    // tempo), so one that stands before it comes right behind it.
    std::vector<const common::SmfTrackJudgement*> chunks = judged.chunksInOrder();
    if (const auto first = std::find_if(chunks.begin(), chunks.end(), [](const auto* c) { return !c->xf(); });
        first != chunks.end())
        std::rotate(chunks.begin(), first, first + 1);
    if (mode == kSmfAddTracks && static_cast<long>(song.trackCount) + static_cast<long>(chunks.size()) > kSmfMaxTracks) {
        TellReadNotice("トラックが " + std::to_string(kSmfMaxTracks) +
             " を超えるため追加できません（MIDIファイルに書けるトラックは " + std::to_string(kSmfMaxTracks) +
             " までです）。");
        return 0;
    }

    const TTONEGENERATOR* templates = host->Templates();
    TrackReader reader(song);
    if (mode != kSmfNewSong)
        CountHeld(song, reader.notes, reader.events);
    const SongHead head(song); // what a refusal below puts back
    song.format = format;
    if (mode == kSmfNewSong || song.division <= 0) {
        song.division = division;
    } else {
        // The file's ticks are taken to the song's division.
        reader.fileDivision = division;
        reader.songDivision = song.division;
    }
    if (mode == kSmfNewSong) {
        auto* m = new TMETER;
        m->tick = 0;
        m->numerator = 4;
        m->denominator = 4;
        song.AddMeter(m);
        song.tempo = 1;
        host->ClearTrackList();
    }

    // Tracks are made for the chunks the file holds as they come, in their
    // order (an XF chunk's named by its id), so that a song saved reads back
    // the same; a medley's track chunks go behind the song's own tracks.
    const int oldCount = song.trackCount;
    const int firstTarget = mode == kSmfAddTracks ? song.trackCount : 0;
    // A medley starts at the first barline behind the song's latest event.
    // The song's own tracks take the file's material only once all of it
    // was read and found fit to be saved: until then it goes into tracks of
    // its own, one for each of them.
    std::vector<TTRACK*> own;
    std::vector<std::unique_ptr<TTRACK>> appended;
    if (mode == kSmfMedley) {
        reader.base = song.EndBarline();
        for (TTRACK* t = song.tracks; t && static_cast<int>(own.size()) < oldCount; t = t->next)
            own.push_back(t);
        appended.resize(own.size());
    }

    // What the file holds of a damaged track is kept (its end added); the
    // user is told of every damage at the end.
    std::vector<std::string> damage = DamageSentences(judged, firstTrack);
    bool beyondLimit = false;
    int sequenceRead = 0; // track chunks read (not XF)
    for (const common::SmfTrackJudgement* chunk : chunks) {
        TTRACK* target = nullptr;
        int index = 0;
        if (!chunk->xf() && static_cast<size_t>(sequenceRead) < own.size()) {
            index = sequenceRead;
            std::unique_ptr<TTRACK>& more = appended[static_cast<size_t>(index)];
            if (!more)
                more = std::make_unique<TTRACK>(own[static_cast<size_t>(index)]->name);
            target = more.get();
        } else if (song.trackCount < kSmfMaxTracks) {
            target = song.AddTrack(chunk->xf() ? std::string(chunk->id, 4) : TTRACK::kNoName);
            index = song.trackCount - 1;
        }
        if (!target) {
            beyondLimit = true;
            break;
        }
        if (!chunk->xf())
            ++sequenceRead;
        // A chunk is read as far as the judgement lets; an empty chunk (as
        // a track without events is written) holds nothing.
        reader.chunkNumber = index;
        reader.xfChunk = chunk->xf();
        if (chunk->readable > 0)
            ReadTrack(reader, image + chunk->body(), static_cast<size_t>(chunk->readable), *target);
        if (reader.full)
            break; // the rest of the file is left out
    }
    // A format-0 file of several track chunks is read chunk by chunk (and
    // saved as format 1).
    const std::string format0 = common::SmfFormat0Note(
        judged, "このフォーマット 0 のファイルにはトラックのチャンクが %d 個あります。チャンクごとに一つのトラックとして読みました"
                "（保存するとフォーマット 1 になります）。");
    if (!format0.empty())
        TellReadNotice(format0);
    if (beyondLimit)
        damage.push_back("曲のトラックは " + std::to_string(kSmfMaxTracks) + " までです。このファイルの最初の " +
                         std::to_string(song.trackCount - firstTarget) + " トラックだけを読みました。");

    // Whatever is read can be saved: a file that would leave a pause longer
    // than a file holds (a division converted upwards, a medley that starts
    // far behind a track's last event) is refused, and the song stays as it
    // was.
    if (std::optional<LongPause> pause = LongPauseOfMerge(song, oldCount, mode == kSmfAddTracks, own, appended,
                                                          reader.base)) {
        song.DeleteTracksFrom(oldCount);
        head.Restore(song);
        TellReadNotice("この MIDI ファイルは読み込みません。読み込んだ曲では、" + LongPauseText(*pause) + "。");
        return 0;
    }
    // The medley's material goes behind the song's own tracks; those that
    // take none end where it starts.
    for (size_t i = 0; i < own.size(); ++i) {
        TTRACK& track = *own[i];
        TTRACK* more = appended[i].get();
        if (!more || !more->events) {
            song.CloseTrackEnd(track, reader.base, templates);
            continue;
        }
        uint32_t unused;
        TEVENT** tail = OpenTrackEnd(track, unused);
        *tail = more->events;
        track.eventCount += more->eventCount;
        more->events = nullptr;
        more->eventCount = 0;
        track.name = more->name;
        std::memcpy(track.registers, more->registers, sizeof track.registers);
    }

    int index = 0;
    for (TTRACK* t = song.tracks; t && index < song.trackCount; t = t->next, ++index)
        if (index >= oldCount)
            host->AddTrackListEntry(TrackListEntry(index, t->name));

    if (song.tempo == 1)
        song.tempo = 120;
    song.Rebuild(templates);
    if (!damage.empty()) {
        // Losses end what is read of a track or of the file; otherwise only
        // the parts named are left out.
        std::string text = common::SmfLossClauses(judged).empty() && !beyondLimit
                               ? "このファイルは壊れています。次のものを除いて取り込みました。"
                               : "このファイルは壊れています。読めたところまでを取り込みました。";
        for (const std::string& d : damage)
            text += "\n" + d;
        TellReadNotice(text);
    }
    if (reader.full) {
        TellReadNotice(common::ScoreCutMessageJapanese(reader.fullChunk, song.TickToPosition(reader.fullTick).measure));
    }
    if (!damage.empty() || reader.full)
        host->PartsLeftOut();
    if (reader.refusedMeters > 0)
        // The event stays in the song (and in the file saved): only the
        // event lists' measures are counted without it.
        TellReadNotice("拍子記号 " + std::to_string(reader.refusedMeters) +
                       " 個は、この曲の分解能では拍が整数のティックにならないため、イベント一覧の小節の数え方には使いません"
                       "（最初のもの: " + reader.firstRefused + "）。イベントは曲に残ります。");
    return 1;
}

// ---------------------------------------------------------------- writer

bool AtomicFileSink::Append(const void* data, size_t size)
{
    return file_.write(data, size);
}

bool AtomicFileSink::WriteAt(long long offset, const void* data, size_t size)
{
    return file_.writeAt(offset, data, size);
}

long long AtomicFileSink::Size() const
{
    return file_.size();
}

bool MemorySink::Append(const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return true;
}

bool MemorySink::WriteAt(long long offset, const void* data, size_t size)
{
    if (offset < 0)
        return false;
    size_t off = static_cast<size_t>(offset);
    if (bytes.size() < off + size)
        bytes.resize(off + size);
    std::memcpy(bytes.data() + off, data, size);
    return true;
}

int writeSMF(SmfHost* host, const TSONG& song, SmfSink& out, uint8_t* buffer, std::string* refusal)
{
    if (!buffer)
        return 1;
    auto refuse = [&](std::string why) {
        if (refusal)
            *refusal = std::move(why);
        return 0;
    };
    SmfHost none;
    if (!host)
        host = &none;

    // Format 0 holds one track; XF pseudo-tracks follow the tracks under
    // their ids, and the header counts the track chunks alone.
    int tracks = 0;
    int trackChunks = 0;
    for (TTRACK* t = song.tracks; t && tracks < song.trackCount; t = t->next, ++tracks)
        if (!WrittenAsXfChunk(*t, tracks))
            ++trackChunks;
    if (tracks > static_cast<int>(kSmfMaxTracks))
        return refuse("the song has " + std::to_string(tracks) + " tracks, more than a MIDI file can hold (" +
                      std::to_string(kSmfMaxTracks) + ")");
    bool format0 = song.format == 0 && trackChunks <= 1;
    int format = song.format == 0 && !format0 ? 1 : song.format;

    host->SetStatusText("writeSMF header");
    uint8_t header[14];
    std::memcpy(header, "MThd", 4);
    common::putBigEndian(header + 4, 4, 6);
    common::putBigEndian(header + 8, 2, static_cast<uint32_t>(format));
    common::putBigEndian(header + 10, 2, static_cast<uint32_t>(trackChunks));
    common::putBigEndian(header + 12, 2, static_cast<uint32_t>(song.division));
    if (!out.WriteAt(0, header, sizeof header))
        return 0;

    std::vector<uint8_t> large;
    int i = 0;
    for (TTRACK* t = song.tracks; t && i < tracks; t = t->next, ++i) {
        host->SetStatusText("writeSMF track" + std::to_string(i));
        long long chunkStart = out.Size();
        size_t pending = 0;
        const bool xfChunk = WrittenAsXfChunk(*t, i);
        if (xfChunk)
            std::memcpy(buffer, t->name.data(), 4); // an XF id
        else
            std::memcpy(buffer, "MTrk", 4);
        std::memset(buffer + 4, 0, 4);
        pending = 8;
        auto flush = [&]() {
            bool ok = pending == 0 || out.Append(buffer, pending);
            pending = 0;
            return ok;
        };

        // Events out of time order (which the list operations never make) go
        // out with delta 0 rather than as a wrapped number.
        PauseWalk walk;
        const TEVENT* last = nullptr;
        for (const TEVENT* e = t->events; e; e = e->next) {
            last = e;
            const uint32_t delta = walk.Next(e->tick);
            if (delta > kSmfMaxDelta) {
                // A longer pause takes five bytes, which no reader takes:
                // the file would end there for every program that reads it.
                return refuse(LongPauseText({i, delta, e->tick}));
            }
            size_t bytes = e->GetBytes(nullptr, true);
            size_t need = static_cast<size_t>(common::varLenSize(delta)) + bytes;
            if (pending + need > kSmfBufferSize && !flush())
                return 0;
            if (need > kSmfBufferSize) {
                // Too large for the buffer: written on its own.
                large.resize(need);
                int v = common::putVarLen(large.data(), delta);
                e->GetBytes(large.data() + v, true);
                if (!out.Append(large.data(), need))
                    return 0;
                large.clear();
                large.shrink_to_fit();
                continue;
            }
            pending += static_cast<size_t>(common::putVarLen(buffer + pending, delta));
            pending += e->GetBytes(buffer + pending, true);
            if (pending > kSmfFlushAt && !flush())
                return 0;
        }
        // A track must end with its end-of-track event, or no reader takes
        // it: a track with no event at all too (an XF chunk is not a track
        // and stays as it was).
        if (last ? !last->IsEndOfTrack() : !xfChunk) {
            if (pending + 4 > kSmfBufferSize && !flush())
                return 0;
            const uint8_t eot[4] = {0x00, 0xFF, 0x2F, 0x00};
            std::memcpy(buffer + pending, eot, 4);
            pending += 4;
        }
        if (!flush())
            return 0;
        uint8_t len[4];
        common::putBigEndian(len, 4, static_cast<uint32_t>(out.Size() - chunkStart - 8));
        if (!out.WriteAt(chunkStart + 4, len, 4))
            return 0;
    }
    return 1;
}

bool WriteSmfFile(SmfHost* host, const TSONG& song, const std::string& path, std::string* error)
{
    platform::AtomicFile file;
    if (!file.open(path)) {
        if (error)
            *error = file.error();
        return false;
    }
    std::vector<uint8_t> buffer(kSmfBufferSize);
    AtomicFileSink sink(file);
    std::string refusal;
    if (!writeSMF(host, song, sink, buffer.data(), &refusal)) {
        if (error)
            *error = !refusal.empty()        ? path + ": " + refusal
                     : file.error().empty() ? "cannot write " + path
                                            : file.error();
        file.abandon();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

bool WriteSmfImage(SmfHost* host, const TSONG& song, std::vector<uint8_t>& image)
{
    MemorySink sink;
    std::vector<uint8_t> buffer(kSmfBufferSize);
    if (!writeSMF(host, song, sink, buffer.data()))
        return false;
    image = std::move(sink.bytes);
    return true;
}

// ---------------------------------------------------------------- converters

size_t hexToBytes(std::vector<uint8_t>& out, const std::string& text)
{
    out.clear();
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c == 'x')
            v = 0;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out.size();
}

TEVENT* eventFromBytes(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0 || bytes[0] < 0x80)
        return nullptr;
    auto at = [&](size_t i) -> uint8_t { return i < size ? bytes[i] : 0; };
    uint8_t st = bytes[0];
    uint8_t ch = st & 0x0F;
    switch (st & 0xF0) {
    case 0x80:
        return new TNOTEOFF(0, at(2), at(1), st);
    case 0x90:
        return new TNOTEON(0, at(2), at(1), st);
    case 0xA0:
        return new TKEYPRESS(0, at(2), at(1), st);
    case 0xB0:
        if (at(1) == 6 || at(1) == 38) {
            uint8_t msb = at(2), lsb = at(3);
            bool rpn = msb == 0;
            auto* first = new TCONTROL(0, msb, rpn ? 101 : 99, 0xB0 | ch);
            auto* second = new TCONTROL(0, lsb, rpn ? 100 : 98, 0xB0 | ch);
            first->next = second;
            second->next = new TRPN(0, lsb, msb, 0, at(1), st);
            return first;
        }
        return new TCONTROL(0, at(2), at(1), st);
    case 0xC0: {
        uint8_t msb = at(2), lsb = at(3);
        auto* first = new TCONTROL(0, msb, 0, 0xB0 | ch);
        auto* second = new TCONTROL(0, lsb, 32, 0xB0 | ch);
        first->next = second;
        second->next = new TPROGRAM(0, lsb, msb, at(1), st);
        return first;
    }
    case 0xD0:
        return new TCHPRESS(0, at(1), st);
    case 0xE0:
        return new TPITCH(0, at(2), at(1), st);
    }
    if (st == 0xFF) {
        if (size < 2)
            return nullptr;
        size_t avail = size >= 3 ? size - 3 : 0;
        size_t n = std::min<size_t>(at(2), avail);
        return MakeMeta(0, bytes[1], static_cast<int32_t>(n), bytes + std::min<size_t>(3, size));
    }
    if (st == 0xF0)
        return new TEXCLUSIVE(0, static_cast<int32_t>(size - 1), bytes + 1);
    return nullptr;
}
