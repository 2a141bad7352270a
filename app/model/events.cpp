/*
 * Implements the event classes: the hexadecimal text of each message, its grid columns, its bytes
 * for playback or a Standard MIDI File, cloning, template labelling and note pairing. Text is
 * built by small helpers that append to a caller's string, so one buffer can be reused across many
 * events. Channel messages share TCHANNEL's column dispatch and PutBytes and override only
 * NameColumn and ValueColumn; meta and exclusive events dispatch their columns themselves.
 * Template matching runs on HexText, and the matched label's pattern length then switches value
 * columns between a short and a long form. Note-ons and note-offs point at each other through
 * `partner`, and the destructors of both clear the partner's back pointer.
 */
#include "app/model/events.h"

#include "app/model/song.h"
#include "common/chain.h"
#include "common/smfnum.h"
#include "common/smftempo.h"
#include "platform/cp932.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by key % 12; PitchText adds the octave as key / 12, so key 60 reads "C5".
const char* const kPitchNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
// Indexed by the key signature's sharps count + 7: -7 is Cb, 0 is C, +7 is C#.
const char* const kKeyNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                   "G",  "D",  "A",  "E",  "B",  "F#", "C#"};

// Returned by reference for unlabelled events, so it has to outlive every caller of LabelName and
// LabelComment.
const std::string kEmpty;

// "拍子" in the system's code page.
const std::string& BeatsWord()
{
    // Converted once, on the first call, then shared by every time-signature column.
    static const std::string s = platform::Utf8ToCp932("拍子");
    return s;
}

void Appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into a 128-byte stack buffer and appends; output longer than 127 bytes is cut there, and
// an empty result or a formatting error (negative n) appends nothing.
void Appendf(std::string& out, const char* fmt, ...)
{
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0)
        out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Replaces `out` with each byte as two upper-case digits, blank-separated: {0x90, 60, 100} gives
// "90 3C 64".
void HexBytes(std::string& out, std::initializer_list<unsigned> bytes)
{
    out.clear();
    bool first = true;
    for (unsigned b : bytes) {
        if (!first)
            out += ' ';
        first = false;
        Appendf(out, "%02X", b);
    }
}

// Appends a blank and then the byte's two upper-case digits, for the data loops of meta and
// exclusive text.
void AppendHexByte(std::string& out, uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
}

// Key 61 gives "C#5"; keys 0-11 are octave 0.
void PitchText(std::string& out, unsigned key)
{
    Appendf(out, "%s%u", kPitchNames[key % 12], key / 12);
}

} // namespace

// ---------------------------------------------------------------- TEVENT

// A song holds millions of note events: their fields are kept in the order
// that packs them (see TEVENT).
static_assert(sizeof(TNOTEON) <= 56 && sizeof(TNOTEOFF) <= 56 && sizeof(TCONTROL) <= 48);

TEVENT::TEVENT(uint32_t tick, uint8_t status) : tick(tick), status(status) {}

TEVENT::~TEVENT()
{
    common::DeleteChain(next);
}

const std::string& TEVENT::LabelName() const
{
    return label ? label->name : kEmpty;
}

const std::string& TEVENT::LabelComment() const
{
    return label ? label->comment : kEmpty;
}

bool TEVENT::LongPattern() const
{
    return label && label->format.size() > 3;
}

void TEVENT::UpdatePosition(const TSONG& song)
{
    // The cached position goes stale when the tick changes, until this is called again.
    SongPosition p = song.TickToPosition(tick);
    measure = p.measure;
    beat = p.beat;
    beatTick = p.beatTick;
}

namespace {

// Blanks are skipped on both sides; x or X in the pattern accepts any character, any other must
// equal the text exactly, so pattern digits must be upper-case to match HexText. Only a prefix
// must match: running out of pattern is a match, running out of text first is not. Example: "B0 07
// xx" matches "B0 07 64", and "B0" matches every controller text.
bool PatternMatches(const std::string& pattern, const std::string& text)
{
    size_t p = 0, t = 0;
    for (;;) {
        while (p < pattern.size() && pattern[p] == ' ')
            ++p;
        if (p == pattern.size())
            return true;
        while (t < text.size() && text[t] == ' ')
            ++t;
        if (t == text.size())
            return false;
        char c = pattern[p];
        if (c != 'x' && c != 'X' && c != text[t])
            return false;
        ++p;
        ++t;
    }
}

} // namespace

