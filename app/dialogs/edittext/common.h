// The page 共通 of the settings dialog: the song's title and credits with
// their fonts, the list of the 21 score fonts drawn each in its own face,
// and the engraving options of the song's PrintSettings, each with the map
// between what is stored and what its control shows.
#pragma once

#include "app/dialogs/edittext/edittext.h"
#include "app/dialogs/edittext/fields.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace edittext {

// Minimum note: items 0..7 store 4, 12, 8, 24, 16, 48, 32, 96; any value
// but the first seven shows item 7.
int MinimumItem(int stored);
int MinimumValue(int item);
// Staccato position: items 0..3 store 324..327, item 4 stores 0; other
// values show item 4.
int StaccatoItem(int stored);
int StaccatoValue(int item);
// Measure numbers: bit 8 is the rename switch; the low three bits show
// item 0, 1, 2 for 0, 1, 2 and item 3 for anything else; items store 0, 1,
// 2, 4 in the low three bits.
bool BarNoRename(int stored);
int BarNoItem(int stored);
int BarNoValue(int stored, bool rename, int item); // keeps the bits the controls do not show
// Maximum slant: stored as percent of 45 degrees.
int SlantDegrees(int stored);
int SlantValue(int degrees);
// Tie split: item 0 stores 1, item 1 stores 0; a stored 0 shows item 1.
int TieSplitItem(int stored);
int TieSplitValue(int item);
// The print-mode bit of each switch, in the order of the controls
// PrintModeChord, PrintModeNotMergeTail, PrintMode22, PrintMode44,
// PrintModeNameAlways, PrintModeTempoItalian, PrintModeTempoSuji.
extern const std::array<int, 7> kPrintModeBits;
// The font list's item texts (UTF-8), font 1 first.
extern const std::array<const char*, 21> kFontItemNames;

} // namespace edittext

class TCommonPage : public EditPage {
    Q_OBJECT
public:
    explicit TCommonPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;
    bool StorePage() override;

    // A font label or list item: the font dialog for score font `font`.
    void ChangeFont(int font);
    // The font list's item heights: point size x desktop dpi / 72.
    void RefreshFontHeights();
    int FontItemHeight(int font) const;

    QLineEdit* title = nullptr;
    QLineEdit* credit1 = nullptr;
    QLineEdit* credit2 = nullptr;
    QLineEdit* credit3 = nullptr;
    ClickLabel* Label1 = nullptr;
    ClickLabel* LabelCredit1 = nullptr;
    ClickLabel* LabelCredit2 = nullptr;
    ClickLabel* LabelCredit3 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QCheckBox* OptInTxt = nullptr;
    QCheckBox* FontInTxt = nullptr;
    RadioGroup* HalfIsSlide = nullptr;
    QComboBox* Minimum = nullptr;
    QSpinBox* WheelRange = nullptr;
    QSpinBox* CountBars = nullptr;
    QSpinBox* StartBar = nullptr;
    QSpinBox* EndBar = nullptr;
    QCheckBox* PrintModeChord = nullptr;
    QCheckBox* PrintModeNotMergeTail = nullptr;
    QComboBox* PrintMode22 = nullptr;
    QComboBox* PrintMode44 = nullptr;
    QCheckBox* PrintModeNameAlways = nullptr;
    QCheckBox* PrintModeTempoItalian = nullptr;
    QCheckBox* PrintModeTempoSuji = nullptr;
    QComboBox* TrackNamePos = nullptr;
    QSpinBox* LastLineRate = nullptr;
    QSpinBox* rateSDY = nullptr;
    QSpinBox* Renpu = nullptr;
    QSpinBox* CrescendoThreshold = nullptr;
    QSpinBox* AccentThreshold = nullptr;
    QCheckBox* Auftakt = nullptr;
    QComboBox* staccato = nullptr;
    QCheckBox* HalfToneSign = nullptr;
    QCheckBox* IsBarNoRename = nullptr;
    QComboBox* IsBarNo = nullptr;
    QSpinBox* kakudo = nullptr;
    QCheckBox* IsAdjustLength = nullptr;
    RadioGroup* IsTieDivide = nullptr;
    QComboBox* ColorMode = nullptr;

private:
    void BuildControls();
    void Bind();

    Cp932Field* titleField_ = nullptr;
    Cp932Field* creditFields_[3] = {};
    std::string shownTexts_[4];
    std::array<int, 22> heights_{};
    Bindings bindings_;
};
