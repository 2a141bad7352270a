// The event filter of the main window: fifteen hide flags (non-zero = that
// kind of event is hidden in the track event grids), and the table that ties
// each flag to its menu item and to its key in section "Scorvex".
#pragma once

#include <array>
#include <cstdint>

class TEVENT;

struct EventFilter {
    enum Kind {
        NoteOn, NoteOff, OtherControl, Volume, Expression, Panpot, Rpn, Nrpn, DataEntry,
        Pitch, ChPress, KeyPress, Program, Exclusive, Meta,
        Count
    };
    std::array<int32_t, Count> flags{};

    void Clear() { flags.fill(0); }
    int32_t Get(Kind k) const { return flags[k]; }
    void Set(Kind k, int32_t value) { flags[k] = value; }

    void SetNoteOn(int32_t v) { Set(NoteOn, v); }
    void SetNoteOff(int32_t v) { Set(NoteOff, v); }
    void SetOtherControl(int32_t v) { Set(OtherControl, v); }
    void SetVolume(int32_t v) { Set(Volume, v); }
    void SetExpression(int32_t v) { Set(Expression, v); }
    void SetPanpot(int32_t v) { Set(Panpot, v); }
    void SetRpn(int32_t v) { Set(Rpn, v); }
    void SetNrpn(int32_t v) { Set(Nrpn, v); }
    void SetDataEntry(int32_t v) { Set(DataEntry, v); }
    void SetPitch(int32_t v) { Set(Pitch, v); }
    void SetChPress(int32_t v) { Set(ChPress, v); }
    void SetKeyPress(int32_t v) { Set(KeyPress, v); }
    void SetProgram(int32_t v) { Set(Program, v); }
    void SetExclusive(int32_t v) { Set(Exclusive, v); }
    void SetMeta(int32_t v) { Set(Meta, v); }

    // The flag that decides whether `e` is shown, by its status: 80 and
    // velocity-0 90 note-off, 90 note-on, A0 key pressure, B0 by controller
    // (6 and 38 data entry, 7 volume, 10 pan, 11 expression, 98 and 99
    // NRPN, 100 and 101 RPN, any other the other controllers), C0 program,
    // D0 channel pressure, E0 pitch bend, F0 exclusive, anything else meta.
    static Kind KindOf(const TEVENT& e);
    // Whether the grid shows `e`: its flag is 0.
    bool Shows(const TEVENT& e) const { return flags[KindOf(e)] == 0; }
};

// One filter item: its key in section "Scorvex", the name and caption of its
// menu item (UTF-8), and the flag it sets. In the order the keys are read and
// written.
struct FilterItem {
    const char* key;
    const char* itemName;
    const char* caption;
    EventFilter::Kind kind;
};

inline constexpr std::array<FilterItem, EventFilter::Count> kFilterItems{{
    {"NoteOn", "fNoteOn", "ノート&ON", EventFilter::NoteOn},
    {"NoteOff", "fNoteOff", "ノートO&FF", EventFilter::NoteOff},
    {"Exclusive", "fExclusive", "イクスクルーシブ(&E)", EventFilter::Exclusive},
    {"Meta", "fMeta", "&META", EventFilter::Meta},
    {"Pitch", "fPitch", "ピッチベンド(&B)", EventFilter::Pitch},
    {"Program", "fProgram", "プログラム(&P)", EventFilter::Program},
    {"ChPress", "fChPress", "&CHアフタータッチ", EventFilter::ChPress},
    {"KeyPress", "fKeyPress", "&KEYアフタータッチ", EventFilter::KeyPress},
    {"Volume", "fVolume", "ボリューム(&V)", EventFilter::Volume},
    {"Panpot", "fPanpot", "パンポット(&P)", EventFilter::Panpot},
    {"Expression", "fExpression", "イクスプレッション(&E)", EventFilter::Expression},
    {"RPN", "fRPN", "&RPN", EventFilter::Rpn},
    {"NRPN", "fNRPN", "&NRPN", EventFilter::Nrpn},
    {"DataEntry", "fDataEntry", "データエントリー(&D)", EventFilter::DataEntry},
    {"Control", "fOthers", "その他(&Z)", EventFilter::OtherControl},
}};
