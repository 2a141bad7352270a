// The page トラック of the settings dialog: one track record (TextTrack) of
// the settings-text model at a time, chosen in TrackList. Loading a record
// fills the controls and writes nothing back; afterwards each control
// writes its value into the record as soon as the user changes it.
#pragma once

#include "app/dialogs/edittext/edittext.h"
#include "app/dialogs/edittext/fields.h"

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;
class QSpinBox;
struct TextTrack;

namespace edittext {

// The list line of record n: "n first second".
QString TrackLine(int n, const TextTrack& track);
// Clef letters of the items of RadioGroupSign; other letters show item 6.
extern const std::array<char, 7> kClefLetters;
int ClefItem(char letter);
// Staff part: 'U' item 0, 'N' item 1, anything else item 2 ('D').
int PositionItem(char letter);
char PositionLetter(int item);
// Octave shift: 16, 8, 0, -8 show items 0..3, anything else item 4 (-16).
int OctaveItem(int shift);
int OctaveValue(int item);
// TAB base channel (from 0, -1 = the engine chooses): channels 0..15 show
// items 1..16, anything else item 0; item i stores i - 1.
int ChannelItem(int channel);
int ChannelValue(int item);
// The tuning the strings item sets (item 0..2 = 4..6 strings; 6 strings
// on the bass clef letter 'B' take the bass tuning).
std::vector<int> DefaultTuning(int stringsItem, char clef);
// A tuning value as its note name and octave: "C" .. "B" of value mod 12,
// then value / 12 ("E5" for 64).
QString TuningLabel(int value);
// The text of ShiftLabel for a transposition of n semitones.
QString ShiftLabelText(int n);

} // namespace edittext

class TTrackPage : public EditPage {
    Q_OBJECT
public:
    explicit TTrackPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;

    // Loads record line + 1 into the controls (nothing is written back).
    void TrackListClick(int line);
    TextTrack* Track() const { return track_; }
    bool Loading() const { return loading_; }

    void ColorBtnClick();
    void ShiftButtonClick();

    QListWidget* TrackList = nullptr;
    QLineEdit* TrackName = nullptr;
    QLineEdit* TrackName2 = nullptr;
    QCheckBox* CheckNotPrint = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QSpinBox* EditDanNo = nullptr;
    RadioGroup* RadioGroupPosition = nullptr;
    QPushButton* ColorBtn = nullptr;
    RadioGroup* RadioGroupSign = nullptr;
    RadioGroup* RadioGroupShift = nullptr;
    QScrollBar* ShiftScrollBar = nullptr;
    QLabel* ShiftLabel = nullptr;
    QPushButton* ShiftButton = nullptr;
    QCheckBox* CheckTab = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CheckRest = nullptr;
    QCheckBox* CheckSlur = nullptr;
    QCheckBox* CheckPiano = nullptr;
    QCheckBox* CheckChord = nullptr;
    QComboBox* ComboMidiCh = nullptr;
    QCheckBox* CheckTuning = nullptr;
    RadioGroup* RadioGroupStrings = nullptr;
    std::array<QScrollBar*, 6> Bar{};   // Bar1 .. Bar6
    std::array<QLabel*, 6> str{};       // str1 .. str6

private:
    void BuildControls();
    void Connect();
    void RebuildLine();
    void ShowStringCount(int item);
    void ShowBar(int index, int value);
    void ShowColor();
    // Runs `write` on the record unless a record is loading, and marks the lists changed.
    template <class F>
    void Write(F write);

    TextTrack* track_ = nullptr;
    int record_ = 0;
    bool loading_ = false;
    Cp932Field* nameField_ = nullptr;
    Cp932Field* name2Field_ = nullptr;
};
