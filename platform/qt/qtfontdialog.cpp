#include "qtfontdialog.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

QColor toQColor(ColorRef c)
{
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

ColorRef toColorRef(const QColor& c)
{
    return Rgb(c.red(), c.green(), c.blue());
}

// The family Qt shows for a stored face: the face itself, or its stand-in.
QString shownFamily(const std::string& faceCp932)
{
    QString face = QString::fromStdString(Cp932ToUtf8(faceCp932));
    if (!face.isEmpty() && !QFontDatabase::hasFamily(face)) {
        const std::string standIn = SubstituteFace(face.toStdString());
        if (!standIn.empty())
            face = QString::fromStdString(standIn);
    }
    return face;
}

// A weight from which a font counts as bold.
constexpr int kBoldFrom = QFont::DemiBold;

class ScoreFontDialog : public QDialog {
public:
    ScoreFontDialog(QWidget* owner, const QFont& start, const QColor& color) : QDialog(owner), color_(color)
    {
        setWindowTitle(QString::fromUtf8("フォント"));
        chooser_ = new QFontDialog(this);
        chooser_->setWindowFlags(Qt::Widget);
        chooser_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        chooser_->setCurrentFont(start);
        shown_ = chooser_->currentFont();
        // A face without a bold style (the Japanese stand-ins have none)
        // shows as "Regular" in the style list, though it is drawn bold: the
        // box says what the font is, and sets it.
        boldBox_ = new QCheckBox(QString::fromUtf8("太字(&B)"), this);
        boldBox_->setObjectName(QStringLiteral("boldBox"));
        boldBox_->setChecked(start.weight() >= kBoldFrom);
        styleWeight_ = shown_.weight();
        connect(chooser_, &QFontDialog::currentFontChanged, this, [this](const QFont& f) {
            // A style of another weight was picked: the box follows it.
            if (f.weight() != styleWeight_) {
                styleWeight_ = f.weight();
                boldBox_->setChecked(f.weight() >= kBoldFrom);
            }
        });
        colorButton_ = new QPushButton(QString::fromUtf8("色(&C)..."), this);
        showColor();
        connect(colorButton_, &QPushButton::clicked, this, [this]() {
            const QColor c = QColorDialog::getColor(color_, this);
            if (c.isValid()) {
                color_ = c;
                showColor();
            }
        });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* row = new QHBoxLayout;
        row->addWidget(colorButton_);
        row->addWidget(boldBox_);
        row->addStretch(1);
        row->addWidget(buttons);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(chooser_);
        layout->addLayout(row);
    }

    QFont chosenFont() const { return chooser_->currentFont(); }
    // The font as the chooser showed it at first: a face without a bold or
    // italic style shows as its nearest style.
    QFont shownFont() const { return shown_; }
    QColor chosenColor() const { return color_; }
    bool boldChosen() const { return boldBox_->isChecked(); }

private:
    void showColor()
    {
        QPixmap swatch(16, 16);
        swatch.fill(color_);
        colorButton_->setIcon(QIcon(swatch));
    }

    QFontDialog* chooser_ = nullptr;
    QCheckBox* boldBox_ = nullptr;
    int styleWeight_ = 0; // the weight of the style the list shows
    QPushButton* colorButton_ = nullptr;
    QColor color_;
    QFont shown_;
};

} // namespace

bool QtFontDialog(void* owner, DeviceContext*, LogFont* font, int* pointTenths, ColorRef* color)
{
    if (!font || !pointTenths || !color)
        return false;
    const QString startFamily = shownFamily(font->face());
    QFont start(startFamily);
    start.setPointSizeF(std::clamp(*pointTenths, 40, 1280) / 10.0);
    start.setWeight(QFont::Weight(font->weight <= 0 ? 400 : std::clamp(static_cast<int>(font->weight), 1, 1000)));
    start.setItalic(font->italic != 0);
    start.setUnderline(font->underline != 0);
    start.setStrikeOut(font->strikeOut != 0);

    ScoreFontDialog dialog(static_cast<QWidget*>(owner), start, toQColor(*color));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.chosenFont();

    std::string face = font->face();
    if (chosen.family() != startFamily) {
        const std::string utf8 = chosen.family().toStdString();
        face = Utf8ToCp932(utf8);
        if (Cp932ToUtf8(face) != utf8) {
            ShowInfo("The face name \"" + face + "\" cannot be kept in the settings file; choose another font.",
                     Utf8ToCp932("フォント"), MsgIcon::Warning);
            return false;
        }
    }
    // What the user did not touch stays as it was stored.
    const QFont shown = dialog.shownFont();
    font->setFace(face);
    if (chosen.weight() != shown.weight())
        font->weight = chosen.weight();
    // The bold box decides where it disagrees with the weight.
    const int weight = font->weight <= 0 ? QFont::Normal : static_cast<int>(font->weight);
    if (dialog.boldChosen() != (weight >= kBoldFrom))
        font->weight = dialog.boldChosen() ? QFont::Bold : QFont::Normal;
    if (chosen.italic() != shown.italic())
        font->italic = chosen.italic() ? 1 : 0;
    if (chosen.underline() != shown.underline())
        font->underline = chosen.underline() ? 1 : 0;
    if (chosen.strikeOut() != shown.strikeOut())
        font->strikeOut = chosen.strikeOut() ? 1 : 0;
    const double points = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pointSize();
    if (points != shown.pointSizeF())
        *pointTenths = static_cast<int>(std::lround(points * 10));
    *pointTenths = std::clamp(*pointTenths, 40, 1280);
    *color = toColorRef(dialog.chosenColor());
    return true;
}

} // namespace platform
