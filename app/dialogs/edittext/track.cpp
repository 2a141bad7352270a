/*
 * Edits the print settings of one track, a TextTrack record of the model. TrackList shows the
 * tracks from record 1 on, so list line k holds record k + 1. Selecting a line points track_ at
 * that record and fills every control with loading_ set, so the control signals fired by that
 * filling write nothing. After that, each user change goes through Write, which writes straight
 * into the model's record and marks the session changed. The edittext helpers map record letters
 * and numbers to radio and combo items and back, and build the label texts.
 */
#include "app/dialogs/edittext/track.h"

#include "app/dialogs/svxinst.h"
#include "app/widgets/qtext.h"
#include "engine/model/miditext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstring>

namespace edittext {

namespace {
// Note names indexed by value mod 12, used by TuningLabel.
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Octave shift stored for each RadioGroupShift item, from the first item (two octaves up) to the
// last; OctaveItem searches this table and OctaveValue indexes it.
constexpr int kOctaves[5] = {16, 8, 0, -8, -16};
// Position letter stored for each RadioGroupPosition item.
constexpr char kPositions[3] = {'U', 'N', 'D'};
constexpr int kMaxTuning = 127;    // the tuning fields are signed bytes
// Upper bound of EditDanNo and of the row read back from a record.
constexpr int kMaxStaffRow = 64;
// Byte limit handed to each name field.
constexpr size_t kNameBytes = 16;

// For example, 5 gives "2音半" and 4 gives "2音".
QString OctaveText(int semitones)
{
    // "1音" whole tones and "半" for an odd semitone; a single semitone
    // reads "半音".
    if (semitones == 1)
        return QStringLiteral("半音");
    return QStringLiteral("%1音%2").arg(semitones / 2).arg(semitones % 2 ? QStringLiteral("半") : QString());
}

// Values from 13 to 23 read as one octave plus the rest. For example, 19 gives "１オクターブと" followed
// by OctaveText(7), which is "3音半".
QString IntervalText(int m)
{
    if (m == 24)
        return QStringLiteral("２オクターブ");
    if (m == 12)
        return QStringLiteral("１オクターブ");
    if (m > 12)
        return QStringLiteral("１オクターブと") + OctaveText(m - 12);
    return OctaveText(m);
}
} // namespace

// Each name is read up to its first zero byte or the full field size, so a name that fills its
// field without a terminator stays bounded.
QString TrackLine(int n, const TextTrack& t)
{
    return QStringLiteral("%1 %2 %3")
        .arg(n)
        .arg(FromCp932(std::string(t.name, strnlen(t.name, sizeof t.name))))
        .arg(FromCp932(std::string(t.name2, strnlen(t.name2, sizeof t.name2))));
}

// Clef letter for each RadioGroupSign item; item 6 is the 適当 choice.
const std::array<char, 7> kClefLetters = {'g', 'G', 'c', 'V', 'f', 'B', 'e'};

// An unknown letter maps to item 6. For example, 'V' gives 3.
int ClefItem(char letter)
{
    for (size_t i = 0; i < kClefLetters.size(); ++i)
        if (kClefLetters[i] == letter)
            return static_cast<int>(i);
    return 6;
}

// Any letter other than 'U' or 'N' shows as the lower choice.
int PositionItem(char letter)
{
    return letter == 'U' ? 0 : letter == 'N' ? 1 : 2;
}

// Items outside 0..2 are clamped, so -1 gives 'U'.
char PositionLetter(int item)
{
    return kPositions[std::clamp(item, 0, 2)];
}

// Only the first four entries are searched, so a shift of -16 and any shift not in the table both
// land on item 4. For example, 8 gives 1 and 3 gives 4.
int OctaveItem(int shift)
{
    for (int i = 0; i < 4; ++i)
        if (kOctaves[i] == shift)
            return i;
    return 4;
}

int OctaveValue(int item)
{
    return kOctaves[std::clamp(item, 0, 4)];
}

// Combo item 0 is the automatic choice; channels 0..15 take items 1..16, and any other value takes
// item 0.
int ChannelItem(int channel)
{
    return channel >= 0 && channel <= 15 ? channel + 1 : 0;
}

// This is the inverse of ChannelItem: item 0 gives -1 and item 5 gives channel 4; items above 16
// are clamped to channel 15.
int ChannelValue(int item)
{
    return std::clamp(item, 0, 16) - 1;
}

// Default tuning for a string-count item, listed from the first string. Item 0 gives four strings
// and item 1 gives five. Any other item gives six, with the lower set when the clef is 'B'.
// Through TuningLabel, 55 reads "G4".
std::vector<int> DefaultTuning(int stringsItem, char clef)
{
    switch (stringsItem) {
    case 0: return {55, 50, 45, 40};
    case 1: return {55, 50, 45, 40, 35};
    default: break;
    }
    if (clef == 'B')
        return {64, 59, 55, 50, 45, 40};
    return {76, 71, 67, 62, 57, 52};
}

// Negative values read as 0. For example, 52 gives kNoteNames[4] "E" and 52 / 12 = 4, so the label
// is "E4".
QString TuningLabel(int value)
{
    const int v = std::max(0, value);
    return QString::fromLatin1(kNoteNames[v % 12]) + QString::number(v / 12);
}

// Positive shifts read as a capo and lowering, negative shifts as raising. For example, 14 gives
// "カポ14、１オクターブと1音下" and -12 gives "１オクターブ上".
QString ShiftLabelText(int n)
{
    if (n == 0)
        return QStringLiteral("移調なし");
    if (n == 1)
        return QStringLiteral("カポ1、半音下げる");
    if (n == -1)
        return QStringLiteral("半音上げる");
    if (n > 0)
        return QStringLiteral("カポ%1、").arg(n) + IntervalText(n) + QStringLiteral("下");
    return IntervalText(-n) + QStringLiteral("上");
}

} // namespace edittext