void TEVENT::MatchTemplate(const TTONEGENERATOR* first)
{
    std::string scratch;
    MatchTemplate(first, scratch);
}

void TEVENT::MatchTemplate(const TTONEGENERATOR* first, std::string& scratch)
{
    // Cleared first, so an empty template list or no match leaves the event unlabelled instead of
    // keeping an old label.
    label = nullptr;
    if (!first)
        return;
    // The text is built once into scratch and every template is tested against it.
    HexText(scratch);
    for (const TTONEGENERATOR* t = first; t; t = t->next) {
        // An empty pattern accepts every event, so templates behind it in the list are never
        // reached.
        if (t->format.empty() || PatternMatches(t->format, scratch)) {
            label = t;
            return;
        }
    }
}

bool TEVENT::IsNoteStart() const
{
    // The status is checked too, since a TNOTEON keeps whatever status byte it was built from.
    auto* on = dynamic_cast<const TNOTEON*>(this);
    return on && status == 0x90 && on->velocity > 0;
}

bool TEVENT::IsNoteEnd() const
{
    // A note-off by status counts whatever its class.
    if (status == 0x80)
        return true;
    auto* on = dynamic_cast<const TNOTEON*>(this);
    return on && status == 0x90 && on->velocity == 0;
}

bool TEVENT::IsEndOfTrack() const
{
    // Relies on every status-FF event being a TMETA, whose constructors are the ones that set FF.
    return status == 0xFF && static_cast<const TMETA*>(this)->Type() == 0x2F;
}

void TEVENT::SetPartner(TEVENT* other)
{
    if (auto* on = dynamic_cast<TNOTEON*>(this))
        on->partner = other;
    else if (auto* off = dynamic_cast<TNOTEOFF*>(this))
        off->partner = other;
}

TEVENT* TEVENT::Clone() const
{
    TEVENT* c = nullptr;
    // Classes are tested from the most specific, with TRPN inside the TCONTROL branch. Each
    // constructor gets status | channel, so it splits the byte back as the original did.
    if (auto* e = dynamic_cast<const TNOTEOFF*>(this)) {
        c = new TNOTEOFF(tick, e->velocity, e->key, e->status | e->channel);
    } else if (auto* e = dynamic_cast<const TNOTEON*>(this)) {
        c = new TNOTEON(tick, e->velocity, e->key, e->status | e->channel);
    } else if (auto* e = dynamic_cast<const TKEYPRESS*>(this)) {
        c = new TKEYPRESS(tick, e->pressure, e->key, e->status | e->channel);
    } else if (auto* e = dynamic_cast<const TCONTROL*>(this)) {
        uint8_t st = e->status | e->channel;
        // A plain TCONTROL on controller 6 or 38 is cloned as a TRPN with both parameter bytes 255
        // ("none selected"), so every data-entry copy has the TRPN class.
        if (e->controller == 6 || e->controller == 38) {
            auto* r = dynamic_cast<const TRPN*>(this);
            c = new TRPN(tick, r ? r->paramLsb : 255, r ? r->paramMsb : 255, e->value, e->controller, st);
        } else {
            c = new TCONTROL(tick, e->value, e->controller, st);
        }
    } else if (auto* e = dynamic_cast<const TPROGRAM*>(this)) {
        c = new TPROGRAM(tick, e->bankLsb, e->bankMsb, e->program, e->status | e->channel);
    } else if (auto* e = dynamic_cast<const TCHPRESS*>(this)) {
        c = new TCHPRESS(tick, e->pressure, e->status | e->channel);
    } else if (auto* e = dynamic_cast<const TPITCH*>(this)) {
        // Splits value back into the 7-bit MSB and LSB the constructor takes: value 0 gives MSB
        // 64, LSB 0, which the constructor turns back into 0.
        c = new TPITCH(tick, static_cast<uint8_t>(((e->value + 8192) >> 7) & 0x7F),
                       static_cast<uint8_t>(e->value & 0x7F), e->status | e->channel);
    } else if (auto* e = dynamic_cast<const TEXCLUSIVE*>(this)) {
        // fileStatus is passed on so that an F7 packet stays F7 in the copy.
        c = new TEXCLUSIVE(tick, e->length, e->data.data(), e->fileStatus);
    } else if (auto* e = dynamic_cast<const TMETA*>(this)) {
        // For a text meta DataLength excludes the NUL, which the TMETATEXT constructor adds again.
        c = MakeMeta(tick, e->Type(), e->DataLength(), e->Data());
    } else {
        return nullptr;
    }
    // Copied after construction, so the source's colour overrides the one each constructor sets;
    // partner and next stay null.
    c->measure = measure;
    c->beat = beat;
    c->beatTick = beatTick;
    c->label = label;
    c->colour = colour;
    return c;
}

