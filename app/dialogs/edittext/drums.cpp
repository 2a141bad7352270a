/*
 * Shows and edits the engine's drum map, one list row per note, with a name field, an upper-row
 * check box, a note-head group and a staff-position group for the chosen note. ShowPage rebuilds
 * the list and loads the current note's entry into the controls, with loading_ set so the handlers
 * ignore those changes. Each handler writes its control's value straight into the entry returned
 * by Entry() and sets changed_. StorePage then writes the table back only when something changed,
 * and flags the session for a new layout.
 */
#include "app/dialogs/edittext/drums.h"

#include "app/widgets/qtext.h"
#include "engine/model/model.h"
#include "engine/model/settings.h"
#include "engine/svx.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>

namespace edittext {

namespace {
const char* const kPitchNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
constexpr int kDrumNotes = 120;
// The drum map's name field holds 15 bytes and its NUL.
constexpr size_t kDrumNameBytes = 15;
} // namespace

QString DrumLine(int note, const DrumEntry& e)
{
    // Builds the row from the pitch class and octave, e.g. note 61 gives 61 % 12 = 1, so "C#", and
    // 61 / 12 - 1 = 4, so " 61 C#4 name". The double modulo keeps the index in 0..11 even for a
    // negative note. The name is read only up to its first NUL within the field, so a field filled
    // to the end is still read in full.
    return QStringLiteral("%1 %2%3 %4")
        .arg(note, 3)
        .arg(QLatin1String(kPitchNames[((note % 12) + 12) % 12]))
        .arg(note / 12 - 1)
        .arg(FromCp932(std::string(e.name, strnlen(e.name, sizeof e.name))));
}

const std::array<int, 4> kNoteTypeTags = {4, 16, 15, 14};
const std::array<int, 15> kDrumPositionTags = {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2};

} // namespace edittext

using namespace edittext;

TDrumsPage::TDrumsPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet8"));
    BuildControls();
}

