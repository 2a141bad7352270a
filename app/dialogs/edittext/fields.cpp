/*
 * Provides the building blocks the dialog's pages share: clickable labels, radio groups addressed
 * by item index, spin boxes, code page 932 edit fields, the dialog's message box and fonts for the
 * screen and for listings. A Cp932Field keeps the last accepted text and puts it back whenever an
 * edit is refused. A Bindings list pairs controls with stored values: ShowAll fills the controls
 * and records what they show, and StoreChanged later stores only the controls whose value differs
 * from that record.
 */
#include "app/dialogs/edittext/fields.h"

#include "app/widgets/cp932limit.h"
#include "app/widgets/qtext.h"
#include "engine/draw/logfont.h"
#include "platform/qt/qtdc.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>


ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    // Only a left press emits clicked; the press is still passed on to QLabel.
    if (e->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QLabel::mousePressEvent(e);
}

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(2);
    // Items fill each column top to bottom: with 5 items in 2 columns, rows = (5 + 1) / 2 = 3, so
    // item 3 goes to row 0 of column 1.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / std::max(1, columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        buttons_->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT itemClicked(id); });
}

int RadioGroup::ItemIndex() const
{
    return buttons_->checkedId();
}

void RadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = buttons_->button(index)) {
        b->setChecked(true);
        return;
    }
    // None checked.
    buttons_->setExclusive(false);
    for (QAbstractButton* b : buttons_->buttons())
        b->setChecked(false);
    buttons_->setExclusive(true);
}

void RadioGroup::ClickItem(int index)
{
    if (QAbstractButton* b = buttons_->button(index))
        b->click();
}

int RadioGroup::Count() const
{
    return static_cast<int>(buttons_->buttons().size());
}

QAbstractButton* RadioGroup::Item(int index) const
{
    return buttons_->button(index);
}

QSpinBox* MakeSpin(int min, int max, int step, QWidget* parent, const char* name)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setSingleStep(step);
    return s;
}

QString NoCp932Message(const QString& character)
{
    return QStringLiteral("「%1」はテキストファイルに保存できない文字です。").arg(character);
}

void EditMessage(const QString& text)
{
    // Both the text and the title are converted to code page 932 before the message box is shown.
    platform::ShowInfo(platform::Utf8ToCp932(text.toStdString()), platform::Utf8ToCp932("テキストファイル編集"),
                       platform::MsgIcon::Warning);
}

Cp932Field::Cp932Field(QLineEdit* edit, size_t maxBytes, const QString& forbidden, const QString& forbiddenMessage)
    : QObject(edit), edit_(edit), maxBytes_(maxBytes), forbidden_(forbidden), forbiddenMessage_(forbiddenMessage)
{
    // The validator limits the text to maxBytes_ while typing; this class refuses what the
    // validator lets through.
    edit_->setValidator(new Cp932LengthValidator(maxBytes_, edit_));
    connect(edit_, &QLineEdit::textEdited, this, &Cp932Field::onEdited);
}

void Cp932Field::Load(const std::string& cp932)
{
    // Cut to maxBytes_ first, so the text shown and kept as the last good one always fits the
    // field.
    good_ = CutToCp932Bytes(FromCp932(cp932), maxBytes_);
    QSignalBlocker block(edit_);
    edit_->setText(good_);
}

std::string Cp932Field::Bytes() const
{
    return platform::Cp932Cut(platform::Utf8ToCp932(edit_->text().toStdString()), maxBytes_);
}

void Cp932Field::onEdited(const QString& text)
{
    QString refusal;
    // Forbidden characters are checked before code page coverage, so their own message wins.
    for (QChar c : forbidden_)
        if (text.contains(c))
            refusal = forbiddenMessage_;
    if (refusal.isEmpty()) {
        const QString lacking = FirstCharWithoutCp932(text);
        if (!lacking.isEmpty())
            refusal = NoCp932Message(lacking);
    }
    if (!refusal.isEmpty()) {
        // The cursor is kept within the restored text, which may be shorter than what was typed.
        const int pos = std::min<int>(edit_->cursorPosition(), static_cast<int>(good_.size()));
        {
            QSignalBlocker block(edit_);
            edit_->setText(good_);
            edit_->setCursorPosition(pos);
        }
        // The message comes after the text is restored, so the box already shows the good text
        // while it is open.
        EditMessage(refusal);
        return;
    }
    good_ = text;
    Q_EMIT edited();
}

void Bindings::ShowAll()
{
    for (Binding& b : list_) {
        b.set(b.load());
        // shown is read back from the control rather than taken from load, since a control may
        // alter the value: a spin box of 0..10 given 15 shows 10, so an untouched commit finds 10
        // == 10 and the stored 15 stays.
        b.shown = b.get();
    }
}

bool Bindings::StoreChanged()
{
    bool any = false;
    for (Binding& b : list_) {
        const int now = b.get();
        if (now == b.shown)
            continue;
        b.store(now);
        // Recording the stored value keeps a second commit from storing it again.
        b.shown = now;
        any = true;
    }
    return any;
}

Binding SpinBinding(QSpinBox* spin, std::function<int()> load, std::function<void(int)> store)
{
    return Binding{[spin] { return spin->value(); },
                   [spin](int v) {
                       QSignalBlocker block(spin);
                       spin->setValue(v);
                   },
                   std::move(load), std::move(store)};
}

Binding CheckBinding(QCheckBox* box, std::function<int()> load, std::function<void(int)> store)
{
    return Binding{[box] { return box->isChecked() ? 1 : 0; },
                   [box](int v) {
                       QSignalBlocker block(box);
                       box->setChecked(v != 0);
                   },
                   std::move(load), std::move(store)};
}

Binding ComboBinding(QComboBox* combo, std::function<int()> load, std::function<void(int)> store)
{
    return Binding{[combo] { return combo->currentIndex(); },
                   [combo](int v) {
                       QSignalBlocker block(combo);
                       combo->setCurrentIndex(v);
                   },
                   std::move(load), std::move(store)};
}

Binding RadioBinding(RadioGroup* group, std::function<int()> load, std::function<void(int)> store)
{
    return Binding{[group] { return group->ItemIndex(); },
                   [group](int v) {
                       QSignalBlocker block(group);
                       group->SetItemIndex(v);
                   },
                   std::move(load), std::move(store)};
}

QFont ScreenFont(const NLogFont& f, int dpi)
{
    platform::LogFont lf = f.GetLogFont();
    // A negative height gives the character height in pixels: 12 points at 96 DPI give 12 * 96 /
    // 72 = 16, so -16; very small sizes give at least one pixel.
    lf.height = -std::max(1, MulDivRound(f.GetPoint(), dpi, 72));
    lf.width = 0;
    lf.underline = 0;
    lf.strikeOut = 0;
    QFont q = platform::QtDeviceContext::MakeFont(lf);
    // Bold only at weight 700 exactly; other weights stay regular.
    q.setBold(lf.weight == 700);
    q.setItalic(lf.italic != 0);
    return q;
}

QFont ListingFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A face that has the double-byte characters at twice the width of the
    // single-byte ones keeps the lines even.
    f.setFamilies({QStringLiteral("IPAGothic"), f.family()});
    return f;
}