// ---------------------------------------------------------------- channel messages

TCHANNEL::TCHANNEL(uint32_t tick, uint8_t statusByte)
    : TEVENT(tick, statusByte & 0xF0), channel(statusByte & 0x0F)
{
}

// The channel as stored, 0-15, right-aligned in two places.
void TCHANNEL::ChannelColumn(std::string& out) const
{
    out.clear();
    Appendf(out, "%2d", channel);
}

void TCHANNEL::ColumnText(std::string& out, int code) const
{
    switch (code) {
    case 11:
        ChannelColumn(out);
        break;
    case 21:
        out = NameColumn();
        break;
    case 31:
        ValueColumn(out);
        break;
    case 41:
        out = LabelComment();
        break;
    }
}

std::string TCHANNEL::NameColumn() const
{
    return LabelName();
}

// status holds only the upper nibble, so the channel is ORed back in: status 90 on channel 3 gives
// 93.
size_t TCHANNEL::PutBytes(uint8_t* b, uint8_t data) const
{
    if (b) {
        b[0] = status | channel;
        b[1] = data;
    }
    return 2;
}

size_t TCHANNEL::PutBytes(uint8_t* b, uint8_t data1, uint8_t data2) const
{
    if (b) {
        b[0] = status | channel;
        b[1] = data1;
        b[2] = data2;
    }
    return 3;
}

TNOTEON::TNOTEON(uint32_t tick, uint8_t velocity, uint8_t key, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), key(key), velocity(velocity)
{
}

namespace {

// A note that goes away unlinks itself from its partner, so that no
// pointer to it remains.
void ForgetPartner(TEVENT* partner, const TEVENT* self)
{
    if (!partner)
        return;
    if (auto* on = dynamic_cast<TNOTEON*>(partner)) {
        if (on->partner == self)
            on->partner = nullptr;
    } else if (auto* off = dynamic_cast<TNOTEOFF*>(partner)) {
        if (off->partner == self)
            off->partner = nullptr;
    }
}

} // namespace

TNOTEON::~TNOTEON()
{
    ForgetPartner(partner, this);
}

// A velocity-0 note-on is itself a note end and has no length. Example: start at tick 480, partner
// at 960 gives 480.
uint32_t TNOTEON::Length() const
{
    if (!partner || velocity == 0 || partner->tick < tick)
        return 0;
    return partner->tick - tick;
}

void TNOTEON::HexText(std::string& out) const
{
    HexBytes(out, {status, key, velocity});
}

void TNOTEON::ValueColumn(std::string& out) const
{
    out.clear();
    PitchText(out, key);
    // A velocity-0 note-on shows only its pitch; others add velocity and length, e.g. "C5 100
    // 480".
    if (velocity > 0)
        Appendf(out, " %d %u", velocity, Length());
}

std::string TNOTEON::NameColumn() const
{
    // A velocity-0 note-on is named NoteOff whatever its label.
    return velocity > 0 ? LabelName() : std::string("NoteOff");
}

size_t TNOTEON::GetBytes(uint8_t* b, bool) const
{
    return PutBytes(b, key, velocity);
}

TNOTEOFF::TNOTEOFF(uint32_t tick, uint8_t velocity, uint8_t key, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), key(key), velocity(velocity)
{
}

TNOTEOFF::~TNOTEOFF()
{
    ForgetPartner(partner, this);
}

void TNOTEOFF::HexText(std::string& out) const
{
    HexBytes(out, {status, key, velocity});
}

void TNOTEOFF::ValueColumn(std::string& out) const
{
    out.clear();
    // Unlike a note-on, the key shows as a number, not a pitch name.
    Appendf(out, "%d %d", key, velocity);
}

size_t TNOTEOFF::GetBytes(uint8_t* b, bool) const
{
    return PutBytes(b, key, velocity);
}

