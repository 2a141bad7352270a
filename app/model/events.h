// The MIDI event classes of the editable song: one object per message of a
// track, linked through `next` in time order (the track owns its list).
//
// Every event answers three operations, in this order of its virtual table:
//   HexText     the message as upper-case hexadecimal text (templates match
//               against it, the grid shows it for exclusive data);
//   ColumnText  the text of one grid column: 11 channel, 21 name, 31 value,
//               41 comment; any other code leaves the text as it was;
//   GetBytes    the message bytes (with `forFile` the form a Standard MIDI
//               File holds); with a null buffer only the count.
//
// Texts are code page 932 byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TSONG;

// Colours as the grid takes them: 0x00BBGGRR.
namespace eventcolour {
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kMaroon = 0x000080;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kNavy = 0x800000;
constexpr uint32_t kFuchsia = 0xFF00FF;
constexpr uint32_t kPurple = 0x800080;
constexpr uint32_t kRed = 0x0000FF;
} // namespace eventcolour

// One event template: a hexadecimal pattern ("x" = any digit, blanks
// ignored) with a name and a comment. The list that holds the templates
// owns them; events only point at the one that labels them.
class TTONEGENERATOR {
public:
    TTONEGENERATOR() = default;
    virtual ~TTONEGENERATOR() = default;

    TTONEGENERATOR* next = nullptr;
    std::string format;  // the pattern, at most 47 bytes
    std::string name;    // at most 31 bytes
    std::string comment; // at most 47 bytes
};

class TEVENT {
public:
    TEVENT(uint32_t tick, uint8_t status);
    // Destroys the event and every event linked behind it, one after the
    // other (never recursively, so a long chain cannot exhaust the stack).
    virtual ~TEVENT();
    TEVENT(const TEVENT&) = delete;
    TEVENT& operator=(const TEVENT&) = delete;

    virtual void HexText(std::string& out) const = 0;
    virtual void ColumnText(std::string& out, int code) const = 0;
    virtual size_t GetBytes(uint8_t* buffer, bool forFile) const = 0;

    // A new event of the same class and message, with the same tick,
    // position, label and colour; no partner, no next. Null for a status
    // outside the family.
    TEVENT* Clone() const;
    // Measure, beat and tick within the beat from the tick.
    void UpdatePosition(const TSONG& song);
    // Labels the event with the first template whose pattern matches its
    // hexadecimal text (null when none does).
    void MatchTemplate(const TTONEGENERATOR* first);
    // The same, writing the hexadecimal text into `scratch` (reused by
    // callers that label many events).
    void MatchTemplate(const TTONEGENERATOR* first, std::string& scratch);

    bool IsNoteStart() const;  // status 90, velocity above 0
    bool IsNoteEnd() const;    // status 80, or 90 with velocity 0
    bool IsEndOfTrack() const; // status FF, type 2F
    // Sets the partner of a note-on or note-off; other events ignore it.
    void SetPartner(TEVENT* other);

    // The members are ordered widest first and `status` last, so that the
    // byte fields of the message classes fill the room behind it: a note
    // event is 56 bytes, not 64 (a song holds millions of them).
    TEVENT* next = nullptr;
    const TTONEGENERATOR* label = nullptr;
    uint32_t tick;
    // Position (valid after UpdatePosition): measure from 1, beat from 0,
    // tick within the beat. Kept 32 bits wide so that long songs and large
    // divisions do not wrap.
    int32_t measure = 0;
    int32_t beat = 0;
    int32_t beatTick = 0;
    uint32_t colour = eventcolour::kBlack;
    // Channel messages: the upper nibble (80 ... E0); F0 exclusive; FF meta.
    uint8_t status;

protected:
    // Name, comment and pattern of the label; empty when unlabelled.
    const std::string& LabelName() const;
    const std::string& LabelComment() const;
    bool LongPattern() const; // label pattern longer than 3 characters
};

// Channel messages.
class TCHANNEL : public TEVENT {
public:
    // status = byte AND F0, channel = byte AND 0F.
    TCHANNEL(uint32_t tick, uint8_t statusByte);
    uint8_t channel;

    // The columns: 11 channel, 21 name, 31 value, 41 comment.
    void ColumnText(std::string& out, int code) const override;

protected:
    void ChannelColumn(std::string& out) const; // "%2d"
    // The name column (the template's name unless a message says otherwise)
    // and the value column of each kind of message.
    virtual std::string NameColumn() const;
    virtual void ValueColumn(std::string& out) const = 0;
    // The message bytes: status with channel, then one or two data bytes.
    size_t PutBytes(uint8_t* b, uint8_t data) const;
    size_t PutBytes(uint8_t* b, uint8_t data1, uint8_t data2) const;
};

class TNOTEON : public TCHANNEL {
public:
    TNOTEON(uint32_t tick, uint8_t velocity, uint8_t key, uint8_t statusByte);
    ~TNOTEON() override;
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;
    // Ticks from the note's start to its partner; 0 without a partner, with
    // velocity 0, or when the partner lies before it.
    uint32_t Length() const;

    uint8_t key;
    uint8_t velocity;
    TEVENT* partner = nullptr; // not owned

protected:
    void ValueColumn(std::string& out) const override;
    std::string NameColumn() const override;
};

class TNOTEOFF : public TCHANNEL {
public:
    TNOTEOFF(uint32_t tick, uint8_t velocity, uint8_t key, uint8_t statusByte);
    ~TNOTEOFF() override;
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    uint8_t key;
    uint8_t velocity;
    TEVENT* partner = nullptr; // not owned

protected:
    void ValueColumn(std::string& out) const override;
};

