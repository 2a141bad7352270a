#include "tonepad/formats/smfread.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/smfjudge.h"
#include "common/smfnum.h"
#include "common/smftempo.h"
#include "common/smftoken.h"
#include "tonepad/formats/conductor.h"
#include "tonepad/formats/recordio.h"
#include "tonepad/formats/songend.h"

namespace tonepad {

uint16_t TimeBaseForDivision(uint32_t division, const std::vector<FileMetre>& metres)
{
    // A measure of each metre is a whole number of beats of whole steps,
    // and no longer than a gate reaches.
    auto holds = [&metres](uint32_t timeBase) {
        for (const FileMetre& mt : metres)
            if (timeBase * 4 % mt.denominator != 0 || MeasureSteps(mt.numerator, mt.denominator, timeBase) == 0)
                return false;
        return true;
    };
    if (division == 0)
        return 48;
    for (uint32_t timeBase = division; timeBase <= kMaxSongTimeBase; timeBase += division)
        if (holds(timeBase))
            return static_cast<uint16_t>(timeBase);
    // Steps this fine make a measure longer than a gate reaches: the finest
    // time base that holds the measures, or a divisor of the division not
    // much coarser (which keeps the ticks on its grid where they are).
    uint32_t finest = 0;
    for (uint32_t timeBase = std::min(division - 1, kMaxSongTimeBase); timeBase >= 1 && !finest; --timeBase)
        if (holds(timeBase))
            finest = timeBase;
    if (finest == 0)
        return 48; // no time base holds them: the reader refuses the metre
    for (uint32_t k = 2; division / k >= finest / 2 && division / k >= 1; ++k)
        if (division % k == 0 && division / k <= finest && holds(division / k))
            return static_cast<uint16_t>(division / k);
    return static_cast<uint16_t>(finest);
}

namespace {

// The song's key (the first of its key changes, which a sequence file's
// header keeps) is the key its notes sound in, by the rule every reader of
// the suite takes it by (SmfJudgement::keyTrack): where tracks begin in
// other keys at one step (the parts of a transposing score), that track's
// key stands first of those. The tracks keep their own keys.
void SoundingKeyFirst(Model& m, const common::SmfJudgement& judged)
{
    std::vector<KeyChange>& keys = m.song.keys;
    const int number = judged.keyTrack();
    const auto track = std::find_if(judged.tracks.begin(), judged.tracks.end(),
                                    [number](const common::SmfTrackJudgement& t) { return t.number == number; });
    if (keys.size() < 2 || track == judged.tracks.end() || track->keyRun.empty())
        return;
    for (size_t i = 1; i < keys.size() && keys[i].time == keys[0].time; ++i) {
        if (keys[i].sharps == track->keyRun.front()) {
            std::rotate(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i),
                        keys.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return;
        }
    }
}

} // namespace

std::vector<FileMetre> MetresOfFile(const uint8_t* image, const common::SmfJudgement& judged)
{
    std::vector<FileMetre> out;
    for (const common::SmfTrackJudgement& c : judged.tracks) {
        common::SmfTrackTokens tokens(image + c.body(), image + c.body() + c.readable,
                                      common::SmfRunning::KeptOverMetaAndSysex);
        common::SmfEvent e;
        while (tokens.next(e) == common::SmfNext::Event) {
            if (e.status != 0xFF || e.body.type != 0x58 || e.body.length != 4 || e.body.data[1] > 6)
                continue;
            const FileMetre mt{e.body.data[0], 1u << e.body.data[1]};
            if (MetreIsValid(mt.numerator, mt.denominator) &&
                std::none_of(out.begin(), out.end(), [&mt](const FileMetre& o) {
                    return o.numerator == mt.numerator && o.denominator == mt.denominator;
                }))
                out.push_back(mt);
        }
    }
    return out;
}

namespace {

// What the reading of one file keeps across its tracks.
struct SongState {
    int type = kReadSong;
    uint32_t division = 480;
    // The metre and key at time 0 are the defaults we put there (the file's
    // own, when it has them at time 0, replace them).
    bool defaultMetre = false;
    bool defaultKey = false;
    // The first title text and second text of the file fill their fields;
    // later ones are kept as comments.
    bool titleTaken = false;
    bool secondTaken = false;
    // The last track chunk said to end with notes that have no note-off
    // (a format-0 chunk is read once per channel; it is said once).
    int hangingTold = -1;
    // The file's tempos where they fall (song steps), to tell how far the
    // song's end moves and which changes move between its steps.
    struct TempoMark {
        uint32_t microseconds;
        uint64_t ticks; // where it falls in the file
    };
    std::vector<TempoMark> tempos;
    // Where the file's last note ends (its ticks), to tell how far the end
    // of the song moves.
    uint64_t lastNoteEnd = 0;
    // Where the file's last track ends (its latest end of track, in ticks):
    // the end of the song, which may lie well after its last note.
    uint64_t fileEnd = 0;
    // Notes shorter than the file's (its note-offs paired with its note-ons
    // first in, first out): ended where their key is struck again while they
    // sound (a song sounds a key once on a channel, but at one tick), and
    // the notes that strike then end at the first note-off after, which the
    // file gives the note they ended.
    uint32_t endedByStrike = 0;
    // Tempo metas of 0 microseconds a quarter note, read as 120.
    uint32_t zeroTempos = 0;
    // Texts that become comments (a MIDI file gets them back as markers),
    // by meta type.
    uint32_t textsAsComments[16] = {};
    // Meta events no song holds, left out: by type.
    uint32_t metasLeftOut[256] = {};
    // Channel prefixes, which name a channel the track's events carry.
    uint32_t channelPrefixes = 0;
    // Port changes after the start of a track, and SMPTE offsets after the
    // start of the song: a track plays on one port, a song starts once.
    uint32_t portChanges = 0;
    uint32_t lateSmpte = 0;
    // Texts cut to the song field they fill; texts that fill one up to a
    // zero byte they hold (a field ends at its first).
    uint32_t namesCut = 0;
    TextsEndedAtZero fieldsEndedAtZero;
    bool titleCut = false;
    // Note-ons between two steps of the song's time base, moved to the
    // step before.
    uint64_t notesMoved = 0;
    // Notes struck and released at one step: they have no length.
    uint32_t noLength = 0;
    // Exclusives sent in packets come back as one message of their bytes:
    // `exclusivesSpread`, those whose packets lay at more than one time (sent
    // whole at the time of the first); `exclusivesUnclosed`, those whose end
    // never came (closed with an F7); `escapesLeftOut`, F7 events outside a
    // message that hold no whole exclusive (a song sends no other bytes).
    uint32_t exclusivesSpread = 0;
    uint32_t exclusivesUnclosed = 0;
    uint32_t escapesLeftOut = 0;
    // The last track chunk said to need more events than a track holds, and
    // the measure it was read up to (a format-0 chunk is read once per
    // channel: each pass that stops elsewhere says so).
    int fullTold = -1;
    int32_t fullToldMeasure = 0;
};

enum class Step { Next, End, Fail };

class TrackConverter {
public:
    // `chunk` is the number of the track chunk in the file (from 0, as the
    // programs number tracks), for notices.
    TrackConverter(Model& m, SongState& s, TrackRecord* t, uint32_t mask, const uint8_t* data, size_t size, int chunk)
        : m_(m), s_(s), t_(t), mask_(mask), chunk_(chunk), begin_(data), p_(data), end_(data + size),
          open_(128 * 256, 0), owed_(128 * 256, 0)
    {
    }

