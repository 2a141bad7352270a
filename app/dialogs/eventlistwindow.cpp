/*
 * Edits a linked list of event templates in a non-modal dialog and saves the list to its file when
 * the user finishes. The combo picks a status kind and jumps to the first template of that status.
 * The list box shows one field of each template, chosen by the radio buttons. The three line edits
 * show the selected template, and each keystroke writes into it. Whenever the window itself sets
 * list rows or field texts, it raises filling_ so that the signals this causes neither reload nor
 * write back. Add and Del rebuild the list box from the list. Select and Quit hides the window and
 * saves when anything is marked modified.
 */
#include "app/dialogs/eventlistwindow.h"

#include "app/widgets/cp932limit.h"
#include "app/widgets/qtext.h"
#include "platform/cp932.h"
#include "platform/dc.h"
#include "platform/msgbox.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The first two characters of each entry are the status pair that ComboBox1Change looks up.
const char* const kStatusKinds[] = {
    "8x:Note Off",         "9x:Note On",        "Ax:Polyphonic After Touch",
    "Bx:Control Chnage",   "Cx:Program Change", "Dx:Channel After Touch",
    "Ex:Pitch",            "F0:Exclusive",      "FF:Meta Event",
};

QFont FixedPitchFont()
{
    // The face name goes through platform::SubstituteFace, and the size is set in pixels, not
    // points.
    QFont f(QString::fromStdString(platform::SubstituteFace("ＭＳ ゴシック")));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(12);
    return f;
}

} // namespace

TEventListWindow::TEventListWindow(EventListHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("EventListWindow"));
    setWindowTitle(QStringLiteral("Event List"));
    setModal(false);
    setFixedSize(415, 274);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    // The combo is editable, but typed text never becomes a new item.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ListBox1 = new QListWidget(this);
    ListBox1->setFont(FixedPitchFont());
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    add = new QPushButton(QStringLiteral("&Add"), this);
    del = new QPushButton(QStringLiteral("&Del"), this);
    select = new QPushButton(QStringLiteral("&Select and Quit"), this);
    rbFormat = new QRadioButton(QStringLiteral("Data &Format"), this);
    rbName = new QRadioButton(QStringLiteral("Data &Name"), this);
    rbComment = new QRadioButton(QStringLiteral("&Comment"), this);
    format = new QLineEdit(this);
    name = new QLineEdit(this);
    comment = new QLineEdit(this);
    // The validators cap each field at its CP932 byte room, so a stored value can never exceed it.
    format->setValidator(new Cp932LengthValidator(kFormatBytes, format));
    name->setValidator(new Cp932LengthValidator(kNameBytes, name));
    comment->setValidator(new Cp932LengthValidator(kCommentBytes, comment));
    for (QLineEdit* e : {format, name, comment})
        e->setFont(FixedPitchFont());
    for (QPushButton* b : {add, del, select})
        b->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(ComboBox1);
    left->addWidget(ListBox1, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(rbFormat);
    right->addWidget(format);
    right->addWidget(rbName);
    right->addWidget(name);
    right->addWidget(rbComment);
    right->addWidget(comment);
    right->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del);
    right->addLayout(buttons);
    right->addWidget(select);
    auto* whole = new QHBoxLayout(this);
    whole->setContentsMargins(8, 8, 8, 8);
    whole->addLayout(left, 1);
    whole->addLayout(right, 1);

    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        // Row changes the window makes itself do not load the fields; the code that makes them
        // calls ListBox1Click when it needs to.
        if (!filling_)
            ListBox1Click();
    });
    connect(rbFormat, &QRadioButton::clicked, this, &TEventListWindow::rbFormatClick);
    connect(rbName, &QRadioButton::clicked, this, &TEventListWindow::rbNameClick);
    connect(rbComment, &QRadioButton::clicked, this, &TEventListWindow::rbCommentClick);
    connect(format, &QLineEdit::textChanged, this, &TEventListWindow::formatChange);
    connect(name, &QLineEdit::textChanged, this, &TEventListWindow::nameChange);
    connect(comment, &QLineEdit::textChanged, this, &TEventListWindow::commentChange);
    connect(add, &QPushButton::clicked, this, &TEventListWindow::addClick);
    connect(del, &QPushButton::clicked, this, &TEventListWindow::delClick);
    connect(select, &QPushButton::clicked, this, &TEventListWindow::selectClick);
    FormCreate();
}