void TDrumsPage::BuildControls()
{
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    DrumList = new QListWidget(this);
    DrumList->setObjectName(QStringLiteral("DrumList"));
    DrumList->setFont(ListingFont());
    DrumList->setMinimumWidth(260);
    auto* listLabel = new QLabel(QStringLiteral("ノート番号(C4が中央のド)(&L)"), this);
    listLabel->setBuddy(DrumList);
    left->addWidget(listLabel);
    left->addWidget(DrumList, 1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    DrumNoteName = new QLineEdit(this);
    DrumNoteName->setObjectName(QStringLiteral("DrumNoteName"));
    nameField_ = new Cp932Field(DrumNoteName, kDrumNameBytes, QStringLiteral(","),
                                QStringLiteral("「,」はドラムの名前に使えません。"));
    auto* nameLabel = new QLabel(QStringLiteral("名前"), this);
    nameLabel->setBuddy(DrumNoteName);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(DrumNoteName, 1);
    right->addLayout(nameRow);
    upper = new QCheckBox(QStringLiteral("上の段(&U)"), this);
    upper->setObjectName(QStringLiteral("upper"));
    right->addWidget(upper);

    auto* heads = new QGroupBox(QStringLiteral("音符の形状(&T)"), this);
    auto* hl = new QVBoxLayout(heads);
    // Button ids are the array indexes, so idClicked hands the handler an index into
    // kNoteTypeTags.
    auto* headGroup = headGroup_ = new QButtonGroup(this);
    const char* headCaptions[4] = {"通常の音符", "×印", "○印", "シンバル"};
    for (int i = 0; i < 4; ++i) {
        NoteType[i] = new QRadioButton(QString::fromUtf8(headCaptions[i]), heads);
        NoteType[i]->setObjectName(QStringLiteral("NoteType%1").arg(i + 1));
        headGroup->addButton(NoteType[i], i);
        hl->addWidget(NoteType[i]);
    }
    right->addWidget(heads);
    right->addStretch(1);
    columns->addLayout(right, 1);

    // Staff positions from the highest down, as the staff shows them.
    auto* positions = new QGroupBox(QStringLiteral("音符の位置(&P)"), this);
    auto* pl = new QVBoxLayout(positions);
    pl->setSpacing(1);
    auto* posGroup = posGroup_ = new QButtonGroup(this);
    for (int i = 14; i >= 0; --i) {
        RadioButton[i] = new QRadioButton(QString::number(kDrumPositionTags[i]), positions);
        RadioButton[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        // Ids are array indexes even though the buttons are added in reverse, so an id indexes
        // kDrumPositionTags directly.
        posGroup->addButton(RadioButton[i], i);
        pl->addWidget(RadioButton[i]);
    }
    columns->addWidget(positions);

    connect(DrumList, &QListWidget::currentRowChanged, this, [this](int line) { DrumListClick(line); });
    connect(nameField_, &Cp932Field::edited, this, [this] {
        DrumEntry* e = Entry();
        // Every handler checks these three conditions: no entry for the note, controls being
        // filled by DrumListClick, or the page not in front all leave the map as it is.
        if (!e || loading_ || !InFront())
            return;
        const std::string now = nameField_->Bytes();
        // An edit that yields the same bytes as the stored name neither marks the page changed nor
        // touches the list.
        if (now == std::string(e->name, strnlen(e->name, sizeof e->name)))
            return;
        // Clears the whole field first so that a shorter new name leaves no bytes of the old one
        // behind; at most 15 bytes are copied.
        std::memset(e->name, 0, sizeof e->name);
        std::memcpy(e->name, now.data(), std::min(now.size(), kDrumNameBytes));
        // Refreshes the list row so it shows the new name at once.
        if (QListWidgetItem* item = DrumList->item(note_))
            item->setText(DrumLine(note_, *e));
        Changed();
    });
    connect(upper, &QCheckBox::toggled, this, [this](bool on) {
        DrumEntry* e = Entry();
        if (!e || loading_ || !InFront())
            return;
        e->upper = on ? 1 : 0;
        Changed();
    });
    connect(headGroup, &QButtonGroup::idClicked, this, [this](int i) {
        DrumEntry* e = Entry();
        if (!e || loading_ || !InFront())
            return;
        e->kind = static_cast<uint8_t>(kNoteTypeTags[static_cast<size_t>(i)]);
        Changed();
    });
    connect(posGroup, &QButtonGroup::idClicked, this, [this](int i) {
        DrumEntry* e = Entry();
        if (!e || loading_ || !InFront())
            return;
        e->step = static_cast<int8_t>(kDrumPositionTags[static_cast<size_t>(i)]);
        Changed();
    });
}

bool TDrumsPage::InFront() const
{
    auto* window = qobject_cast<TEditWindow*>(session_.window);
    // With no TEditWindow as the session window, the page counts as in front and takes edits.
    return !window || window->CurrentPage() == kPageDrums;
}

DrumEntry* TDrumsPage::Entry() const
{
    // Any note outside 0..119, including the -1 before a row is chosen, yields no entry.
    return note_ >= 0 && note_ < kDrumNotes ? GetDrumEntry(session_.engine, note_) : nullptr;
}

void TDrumsPage::Changed()
{
    changed_ = true;
}

void TDrumsPage::ShowPage()
{
    {
        // Signals are blocked so that clearing and refilling the list does not reach DrumListClick
        // for every row change.
        QSignalBlocker block(DrumList);
        DrumList->clear();
        for (int n = 0; n < kDrumNotes; ++n)
            if (const DrumEntry* e = GetDrumEntry(session_.engine, n))
                DrumList->addItem(DrumLine(n, *e));
    }
    if (DrumList->count() == 0)
        return;
    // With no note chosen yet, row 48 is used, which DrumLine shows as "C 3" (48 / 12 - 1 = 3).
    const int line = note_ >= 0 && note_ < DrumList->count() ? note_ : 48;
    {
        QSignalBlocker block(DrumList);
        DrumList->setCurrentRow(line);
    }
    // Called by hand because the row change above was made with signals blocked.
    DrumListClick(line);
}

void TDrumsPage::DrumListClick(int line)
{
    note_ = line;
    const DrumEntry* e = Entry();
    if (!e)
        return;
    // Holds off the handlers while the controls are set, since setChecked on the check box and the
    // radio buttons emits their signals.
    loading_ = true;
    nameField_->Load(std::string(e->name, strnlen(e->name, sizeof e->name)));
    upper->setChecked(e->upper != 0);
    // A kind or position no button has shows no button checked.
    headGroup_->setExclusive(false);
    posGroup_->setExclusive(false);
    for (size_t i = 0; i < NoteType.size(); ++i)
        NoteType[i]->setChecked(kNoteTypeTags[i] == e->kind);
    for (size_t i = 0; i < RadioButton.size(); ++i)
        RadioButton[i]->setChecked(kDrumPositionTags[i] == e->step);
    headGroup_->setExclusive(true);
    posGroup_->setExclusive(true);
    loading_ = false;
}

bool TDrumsPage::StorePage()
{
    if (!changed_)
        return true;
    // The whole table is written only when a handler changed an entry since the last store.
    WriteDrumTable(session_.engine);
    changed_ = false;
    session_.layoutChanged = true;
    return true;
}