class TKEYPRESS : public TCHANNEL {
public:
    TKEYPRESS(uint32_t tick, uint8_t pressure, uint8_t key, uint8_t statusByte);
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    uint8_t key;
    uint8_t pressure;

protected:
    void ValueColumn(std::string& out) const override;
};

class TCONTROL : public TCHANNEL {
public:
    TCONTROL(uint32_t tick, uint8_t value, uint8_t controller, uint8_t statusByte);
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    uint8_t controller;
    uint8_t value;

protected:
    void ValueColumn(std::string& out) const override;
};

// A data-entry controller (6 or 38) with the RPN or NRPN parameter number
// in force when it was read (255 both when none was selected).
class TRPN : public TCONTROL {
public:
    TRPN(uint32_t tick, uint8_t paramLsb, uint8_t paramMsb, uint8_t value, uint8_t controller, uint8_t statusByte);
    void HexText(std::string& out) const override;

    uint8_t paramMsb;
    uint8_t paramLsb;

protected:
    void ValueColumn(std::string& out) const override;
};

class TPROGRAM : public TCHANNEL {
public:
    // A bank byte of 128 or more (the registers' "not set") is stored as 0.
    TPROGRAM(uint32_t tick, uint8_t bankLsb, uint8_t bankMsb, uint8_t program, uint8_t statusByte);
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    uint8_t program;
    uint8_t bankMsb;
    uint8_t bankLsb;

protected:
    void ValueColumn(std::string& out) const override;
    std::string NameColumn() const override;
};

class TCHPRESS : public TCHANNEL {
public:
    TCHPRESS(uint32_t tick, uint8_t pressure, uint8_t statusByte);
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    uint8_t pressure;

protected:
    void ValueColumn(std::string& out) const override;
};

class TPITCH : public TCHANNEL {
public:
    // value = LSB + MSB * 128 - 8192
    TPITCH(uint32_t tick, uint8_t msb, uint8_t lsb, uint8_t statusByte);
    void HexText(std::string& out) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    int32_t value;

protected:
    void ValueColumn(std::string& out) const override;
};

// Meta events. `data` holds the type byte, then the data bytes (a text meta
// adds a NUL behind its text). `length` is the stored length: the data
// length, for a text meta the text length + 1.
class TMETA : public TEVENT {
public:
    TMETA(uint32_t tick, int32_t dataLength, const uint8_t* data, uint8_t type);
    void HexText(std::string& out) const override;
    void ColumnText(std::string& out, int code) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    uint8_t Type() const { return data[0]; }
    const uint8_t* Data() const { return data.data() + 1; }
    // Number of data bytes (for a text meta, of the text).
    virtual int32_t DataLength() const { return length; }
    // Data byte i (from 0), 0 when the meta is shorter.
    uint8_t DataByte(int32_t i) const { return i < DataLength() ? Data()[i] : 0; }

    std::vector<uint8_t> data;
    int32_t length;

protected:
    TMETA(uint32_t tick, uint8_t type); // for TMETATEXT
};

// Tempo: microseconds per quarter note in three data bytes.
class TMETA51 : public TMETA {
public:
    using TMETA::TMETA;
    void ColumnText(std::string& out, int code) const override;
    // Microseconds per quarter note. A tempo of 0, or one with fewer than
    // three data bytes, counts as 500000.
    uint32_t Tempo() const;
    // Whole quarter notes a minute, as every program of the suite rounds
    // them (common/smftempo.h).
    int Bpm() const;
};

// Time signature: numerator, then the denominator as a power of two.
class TMETA58 : public TMETA {
public:
    using TMETA::TMETA;
    void ColumnText(std::string& out, int code) const override;
    int Numerator() const { return DataByte(0); }
    // 2 to the power of the second data byte (0 when that cannot be held).
    long long Denominator() const;
};

// Key signature: sharps/flats as a signed byte, then the minor flag.
class TMETA59 : public TMETA {
public:
    using TMETA::TMETA;
    void ColumnText(std::string& out, int code) const override;
    int KeyIndex() const { return static_cast<int8_t>(DataByte(0)) + 7; } // 0-14 for -7..+7
    int Minor() const { return DataByte(1); }
};

// The text meta that names its track (the name the track list shows).
inline constexpr uint8_t kTrackNameMeta = 0x03;

// Text metas (types 0-7).
class TMETATEXT : public TMETA {
public:
    TMETATEXT(uint32_t tick, int32_t textLength, const uint8_t* text, uint8_t type);
    void ColumnText(std::string& out, int code) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;
    int32_t DataLength() const override { return length - 1; }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(Data()), static_cast<size_t>(length - 1)); }
};

// System exclusive. `data` holds the bytes behind the status byte. The
// status stays F0 for templates and the grid; `fileStatus` is the byte the
// file had (F0, or F7 for a continuation or escape packet) and is written
// back as it was.
class TEXCLUSIVE : public TEVENT {
public:
    TEXCLUSIVE(uint32_t tick, int32_t length, const uint8_t* data, uint8_t fileStatus = 0xF0);
    void HexText(std::string& out) const override;
    void ColumnText(std::string& out, int code) const override;
    size_t GetBytes(uint8_t* buffer, bool forFile) const override;

    std::vector<uint8_t> data;
    int32_t length;
    uint8_t fileStatus;
};

// A meta event of the class its type calls for: TMETATEXT for 0-7 (the
// data are its text), TMETA51, TMETA58, TMETA59, else TMETA.
TMETA* MakeMeta(uint32_t tick, uint8_t type, int32_t dataLength, const uint8_t* data);