TEventListWindow::~TEventListWindow() = default;

void TEventListWindow::SetTemplates(std::unique_ptr<TTGDATA> data)
{
    data_ = std::move(data);
}

void TEventListWindow::FormCreate()
{
    filling_ = true;
    ComboBox1->clear();
    for (const char* kind : kStatusKinds)
        ComboBox1->addItem(QString::fromLatin1(kind));
    ComboBox1->setCurrentIndex(0);
    filling_ = false;
    // A fresh start counts as unmodified.
    modified_ = false;
}

QString TEventListWindow::EntryText(const TTONEGENERATOR& t) const
{
    // When neither format nor name is checked, including before any radio is picked, the comment
    // is shown.
    if (rbFormat->isChecked())
        return FromCp932(t.format);
    if (rbName->isChecked())
        return FromCp932(t.name);
    return FromCp932(t.comment);
}

void TEventListWindow::FillList()
{
    if (!data_)
        return;
    filling_ = true;
    // Rows are appended without clearing first, so every caller clears the list box beforehand.
    for (const TTONEGENERATOR* t = data_->first; t; t = t->next)
        ListBox1->addItem(EntryText(*t));
    filling_ = false;
}

int TEventListWindow::SelectedIndex() const
{
    const QList<QListWidgetItem*> items = ListBox1->selectedItems();
    return items.isEmpty() ? -1 : ListBox1->row(items.first());
}

const std::string* TEventListWindow::SelectedFormat() const
{
    TTONEGENERATOR* t = data_ ? data_->At(SelectedIndex()) : nullptr;
    return t ? &t->format : nullptr;
}

void TEventListWindow::SelectEntry(int index)
{
    filling_ = true;
    // An index out of range, such as -1 or one past the end after a delete, leaves nothing
    // selected.
    if (index >= 0 && index < ListBox1->count()) {
        ListBox1->setCurrentRow(index);
    } else {
        ListBox1->setCurrentRow(-1);
        ListBox1->clearSelection();
    }
    filling_ = false;
}

int TEventListWindow::TopIndex() const
{
    // Returns the row at the top of the viewport, or -1 when the list is empty.
    return ListBox1->indexAt(QPoint(1, 1)).row();
}