TKEYPRESS::TKEYPRESS(uint32_t tick, uint8_t pressure, uint8_t key, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), key(key), pressure(pressure)
{
    colour = eventcolour::kMaroon;
}

void TKEYPRESS::HexText(std::string& out) const
{
    HexBytes(out, {status, key, pressure});
}

void TKEYPRESS::ValueColumn(std::string& out) const
{
    out.clear();
    Appendf(out, "%d %d", key, pressure);
}

size_t TKEYPRESS::GetBytes(uint8_t* b, bool) const
{
    return PutBytes(b, key, pressure);
}

TCONTROL::TCONTROL(uint32_t tick, uint8_t value, uint8_t controller, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), controller(controller), value(value)
{
    colour = eventcolour::kGreen;
}

void TCONTROL::HexText(std::string& out) const
{
    HexBytes(out, {status, controller, value});
}

void TCONTROL::ValueColumn(std::string& out) const
{
    out.clear();
    // With a label pattern longer than 3 characters only the value shows; otherwise controller and
    // value, e.g. "7 100".
    if (LongPattern())
        Appendf(out, "%d", value);
    else
        Appendf(out, "%d %d", controller, value);
}

size_t TCONTROL::GetBytes(uint8_t* b, bool) const
{
    return PutBytes(b, controller, value);
}

TRPN::TRPN(uint32_t tick, uint8_t paramLsb, uint8_t paramMsb, uint8_t value, uint8_t controller, uint8_t statusByte)
    : TCONTROL(tick, value, controller, statusByte), paramMsb(paramMsb), paramLsb(paramLsb)
{
    // A byte of 128 or more means no parameter was selected; both are then set to 255, so the pair
    // is either whole or unset.
    if (paramMsb >= 128 || paramLsb >= 128)
        this->paramMsb = this->paramLsb = 255;
}

void TRPN::HexText(std::string& out) const
{
    // The value is left out and the parameter bytes put in, so templates match a data entry by the
    // RPN or NRPN it sets.
    HexBytes(out, {status, controller, paramMsb, paramLsb});
}

void TRPN::ValueColumn(std::string& out) const
{
    out.clear();
    // The short form shows the parameter in lower-case hex, e.g. "6 2 [0,0]" for value 2 on
    // parameter 0/0.
    if (LongPattern())
        Appendf(out, "%d", value);
    else
        Appendf(out, "%d %d [%x,%x]", controller, value, paramMsb, paramLsb);
}

TPROGRAM::TPROGRAM(uint32_t tick, uint8_t bankLsb, uint8_t bankMsb, uint8_t program, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), program(program), bankMsb(bankMsb >= 128 ? 0 : bankMsb),
      bankLsb(bankLsb >= 128 ? 0 : bankLsb)
{
    colour = eventcolour::kBlue;
}

void TPROGRAM::HexText(std::string& out) const
{
    // The bank bytes appear here and in the value column so templates can tell banks apart;
    // GetBytes sends only the program byte.
    HexBytes(out, {status, program, bankMsb, bankLsb});
}

void TPROGRAM::ValueColumn(std::string& out) const
{
    out = LabelName();
    // Appended behind the label name: "(bank MSB/bank LSB/program)", e.g. "(0/0/0)".
    Appendf(out, "(%d/%d/%d)", bankMsb, bankLsb, program);
}

std::string TPROGRAM::NameColumn() const
{
    return "Program";
}

size_t TPROGRAM::GetBytes(uint8_t* b, bool) const
{
    return PutBytes(b, program);
}

TCHPRESS::TCHPRESS(uint32_t tick, uint8_t pressure, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), pressure(pressure)
{
    colour = eventcolour::kNavy;
}

void TCHPRESS::HexText(std::string& out) const
{
    HexBytes(out, {status, pressure});
}

void TCHPRESS::ValueColumn(std::string& out) const
{
    out.clear();
    Appendf(out, "%d", pressure);
}

size_t TCHPRESS::GetBytes(uint8_t* b, bool) const
{
    return PutBytes(b, pressure);
}

// MSB 64, LSB 0 gives 0; the range is -8192 to 8191.
TPITCH::TPITCH(uint32_t tick, uint8_t msb, uint8_t lsb, uint8_t statusByte)
    : TCHANNEL(tick, statusByte), value(lsb + msb * 128 - 8192)
{
    colour = eventcolour::kFuchsia;
}

