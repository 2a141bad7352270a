// The transposing-instrument chooser "Instruments": twenty instrument
// buttons, each carrying a code for the clef and the transposition of the
// instrument's staff. The track page of the score-settings dialog asks it
// and decodes the code (DecodeInstrumentCode).
//
// A code of kNoInstrument means nothing was chosen: the caller changes
// nothing then.
#pragma once

#include <QDialog>

#include <array>
#include <vector>

class QPushButton;

constexpr int kNoInstrument = 1000;

// One button: caption, code (its Tag) and hint ("" for none); UTF-8.
struct InstrumentButton {
    const char* caption;
    int tag;
    const char* hint;
};
extern const std::array<InstrumentButton, 20> kInstrumentButtons;

// What a code means: clef letter 'c' (C clef), 'f' (F clef) or 'g' (G
// clef) and the transposition in semitones. A code of 50 or more is the C
// clef with code - 100, one below -49 the F clef with code + 100, any other
// the G clef with the code itself.
struct InstrumentClef {
    char clef;
    int transposition;
    bool operator==(const InstrumentClef&) const = default;
};
InstrumentClef DecodeInstrumentCode(int code);

// Asks for an instrument. The standard chooser shows TSvx_Inst; tests put a
// script in its place.
class InstrumentChooser {
public:
    virtual ~InstrumentChooser() = default;
    // The code of the instrument chosen, or kNoInstrument.
    virtual int Choose(QWidget* parent);
};

class TSvx_Inst : public QDialog {
    Q_OBJECT
public:
    explicit TSvx_Inst(QWidget* parent = nullptr);

    // A button was pressed: the form's Tag takes its code and the form closes.
    void Button1Click(int buttonTag);

    // kNoInstrument until a button is pressed.
    int Tag = kNoInstrument;
    // Button1 .. Button20, in the order of kInstrumentButtons.
    std::vector<QPushButton*> buttons;
};