void TEventListWindow::SetTopIndex(int index)
{
    if (QListWidgetItem* item = ListBox1->item(index))
        ListBox1->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void TEventListWindow::ShowField()
{
    filling_ = true;
    ListBox1->clear();
    filling_ = false;
    FillList();
    // The selection is not carried over a change of field; the combo's status picks the entry
    // again.
    ComboBox1Change();
}

void TEventListWindow::rbFormatClick()
{
    ShowField();
}

void TEventListWindow::rbNameClick()
{
    ShowField();
}

void TEventListWindow::rbCommentClick()
{
    ShowField();
}

void TEventListWindow::ComboBox1Change()
{
    int kind = ComboBox1->currentIndex();
    if (kind < 0 || !data_)
        return;
    QString text = ComboBox1->itemText(kind);
    if (text.size() < 2)
        return;
    // For example, "9x:Note On" looks up status characters '9' and 'x'.
    int found = FindTemplateByStatus(data_->first, text.at(0).toLatin1(), text.at(1).toLatin1());
    SelectEntry(found);
    // When nothing matches, the selection is cleared and the fields keep their text.
    if (found < 0)
        return;
    SetTopIndex(found);
    ListBox1Click();
}

void TEventListWindow::ListBox1Click()
{
    TTONEGENERATOR* t = data_ ? data_->At(SelectedIndex()) : nullptr;
    if (!t)
        return;
    // Without the guard, each setText would fire textChanged and write the text back.
    filling_ = true;
    format->setText(FromCp932(t->format));
    name->setText(FromCp932(t->name));
    comment->setText(FromCp932(t->comment));
    filling_ = false;
}

void TEventListWindow::FieldChanged(Field field)
{
    if (filling_)
        return;
    int index = SelectedIndex();
    TTONEGENERATOR* t = data_ ? data_->At(index) : nullptr;
    if (!t)
        return;
    QLineEdit* edit = field == kFormat ? format : field == kName ? name : comment;
    std::string value = platform::Utf8ToCp932(edit->text().toStdString());
    std::string& stored = field == kFormat ? t->format : field == kName ? t->name : t->comment;
    // Converting to CP932 first means an edit that leaves the stored bytes unchanged does not set
    // modified_.
    if (value == stored)
        return;
    if (field == kFormat)
        SetTemplateFormat(*t, value);
    else if (field == kName)
        SetTemplateName(*t, value);
    else
        SetTemplateComment(*t, value);
    modified_ = true;
    // Only the field the list box shows updates its row text; for example, editing name while
    // rbName is checked.
    bool shown = (field == kFormat && rbFormat->isChecked()) || (field == kName && rbName->isChecked()) ||
                 (field == kComment && rbComment->isChecked());
    if (shown)
        if (QListWidgetItem* item = ListBox1->item(index))
            item->setText(EntryText(*t));
}

void TEventListWindow::formatChange()
{
    FieldChanged(kFormat);
}

void TEventListWindow::nameChange()
{
    FieldChanged(kName);
}

void TEventListWindow::commentChange()
{
    FieldChanged(kComment);
}

void TEventListWindow::addClick()
{
    if (!data_)
        return;
    const int index = SelectedIndex();
    const int top = TopIndex();
    // Without a selection, the template goes to the head of the list.
    const int position = index < 0 ? 0 : index;
    TTONEGENERATOR* t = data_->Insert(position);
    // The new template is what the three fields hold: with a selection they
    // show the selected template (edits go to it at once), so a copy of it
    // goes in front of it; without one they hold what the user typed.
    auto field = [](const QLineEdit* edit) { return platform::Utf8ToCp932(edit->text().toStdString()); };
    SetTemplateFormat(*t, field(format));
    SetTemplateName(*t, field(name));
    SetTemplateComment(*t, field(comment));
    filling_ = true;
    ListBox1->clear();
    filling_ = false;
    FillList();
    // The new entry is selected and in sight.
    SelectEntry(position);
    // The old top row is restored first, then the view scrolls only as far as the new entry needs
    // to be in sight.
    SetTopIndex(top);
    if (QListWidgetItem* item = ListBox1->item(position))
        ListBox1->scrollToItem(item, QAbstractItemView::EnsureVisible);
    // This reloads the fields from the new template, which already holds their texts.
    ListBox1Click();
    modified_ = true;
}

void TEventListWindow::delClick()
{
    int index = SelectedIndex();
    // Nothing selected deletes nothing: no template the user did not pick
    // goes.
    if (!data_ || !data_->first || index < 0)
        return;
    data_->Delete(index);
    // The hook runs after the delete and before the list box is rebuilt.
    if (hooks_.relabel)
        hooks_.relabel();
    filling_ = true;
    ListBox1->clear();
    filling_ = false;
    FillList();
    // The same index now selects the following template. After deleting the last entry nothing is
    // selected, so ListBox1Click returns early and the fields keep the deleted template's texts.
    SelectEntry(index);
    ListBox1Click();
    modified_ = true;
}

void TEventListWindow::selectClick()
{
    // The window hides even when there are no changes or the save fails.
    hide();
    if (!modified_ || !data_)
        return;
    std::string error;
    if (data_->Save(&error)) {
        modified_ = false;
    } else {
        // The message is converted to CP932 and includes the file path and the error text.
        platform::ShowInfo(platform::Utf8ToCp932("イベント定義を保存できませんでした。変更は残っています。\n" +
                                                 data_->path + "\n" + error),
                           "Event List", platform::MsgIcon::Error);
    }
    // This also runs after a failed save, whenever something was modified and a list exists.
    if (hooks_.refreshChildren)
        hooks_.refreshChildren();
}

void TEventListWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the close event keeps the window alive; selectClick hides it instead.
    event->ignore();
    selectClick();
}