void TPITCH::HexText(std::string& out) const
{
    // In message order, LSB before MSB, both taken from value + 8192.
    HexBytes(out, {static_cast<unsigned>(status), static_cast<unsigned>((value + 8192) & 0x7F),
                   static_cast<unsigned>((value + 8192) >> 7)});
}

void TPITCH::ValueColumn(std::string& out) const
{
    out.clear();
    Appendf(out, "%d", value);
}

size_t TPITCH::GetBytes(uint8_t* b, bool) const
{
    // value & 0x7F equals (value + 8192) & 0x7F, since 8192 is a multiple of 128.
    return PutBytes(b, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(((value + 8192) >> 7) & 0x7F));
}

// ---------------------------------------------------------------- meta events

TMETA::TMETA(uint32_t tick, int32_t dataLength, const uint8_t* bytes, uint8_t type)
    : TEVENT(tick, 0xFF), length(dataLength < 0 ? 0 : dataLength)
{
    colour = eventcolour::kPurple;
    // The type byte comes first, then the data; a negative length stores no data.
    data.reserve(static_cast<size_t>(length) + 1);
    data.push_back(type);
    if (length > 0)
        data.insert(data.end(), bytes, bytes + length);
}

TMETA::TMETA(uint32_t tick, uint8_t type) : TEVENT(tick, 0xFF), length(0)
{
    colour = eventcolour::kPurple;
    data.push_back(type);
}

void TMETA::HexText(std::string& out) const
{
    out.clear();
    int32_t n = DataLength();
    // At most 19 data bytes follow, e.g. a tempo reads "FF 51 03 07 A1 20".
    Appendf(out, "FF %02X %02X", Type(), static_cast<unsigned>(n));
    for (int32_t i = 0; i < n && i < 19; ++i)
        AppendHexByte(out, Data()[i]);
}

void TMETA::ColumnText(std::string& out, int code) const
{
    switch (code) {
    case 11:
        out = "--";
        break;
    case 21:
        out = LabelName();
        break;
    case 31: {
        out.clear();
        int32_t n = DataLength();
        // With a long label pattern the type is left out and only the first one or two data bytes
        // show; otherwise the type comes first.
        if (LongPattern()) {
            if (n == 0)
                out = "---";
            else if (n == 1)
                Appendf(out, "%X", Data()[0]);
            else
                Appendf(out, "%X %X", Data()[0], Data()[1]);
        } else {
            if (n == 0)
                Appendf(out, "%02X", Type());
            else if (n == 1)
                Appendf(out, "%02X %X", Type(), Data()[0]);
            else
                Appendf(out, "%02X %X %X", Type(), Data()[0], Data()[1]);
        }
        break;
    }
    case 41:
        out = LabelComment();
        break;
    }
}

size_t TMETA::GetBytes(uint8_t* b, bool forFile) const
{
    // Outside a file a meta event has no bytes; 0 means nothing to send.
    if (!forFile)
        return 0;
    uint32_t n = static_cast<uint32_t>(DataLength());
    // Example: a three-byte tempo is FF 51 03 plus its three bytes, 6 in all.
    size_t count = 2 + static_cast<size_t>(common::varLenSize(n)) + n;
    if (b) {
        b[0] = 0xFF;
        b[1] = Type();
        int v = common::putVarLen(b + 2, n);
        if (n)
            std::memcpy(b + 2 + v, Data(), n);
    }
    return count;
}

uint32_t TMETA51::Tempo() const
{
    if (DataLength() < 3)
        return 500000;
    uint32_t us = common::readBigEndian(Data(), 3);
    return us == 0 ? 500000 : us;
}

int TMETA51::Bpm() const
{
    return static_cast<int>(common::QuarterNotesPerMinute(Tempo()));
}

void TMETA51::ColumnText(std::string& out, int code) const
{
    switch (code) {
    case 11:
        out = "--";
        break;
    case 21:
        out = "Tempo";
        break;
    case 31:
        out.clear();
        // 500000 microseconds a quarter note gives "120.000".
        Appendf(out, "%3.3f", 60000000.0 / Tempo());
        break;
    case 41:
        out.clear();
        break;
    }
}

long long TMETA58::Denominator() const
{
    int power = DataByte(1);
    // Example: a second data byte of 3 gives 8, and with numerator 4 the value column reads "4/8"
    // followed by the beats word.
    return power < 62 ? (1LL << power) : 0;
}