    int Run();
    // The track is cut short before the data end (said already): notes
    // still sounding there end there, unsaid.
    void MarkCut() { cut_ = true; }
    // The chunk is an XF chunk: it holds the song's texts (its lyrics above
    // all), each kept as a comment where it falls; its other events are
    // left out, as every reader leaves them out (said with what the file
    // loses).
    void TakeTextsOnly(std::string id)
    {
        xf_ = true;
        xfId_ = std::move(id);
    }

private:
    uint32_t timeBase() const { return m_.song.timeBase; }
    // Whether the track's reading is still at its first step.
    bool atStart() const { return position_ == start_; }
    bool separationPassOfOtherChannel() const { return mask_ != 0 && mask_ != 1; }
    bool broken(const std::string& what)
    {
        m_.ShowNotice("Not Supported Data : " + what);
        return false;
    }

    bool ensureDefaults();
    int64_t measureFrom(int64_t at) const;
    bool distribute(int64_t d);
    bool addStep(int64_t s);
    bool measureEnd();
    SeqEvent* append();
    bool comment(const uint8_t* data, size_t len);
    Step meta();
    Step sysex(uint8_t status);
    bool exclusive(const uint8_t* data, size_t len);
    void endPackets();
    Step channelMessage(uint8_t status);
    Step passOver(uint8_t status, bool taken);
    bool noteOff(uint8_t note, uint8_t tag, int release);
    bool endOpenNote(uint8_t note, uint8_t tag, bool* lasting = nullptr, int release = -1);
    uint32_t struckNowCount(uint8_t note, uint8_t tag);
    bool restrike(uint8_t note, uint8_t tag);
    Step cutShort(const uint8_t* at, const std::string& what);
    void sayFull();
    void closeOpenNotes();
    void endHangingNotes();
    uint16_t& openCount(uint8_t note, uint8_t tag) { return open_[note * 256u + tag]; }
    uint16_t& owedCount(uint8_t note, uint8_t tag) { return owed_[note * 256u + tag]; }

    Model& m_;
    SongState& s_;
    TrackRecord* t_;
    uint32_t mask_;
    int chunk_;
    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;