using namespace edittext;

TTrackPage::TTrackPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet2"));
    // Controls must exist before Connect, which uses every widget built here.
    BuildControls();
    Connect();
}

void TTrackPage::BuildControls()
{
    // The track list sits on the left and the settings on the right. GroupBox2 lies inside
    // GroupBox1, so hiding GroupBox1 also hides the TAB settings.
    auto* columns = new QHBoxLayout(this);
    TrackList = new QListWidget(this);
    TrackList->setObjectName(QStringLiteral("TrackList"));
    TrackList->setMinimumWidth(200);
    columns->addWidget(TrackList, 2);

    auto* right = new QVBoxLayout;
    auto* names = new QGridLayout;
    TrackName = new QLineEdit(this);
    TrackName->setObjectName(QStringLiteral("TrackName"));
    TrackName2 = new QLineEdit(this);
    TrackName2->setObjectName(QStringLiteral("TrackName2"));
    // Both name fields get the same byte limit, the same forbidden "]" and the same message.
    nameField_ = new Cp932Field(TrackName, kNameBytes, QStringLiteral("]"), QStringLiteral("「]」は名前に使えません。"));
    name2Field_ = new Cp932Field(TrackName2, kNameBytes, QStringLiteral("]"), QStringLiteral("「]」は名前に使えません。"));
    names->addWidget(new QLabel(QStringLiteral("名前１"), this), 0, 0);
    names->addWidget(TrackName, 0, 1);
    names->addWidget(new QLabel(QStringLiteral("名前２"), this), 0, 2);
    names->addWidget(TrackName2, 0, 3);
    right->addLayout(names);
    CheckNotPrint = new QCheckBox(QStringLiteral("印刷しない(&0)"), this);
    CheckNotPrint->setObjectName(QStringLiteral("CheckNotPrint"));
    right->addWidget(CheckNotPrint);

    GroupBox1 = new QGroupBox(QStringLiteral("印刷設定"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* g1 = new QGridLayout(GroupBox1);

    auto* rowLine = new QHBoxLayout;
    EditDanNo = MakeSpin(1, kMaxStaffRow, 1, GroupBox1, "EditDanNo");
    auto* danLabel = new QLabel(QStringLiteral("印刷する段(&P)"), GroupBox1);
    danLabel->setBuddy(EditDanNo);
    rowLine->addWidget(danLabel);
    rowLine->addWidget(EditDanNo);
    ColorBtn = new QPushButton(QStringLiteral("色(&C)"), GroupBox1);
    ColorBtn->setObjectName(QStringLiteral("ColorBtn"));
    rowLine->addWidget(ColorBtn);
    rowLine->addStretch(1);
    g1->addLayout(rowLine, 0, 0, 1, 3);

    RadioGroupPosition = new RadioGroup(
        QStringLiteral("ピアノ譜の段"), {QStringLiteral("上側(&U)"), QStringLiteral("通常(&N)"), QStringLiteral("下側(&D)")}, 1,
        GroupBox1);
    RadioGroupPosition->setObjectName(QStringLiteral("RadioGroupPosition"));
    g1->addWidget(RadioGroupPosition, 1, 0);
    RadioGroupSign = new RadioGroup(QStringLiteral("音部記号"),
                                    {QStringLiteral("ト音記号(&G)"), QStringLiteral("G&uitar"), QStringLiteral("ハ音記号(&C)"),
                                     QStringLiteral("&Viola"), QStringLiteral("ヘ音記号(&F)"), QStringLiteral("&Bass"),
                                     QStringLiteral("適当(&etc.)")},
                                    2, GroupBox1);
    RadioGroupSign->setObjectName(QStringLiteral("RadioGroupSign"));
    g1->addWidget(RadioGroupSign, 1, 1);
    RadioGroupShift = new RadioGroup(QStringLiteral("オクターブ"),
                                     {QStringLiteral("２オクターブ上"), QStringLiteral("１オクターブ上"), QStringLiteral("通常"),
                                      QStringLiteral("１オクターブ下"), QStringLiteral("２オクターブ下")},
                                     1, GroupBox1);
    RadioGroupShift->setObjectName(QStringLiteral("RadioGroupShift"));
    g1->addWidget(RadioGroupShift, 1, 2);

    auto* shift = new QGroupBox(QStringLiteral("移調"), GroupBox1);
    auto* sg = new QGridLayout(shift);
    ShiftScrollBar = new QScrollBar(Qt::Horizontal, shift);
    ShiftScrollBar->setObjectName(QStringLiteral("ShiftScrollBar"));
    // The range matches the shifts that ShiftLabelText words, ±24.
    ShiftScrollBar->setRange(-24, 24);
    ShiftScrollBar->setPageStep(1);
    ShiftScrollBar->setMinimumWidth(160);
    ShiftLabel = new QLabel(shift);
    ShiftLabel->setObjectName(QStringLiteral("ShiftLabel"));
    ShiftLabel->setMinimumWidth(200);
    ShiftButton = new QPushButton(QStringLiteral("移調楽器(参考)"), shift);
    ShiftButton->setObjectName(QStringLiteral("ShiftButton"));
    sg->addWidget(ShiftScrollBar, 0, 0);
    sg->addWidget(ShiftLabel, 0, 1);
    sg->addWidget(ShiftButton, 0, 2);
    g1->addWidget(shift, 2, 0, 1, 3);

    auto* checks = new QGridLayout;
    CheckRest = new QCheckBox(QStringLiteral("休符を付けない(&R)"), GroupBox1);
    CheckRest->setObjectName(QStringLiteral("CheckRest"));
    CheckSlur = new QCheckBox(QStringLiteral("次の音符と重なる音は"), GroupBox1);
    CheckSlur->setObjectName(QStringLiteral("CheckSlur"));
    auto* label31 = new QLabel(QStringLiteral("スラーを付ける(&L)"), GroupBox1);
    label31->setObjectName(QStringLiteral("Label31"));
    label31->setBuddy(CheckSlur);
    CheckPiano = new QCheckBox(QStringLiteral("&PIANO譜"), GroupBox1);
    CheckPiano->setObjectName(QStringLiteral("CheckPiano"));
    CheckChord = new QCheckBox(QStringLiteral("和音を省略標記(&/)"), GroupBox1);
    CheckChord->setObjectName(QStringLiteral("CheckChord"));
    CheckTab = new QCheckBox(QStringLiteral("&TAB譜をつける"), GroupBox1);
    CheckTab->setObjectName(QStringLiteral("CheckTab"));
    auto* slur = new QHBoxLayout;
    slur->addWidget(CheckSlur);
    slur->addWidget(label31);
    slur->addStretch(1);
    checks->addWidget(CheckRest, 0, 0);
    checks->addLayout(slur, 0, 1);
    checks->addWidget(CheckPiano, 1, 0);
    checks->addWidget(CheckChord, 1, 1);
    checks->addWidget(CheckTab, 2, 0);
    g1->addLayout(checks, 3, 0, 1, 3);

    GroupBox2 = new QGroupBox(QStringLiteral("TAB譜の設定"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QGridLayout(GroupBox2);
    ComboMidiCh = new QComboBox(GroupBox2);
    ComboMidiCh->setObjectName(QStringLiteral("ComboMidiCh"));
    // Item 0 is the automatic choice and items 1..16 are the channels, matching ChannelItem.
    ComboMidiCh->addItem(QStringLiteral("適当にお任せ"));
    for (int c = 1; c <= 16; ++c)
        ComboMidiCh->addItem(QString::number(c));
    auto* chLabel = new QLabel(QStringLiteral("1弦の&MIDIﾁｬﾝﾈﾙ"), GroupBox2);
    chLabel->setBuddy(ComboMidiCh);
    CheckTuning = new QCheckBox(QStringLiteral("ﾁｭｰﾆﾝｸﾞを表示する(&X)"), GroupBox2);
    CheckTuning->setObjectName(QStringLiteral("CheckTuning"));
    RadioGroupStrings = new RadioGroup(QStringLiteral("Strings"),
                                       {QStringLiteral("&4弦"), QStringLiteral("&5弦"), QStringLiteral("&6弦")}, 1, GroupBox2);
    RadioGroupStrings->setObjectName(QStringLiteral("RadioGroupStrings"));
    g2->addWidget(chLabel, 0, 0);
    g2->addWidget(ComboMidiCh, 0, 1);
    g2->addWidget(CheckTuning, 1, 0, 1, 2);
    g2->addWidget(RadioGroupStrings, 2, 0, 6, 1);
    // Six string rows are always built; ShowStringCount hides the fifth and sixth as needed.
    for (int i = 0; i < 6; ++i) {
        Bar[i] = new QScrollBar(Qt::Horizontal, GroupBox2);
        Bar[i]->setObjectName(QStringLiteral("Bar%1").arg(i + 1));
        // The range keeps each value within the signed byte the record stores.
        Bar[i]->setRange(0, kMaxTuning);
        Bar[i]->setPageStep(1);
        Bar[i]->setMinimumWidth(140);
        str[i] = new QLabel(GroupBox2);
        str[i]->setObjectName(QStringLiteral("str%1").arg(i + 1));
        str[i]->setMinimumWidth(40);
        auto* number = new QLabel(QStringLiteral("%1弦").arg(i + 1), GroupBox2);
        g2->addWidget(number, 2 + i, 1);
        g2->addWidget(Bar[i], 2 + i, 2);
        g2->addWidget(str[i], 2 + i, 3);
    }
    g1->addWidget(GroupBox2, 4, 0, 1, 3);
    right->addWidget(GroupBox1);
    right->addStretch(1);
    columns->addLayout(right, 5);
}

template <class F>
void TTrackPage::Write(F write)
{
    // Nothing is written while TrackListClick fills the controls or before any track is selected.
    // Every write marks the session changed.
    if (loading_ || !track_)
        return;
    write(*track_);
    session_.Changed();
}

void TTrackPage::Connect()
{
    connect(TrackList, &QListWidget::currentRowChanged, this, [this](int line) {
        // -1 arrives when the list is cleared, so it loads nothing.
        if (line >= 0)
            TrackListClick(line);
    });
    connect(nameField_, &Cp932Field::edited, this, [this] {
        const std::string now = nameField_->Bytes();
        // An unchanged name is skipped, so the list line is not rebuilt and the session is not
        // marked changed.
        if (!track_ || now == track_->name)
            return;
        Write([&](TextTrack& t) {
            // The field is zeroed and at most its size less one byte is copied, so the stored name
            // always ends in a zero byte and a longer name is cut.
            std::memset(t.name, 0, sizeof t.name);
            std::memcpy(t.name, now.data(), std::min(now.size(), sizeof t.name - 1));
        });
        RebuildLine();
    });
    connect(name2Field_, &Cp932Field::edited, this, [this] {
        const std::string now = name2Field_->Bytes();
        if (!track_ || now == track_->name2)
            return;
        Write([&](TextTrack& t) {
            std::memset(t.name2, 0, sizeof t.name2);
            std::memcpy(t.name2, now.data(), std::min(now.size(), sizeof t.name2 - 1));
        });
        RebuildLine();
    });
    connect(CheckNotPrint, &QCheckBox::toggled, this, [this](bool on) {
        // Not printing stores row 0; unchecking stores the spin box's current row again. GroupBox1
        // stays hidden while the row is 0.
        GroupBox1->setVisible(!on);
        Write([&](TextTrack& t) { t.row = on ? 0 : EditDanNo->value(); });
    });
    connect(EditDanNo, &QSpinBox::valueChanged, this, [this](int v) { Write([&](TextTrack& t) { t.row = v; }); });
    connect(RadioGroupPosition, &RadioGroup::itemClicked, this,
            [this](int i) { Write([&](TextTrack& t) { t.part = PositionLetter(i); }); });
    connect(ColorBtn, &QPushButton::clicked, this, [this] { ColorBtnClick(); });
    connect(RadioGroupSign, &RadioGroup::itemClicked, this,
            [this](int i) { Write([&](TextTrack& t) { t.clef = kClefLetters[static_cast<size_t>(std::clamp(i, 0, 6))]; }); });
    connect(RadioGroupShift, &RadioGroup::itemClicked, this,
            [this](int i) { Write([&](TextTrack& t) { t.octave = static_cast<int8_t>(OctaveValue(i)); }); });
    connect(ShiftScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        ShiftLabel->setText(ShiftLabelText(v));
        Write([&](TextTrack& t) { t.capo = static_cast<int8_t>(v); });
    });
    connect(ShiftButton, &QPushButton::clicked, this, [this] { ShiftButtonClick(); });
    connect(CheckTab, &QCheckBox::toggled, this, [this](bool on) {
        GroupBox2->setVisible(on);
        // While loading, only the visibility follows the check; the string count is not picked.
        if (loading_)
            return;
        Write([&](TextTrack& t) { t.tab = on ? 1 : 0; });
        if (on) {
            const int clef = RadioGroupSign->ItemIndex();
            // Turning TAB on picks item 0 (four strings) for clef items 4 and 5 and item 2 (six
            // strings) for any other clef.
            RadioGroupStrings->ClickItem(clef == 4 || clef == 5 ? 0 : 2);
        }
    });
    connect(CheckRest, &QCheckBox::toggled, this, [this](bool on) { Write([&](TextTrack& t) { t.noRests = on; }); });
    connect(CheckSlur, &QCheckBox::toggled, this, [this](bool on) { Write([&](TextTrack& t) { t.slur = on; }); });
    connect(CheckPiano, &QCheckBox::toggled, this, [this](bool on) { Write([&](TextTrack& t) { t.piano = on; }); });
    connect(CheckChord, &QCheckBox::toggled, this, [this](bool on) { Write([&](TextTrack& t) { t.mark = on; }); });
    connect(CheckTuning, &QCheckBox::toggled, this, [this](bool on) { Write([&](TextTrack& t) { t.showTuning = on; }); });
    connect(ComboMidiCh, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The record keeps the channel as a byte: -1 is 255.
        Write([&](TextTrack& t) { t.baseChannel = static_cast<uint8_t>(ChannelValue(i)); });
    });
    connect(RadioGroupStrings, &RadioGroup::itemClicked, this, [this](int i) {
        ShowStringCount(i);
        // Rows are shown or hidden even while loading, but the record and the tunings change only
        // on a user's choice.
        if (loading_ || !track_)
            return;
        // Item 0 stores '4' and item 2 stores '6'.
        Write([&](TextTrack& t) { t.strings = static_cast<char>('4' + i); });
        const std::vector<int> tuning = DefaultTuning(i, track_->clef);
        // Setting each bar fires its handler, which writes that tuning. With four or five strings,
        // the bars beyond that count keep their values.
        for (size_t k = 0; k < tuning.size(); ++k)
            Bar[k]->setValue(tuning[k]);
    });
    for (int i = 0; i < 6; ++i)
        connect(Bar[i], &QScrollBar::valueChanged, this, [this, i](int v) {
            str[i]->setText(TuningLabel(v));
            Write([&](TextTrack& t) { t.tuning[i] = static_cast<int8_t>(std::clamp(v, 0, kMaxTuning)); });
        });
}

void TTrackPage::ShowPage()
{
    NMidiText* m = session_.model();
    // The current row is kept across the rebuild and falls back to 0 when that line no longer
    // exists.
    const int keep = TrackList->currentRow();
    {
        // Signals are blocked so clearing and refilling the list does not load a track on each
        // change.
        QSignalBlocker block(TrackList);
        TrackList->clear();
        for (int n = 1; m && n < m->GetTrackCount(); ++n)
            TrackList->addItem(TrackLine(n, *m->GetTrackSettings(n)));
    }
    // track_ is reset first, so a page without tracks writes nothing.
    track_ = nullptr;
    if (TrackList->count() == 0) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    const int line = keep >= 0 && keep < TrackList->count() ? keep : 0;
    {
        QSignalBlocker block(TrackList);
        TrackList->setCurrentRow(line);
    }
    // Called directly because the blocked selection change emitted no signal.
    TrackListClick(line);
}

void TTrackPage::TrackListClick(int line)
{
    NMidiText* m = session_.model();
    // The list line must map to an existing record: line + 1 must stay below the track count.
    if (!m || line < 0 || line + 1 >= m->GetTrackCount())
        return;
    record_ = line + 1;
    track_ = m->GetTrackSettings(record_);
    const TextTrack& t = *track_;
    // loading_ brackets every control update below so their handlers skip Write. It is cleared at
    // the end, and no path leaves before that.
    loading_ = true;
    nameField_->Load(std::string(t.name, strnlen(t.name, sizeof t.name)));
    name2Field_->Load(std::string(t.name2, strnlen(t.name2, sizeof t.name2)));
    CheckNotPrint->setChecked(t.row == 0);
    GroupBox1->setVisible(t.row != 0);
    // Row 0 means the track is not printed, and the spin box shows its minimum; other rows are
    // clamped to 1..kMaxStaffRow.
    EditDanNo->setValue(t.row == 0 ? EditDanNo->minimum() : std::clamp<int>(t.row, 1, kMaxStaffRow));
    RadioGroupPosition->SetItemIndex(PositionItem(t.part));
    ShowColor();
    RadioGroupSign->SetItemIndex(ClefItem(t.clef));
    RadioGroupShift->SetItemIndex(OctaveItem(t.octave));
    ShiftScrollBar->setValue(t.capo);
    ShiftLabel->setText(ShiftLabelText(t.capo));
    CheckTab->setChecked(t.tab != 0);
    // Visibility is also set here, since toggled does not fire when the check already matches the
    // record.
    GroupBox2->setVisible(t.tab != 0);
    CheckRest->setChecked(t.noRests != 0);
    CheckSlur->setChecked(t.slur != 0);
    CheckPiano->setChecked(t.piano != 0);
    CheckChord->setChecked(t.mark != 0);
    // The stored byte is read back as signed, so 255 becomes -1 and selects item 0.
    ComboMidiCh->setCurrentIndex(ChannelItem(static_cast<int8_t>(t.baseChannel)));
    CheckTuning->setChecked(t.showTuning != 0);
    // A strings value outside '4'..'6' passes -1 to the radio group and shows all six rows.
    const int strings = t.strings >= '4' && t.strings <= '6' ? t.strings - '4' : -1;
    RadioGroupStrings->SetItemIndex(strings);
    ShowStringCount(strings < 0 ? 2 : strings);
    for (int i = 0; i < 6; ++i) {
        Bar[i]->setValue(std::clamp<int>(t.tuning[i], 0, kMaxTuning));
        // The label is set here as well, since setValue emits nothing when the bar already holds
        // the value.
        str[i]->setText(TuningLabel(Bar[i]->value()));
    }
    loading_ = false;
}

void TTrackPage::ShowStringCount(int item)
{
    // Only the fifth and sixth rows change. Item 0 hides both, item 1 shows the fifth only (i = 4
    // is below 5, i = 5 is not), and item 2 shows both.
    for (int i = 4; i < 6; ++i) {
        const bool shown = i < 4 + item;
        Bar[i]->setVisible(shown);
        str[i]->setVisible(shown);
    }
}

void TTrackPage::ShowColor()
{
    QPalette p = ColorBtn->palette();
    // Without a selected track, the button text shows black.
    p.setColor(QPalette::ButtonText, track_ ? ToColor(track_->color) : QColor(Qt::black));
    ColorBtn->setPalette(p);
}

void TTrackPage::RebuildLine()
{
    // List line record_ - 1 holds record record_, matching the numbering of ShowPage.
    if (QListWidgetItem* item = TrackList->item(record_ - 1); item && track_)
        item->setText(TrackLine(record_, *track_));
}

void TTrackPage::ColorBtnClick()
{
    if (!track_ || !session_.dialogs)
        return;
    std::optional<uint32_t> c = session_.dialogs->ChooseColor(session_.window, track_->color);
    // An empty result means no colour was chosen, and nothing is written.
    if (!c)
        return;
    Write([&](TextTrack& t) { t.color = *c; });
    ShowColor();
}

void TTrackPage::ShiftButtonClick()
{
    if (!track_ || !session_.dialogs)
        return;
    const int code = session_.dialogs->ChooseInstrument(session_.window);
    // Codes at or above kNoInstrument mean no instrument was chosen.
    if (code >= kNoInstrument)
        return;
    const InstrumentClef c = DecodeInstrumentCode(code);
    Write([&](TextTrack& t) {
        t.clef = c.clef;
        // The transposition is clamped to a signed byte; the part is reset to 'N' and the octave
        // to 0.
        t.capo = static_cast<int8_t>(std::clamp(c.transposition, -128, 127));
        t.part = 'N';
        t.octave = 0;
    });
    // Reloading the line refreshes every control from the rewritten record, with loading_ set so
    // nothing is written again.
    TrackListClick(record_ - 1);
}
