// The page プリンタ of the settings dialog: the printer the pages are laid
// out for (its name, its size in dots and the layout's resolution and page
// size at the reduction shown), the printer setup, the 360dpi switch, the
// margins and spacings in whole millimetres, line width, reduction and the
// six page texts with their switches.
#pragma once

#include "app/print/scoreprint.h"
#include "app/dialogs/edittext/edittext.h"
#include "app/dialogs/edittext/fields.h"

#include <QStringList>

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace edittext {

// Layout units and millimetres, and the ranges the page offers: the print's
// own (scoreprint.h), which the score windows hold the settings file to.
using scoreprint::kMaxMillimetres;
using scoreprint::kMaxReduction;
using scoreprint::kMinReduction;
using scoreprint::MillimetresFromUnits;
using scoreprint::UnitsFromMillimetres;

// The lines of MemoPrinter (UTF-8): the printer's name ("DISPLAY" when
// none is installed), its size in dots, and the layout's resolution and
// page size at `reduction` percent.
QStringList PrinterMemoLines(const QString& printerName, int deviceWidth, int deviceHeight, int dpiX, int dpiY,
                             int pageWidth, int pageHeight, int reduction);

} // namespace edittext

class TPrinterPage : public EditPage {
    Q_OBJECT
public:
    explicit TPrinterPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;
    bool StorePage() override;

    void RefreshMemo();
    // Holds the margins shown to their room on the page at the reduction
    // shown (both of a direction in proportion) and lets neither spin go
    // past what the other leaves.
    void HoldMarginSpins();
    void Button1Click();
    void bNotDependOnPrinterDpiClick();
    // Why the millimetres of `spin` stop at its maximum (UTF-8): the room
    // the margins of its direction share, and what the other one takes;
    // for the spacings, their range.
    QString WhyHeld(const QSpinBox* spin) const;

    QPlainTextEdit* MemoPrinter = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* bNotDependOnPrinterDpi = nullptr;
    QSpinBox* LeftMargin = nullptr;
    QSpinBox* TopMargin = nullptr;
    QSpinBox* RightMargin = nullptr;
    QSpinBox* BottomMargin = nullptr;
    QSpinBox* DanDuration = nullptr;
    QSpinBox* QuaterDuration = nullptr;
    QSpinBox* LineWidth = nullptr;
    QSpinBox* Shukusho = nullptr;
    // Beside the millimetres: why a value typed or stepped to was held, or
    // why margins were lowered to fit the page. Empty when nothing was.
    QLabel* MarginNote = nullptr;
    std::array<QCheckBox*, 6> fPageText{};  // fPageTextLU .. fPageTextRD
    std::array<QLineEdit*, 6> PageText{};   // PageTextLU .. PageTextRD

private:
    struct MmField {
        QSpinBox* spin;
        int32_t PrintSettings::*member;
        bool horizontal;  // converted with the layout's x resolution
        int shown;
    };
    void BuildControls();
    // The room of the margins of one direction, as HoldMarginSpins found it.
    struct Room {
        int pageMm = 0; // the layout's page at the reduction shown
        int roomMm = 0; // what its two margins may take together
    };

    std::array<MmField, 6> mm_{};
    Room across_;
    Room down_;
    int shownDpiX_ = 0;
    int shownDpiY_ = 0;
    std::array<Cp932Field*, 6> textFields_{};
    std::array<std::string, 6> shownTexts_;
    Bindings bindings_;
};