    common::SmfRunningStatus running_{common::SmfRunning::KeptOverMetaAndSysex};
    uint64_t ticks_ = 0;
    int64_t converted_ = 0;
    int64_t remaining_ = 0; // steps left in the current measure
    int64_t position_ = 0;  // song steps of the track so far
    int64_t start_ = 0;     // where the track's reading began
    int64_t measureStart_ = 0; // where the current measure began
    uint8_t runningChannel_ = 0;
    int32_t floor_ = 0; // events before this index are never looked at again
    uint32_t onCount_[128] = {};
    std::vector<uint16_t> open_; // open notes by note number and channel tag
    uint32_t totalOpen_ = 0;
    bool memoTaken_ = false;
    // The notes the last bar line carried on, each with the note it goes on
    // from: a note that ends right at the bar line takes its carried note
    // back (see noteOff).
    struct Carried {
        int32_t note;      // the open note after the 0xFD
        int32_t continues; // the note before the bar line
    };
    std::vector<Carried> carried_;
    // Notes that a new strike of their key ended before their note-off came,
    // by note number and channel tag: that many note-offs of the key are
    // still owed (see noteOff).
    std::vector<uint16_t> owed_;
    // The tick of the last new strike that ended a sounding note, by note
    // number and channel tag: an owed note-off that comes right there ends
    // the note where the file ends it.
    std::unordered_map<uint32_t, uint64_t> endedAt_;
    bool cut_ = false; // the track was cut short: the rest is left out
    bool full_ = false; // the track holds as many events as a track can
    // The exclusive message whose packets are still coming: the event that
    // holds its bytes (a copy: the handle of its bytes stays, its index may
    // not), whether there is one (a full track takes none), the ticks of its
    // first packet and whether a packet came at another time.
    common::SmfExclusivePackets packets_;
    SeqEvent openExclusive_;
    bool exclusiveHeld_ = false;
    uint64_t exclusiveTicks_ = 0;
    bool exclusiveSpread_ = false;
    bool xf_ = false;   // an XF chunk: texts only
    std::string xfId_;
    // The track, or XF chunk, as notices name it.
    std::string chunkName() const { return xf_ ? "The chunk \"" + xfId_ + "\"" : Format("Track %d", chunk_); }
};

SeqEvent* TrackConverter::append()
{
    // A full track takes no more: the reading stops here, and Run says
    // what is left out.
    if (t_->eventCount >= kMaxTrackEvents) {
        full_ = true;
        return nullptr;
    }
    SeqEvent* e = AppendEvent(m_, t_);
    if (e)
        e->clear();
    return e;
}

bool TrackConverter::ensureDefaults()
{
    if (m_.song.keys.empty()) {
        m_.InitKeyList();
        s_.defaultKey = true;
    }
    if (m_.song.metres.empty()) {
        const SetupDefaults& d = m_.setup;
        int32_t len = MeasureSteps(d.metreNumerator, d.metreDenominator, timeBase());
        if (len == 0 || !m_.SetMetre(0, d.metreNumerator, d.metreDenominator))
            return broken(Format("metre %u/%u", d.metreNumerator, d.metreDenominator));
        s_.defaultMetre = true;
        if (position_ == 0)
            remaining_ = len;
    }
    return true;
}

bool TrackConverter::addStep(int64_t s)
{
    SeqEvent* last = m_.EventIfAny(t_, t_->eventCount - 1);
    if (!last || !IsTimed(last->kind())) {
        last = append();
        if (!last)
            return false;
        last->setKind(0); // a rest: note 0, gate 0, velocity 0
    }
    last->setStep(static_cast<uint32_t>(last->step() + s));
    return true;
}

// Closes the measure: a 0xFD, and every note still open in it reaches one
// step past the bar line and goes on in a new note after it.
bool TrackConverter::measureEnd()
{
    SeqEvent* fd = append();
    if (!fd)
        return false;
    fd->setKind(kKindMeasureEnd);
    const int32_t fdIndex = t_->eventCount - 1;
    carried_.clear();
    if (totalOpen_ > 0) {
        int64_t sum = 0;
        for (int32_t j = fdIndex - 1; j >= floor_; --j) {
            SeqEvent e = *m_.EventIfAny(t_, j);
            if (IsTimed(e.kind()))
                sum += e.step();
            if (IsNote(e.kind()) && e.velocity() > 0 && e.gate() == 0) {
                m_.EventIfAny(t_, j)->setGate(static_cast<uint16_t>(std::min<int64_t>(sum + 1, 0xFFFF)));
                // A track that plays on more than one channel: the note goes
                // on on its own channel, not on the one the track's last
                // message was on (it would be struck anew there).
                if (mask_ == 0 && e.tag() != runningChannel_) {
                    SeqEvent* c = append();
                    if (!c)
                        return false;
                    c->setKind(kKindMidiChannel);
                    c->setValue1(e.tag());
                    runningChannel_ = e.tag();
                }
                SeqEvent* n = append();
                if (!n)
                    return false;
                n->setKind(e.kind());
                n->setVelocity(e.velocity());
                n->setTag(e.tag());
                carried_.push_back({t_->eventCount - 1, j});
            }
        }
    }
    floor_ = fdIndex + 1;
    return true;
}

// The steps of the measure that starts at `at`: a measure of the metre in
// force there, cut short where the next metre change falls inside it (a
// metre change starts a measure wherever a file puts it, so that each
// change stays at its step and every track has the same measures). 0
// without a metre.
int64_t TrackConverter::measureFrom(int64_t at) const
{
    const MetreChange* mc = m_.MetreAt(static_cast<uint32_t>(at));
    if (!mc)
        return 0;
    int64_t len = MeasureSteps(mc->numerator, mc->denominator, timeBase());
    for (const MetreChange& next : m_.song.metres)
        if (next.time > at) {
            len = std::min<int64_t>(len, next.time - at);
            break;
        }
    return len;
}

bool TrackConverter::distribute(int64_t d)
{
    while (d >= remaining_) {
        if (!addStep(remaining_) || !measureEnd())
            return false;
        d -= remaining_;
        position_ += remaining_;
        measureStart_ = position_;
        if (position_ > std::numeric_limits<int32_t>::max()) {
            m_.ShowNotice("Off Limit");
            return false;
        }
        remaining_ = measureFrom(position_);
        if (remaining_ == 0)
            return broken("a measure the editor cannot carry");
    }
    if (d > 0) {
        if (!addStep(d))
            return false;
        remaining_ -= d;
        position_ += d;
    }
    return true;
}

std::string_view AsText(const uint8_t* data, size_t len)
{
    return std::string_view(reinterpret_cast<const char*>(data), len);
}

bool TrackConverter::comment(const uint8_t* data, size_t len)
{
    SeqEvent* e = append();
    if (!e)
        return false;
    e->setKind(kKindComment);
    std::vector<uint8_t> text(data, data + len);
    text.push_back(0);
    return AttachNew(m_, *e, std::move(text));
}

Step TrackConverter::meta()
{
    common::SmfTrackTokens tokens(p_ + 1, end_, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfBody body;
    const common::SmfBodyRead read = tokens.metaBody(body);
    if (read == common::SmfBodyRead::NoType)
        return Step::End;
    const uint8_t type = body.type;
    // A length of more than four bytes claims more than any track holds.
    if (read != common::SmfBodyRead::Ok)
        return cutShort(p_, Format("a meta event FF %02X", type));
    const uint32_t len = body.length;
    const uint8_t* d = body.data;
    p_ = tokens.pos();
    if (separationPassOfOtherChannel() && type != 0x20 && type != 0x21 && type != 0x2F)
        return Step::Next;
    // A meta event of a length or value that no reader of the suite takes
    // is left out, as every reader leaves it out (said with what the file
    // loses).
    if (!common::SmfMetaUsable(type, d, len))
        return Step::Next;
    // An XF chunk's texts fill no field of the song or a track: each is a
    // comment where it falls, as a lyric of a track is.
    if (xf_ && type >= 0x01 && type <= 0x0F) {
        if (type != 0x06)
            ++s_.textsAsComments[type];
        return comment(d, len) ? Step::Next : Step::Fail;
    }
    const bool song = s_.type == kReadSong;
    switch (type) {
    // A text at the start of the song or track fills its field; any other
    // (a second one, or one later in the song) is a comment where it falls.
    case 0x01:
        if (song && !s_.titleTaken && atStart()) {
            const std::string_view text = s_.fieldsEndedAtZero.Count(AsText(d, len));
            PutTextField(reinterpret_cast<uint8_t*>(m_.song.title), 64, text, ' ');
            s_.titleTaken = true;
            s_.titleCut = text.size() > 64;
            return Step::Next;
        }
        ++s_.textsAsComments[type];
        return comment(d, len) ? Step::Next : Step::Fail;
    case 0x02:
        if (song && !s_.secondTaken && atStart()) {
            const std::string_view text = s_.fieldsEndedAtZero.Count(AsText(d, len));
            PutTextField(reinterpret_cast<uint8_t*>(m_.song.secondText), 64, text, ' ');
            s_.secondTaken = true;
            if (text.size() > 64)
                m_.ShowLeftOut(Format("The copyright text is cut to 64 of its %zu bytes.", text.size()));
            return Step::Next;
        }
        ++s_.textsAsComments[type];
        return comment(d, len) ? Step::Next : Step::Fail;
    case 0x03:
        if (!memoTaken_ && atStart()) {
            const std::string_view text = s_.fieldsEndedAtZero.Count(AsText(d, len));
            PutTextField(reinterpret_cast<uint8_t*>(t_->memo), 36, text, ' ');
            memoTaken_ = true;
            if (text.size() > 36)
                ++s_.namesCut;
            return Step::Next;
        }
        ++s_.textsAsComments[type];
        return comment(d, len) ? Step::Next : Step::Fail;
    case 0x20:
        if (mask_ == 0 || mask_ == 1)
            ++s_.channelPrefixes;
        // A track of one channel of a format-0 file takes no other's.
        if (t_->channel == 255 && (mask_ == 0 || (mask_ & (1u << (d[0] & 0x0F))))) {
            t_->channel = d[0] & 0x0F;
            runningChannel_ = static_cast<uint8_t>(t_->channel + t_->port * 16);
        }
        return Step::Next;
    case 0x21: {
        // A track's port is where it starts; a later change would move the
        // whole track (one that names the port it is on changes nothing).
        const uint8_t port = d[0] > 3 ? 0 : d[0];
        if (atStart())
            t_->port = port;
        else if (port != t_->port && (mask_ == 0 || mask_ == 1))
            ++s_.portChanges;
        return Step::Next;
    }
    case 0x2F:
        // The end of the track, whatever it holds.
        s_.fileEnd = std::max(s_.fileEnd, ticks_);
        endHangingNotes();
        if (t_->eventCount > 0 && remaining_ >= 1) {
            if (!addStep(remaining_))
                return Step::Fail;
            SeqEvent* fd = append();
            if (!fd)
                return Step::Fail;
            fd->setKind(kKindMeasureEnd);
        }
        return Step::End;
    case 0x51: {
        const uint32_t us = common::readBigEndian(d, 3);
        // To the nearest whole tempo (a file's 90 is 666667 microseconds);
        // a tempo of 0 counts as 500000 microseconds. The rule holds it to
        // 32767 a minute. The song keeps the file's own microseconds too, for
        // a MIDI file written from it (a tempo of 0 is not kept: it is read
        // as 120, which is said).
        const uint32_t tempo = common::QuarterNotesPerMinute(us);
        if (us == 0 && song)
            ++s_.zeroTempos;
        if (song)
            s_.tempos.push_back({us ? us : 500000, ticks_});
        if (position_ == 0 && song) {
            m_.SetSongTempo(static_cast<uint16_t>(tempo));
            m_.song.currentTempo = m_.song.songTempo;
            m_.song.tempoFactor = 64;
            m_.song.fileStartMicroseconds = us;
            return Step::Next;
        }
        // The factor nearest to the file's exact tempo. A change beyond what
        // a factor holds (1 to 255 64ths of the song's tempo) is held at the
        // nearest it holds; a file that holds the song's tempos as factors
        // says what they make of the file's (SayTemposHeldAsFactors).
        SeqEvent* e = append();
        if (!e)
            return Step::Fail;
        e->setKind(kKindTempo);
        e->setWide(static_cast<int32_t>(tempo));
        e->setU8(10, NearestFactor(us, m_.song.songTempo));
        e->setU8(11, 0);
        e->setFileMicroseconds(us);
        return Step::Next;
    }
    case 0x54:
        if (song && position_ != 0) {
            ++s_.lateSmpte;
        } else if (song) {
            uint8_t* sm = m_.song.smpte;
            sm[0] = (d[0] >> 5) & 3;
            sm[1] = d[0] & 0x1F;
            std::memcpy(sm + 2, d + 1, 4);
        }
        return Step::Next;
    case 0x58: {
        // The rule gives denominators of 2 to 64, which every time base
        // steps through.
        const uint32_t numerator = d[0];
        const uint32_t denominator = 1u << d[1];
        const int32_t len58 = MeasureSteps(numerator, denominator, timeBase());
        if (!MetreIsValid(numerator, denominator) || len58 == 0)
            return Step::Next;
        std::vector<MetreChange>& metres = m_.song.metres;
        // The clicks go with the metre (an entry already at that time, from
        // another track, stays as it is).
        if (position_ == 0 && s_.defaultMetre && !metres.empty() && metres.front().time == 0) {
            metres.front() = {static_cast<uint16_t>(numerator), static_cast<uint16_t>(denominator), 0, d[2], d[3]};
            s_.defaultMetre = false;
        } else {
            m_.SetMetre(static_cast<uint32_t>(position_), static_cast<uint16_t>(numerator),
                        static_cast<uint16_t>(denominator), d[2], d[3]);
        }
        // A change inside a measure ends it here, a measure of its own
        // length; a whole new measure starts.
        if (position_ > measureStart_) {
            if (!measureEnd())
                return Step::Fail;
            measureStart_ = position_;
        }
        remaining_ = measureFrom(position_);
        if (remaining_ == 0)
            remaining_ = len58;
        return Step::Next;
    }
    case 0x59: {
        const int sharps = static_cast<int8_t>(d[0]);
        SeqEvent* e = append();
        if (!e)
            return Step::Fail;
        e->setKind(kKindMusicKey);
        const uint8_t keyByte = KeyByte(sharps, d[1] != 0);
        SetKeyEvent(*e, keyByte);
        std::vector<KeyChange>& keys = m_.song.keys;
        if (position_ == 0 && s_.defaultKey && !keys.empty() && keys.front().time == 0) {
            keys.front().sharps = static_cast<int16_t>(sharps);
            keys.front().minor = d[1];
            s_.defaultKey = false;
        } else if (std::none_of(keys.begin(), keys.end(), [&](const KeyChange& k) {
                       return k.time == position_ && k.sharps == sharps && k.minor == d[1];
                   })) {
            // The same key at the same time in another track is the one
            // key change already listed.
            m_.AddKeyChange(static_cast<uint32_t>(position_), keyByte);
        }
        return Step::Next;
    }
    default:
        // Texts of every kind are comments; the other metas (a sequence
        // number, a sequencer's own data) are no text and have no place.
        if (type >= 0x01 && type <= 0x0F) {
            if (type != 0x06)
                ++s_.textsAsComments[type];
            return comment(d, len) ? Step::Next : Step::Fail;
        }
        ++s_.metasLeftOut[type];
        return Step::Next;
    }
}

// A track exclusive of the message bytes after F0 (closed with an F7 when
// they do not end in one).
bool TrackConverter::exclusive(const uint8_t* data, size_t len)
{
    SeqEvent* e = append();
    if (!e)
        return false;
    e->setKind(kKindTrackExclusive);
    std::vector<uint8_t> bytes{0, 0};
    bytes.insert(bytes.end(), data, data + len);
    if (len == 0 || data[len - 1] != 0xF7)
        bytes.push_back(0xF7);
    if (!AttachNew(m_, *e, std::move(bytes)))
        return false;
    openExclusive_ = *e;
    return true;
}

// The message open when its packets stop coming (another message begins,
// or the track ends) keeps the F7 it was given.
void TrackConverter::endPackets()
{
    if (!packets_.open())
        return;
    ++s_.exclusivesUnclosed;
    packets_ = common::SmfExclusivePackets();
    exclusiveHeld_ = false;
}

// An exclusive sent in packets is one message of the song, of the bytes the
// synthesizer gets from them: a track exclusive holds a whole message, and
// each packet sent as one would send other bytes (an F0 before each, an F7
// after each).
Step TrackConverter::sysex(uint8_t status)
{
    common::SmfTrackTokens tokens(p_ + 1, end_, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfBody body;
    if (tokens.sysexBody(body) != common::SmfBodyRead::Ok)
        return cutShort(p_, "a system exclusive");
    const uint8_t* q = body.data;
    const uint32_t len = body.length;
    p_ = tokens.pos();
    if (mask_ != 0 && mask_ != 1)
        return Step::Next;
    if (status == 0xF0)
        endPackets();
    switch (packets_.take(status, q, len)) {
    case common::SmfPacket::Whole:
        return exclusive(q, len) ? Step::Next : Step::Fail;
    case common::SmfPacket::First:
        if (!exclusive(q, len))
            return Step::Fail;
        exclusiveHeld_ = true;
        exclusiveTicks_ = ticks_;
        exclusiveSpread_ = false;
        return Step::Next;
    case common::SmfPacket::Continued:
    case common::SmfPacket::Last: {
        const bool last = !packets_.open();
        if (ticks_ != exclusiveTicks_ && !exclusiveSpread_) {
            exclusiveSpread_ = true;
            ++s_.exclusivesSpread;
        }
        // The bytes go before the F7 that closes what came so far.
        std::vector<uint8_t>* bytes = exclusiveHeld_ ? m_.AttachedBytes(openExclusive_) : nullptr;
        if (bytes && !bytes->empty())
            bytes->insert(bytes->end() - 1, q, q + (last ? len - 1 : len));
        if (last)
            exclusiveHeld_ = false;
        return Step::Next;
    }
    case common::SmfPacket::Escape:
        // An escape that holds a whole exclusive is that exclusive; any
        // other bytes have no place in a song.
        if (len >= 2 && q[0] == 0xF0 && q[len - 1] == 0xF7)
            return exclusive(q + 1, len - 1) ? Step::Next : Step::Fail;
        ++s_.escapesLeftOut;
        return Step::Next;
    }
    return Step::Next;
}

// An event of an XF chunk other than a meta event: passed over.
Step TrackConverter::passOver(uint8_t status, bool taken)
{
    if (status == 0xF0 || status == 0xF7) {
        common::SmfTrackTokens tokens(p_ + 1, end_, common::SmfRunning::KeptOverMetaAndSysex);
        common::SmfBody body;
        if (tokens.sysexBody(body) != common::SmfBodyRead::Ok)
            return cutShort(p_, "a system exclusive");
        p_ = tokens.pos();
        return Step::Next;
    }
    if (status == 0 || status > 0xF0)
        return Step::End; // the judgement lets no reader read on from here
    if (taken)
        ++p_;
    const int n = common::SmfChannelDataBytes(status);
    if (end_ - p_ < n)
        return cutShort(p_, Format("a message %02X", status));
    p_ += n;
    return Step::Next;
}

// A note-off ends the note of its key that sounds. While a note-off is owed
// to a note that a new strike already ended, one that comes at the tick of
// a new strike is that owed one: the new strike sounds on to a note-off of
// its own instead of being lost as a note without length. A note-off that
// finds no note sounding pays what is owed. The note ended keeps the
// note-off's `release` velocity (-1: a note-on of velocity 0 ended it).
bool TrackConverter::noteOff(uint8_t note, uint8_t tag, int release)
{
    uint16_t& owed = owedCount(note, tag);
    if (owed > 0 && (openCount(note, tag) == 0 || struckNowCount(note, tag) > 0)) {
        --owed;
        s_.lastNoteEnd = std::max(s_.lastNoteEnd, ticks_);
        // Right where the new strike ended it: the note keeps its length.
        const auto at = endedAt_.find(note * 256u + tag);
        if (at != endedAt_.end() && at->second == ticks_ && s_.endedByStrike > 0)
            --s_.endedByStrike;
        return true;
    }
    if (onCount_[note] == 0 || openCount(note, tag) == 0)
        return true;
    bool lasting = false;
    if (!endOpenNote(note, tag, &lasting, release))
        return false;
    if (lasting) {
        s_.lastNoteEnd = std::max(s_.lastNoteEnd, ticks_);
        if (owed > 0)
            ++s_.endedByStrike; // the note-off of a note struck before it
    }
    return true;
}

// How many open notes of this number and channel were struck at this very
// tick, counted back from the latest. A note that the bar line here carried
// on was struck before: the count stops there.
uint32_t TrackConverter::struckNowCount(uint8_t note, uint8_t tag)
{
    uint32_t now = 0;
    for (int32_t j = t_->eventCount - 1; j >= floor_; --j) {
        const SeqEvent* e = m_.EventIfAny(t_, j);
        if (IsTimed(e->kind()) && e->step() > 0)
            break; // struck before
        if (e->kind() != note || e->tag() != tag || e->gate() != 0 || e->velocity() == 0)
            continue;
        if (std::any_of(carried_.begin(), carried_.end(), [j](const Carried& c) { return c.note == j; }))
            break;
        ++now;
    }
    return now;
}

// Ends the open note of this number and channel here, with the `release`
// velocity of the note-off that ends it; `lasting` says whether the note
// ended has a length (one struck at this very step has none and is dropped).
bool TrackConverter::endOpenNote(uint8_t note, uint8_t tag, bool* lasting, int release)
{
    if (lasting)
        *lasting = false;
    // Back from the end: the latest note of this number and channel that
    // is open and began before now takes the note-off; only when every open
    // one began at this very time is that note dropped (it has no length).
    // Of those, a note the bar line just carried on goes first: the note it
    // continues ends right at the bar line, and a note struck there again
    // is a note of its own.
    int64_t sum = 0;
    int32_t zero = -1;
    auto carriedAt = [this](int32_t j) {
        return std::find_if(carried_.begin(), carried_.end(), [j](const Carried& c) { return c.note == j; });
    };
    for (int32_t j = t_->eventCount - 1; j >= floor_; --j) {
        SeqEvent* e = m_.EventIfAny(t_, j);
        if (IsTimed(e->kind()))
            sum += e->step();
        if (e->kind() != note || e->tag() != tag || e->gate() != 0 || e->velocity() == 0)
            continue;
        if (sum == 0) {
            if (zero < 0 || carriedAt(j) != carried_.end())
                zero = j;
            continue;
        }
        e->setGate(static_cast<uint16_t>(std::min<int64_t>(sum, 0xFFFF)));
        e->setRelease(release);
        --openCount(note, tag);
        --totalOpen_;
        if (lasting)
            *lasting = true;
        return true;
    }
    if (zero >= 0) {
        auto c = carriedAt(zero);
        if (c != carried_.end()) {
            if (lasting)
                *lasting = true;
            // The note reached one step past the bar line to go on there;
            // it ends at the bar line instead.
            SeqEvent* before = m_.EventIfAny(t_, c->continues);
            if (before && before->gate() > 1)
                before->setGate(static_cast<uint16_t>(before->gate() - 1));
            if (before)
                before->setRelease(release);
            carried_.erase(c);
        } else {
            ++s_.noLength;
        }
        m_.DeleteEvents(t_, zero, 1);
        for (Carried& k : carried_)
            if (k.note > zero)
                --k.note;
        --openCount(note, tag);
        --totalOpen_;
    }
    return true;
}

// A key struck again while it sounds on the same channel: what sounds of it
// ends here and the new note is a note of its own (held on, they would play
// as one); the note-offs of the notes ended here are still owed. Where two
// of the key sound (struck at one tick), both end: the one left sounding
// would take the new note over, and its attack would be lost. Two note-ons
// at the very same tick are two notes, each ended by a note-off of its own:
// a song holds both at one step, and neither attack (the louder may come
// first) is lost.
bool TrackConverter::restrike(uint8_t note, uint8_t tag)
{
    // Nothing of the key sounds, or only notes struck at this tick (a note
    // the bar line here carried on was struck before): none ends here.
    while (struckNowCount(note, tag) < openCount(note, tag)) {
        const uint16_t before = openCount(note, tag);
        if (!endOpenNote(note, tag))
            return false;
        if (openCount(note, tag) == before)
            break; // nothing of it could be found to end
        uint16_t& owed = owedCount(note, tag);
        if (owed < 0xFFFF)
            ++owed;
        ++s_.endedByStrike;
        endedAt_[note * 256u + tag] = ticks_;
    }
    return true;
}

// The chunk ends inside an event (`at`, which `what` names): what came
// before is kept, the rest of the track is left out, and a notice says so
// (once, in the pass that reads the track's metas).
Step TrackConverter::cutShort(const uint8_t* at, const std::string& what)
{
    cut_ = true;
    if (mask_ == 0 || mask_ == 1)
        m_.ShowLeftOut(Format("%s cut short at tick %llu : %s runs past the end of the track; %zu bytes left out.",
                              chunkName().c_str(), static_cast<unsigned long long>(ticks_), what.c_str(),
                              static_cast<size_t>(end_ - at)));
    return Step::End;
}

// The track holds as many events as a track can (long silences take a
// measure end each): it keeps what it holds, and the rest is left out. Said
// with how far the track runs, in the file's ticks and in measures at the
// song's metres.
void TrackConverter::sayFull()
{
    uint64_t ticks = 0;
    common::SmfTrackTokens tokens(begin_, end_, common::SmfRunning::KeptOverMetaAndSysex);
    common::SmfEvent ev;
    while (tokens.next(ev) == common::SmfNext::Event) {
        ticks += ev.delta;
        if (ev.status == 0xFF && ev.body.type == 0x2F)
            break;
    }
    const int64_t steps = static_cast<int64_t>(ticks * timeBase() / s_.division);
    // The measures up to that step, metre by metre (each change starts a
    // measure; the last one counts the measure the step ends in).
    int64_t needed = 0;
    const std::vector<MetreChange>& metres = m_.song.metres;
    for (size_t i = 0; i < metres.size(); ++i) {
        const int64_t from = metres[i].time;
        const bool last = i + 1 == metres.size() || metres[i + 1].time >= steps;
        const int64_t until = last ? steps : metres[i + 1].time;
        const int64_t length = MeasureSteps(metres[i].numerator, metres[i].denominator, timeBase());
        if (length > 0 && until > from)
            needed += last ? (until - from + length - 1) / length : (until - from) / length;
        if (last)
            break;
    }
    needed = std::max<int64_t>(needed, 1);
    int32_t measure = 1, number = 1, step = 0;
    m_.PositionOf(t_, t_->eventCount, 0, &measure, &number, &step);
    if (s_.fullTold == chunk_ && s_.fullToldMeasure == measure)
        return;
    s_.fullTold = chunk_;
    s_.fullToldMeasure = measure;
    const std::string track = mask_ == 0 ? chunkName()
                                         : Format("Channel %d of track %d", std::countr_zero(mask_) + 1, chunk_);
    m_.ShowLeftOut(Format("%s runs to measure %lld (tick %llu), past the %d events a track holds : it is read up "
                          "to measure %d, step %d and left out from there.",
                          track.c_str(), static_cast<long long>(needed), static_cast<unsigned long long>(ticks),
                          kMaxTrackEvents, measure, step));
}

// A track cut short loses the note-offs of the notes still sounding, and a
// track can end without them: they sound up to where the track ends (a note
// struck right there, one step), as a player lets them sound, instead of
// staying open notes that play nothing.
void TrackConverter::closeOpenNotes()
{
    if (totalOpen_ == 0)
        return;
    s_.lastNoteEnd = std::max(s_.lastNoteEnd, ticks_);
    int64_t sum = 0;
    for (int32_t j = t_->eventCount - 1; j >= floor_; --j) {
        SeqEvent* e = m_.EventIfAny(t_, j);
        if (IsTimed(e->kind()))
            sum += e->step();
        if (IsNote(e->kind()) && e->velocity() > 0 && e->gate() == 0 && openCount(e->kind(), e->tag()) > 0) {
            e->setGate(static_cast<uint16_t>(std::clamp<int64_t>(sum, 1, 0xFFFF)));
            --openCount(e->kind(), e->tag());
            --totalOpen_;
        }
    }
}

// The track ends (its end-of-track event, or the end of its chunk) with
// notes whose note-off never came: they end with it, once said.
void TrackConverter::endHangingNotes()
{
    if (totalOpen_ == 0)
        return;
    if (s_.hangingTold != chunk_) {
        s_.hangingTold = chunk_;
        m_.ShowNotice(Format("Track %d ends with notes that have no note-off : they sound to the end of the track.",
                             chunk_));
    }
    closeOpenNotes();
}

Step TrackConverter::channelMessage(uint8_t status)
{
    const uint8_t hi = status & 0xF0;
    const uint8_t c = status & 0x0F;
    const int n = common::SmfChannelDataBytes(status);
    if (end_ - p_ < n)
        return cutShort(p_, Format("a message %02X", status));
    const uint8_t d1 = p_[0], d2 = n == 2 ? p_[1] : 0;
    if ((d1 | d2) & 0x80) {
        broken(Format("a data byte %02X after status %02X", (d1 & 0x80) ? d1 : d2, status));
        return Step::Fail;
    }
    p_ += n;
    const uint8_t value = static_cast<uint8_t>(t_->port * 16 + c);
    if (t_->channel == 255 && (mask_ == 0 || (mask_ & (1u << c)))) {
        t_->channel = c;
        runningChannel_ = value;
    }
    const bool off = hi == 0x80 || (hi == 0x90 && d2 == 0);
    if (value != runningChannel_ && mask_ == 0 && !off) {
        SeqEvent* e = append();
        if (!e)
            return Step::Fail;
        e->setKind(kKindMidiChannel);
        e->setValue1(value);
        runningChannel_ = value;
    }
    if (mask_ != 0 && !(mask_ & (1u << c)))
        return Step::Next;
    if (off)
        return noteOff(d1, value, hi == 0x80 ? d2 : -1) ? Step::Next : Step::Fail;
    if (hi == 0x90 && !restrike(d1, value))
        return Step::Fail;
    SeqEvent* e = append();
    if (!e)
        return Step::Fail;
    switch (hi) {
    case 0x90:
        if (ticks_ * timeBase() % s_.division != 0)
            ++s_.notesMoved;
        e->setKind(d1);
        e->setVelocity(d2);
        e->setTag(value);
        ++onCount_[d1];
        ++openCount(d1, value);
        ++totalOpen_;
        break;
    case 0xA0:
        e->setKind(kKindKeyAfterTouch);
        e->setValue1(d1);
        e->setValue2(d2);
        break;
    case 0xB0:
        e->setKind(kKindControl);
        e->setValue1(d1);
        e->setValue2(d2);
        break;
    case 0xC0:
        e->setKind(kKindProgram);
        e->setValue1(d1);
        break;
    case 0xD0:
        e->setKind(kKindAfterTouch);
        e->setValue1(d1);
        break;
    case 0xE0:
        e->setKind(kKindPitchBend);
        e->setWide(d1 + 128 * d2 - 8192);
        break;
    }
    return Step::Next;
}

int TrackConverter::Run()
{
    floor_ = t_->eventCount;
    position_ = s_.type == kReadAppend ? t_->length : 0;
    start_ = position_;
    measureStart_ = position_;
    if (t_->channel != 255)
        runningChannel_ = static_cast<uint8_t>(t_->port * 16 + (t_->channel & 0x0F));
    remaining_ = m_.song.metres.empty() ? timeBase() * 4 : measureFrom(position_);
    if (remaining_ == 0) {
        broken("a measure the editor cannot carry");
        return 0;
    }
    while (p_ < end_) {
        const uint8_t* at = p_;
        uint32_t delta = 0;
        // A delta time of more than four bytes is cut short like one the
        // track ends inside: what came before it stays.
        if (common::readVarLen(p_, end_, delta) != common::VarLenRead::Ok) {
            cutShort(at, "a delta time");
            break;
        }
        // The chunk ends here, after a delta time with nothing to wait for;
        // in a track cut short it leads to the event that could not be read,
        // and what sounds sounds up to it.
        if (p_ >= end_ && !cut_)
            break;
        ticks_ += delta;
        const int64_t now = static_cast<int64_t>(ticks_ * timeBase() / s_.division);
        const int64_t d = now - converted_;
        converted_ = now;
        if (!ensureDefaults() || !distribute(d)) {
            if (full_)
                break;
            return 0;
        }
        if (p_ >= end_)
            break;

        bool taken = false;
        const uint8_t status = running_.statusOf(*p_, taken);
        Step step;
        if (status == 0xFF) {
            step = meta();
        } else if (xf_) {
            step = passOver(status, taken);
        } else if (status == 0xF0 || status == 0xF7) {
            step = sysex(status);
        } else if (status > 0xF0) {
            broken(Format("status %02X", status));
            step = Step::Fail;
        } else if (status != 0) {
            if (taken)
                ++p_;
            step = channelMessage(status);
        } else {
            broken(Format("a data byte %02X without a status", *p_));
            step = Step::Fail;
        }
        if (step == Step::Fail && full_)
            break;
        if (step == Step::Fail)
            return 0;
        if (step != Step::Next)
            break;
    }
    if (full_)
        sayFull();
    if (cut_ || full_)
        closeOpenNotes();
    else
        endHangingNotes();
    endPackets();
    m_.RecalcTrack(t_);
    return 1;
}

// The conductor's name and texts (ConductorFitsTheMemo) go to the title
// and the memo.
void TakeMemo(Model& m, TrackRecord* t, const std::vector<std::vector<uint8_t>>& lines)
{
    if (const std::string_view name = TrimmedField(t->memo, sizeof t->memo); !name.empty()) {
        if (TrimmedField(m.song.title, 64).empty()) {
            PutTextField(reinterpret_cast<uint8_t*>(m.song.title), 64, name, ' ');
            m.NoteApproximation("The first track's name becomes the song title.");
        } else {
            m.NoteApproximation("The first track's name becomes the first line of the song memo.");
        }
    }
    for (size_t line = 0; line < lines.size() && line < 12; ++line) {
        // Each line ends before its NUL already (AttachedText, TrimmedField).
        const std::vector<uint8_t>& text = lines[line];
        PutTextField(reinterpret_cast<uint8_t*>(m.song.memo[line]), 30,
                     std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), ' ');
        m.song.memo[line][30] = 0;
    }
}

const char* TextKindName(int type, bool plural)
{
    switch (type) {
    case 0x01: return plural ? "texts" : "text";
    case 0x02: return plural ? "copyright texts" : "copyright text";
    case 0x03: return plural ? "track names" : "track name";
    case 0x04: return plural ? "instrument names" : "instrument name";
    case 0x05: return plural ? "lyrics" : "lyric";
    case 0x07: return plural ? "cue points" : "cue point";
    case 0x08: return plural ? "program names" : "program name";
    case 0x09: return plural ? "device names" : "device name";
    default: return plural ? "texts of other kinds" : "text of another kind";
    }
}

// The file's tempo metas in the order of their ticks (tracks are read one
// after the other).
std::vector<SongState::TempoMark> TemposInTimeOrder(const SongState& s)
{
    std::vector<SongState::TempoMark> marks = s.tempos;
    std::stable_sort(marks.begin(), marks.end(),
                     [](const SongState::TempoMark& a, const SongState::TempoMark& b) { return a.ticks < b.ticks; });
    return marks;
}

// Where the file's last note ends (not where its tracks' ends lie: a song
// written ends with its last note), by the file's own tempos, for the
// conversion to compare the file it writes with (SaySongEnd).
Model::SourceEnd FileEnd(const Model& m, const SongState& s)
{
    std::vector<TempoFrom> changes;
    for (const SongState::TempoMark& k : TemposInTimeOrder(s))
        changes.push_back({static_cast<double>(k.ticks), k.microseconds});
    const double ticks = static_cast<double>(s.lastNoteEnd);
    Model::SourceEnd end;
    end.seconds = SecondsTo(changes, ticks, s.division ? s.division : 1, 500000);
    end.steps = ticks * m.song.timeBase / (s.division ? s.division : 1);
    end.endedByStrike = s.endedByStrike > 0;
    return end;
}

// The tempo changes of the file (a tempo other than the one in force)
// between two steps of the song's time base: the song holds them on the
// step before. (What a file written from the song makes of the tempos
// themselves is said by its writer: SayTemposHeldAsFactors.)
uint32_t TempoChangesMoved(const Model& m, const SongState& s)
{
    uint32_t moved = 0, file = 500000;
    for (const SongState::TempoMark& k : TemposInTimeOrder(s)) {
        if (k.microseconds != file && k.ticks * m.song.timeBase % s.division != 0)
            ++moved;
        file = k.microseconds;
    }
    return moved;
}

// Says what of the file the song has no place for (left out), or holds
// otherwise than the file did, and the notes that moved to its steps.
void SayWhatHasNoPlace(Model& m, const SongState& s)
{
    auto plural = [](uint64_t n, const char* one, const char* more) { return n == 1 ? one : more; };
    if (const uint32_t n = s.metasLeftOut[0x7F]; n > 0)
        m.ShowLeftOut(Format("%u sequencer-specific event%s (FF 7F) %s left out : a song has no place for %s.", n,
                             plural(n, "", "s"), plural(n, "is", "are"), plural(n, "it", "them")));
    uint32_t others = 0;
    std::string types;
    for (int type = 0; type < 256; ++type) {
        if (type == 0x7F || s.metasLeftOut[type] == 0)
            continue;
        others += s.metasLeftOut[type];
        types += Format("%sFF %02X", types.empty() ? "" : ", ", type);
    }
    if (others > 0)
        m.ShowLeftOut(Format("%u meta event%s of no kind a song holds (%s) %s left out.", others,
                             plural(others, "", "s"), types.c_str(), plural(others, "is", "are")));
    if (s.portChanges > 0)
        m.ShowLeftOut(Format("%u port change%s within a track %s left out : a track plays on the port it starts on.",
                             s.portChanges, plural(s.portChanges, "", "s"), plural(s.portChanges, "is", "are")));
    if (s.lateSmpte > 0)
        m.ShowLeftOut(Format("%u SMPTE offset%s after the start of the song %s left out : a song has one, at its start.",
                             s.lateSmpte, plural(s.lateSmpte, "", "s"), plural(s.lateSmpte, "is", "are")));
    if (s.titleCut)
        m.ShowLeftOut("The title text is cut to the 64 bytes of the song title.");
    if (s.namesCut > 0)
        m.ShowLeftOut(Format("%u track name%s %s cut to the 36 bytes of a track name.", s.namesCut,
                             plural(s.namesCut, "", "s"), plural(s.namesCut, "is", "are")));
    if (const uint32_t n = s.escapesLeftOut; n > 0)
        m.ShowLeftOut(Format("%u escaped event%s (F7) outside a system exclusive %s left out : a song sends only whole "
                             "exclusives.",
                             n, plural(n, "", "s"), plural(n, "is", "are")));
    if (const uint32_t n = s.exclusivesSpread; n > 0)
        m.NoteApproximation(Format("%u system exclusive message%s sent in packets at different times %s sent whole at "
                                   "the time of %s first packet.",
                                   n, plural(n, "", "s"), plural(n, "is", "are"), plural(n, "its", "their")));
    if (const uint32_t n = s.exclusivesUnclosed; n > 0)
        m.NoteApproximation(Format("%u system exclusive message%s without %s end (F7) %s closed with one.", n,
                                   plural(n, "", "s"), plural(n, "its", "their"), plural(n, "is", "are")));
    s.fieldsEndedAtZero.Say(m, "a song's title, copyright text and track names end at their first zero byte");
    if (s.channelPrefixes > 0)
        m.NoteApproximation(Format("%u channel prefix%s (FF 20) %s not kept : a track's events carry its channel.",
                                   s.channelPrefixes, plural(s.channelPrefixes, "", "es"),
                                   plural(s.channelPrefixes, "is", "are")));
    if (s.notesMoved > 0)
        m.NoteApproximation(Format("%llu note%s moved to the step before, of the song's time base %u (the file's is %u).",
                                   static_cast<unsigned long long>(s.notesMoved), plural(s.notesMoved, "", "s"),
                                   m.song.timeBase, s.division));
}

// What the song holds only approximately: texts turned into comments, and
// tempos read as 120 or moved between its steps.
void SayApproximations(Model& m, const SongState& s)
{
    auto sayComments = [&m](int type, uint32_t n) {
        m.NoteApproximation(Format("%u %s kept as comment%s (a MIDI file gets %s back as marker%s).", n,
                                   TextKindName(type, n != 1), n == 1 ? "" : "s", n == 1 ? "it" : "them",
                                   n == 1 ? "" : "s"));
    };
    // Kinds without a name of their own are said together, after the others.
    uint32_t other = 0;
    for (int type = 1; type < 16; ++type) {
        const uint32_t n = s.textsAsComments[type];
        if (type > 0x09)
            other += n;
        else if (n > 0)
            sayComments(type, n);
    }
    if (other > 0)
        sayComments(0x0A, other);

    if (s.zeroTempos > 0)
        m.NoteApproximation(Format("%u tempo%s of 0 microseconds a quarter note %s read as 120 quarter notes a minute.",
                                   s.zeroTempos, s.zeroTempos == 1 ? "" : "s", s.zeroTempos == 1 ? "is" : "are"));
    if (s.endedByStrike > 0)
        m.NoteApproximation(Format("%u note%s end%s where %s key is struck again, or at the first note-off after.",
                                   s.endedByStrike, s.endedByStrike == 1 ? "" : "s", s.endedByStrike == 1 ? "s" : "",
                                   s.endedByStrike == 1 ? "its" : "their"));
    if (const uint32_t n = TempoChangesMoved(m, s); n > 0)
        m.NoteApproximation(Format("%u tempo change%s moved to the step before, of the song's time base %u (the file's "
                                   "is %u).",
                                   n, n == 1 ? "" : "s", m.song.timeBase, s.division));
    m.sourceEnd = FileEnd(m, s);
    // In whole steps, not before the file's end.
    const uint64_t division = s.division ? s.division : 1;
    m.song.fileEnd = static_cast<int64_t>((s.fileEnd * m.song.timeBase + division - 1) / division);
    m.song.fileEndTracksReach = m.TracksEnd();
}

} // namespace

int ReadSmfSong(Model& m, SongFileReader& file, int type)
{
    // The whole file is judged first, by the rule every program of the suite
    // reads by: what is refused, and what is left out (said here once), is
    // the same whichever reads it.
    std::vector<uint8_t> image(file.Size());
    if (!image.empty() && !file.ReadAt(0, image.data(), image.size())) {
        m.ShowNotice("The file cannot be read.");
        return 0;
    }
    const common::SmfJudgement judged = common::JudgeSmf(image.data(), image.size());
    switch (judged.refusal) {
    case common::SmfRefusal::None:
        break;
    case common::SmfRefusal::Format:
        m.ShowNotice("Not Supported Format.");
        m.ShowNotice(common::SmfRefusalText(judged));
        return 0;
    case common::SmfRefusal::NothingRead:
        for (const std::string& clause : common::SmfLossClauses(judged))
            m.ShowNotice("This MIDI file is damaged : " + clause + ".");
        for (const std::string& clause : common::SmfSkipClauses(judged))
            m.ShowNotice("This MIDI file is damaged : " + clause + ".");
        m.ShowNotice(common::SmfRefusalText(judged));
        return 0;
    default:
        // Said as every program of the suite says it.
        m.ShowNotice(common::SmfRefusalText(judged));
        return 0;
    }
    const uint32_t format = static_cast<uint32_t>(judged.format);
    const int present = static_cast<int>(judged.tracks.size());
    const uint32_t division = static_cast<uint32_t>(judged.division);

    // The file's tracks are the track chunks it holds: a header that counts
    // fewer of them (or none) hides none. A format-0 file's first chunk is
    // separated by channel; any chunk after it is a track of its own.
    const int fileTracks = std::max(judged.declared, present);
    const int extraChunks = std::max(present - 1, 0);
    // Each XF chunk takes a track of its own behind them.
    const int firstXf = format == 0 ? 16 + extraChunks : present;
    const int needed = std::min(firstXf + static_cast<int>(judged.xf.size()), kMaxTracks);

    SongState s;
    s.type = type;
    s.division = division;
    if (type == kReadSong)
        m.AddTracks(std::max(needed, 18));
    else
        PrepareTracks(m, needed, type);
    if (type == kReadSong) {
        // The song counts in the file's own ticks wherever its measures can.
        std::vector<FileMetre> metres = MetresOfFile(image.data(), judged);
        if (MetreIsValid(m.setup.metreNumerator, m.setup.metreDenominator))
            metres.push_back({m.setup.metreNumerator, m.setup.metreDenominator});
        m.SetTimeBase(TimeBaseForDivision(division, metres));
        std::memset(m.song.busBlock, 64, sizeof m.song.busBlock);
    }
    // What the file loses: the tracks keep what comes before it.
    for (const std::string& clause : common::SmfLossClauses(judged))
        m.ShowLeftOut("This MIDI file is damaged : " + clause + "; what comes before is read.");
    for (const std::string& clause : common::SmfSkipClauses(judged))
        m.ShowLeftOut("This MIDI file is damaged : " + clause + ".");

    for (const common::SmfTrackJudgement& c : judged.tracks) {
        const int i = c.number;
        // The track a chunk goes into: by its place in the file, after the
        // channels' tracks in a format-0 file.
        const int index = format == 0 && i > 0 ? 15 + i : i;
        TrackRecord* t = TargetTrack(m, index, type);
        if (!t) {
            m.ShowLeftOut(Format("This MIDI file has %d tracks; only the first %d are read.", present, i));
            break;
        }
        m.ShowStatus(Format("LOAD format %u : %2d / %2d tracks", format, i + 1, fileTracks));
        // The part of the chunk the rule lets be read.
        const uint8_t* data = image.data() + c.body();
        const size_t size = static_cast<size_t>(c.readable);
        m.ResetBuffer(m.song.copyBuffer); // reading a chunk empties the copy buffer
        auto reset = [&](TrackRecord* r) {
            if (type == kReadAppend)
                return;
            m.ClearTrack(*r);
            r->channel = 255;
            r->port = 0;
        };
        const int leftOutBefore = m.leftOut;
        if (format == 0 && i == 0) {
            for (int ch = 0; ch < 16; ++ch) {
                TrackRecord* target = TargetTrack(m, ch, type);
                if (!target)
                    break;
                reset(target);
                std::string status = Format("separate ch.%2d", ch + 1);
                status.resize(56, ' ');
                m.ShowStatus(status);
                TrackConverter conv(m, s, target, 1u << ch, data, size, i);
                if (c.loss != common::SmfTrackLoss::None)
                    conv.MarkCut();
                if (!conv.Run())
                    return 0;
            }
        } else {
            if (format == 0 && i == 1)
                m.ShowNotice(common::SmfFormat0Note(judged));
            reset(t);
            TrackConverter conv(m, s, t, 0, data, size, i);
            if (c.loss != common::SmfTrackLoss::None)
                conv.MarkCut();
            if (!conv.Run())
                return 0;
        }
        if (c.length < 3 && c.loss == common::SmfTrackLoss::None && m.leftOut == leftOutBefore)
            m.ShowNotice(Format("Track %d holds no event : its chunk is %u byte%s long.", i, c.declared,
                                c.declared == 1 ? "" : "s"));
    }

    // The XF chunks, wherever they stand among the track chunks: each in a
    // track of its own, its texts comments where they fall. The chunk's id
    // names a kind of chunk, not the track: the track has no name.
    for (size_t k = 0; k < judged.xf.size(); ++k) {
        const common::SmfTrackJudgement& c = judged.xf[k];
        const std::string id(c.id, 4);
        TrackRecord* t = TargetTrack(m, firstXf + static_cast<int>(k), type);
        if (!t) {
            m.ShowLeftOut(Format("The chunk \"%s\" at byte %llu is left out with its texts : the song holds no more "
                                 "tracks.",
                                 id.c_str(), static_cast<unsigned long long>(c.start)));
            continue;
        }
        m.ResetBuffer(m.song.copyBuffer);
        if (type != kReadAppend) {
            m.ClearTrack(*t);
            t->channel = 255;
            t->port = 0;
        }
        // Numbered below the track chunks, so that no notice of a track
        // chunk stands for it.
        TrackConverter conv(m, s, t, 0, image.data() + c.body(), static_cast<size_t>(c.readable),
                            -1 - static_cast<int>(k));
        conv.TakeTextsOnly(id);
        if (c.loss != common::SmfTrackLoss::None)
            conv.MarkCut();
        if (!conv.Run())
            return 0;
    }

    if (type == kReadSong)
        SoundingKeyFirst(m, judged);
    std::vector<std::vector<uint8_t>> memo;
    if (format == 1 && type == kReadSong && m.TrackCount() > 0 && ConductorFitsTheMemo(m, m.TrackByIndex(0), memo)) {
        TakeMemo(m, m.TrackByIndex(0), memo);
        m.RemoveTrack(0);
    }
    if (s.noLength > 0)
        m.ShowLeftOut(Format("%u note%s struck and released at one step %s no length and %s left out.", s.noLength,
                             s.noLength == 1 ? "" : "s", s.noLength == 1 ? "has" : "have",
                             s.noLength == 1 ? "is" : "are"));
    SayWhatHasNoPlace(m, s);
    if (type == kReadSong)
        SayApproximations(m, s);
    // The tempo changes read are 64ths of this song tempo.
    m.song.fileTemposAt = m.song.songTempo;
    int64_t total = 0;
    for (int i = 0; i < m.TrackCount(); ++i) {
        TrackRecord* t = m.TrackByIndex(i);
        total += t->eventCount;
        if (t->eventCount > 0 && t->channel == 255)
            t->channel = 0;
    }
    m.song.totalEvents = static_cast<int32_t>(total);
    return 1;
}

} // namespace tonepad
