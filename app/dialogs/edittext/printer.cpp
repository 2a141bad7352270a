/*
 * Edits the print settings of the model: margins and spacings in whole millimetres, line width,
 * reduction, the six page-text switches and six CP932 page texts. A read-only memo describes the
 * layout device. Millimetres are converted from the model's layout units at the engine's x or y
 * resolution. ShowPage records what it showed (the millimetres, the resolution and the texts), and
 * StorePage writes back only what differs from that record, or all millimetres when the resolution
 * moved. HoldMarginSpins keeps each pair of margins inside its room and sets each spin's maximum.
 * WhyHeld explains a refused value, and both report into MarginNote.
 */
#include "app/dialogs/edittext/printer.h"

#include "engine/draw/printsettings.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "engine/svx.h"
#include "platform/qt/qtprinter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace edittext {

QStringList PrinterMemoLines(const QString& printerName, int deviceWidth, int deviceHeight, int dpiX, int dpiY,
                             int pageWidth, int pageHeight, int reduction)
{
    // A reduction of zero or less is read as 100%.
    const int r = reduction > 0 ? reduction : 100;
    return {printerName.isEmpty() ? QStringLiteral("DISPLAY") : printerName,
            QStringLiteral("幅　＝%1ドット").arg(deviceWidth),
            QStringLiteral("高さ＝%1ドット").arg(deviceHeight),
            QString(),
            QStringLiteral("印刷時の設定"),
            QStringLiteral("　解像度(横)＝%1dpi").arg(dpiX),
            QStringLiteral("　解像度(縦)＝%1dpi").arg(dpiY),
            QStringLiteral("　幅　＝%1ドット").arg(static_cast<long long>(pageWidth) * 100 / r),
            QStringLiteral("　高さ＝%1ドット").arg(static_cast<long long>(pageHeight) * 100 / r)};
}

} // namespace edittext

using namespace edittext;

namespace {

// Bytes kept per page text: the limit of each Cp932Field and the cap on what StorePage copies.
constexpr size_t kPageTextBytes = 127;

// A spin box that tells when the user goes past its maximum: a number typed
// beyond it (the box refuses the keystroke, so "200" stays "20") or a step
// up from it.
class HeldSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Left empty, the box never reports.
    std::function<void()> pastMaximum;

protected:
    QValidator::State validate(QString& input, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(input, pos);
        // Only input the base validator refuses is checked, and the state is returned unchanged,
        // so the keystroke is still refused. For example, with maximum 20, typing "200" fires the
        // callback and the box keeps "20".
        if (state == QValidator::Invalid && pastMaximum) {
            bool number = false;
            const long long typed = input.trimmed().toLongLong(&number);
            if (number && typed > maximum())
                pastMaximum();
        }
        return state;
    }
    void stepBy(int steps) override
    {
        // The 64-bit sum cannot overflow near INT_MAX. The callback fires before the base step,
        // which then stops at the maximum.
        if (steps > 0 && value() + static_cast<long long>(steps) > maximum() && pastMaximum)
            pastMaximum();
        QSpinBox::stepBy(steps);
    }
};

// Requires a model: the print settings are taken through it without a check.
PrintSettings& Settings(EditSession& s)
{
    return *s.model()->GetPrintSettings();
}

// The words of a direction the two margins share the page in: across (left
// and right, of the page's width) or down (top and bottom, of its height).
struct Direction {
    const char* pair;   // "左右"
    const char* extent; // "幅"
    const char* first;  // "左"
    const char* second; // "右"
};
constexpr Direction kAcross{"左右", "幅", "左", "右"};
constexpr Direction kDown{"上下", "高さ", "上", "下"};

// What the two margins of a direction may take together, said the one way
// every note of the page begins: "左右の余白は合わせてページの幅 190 mm の
// 50%（95 mm）まで".
QString RoomClause(const Direction& d, int pageMm, int roomMm)
{
    // The percent comes from kMarginsShareOfPage. Page and room are filled from the Room that
    // HoldMarginSpins recorded.
    return QStringLiteral("%1の余白は合わせてページの%2 %3 mm の %4%（%5 mm）まで")
        .arg(QString::fromUtf8(d.pair), QString::fromUtf8(d.extent))
        .arg(pageMm)
        .arg(kMarginsShareOfPage)
        .arg(roomMm);
}

} // namespace