void TMETA58::ColumnText(std::string& out, int code) const
{
    switch (code) {
    case 11:
        out = "--";
        break;
    case 21:
        out = "Rhythm";
        break;
    case 31:
        out.clear();
        Appendf(out, "%d/%lld", Numerator(), Denominator());
        out += BeatsWord();
        break;
    case 41:
        out.clear();
        break;
    }
}

void TMETA59::ColumnText(std::string& out, int code) const
{
    switch (code) {
    case 11:
        out = "--";
        break;
    case 21:
        out = "Key";
        break;
    case 31: {
        int k = KeyIndex();
        // Data byte -2 gives index 5, "Bb", and "Bbm" when the minor flag is set; a byte outside
        // -7..+7 shows "?".
        out = (k >= 0 && k < 15) ? kKeyNames[k] : "?";
        if (Minor())
            out += "m";
        break;
    }
    case 41:
        out.clear();
        break;
    }
}

TMETATEXT::TMETATEXT(uint32_t tick, int32_t textLength, const uint8_t* text, uint8_t type) : TMETA(tick, type)
{
    if (textLength < 0)
        textLength = 0;
    // The protected constructor already stored the type byte; the text and a NUL follow it, and
    // length counts the NUL.
    data.reserve(static_cast<size_t>(textLength) + 2);
    if (textLength > 0)
        data.insert(data.end(), text, text + textLength);
    data.push_back(0);
    length = textLength + 1;
}

void TMETATEXT::ColumnText(std::string& out, int code) const
{
    if (code == 31) {
        out = Text();
        out.resize(std::strlen(out.c_str())); // as far as a NUL, as text goes
    } else
        TMETA::ColumnText(out, code);
}

size_t TMETATEXT::GetBytes(uint8_t* b, bool forFile) const
{
    // The text without its NUL.
    return TMETA::GetBytes(b, forFile);
}

TMETA* MakeMeta(uint32_t tick, uint8_t type, int32_t dataLength, const uint8_t* data)
{
    // Types 0-7 are the text metas.
    if (type <= 7)
        return new TMETATEXT(tick, dataLength, data, type);
    switch (type) {
    case 0x51:
        return new TMETA51(tick, dataLength, data, type);
    case 0x58:
        return new TMETA58(tick, dataLength, data, type);
    case 0x59:
        return new TMETA59(tick, dataLength, data, type);
    default:
        return new TMETA(tick, dataLength, data, type);
    }
}

// ---------------------------------------------------------------- system exclusive

TEXCLUSIVE::TEXCLUSIVE(uint32_t tick, int32_t len, const uint8_t* bytes, uint8_t fileStatus)
    : TEVENT(tick, 0xF0), length(len < 0 ? 0 : len), fileStatus(fileStatus == 0xF7 ? 0xF7 : 0xF0)
{
    colour = eventcolour::kRed;
    if (length > 0)
        data.assign(bytes, bytes + length);
}

void TEXCLUSIVE::HexText(std::string& out) const
{
    // Only the first 20 data bytes are shown.
    out = "F0 ";
    for (int32_t i = 0; i < length && i < 20; ++i)
        AppendHexByte(out, data[static_cast<size_t>(i)]);
}

void TEXCLUSIVE::ColumnText(std::string& out, int code) const
{
    switch (code) {
    case 11:
        out = "--";
        break;
    case 21:
        out = LabelName();
        break;
    case 31:
        HexText(out);
        break;
    case 41:
        out = LabelComment();
        break;
    }
}

size_t TEXCLUSIVE::GetBytes(uint8_t* b, bool forFile) const
{
    uint32_t n = static_cast<uint32_t>(length);
    // For a file the length goes behind the status as a variable-length number; otherwise the data
    // follow the status directly. Example: 5 data bytes give 1 + 1 + 5 = 7 for a file, 6
    // otherwise.
    size_t vl = forFile ? static_cast<size_t>(common::varLenSize(n)) : 0;
    if (b) {
        // fileStatus, not status, so an F7 packet is written back as it was read.
        b[0] = fileStatus;
        if (forFile)
            common::putVarLen(b + 1, n);
        if (n)
            std::memcpy(b + 1 + vl, data.data(), n);
    }
    return 1 + vl + n;
}
