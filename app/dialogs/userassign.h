// The forced accidental spelling dialog "臨時記号の強制変更": for a position
// measure:beat:tick of the song it shows how each of the 12 pitch classes is
// spelled there (sharp, flat or natural name) and stores the user's choice
// in the engine's settings-text model (NMidiText::GetSign, SetSign).
//
// A spelling is 12 codes, one per pitch class from C: '#' the sharp name,
// 'b' the flat name, '_' the natural (or the key's own) name. The position
// is shown as the user counts: measure and beat from 1, the tick within the
// beat from 0; the model counts measure and beat from 0.
#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class SVX_ENGN;

using SpellingCodes = std::array<char, 12>;

// What the score window asks: the dialog for the engine's settings text at
// measure index `measure` (from 0); true when the user stored anything.
// The standard one is TUserAssignForm; tests put a script in its place.
class SpellingDialog {
public:
    virtual ~SpellingDialog() = default;
    virtual bool Run(SVX_ENGN* engine, int measure) = 0;
};

// The radio buttons of one pitch class: its sharp, natural and flat name
// (null where the class has none) and the double-sharp and double-flat
// names, which are shown disabled.
struct PitchButtons {
    QRadioButton* sharp = nullptr;
    QRadioButton* natural = nullptr;
    QRadioButton* flat = nullptr;
};

class TUserAssignForm : public QDialog, public SpellingDialog {
    Q_OBJECT
public:
    explicit TUserAssignForm(QWidget* parent = nullptr);

    // Tag 0, the engine remembered, the position set to measure + 1, beat 1,
    // tick 0 and the spelling there shown; then modal. True when
    // "登録(&Regist)" was pressed. The engine is forgotten afterwards.
    bool Run(SVX_ENGN* engine, int measure) override;
    // What Run does before the dialog shows.
    void Prepare(SVX_ENGN* engine, int measure);

    // The position changed: the radios show the spelling in force there
    // (nothing without an engine).
    void EditMeasureChange();
    // Stores the radios' spelling at the position (nothing without an
    // engine); Tag becomes 1. The dialog stays open.
    void RegistBtnClick();

    // The radios of a spelling: '#' checks the sharp name, 'b' the flat
    // name, anything else the natural name; a class without the name asked
    // for takes its natural name, a black key without a natural name its
    // flat name. So the radios always show what the codes hold.
    void ShowCodes(const SpellingCodes& codes);
    // The spelling the radios show: '#' for a sharp name, 'b' for a flat
    // name, '_' for a natural name; a black key whose buttons are both off
    // counts as flat.
    SpellingCodes CodesShown() const;

    int Tag = 0;
    QSpinBox* EditMeasure = nullptr;    // with UpDownMeasure: 1 to 1000
    QSpinBox* EditQuater = nullptr;     // with UpDownQuater: 1 to 100 (a beat of 0 does not exist)
    QSpinBox* EditTimeRest = nullptr;   // with UpDownTimeRest: 0 to 100
    std::array<PitchButtons, 12> pitch{};
    QPushButton* RegistBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    SVX_ENGN* engine_ = nullptr;
};