TPrinterPage::TPrinterPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet5"));
    BuildControls();
}

void TPrinterPage::BuildControls()
{
    auto* columns = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    MemoPrinter = new QPlainTextEdit(this);
    MemoPrinter->setObjectName(QStringLiteral("MemoPrinter"));
    MemoPrinter->setReadOnly(true);
    MemoPrinter->setMinimumWidth(240);
    left->addWidget(MemoPrinter, 1);
    Button1 = new QPushButton(QStringLiteral("プリンタの設定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    left->addWidget(Button1);
    bNotDependOnPrinterDpi = new QCheckBox(QStringLiteral("プリンタの解像度によらず360dpiで割り付ける"), this);
    bNotDependOnPrinterDpi->setObjectName(QStringLiteral("bNotDependOnPrinterDpi"));
    left->addWidget(bNotDependOnPrinterDpi);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* sizes = new QGroupBox(QStringLiteral("余白と間隔"), this);
    auto* sg = new QGridLayout(sizes);
    // Each millimetre field is a HeldSpin ranging from `min` to kMaxMillimetres. Going past its
    // maximum puts WhyHeld's text in MarginNote. Each field takes the next free grid row.
    auto addMm = [&](QSpinBox*& spin, const QString& caption, int min, const char* name) {
        auto* held = new HeldSpin(sizes);
        held->setObjectName(QString::fromLatin1(name));
        held->setRange(min, kMaxMillimetres);
        held->pastMaximum = [this, held] { MarginNote->setText(WhyHeld(held)); };
        spin = held;
        const int row = sg->rowCount();
        auto* label = new QLabel(caption, sizes);
        label->setBuddy(spin);
        sg->addWidget(label, row, 0);
        sg->addWidget(spin, row, 1);
        sg->addWidget(new QLabel(QStringLiteral("mm"), sizes), row, 2);
    };
    addMm(LeftMargin, QStringLiteral("左余白"), 0, "LeftMargin");
    addMm(TopMargin, QStringLiteral("上余白"), 0, "TopMargin");
    addMm(RightMargin, QStringLiteral("右余白"), 0, "RightMargin");
    addMm(BottomMargin, QStringLiteral("下余白"), 0, "BottomMargin");
    // Both spacings start at 1 mm, while the margins may be 0.
    addMm(DanDuration, QStringLiteral("段と段の最小間隔"), 1, "DanDuration");
    addMm(QuaterDuration, QStringLiteral("４分音符の最小間隔"), 1, "QuaterDuration");
    // Line width and reduction are plain spin boxes, with no note when a value is held.
    LineWidth = MakeSpin(1, 5, 1, sizes, "LineWidth");
    Shukusho = MakeSpin(kMinReduction, kMaxReduction, 1, sizes, "Shukusho");
    int row = sg->rowCount();
    sg->addWidget(new QLabel(QStringLiteral("線の太さ"), sizes), row, 0);
    sg->addWidget(LineWidth, row, 1);
    row = sg->rowCount();
    sg->addWidget(new QLabel(QStringLiteral("縮小倍率"), sizes), row, 0);
    sg->addWidget(Shukusho, row, 1);
    sg->addWidget(new QLabel(QStringLiteral("%"), sizes), row, 2);
    MarginNote = new QLabel(sizes);
    MarginNote->setObjectName(QStringLiteral("MarginNote"));
    MarginNote->setWordWrap(true);
    MarginNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    sg->addWidget(MarginNote, sg->rowCount(), 0, 1, 3);
    right->addWidget(sizes);

    auto* texts = new QGroupBox(QStringLiteral("ページの文字"), this);
    auto* tg = new QGridLayout(texts);
    const char* captions[6] = {"左上(&1)", "中央上(&2)", "右上(&3)", "左下(&4)", "中央下(&5)", "右下(&6)"};
    const char* suffix[6] = {"LU", "CU", "RU", "LD", "CD", "RD"};
    for (int i = 0; i < 6; ++i) {
        fPageText[i] = new QCheckBox(QString::fromUtf8(captions[i]), texts);
        fPageText[i]->setObjectName(QStringLiteral("fPageText") + QLatin1String(suffix[i]));
        PageText[i] = new QLineEdit(texts);
        PageText[i]->setObjectName(QStringLiteral("PageText") + QLatin1String(suffix[i]));
        PageText[i]->setMinimumWidth(200);
        // The field limits each text to kPageTextBytes in CP932.
        textFields_[i] = new Cp932Field(PageText[i], kPageTextBytes);
        tg->addWidget(fPageText[i], i, 0);
        tg->addWidget(PageText[i], i, 1);
    }
    right->addWidget(texts);
    right->addStretch(1);
    columns->addLayout(right, 1);

    // The horizontal flag picks the resolution: left, right and quarter-note spacing use x; top,
    // bottom and row spacing use y. shown stays 0 until ShowPage.
    mm_ = {MmField{LeftMargin, &PrintSettings::leftMargin, true, 0},
           MmField{TopMargin, &PrintSettings::topMargin, false, 0},
           MmField{RightMargin, &PrintSettings::rightMargin, true, 0},
           MmField{BottomMargin, &PrintSettings::bottomMargin, false, 0},
           MmField{DanDuration, &PrintSettings::rowSpacing, false, 0},
           MmField{QuaterDuration, &PrintSettings::minQuarterSpacing, true, 0}};

    EditSession& s = session_;
    bindings_.Add(SpinBinding(
        LineWidth, [&s] { return Settings(s).lineWidth; }, [&s](int v) { Settings(s).lineWidth = v; }));
    bindings_.Add(SpinBinding(
        Shukusho, [&s] { return Settings(s).reduction; }, [&s](int v) { Settings(s).reduction = v; }));
    for (int i = 0; i < 6; ++i) {
        // Switch i is bit i of pageTextSwitch; for example, the bottom-left text (i = 3) is bit 8.
        const int bit = 1 << i;
        bindings_.Add(CheckBinding(
            fPageText[i], [&s, bit] { return (Settings(s).pageTextSwitch & bit) ? 1 : 0; },
            [&s, bit](int v) {
                int& m = Settings(s).pageTextSwitch;
                m = v ? (m | bit) : (m & ~bit);
            }));
    }

    // The memo's page size and each margin's room both depend on the reduction shown, so both are
    // redone at once.
    connect(Shukusho, &QSpinBox::valueChanged, this, [this] {
        RefreshMemo();
        HoldMarginSpins();
    });
    for (QSpinBox* margin : {LeftMargin, RightMargin, TopMargin, BottomMargin})
        connect(margin, &QSpinBox::valueChanged, this, [this] {
            MarginNote->clear(); // a value taken as it came: nothing to explain
            // A margin moved changes the other margin's room, so both maxima are set again.
            HoldMarginSpins();
        });
    for (QSpinBox* spacing : {DanDuration, QuaterDuration})
        connect(spacing, &QSpinBox::valueChanged, this, [this] { MarginNote->clear(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(bNotDependOnPrinterDpi, &QCheckBox::clicked, this, [this] { bNotDependOnPrinterDpiClick(); });
}

void TPrinterPage::ShowPage()
{
    NMidiText* m = session_.model();
    SVX_ENGN* e = session_.engine;
    // Without both a model and an engine the controls keep whatever they showed before.
    if (!m || !e)
        return;
    Button1->setEnabled(platform::PrinterInstalled());
    {
        QSignalBlocker block(bNotDependOnPrinterDpi);
        bNotDependOnPrinterDpi->setChecked(e->Get360dpi() != 0);
    }
    // The resolution used for the millimetres shown. StorePage compares against it.
    shownDpiX_ = e->GetDpiX();
    shownDpiY_ = e->GetDpiY();
    MarginNote->clear();
    for (MmField& f : mm_) {
        // Blocked, so the valueChanged handlers do not clear the note or hold margins against
        // half-loaded values.
        QSignalBlocker block(f.spin);
        // Each spin may offer its whole range again until the page holds it.
        if (f.spin != DanDuration && f.spin != QuaterDuration)
            f.spin->setMaximum(kMaxMillimetres);
        f.spin->setValue(MillimetresFromUnits(Settings(session_).*f.member, f.horizontal ? shownDpiX_ : shownDpiY_));
        // The spin may have clamped the value to its range. The value kept is the one shown, so a
        // clamped field counts as changed only if the user edits it.
        f.shown = f.spin->value();
    }
    bindings_.ShowAll();
    // Run once, after all four margins are loaded, so each maximum sees the final value of its
    // partner.
    HoldMarginSpins();
    for (int i = 0; i < 6; ++i) {
        textFields_[i]->Load(std::string(m->GetPrintSettings()->pageText[i],
                                         strnlen(m->GetPrintSettings()->pageText[i], sizeof m->GetPrintSettings()->pageText[i])));
        // The bytes as loaded are the baseline StorePage compares against.
        shownTexts_[i] = textFields_[i]->Bytes();
    }
    RefreshMemo();
}

bool TPrinterPage::StorePage()
{
    NMidiText* m = session_.model();
    SVX_ENGN* e = session_.engine;
    // Returns true on every path, including when there is nothing to store.
    if (!m || !e)
        return true;
    // Millimetres the user did not touch keep their stored units, unless
    // the layout's resolution changed meanwhile: then the millimetres shown
    // are what the user sees and are stored at the new resolution.
    const int dpiX = e->GetDpiX();
    const int dpiY = e->GetDpiY();
    const bool dpiChanged = dpiX != shownDpiX_ || dpiY != shownDpiY_;
    for (MmField& f : mm_) {
        // An untouched field keeps its exact stored units rather than a rounded trip through
        // millimetres.
        if (f.spin->value() == f.shown && !dpiChanged)
            continue;
        Settings(session_).*f.member = UnitsFromMillimetres(f.spin->value(), f.horizontal ? dpiX : dpiY);
        f.shown = f.spin->value();
        // Changed is reported once for each field written.
        session_.Changed();
    }
    // The resolution now stored becomes the new baseline for the next store.
    shownDpiX_ = dpiX;
    shownDpiY_ = dpiY;
    if (bindings_.StoreChanged())
        session_.Changed();
    // Millimetres round: the units stored are held to the page as well.
    if (HoldMarginsToPage(Settings(session_), e->GetPageWidth(), e->GetPageHeight()))
        session_.Changed();
    for (int i = 0; i < 6; ++i) {
        const std::string now = textFields_[i]->Bytes();
        if (now == shownTexts_[i])
            continue;
        char* target = m->GetPrintSettings()->pageText[i];
        // The whole array is zeroed first, so a shorter text leaves no old bytes behind. Text past
        // kPageTextBytes is cut.
        std::memset(target, 0, sizeof m->GetPrintSettings()->pageText[i]);
        std::memcpy(target, now.data(), std::min(now.size(), kPageTextBytes));
        shownTexts_[i] = now;
        session_.Changed();
    }
    return true;
}

void TPrinterPage::RefreshMemo()
{
    SVX_ENGN* e = session_.engine;
    if (!e)
        return;
    const QStringList lines =
        PrinterMemoLines(platform::CurrentPrinterName(), e->GetDeviceWidth(), e->GetDeviceHeight(), e->GetDpiX(),
                         e->GetDpiY(), e->GetPageWidth(), e->GetPageHeight(), Shukusho->value());
    MemoPrinter->setPlainText(lines.join(QLatin1Char('\n')));
}

void TPrinterPage::HoldMarginSpins()
{
    SVX_ENGN* e = session_.engine;
    if (!e)
        return;
    QStringList lowered;
    auto holdPair = [&](QSpinBox* a, QSpinBox* b, int extent, int dpi, Room& kept, const Direction& d) {
        // The room in whole millimetres, never rounded up.
        const int room = dpi > 0 ? static_cast<int>(static_cast<long long>(MarginRoom(extent, Shukusho->value())) *
                                                     254 / (static_cast<long long>(dpi) * 10))
                                 : kMaxMillimetres * 2;
        // A negative extent counts as 0, and the reduction as at least 1. For example, extent 2700
        // at 50% gives a page of 5400 units.
        const long long page = static_cast<long long>(std::max(extent, 0)) * 100 / std::max(Shukusho->value(), 1);
        // Page and room are recorded for WhyHeld, and the page size is capped at INT_MAX before
        // conversion.
        kept = {MillimetresFromUnits(static_cast<int>(std::min<long long>(page, INT_MAX)), dpi), room};
        // Blocked, so setValue and setMaximum do not call back into this method or clear the note.
        QSignalBlocker blockA(a), blockB(b);
        int32_t first = a->value(), second = b->value();
        // HoldMarginPair lowers both values in proportion and returns true only when it had to.
        // The message names the values that result.
        if (HoldMarginPair(first, second, room)) {
            a->setValue(first);
            b->setValue(second);
            lowered << RoomClause(d, kept.pageMm, kept.roomMm) +
                           QStringLiteral("なので、%1 %2 mm・%3 %4 mm に下げました。")
                               .arg(QString::fromUtf8(d.first))
                               .arg(a->value())
                               .arg(QString::fromUtf8(d.second))
                               .arg(b->value());
        }
        // Each maximum is the room minus the partner's value, within 0..kMaxMillimetres. For
        // example, room 95 with right at 30 gives left a maximum of 65.
        a->setMaximum(std::clamp(room - b->value(), 0, kMaxMillimetres));
        b->setMaximum(std::clamp(room - a->value(), 0, kMaxMillimetres));
    };
    holdPair(LeftMargin, RightMargin, e->GetPageWidth(), e->GetDpiX(), across_, kAcross);
    holdPair(TopMargin, BottomMargin, e->GetPageHeight(), e->GetDpiY(), down_, kDown);
    // When nothing was lowered, any earlier note stays.
    if (!lowered.isEmpty())
        MarginNote->setText(lowered.join(QLatin1Char('\n')));
}

QString TPrinterPage::WhyHeld(const QSpinBox* spin) const
{
    struct Pair {
        const QSpinBox* spin;
        const QSpinBox* other;
        const char* side;
        const char* otherSide;
        const Direction& direction;
        const Room& room;
    };
    // Each margin is paired with the other margin of its direction and with that direction's Room.
    const Pair pairs[] = {
        {LeftMargin, RightMargin, kAcross.first, kAcross.second, kAcross, across_},
        {RightMargin, LeftMargin, kAcross.second, kAcross.first, kAcross, across_},
        {TopMargin, BottomMargin, kDown.first, kDown.second, kDown, down_},
        {BottomMargin, TopMargin, kDown.second, kDown.first, kDown, down_},
    };
    for (const Pair& p : pairs) {
        if (p.spin != spin)
            continue;
        const QString name = QString::fromUtf8(p.side) + QStringLiteral("余白");
        // At the end of its own range the box holds it; short of that, the
        // room the other margin leaves.
        if (spin->maximum() >= kMaxMillimetres)
            return QStringLiteral("%1は %2 mm までです。").arg(name).arg(kMaxMillimetres);
        return RoomClause(p.direction, p.room.pageMm, p.room.roomMm) +
               QStringLiteral("です。%1余白が %2 mm なので、%3は %4 mm までです。")
                   .arg(QString::fromUtf8(p.otherSide))
                   .arg(p.other->value())
                   .arg(name)
                   .arg(spin->maximum());
    }
    // Any spin not in the table is named as a spacing: DanDuration by its own caption, anything
    // else as the quarter-note spacing.
    const QString name = spin == DanDuration ? QStringLiteral("段と段の最小間隔") : QStringLiteral("４分音符の最小間隔");
    return QStringLiteral("%1は %2〜%3 mm です。").arg(name).arg(spin->minimum()).arg(spin->maximum());
}

void TPrinterPage::Button1Click()
{
    if (!session_.dialogs || !session_.engine)
        return;
    // What the user changed so far is stored first: the page is shown again
    // from the stored values, converted for the new printer.
    StorePage();
    // A cancelled setup returns here, with the values already stored.
    if (!session_.dialogs->SetupPrinter(session_.window))
        return;
    std::unique_ptr<platform::DeviceContext> metrics = platform::DefaultPrinterMetrics();
    // The engine now lays out for the new printer's metrics, and layoutChanged tells the session
    // the layout moved.
    session_.engine->SetDevice(metrics.get());
    session_.layoutChanged = true;
    // The stored units are shown again, converted at the new printer's resolution.
    ShowPage();
}

void TPrinterPage::bNotDependOnPrinterDpiClick()
{
    if (!session_.engine)
        return;
    // The spins keep their millimetres and shownDpiX_/Y_ keep the old resolution. If the
    // resolution now differs, StorePage stores every millimetre field at the new one.
    session_.engine->Set360dpi(bNotDependOnPrinterDpi->isChecked() ? 1 : 0);
    session_.layoutChanged = true;
    RefreshMemo();
    // The resolution may have changed, so the rooms and maxima are recomputed.
    HoldMarginSpins();
}
