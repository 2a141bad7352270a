/*
 * Lists each measure with its repeat marks and edits the model's linked list of measure records.
 * Measures can be marked as repeats of earlier ones, repeats cleared, double bars and line breaks
 * toggled, and one coda set or removed. The free functions take 1-based measure numbers, check
 * them against the song, and write 0-based records through GetMeasure. Page methods read the
 * spins, call those functions, report Changed and redraw only lines whose text differs. Measures
 * can be dragged from BarList onto the spins or group boxes, handled by an event filter.
 */
#include "app/dialogs/edittext/repeat.h"

#include "app/dialogs/edittext/fields.h"
#include "engine/model/miditext.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace edittext {

// The message every refused edit shows.
const char* const kSettingError = "設定エラー";

namespace {
// All four coda marks, cleared together when a coda is set or removed.
constexpr uint32_t kCodaFlags = kRepeatCodaStart | kRepeatCodaEnd | kRepeatCodaJump | kRepeatCoda;

// Measure numbers here are 1-based and inclusive of the last measure.
bool InSong(int measure, int measures)
{
    return measure >= 1 && measure <= measures;
}

void Refuse()
{
    EditMessage(QString::fromUtf8(kSettingError));
}

// The first (or last) measure from 0 whose flags have `flag`; -1 when none.
int FindFlag(NMidiText& model, uint32_t flag, bool last)
{
    // Positions count records along pRepeat from 0. With `last` the search runs to the end,
    // keeping the final match.
    int found = -1;
    int n = 0;
    for (const TextRepeat* r = model.pRepeat; r; r = r->next, ++n)
        if (r->flags & flag) {
            found = n;
            if (!last)
                break;
        }
    return found;
}
} // namespace

// For example, n = 4 with line-feed and section flags and source 1 gives "*||  5 →2". The number
// is right-aligned in three columns.
QString BarLine(int n, const TextRepeat& r)
{
    QString line = (r.flags & kRepeatLineFeed) ? QStringLiteral("*") : QStringLiteral(" ");
    line += (r.flags & kRepeatSection) ? QStringLiteral("||") : QStringLiteral("  ");
    line += QStringLiteral("%1").arg(n + 1, 3);
    // A source of -1 means the measure is not a repeat, and no arrow is shown.
    if (r.source >= 0)
        line += QStringLiteral(" →%1").arg(r.source + 1);
    return line;
}

EditResult MarkRepeats(NMidiText& model, int measures, int start, int end, int from)
{
    // A reversed range does nothing and shows no message.
    if (end < start)
        return EditResult::Nothing;
    const int last = from + (end - start);
    // The copied measures must end before the first target. For example, start 9, end 12, from 1
    // gives last 4, so measures 9..12 take sources 0..3. With from 7, last is 10, which is not
    // before 9, so the edit is refused.
    if (!InSong(start, measures) || !InSong(end, measures) || !InSong(from, measures) || last >= start) {
        Refuse();
        return EditResult::Refused;
    }
    for (int k = 0; start + k <= end; ++k)
        model.GetMeasure(start - 1 + k)->source = from - 1 + k;
    return EditResult::Done;
}

EditResult ClearRepeats(NMidiText& model, int measures, int start, int end)
{
    // Unlike MarkRepeats, a reversed range is refused with a message here.
    if (end < start || !InSong(start, measures) || !InSong(end, measures)) {
        Refuse();
        return EditResult::Refused;
    }
    for (int m = start; m <= end; ++m)
        model.GetMeasure(m - 1)->source = -1;
    return EditResult::Done;
}

int CodaRangeEnd(int coda1, int coda3, int coda4)
{
    // The end that satisfies CodaValid's length rule. For example, start 3, jump 10, coda 15 gives
    // end 6: measures 3..6 replay as 11..14.
    return coda4 + coda1 - coda3 - 2;
}

bool CodaValid(int a, int b, int j, int k)
{
    // The jump must lie at or after the replayed block. The measures strictly between jump and
    // coda (k - j - 1) must equal the block length (b - a + 1).
    return a <= b && b <= j && j < k && k - j == b - a + 2;
}

EditResult SetOrRemoveCoda(NMidiText& model, int measures, int a, int b, int j, int k)
{
    // Only a and k are range-checked; the ordering rule puts b and j between them.
    if (!CodaValid(a, b, j, k) || !InSong(a, measures) || !InSong(k, measures)) {
        Refuse();
        return EditResult::Refused;
    }
    // When all four measures already carry their marks, the click removes that coda and sets
    // nothing.
    const bool same = (model.GetMeasure(a - 1)->flags & kRepeatCodaStart) &&
                      (model.GetMeasure(b - 1)->flags & kRepeatCodaEnd) &&
                      (model.GetMeasure(j - 1)->flags & kRepeatCodaJump) &&
                      (model.GetMeasure(k - 1)->flags & kRepeatCoda);
    // The coda set before: its jump and the coda measure after it.
    const int oldJump = FindFlag(model, kRepeatCodaJump, false);
    int oldCoda = -1;
    if (oldJump >= 0) {
        int n = 0;
        for (const TextRepeat* r = model.pRepeat; r; r = r->next, ++n)
            if (n > oldJump && (r->flags & kRepeatCoda)) {
                oldCoda = n;
                break;
            }
    }
    // Every record loses its coda marks, so at most one coda remains afterwards.
    for (TextRepeat* r = model.pRepeat; r; r = r->next)
        r->flags &= ~kCodaFlags;
    // The replayed measures of the old coda lose their sources. If no coda follows the old jump,
    // no sources are reset.
    if (oldJump >= 0 && oldCoda > oldJump)
        for (int m = oldJump + 1; m < oldCoda; ++m)
            model.GetMeasure(m)->source = -1;
    if (same)
        return EditResult::Done;
    model.GetMeasure(a - 1)->flags |= kRepeatCodaStart;
    model.GetMeasure(b - 1)->flags |= kRepeatCodaEnd;
    model.GetMeasure(j - 1)->flags |= kRepeatCodaJump;
    model.GetMeasure(k - 1)->flags |= kRepeatCoda;
    for (int m = j + 1; m < k; ++m)
        model.GetMeasure(m - 1)->source = a - 1 + (m - (j + 1));
    return EditResult::Done;
}

} // namespace edittext

using namespace edittext;

namespace {
// The most measure records the page lists.
constexpr int kMaxBarLines = 30000;

QSpinBox* MeasureSpin(QWidget* parent, const char* name)
{
    // The range is 1..1 until ShowPage sets it from the measure count.
    QSpinBox* s = MakeSpin(1, 1, 1, parent, name);
    s->setMinimumWidth(70);
    return s;
}
} // namespace

TRepeatPage::TRepeatPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet6"));
    auto* columns = new QHBoxLayout(this);
    BarList = new QListWidget(this);
    BarList->setObjectName(QStringLiteral("BarList"));
    // Several lines can be selected, since a drop on a group box uses the whole selection.
    BarList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BarList->setDragEnabled(true);
    BarList->setDragDropMode(QAbstractItemView::DragOnly);
    BarList->setFont(ListingFont());
    BarList->setMinimumWidth(150);
    BarList->setToolTip(QStringLiteral("小節をドラッグして右の欄に入れられます"));
    columns->addWidget(BarList, 1);

    auto* right = new QVBoxLayout;
    GroupBox3 = new QGroupBox(QStringLiteral("反復記号"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* g3 = new QGridLayout(GroupBox3);
    RepStart = MeasureSpin(GroupBox3, "RepStart");
    RepEnd = MeasureSpin(GroupBox3, "RepEnd");
    RepFrom = MeasureSpin(GroupBox3, "RepFrom");
    RepOnBtn = new QPushButton(QStringLiteral("からと同じ（反復表示させる）(&R)"), GroupBox3);
    RepOnBtn->setObjectName(QStringLiteral("RepOnBtn"));
    RepOffBtn = new QPushButton(QStringLiteral("反復表示を解除する(&C)"), GroupBox3);
    RepOffBtn->setObjectName(QStringLiteral("RepOffBtn"));
    g3->addWidget(RepStart, 0, 0);
    g3->addWidget(new QLabel(QStringLiteral("～"), GroupBox3), 0, 1);
    g3->addWidget(RepEnd, 0, 2);
    g3->addWidget(new QLabel(QStringLiteral("小節は"), GroupBox3), 0, 3);
    g3->addWidget(RepFrom, 1, 0);
    g3->addWidget(new QLabel(QStringLiteral("小節"), GroupBox3), 1, 1);
    g3->addWidget(RepOnBtn, 1, 2, 1, 3);
    g3->addWidget(RepOffBtn, 2, 2, 1, 3);
    g3->setColumnStretch(4, 1);
    right->addWidget(GroupBox3);

    auto* options = new QGroupBox(QStringLiteral("小節の設定"), this);
    auto* go = new QGridLayout(options);
    BarOption = MeasureSpin(options, "BarOption");
    WBarBtn = new QPushButton(QStringLiteral("&2重線の設定／解除"), options);
    WBarBtn->setObjectName(QStringLiteral("WBarBtn"));
    LineFeedBtn = new QPushButton(QStringLiteral("改段の設定／解除(&L)"), options);
    LineFeedBtn->setObjectName(QStringLiteral("LineFeedBtn"));
    go->addWidget(BarOption, 0, 0);
    go->addWidget(new QLabel(QStringLiteral("小節目の"), options), 0, 1);
    go->addWidget(WBarBtn, 0, 2);
    go->addWidget(LineFeedBtn, 1, 2);
    go->setColumnStretch(3, 1);
    right->addWidget(options);

    GroupBox5 = new QGroupBox(QStringLiteral("Coda"), this);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto* g5 = new QGridLayout(GroupBox5);
    Coda1 = MeasureSpin(GroupBox5, "Coda1");
    // Computed, never typed, and wide enough to show an end outside the song.
    Coda2 = MakeSpin(-99999, 99999, 1, GroupBox5, "Coda2");
    Coda2->setReadOnly(true);
    Coda2->setButtonSymbols(QAbstractSpinBox::NoButtons);
    Coda2->setMinimumWidth(70);
    Coda3 = MeasureSpin(GroupBox5, "Coda3");
    Coda4 = MeasureSpin(GroupBox5, "Coda4");
    Coda = new QPushButton(QStringLiteral("設定／解除(&A)"), GroupBox5);
    Coda->setObjectName(QStringLiteral("Coda"));
    g5->addWidget(Coda1, 0, 0);
    g5->addWidget(new QLabel(QStringLiteral("～"), GroupBox5), 0, 1);
    g5->addWidget(Coda2, 0, 2);
    g5->addWidget(new QLabel(QStringLiteral("小節を"), GroupBox5), 0, 3);
    g5->addWidget(Coda3, 1, 0);
    g5->addWidget(new QLabel(QStringLiteral("小節の後に繰り返し、"), GroupBox5), 1, 1, 1, 3);
    g5->addWidget(Coda4, 2, 0);
    g5->addWidget(new QLabel(QStringLiteral("小節へ跳ぶ"), GroupBox5), 2, 1, 1, 3);
    g5->addWidget(Coda, 3, 2, 1, 3);
    g5->setColumnStretch(4, 1);
    right->addWidget(GroupBox5);
    right->addStretch(1);
    columns->addLayout(right, 2);

    // The fields and the two groups take drops of BarList lines, and only those.
    for (QSpinBox* s : {RepStart, RepEnd, RepFrom, BarOption, Coda1, Coda3, Coda4}) {
        s->setAcceptDrops(true);
        // The inner editor refuses drops, so drags over the text reach the spin box and this
        // page's filter.
        s->findChild<QLineEdit*>()->setAcceptDrops(false);
        s->installEventFilter(this);
    }
    for (QGroupBox* g : {GroupBox3, GroupBox5}) {
        g->setAcceptDrops(true);
        g->installEventFilter(this);
    }

    connect(RepOnBtn, &QPushButton::clicked, this, [this] { RepOnBtnClick(); });
    connect(RepOffBtn, &QPushButton::clicked, this, [this] { RepOffBtnClick(); });
    connect(WBarBtn, &QPushButton::clicked, this, [this] { WBarBtnClick(); });
    connect(LineFeedBtn, &QPushButton::clicked, this, [this] { LineFeedBtnClick(); });
    connect(Coda, &QPushButton::clicked, this, [this] { CodaClick(); });
    // The coda end is recomputed whenever any of its three inputs changes.
    for (QSpinBox* s : {Coda1, Coda3, Coda4})
        connect(s, &QSpinBox::valueChanged, this, [this] { Coda1Change(); });
}

void TRepeatPage::ShowPage()
{
    NMidiText* m = session_.model();
    BarList->clear();
    // The count is capped at kMaxBarLines and taken before the model check.
    measures_ = std::min(kMaxBarLines, MeasureCount(session_));
    if (!m)
        return;
    int n = 0;
    for (const TextRepeat* r = m->pRepeat; r && n < measures_; r = r->next, ++n)
        BarList->addItem(BarLine(n, *r));
    // Lines for measures that have no record yet.
    for (; n < measures_; ++n)
        BarList->addItem(QStringLiteral("   %1").arg(n + 1, 3));
    // Ranges are at least 1..1 even for an empty song, and the page is then disabled.
    const int top = std::max(1, measures_);
    for (QSpinBox* s : {RepStart, RepEnd, RepFrom, BarOption, Coda1, Coda3, Coda4}) {
        QSignalBlocker block(s);
        s->setRange(1, top);
    }
    setEnabled(measures_ > 0);
    auto show = [&](QSpinBox* s, uint32_t flag, bool last) {
        const int at = FindFlag(*m, flag, last);
        if (at >= 0 && at < measures_) {
            QSignalBlocker block(s);
            s->setValue(at + 1);
        }
    };
    // The coda start is taken from its last mark, and the jump and coda from their first.
    show(Coda1, kRepeatCodaStart, true);
    show(Coda3, kRepeatCodaJump, false);
    show(Coda4, kRepeatCoda, false);
    // Called directly because the spins were set with signals blocked.
    Coda1Change();
}

void TRepeatPage::RebuildChangedLines()
{
    NMidiText* m = session_.model();
    if (!m)
        return;
    int n = 0;
    // Only lines backed by a record are compared; filler lines past the list keep their text.
    for (const TextRepeat* r = m->pRepeat; r && n < BarList->count(); r = r->next, ++n) {
        const QString line = BarLine(n, *r);
        if (BarList->item(n)->text() != line)
            BarList->item(n)->setText(line);
    }
}

void TRepeatPage::RepOnBtnClick()
{
    NMidiText* m = session_.model();
    if (m && MarkRepeats(*m, measures_, RepStart->value(), RepEnd->value(), RepFrom->value()) == EditResult::Done) {
        session_.Changed();
        RebuildChangedLines();
    }
}

void TRepeatPage::RepOffBtnClick()
{
    NMidiText* m = session_.model();
    if (m && ClearRepeats(*m, measures_, RepStart->value(), RepEnd->value()) == EditResult::Done) {
        session_.Changed();
        RebuildChangedLines();
    }
}

void TRepeatPage::ToggleFlag(uint32_t flag)
{
    NMidiText* m = session_.model();
    const int bar = BarOption->value();
    // The measure must lie within the listed count.
    if (!m || bar < 1 || bar > measures_)
        return;
    // XOR, so each click toggles the flag on or off.
    m->GetMeasure(bar - 1)->flags ^= flag;
    session_.Changed();
    RebuildChangedLines();
}

void TRepeatPage::WBarBtnClick()
{
    ToggleFlag(kRepeatSection);
}

void TRepeatPage::LineFeedBtnClick()
{
    ToggleFlag(kRepeatLineFeed);
}

void TRepeatPage::Coda1Change()
{
    Coda2->setValue(CodaRangeEnd(Coda1->value(), Coda3->value(), Coda4->value()));
}

void TRepeatPage::CodaClick()
{
    NMidiText* m = session_.model();
    // The end passed is the computed Coda2, so only start, jump and coda are chosen by the user.
    if (m && SetOrRemoveCoda(*m, measures_, Coda1->value(), Coda2->value(), Coda3->value(), Coda4->value()) ==
                 EditResult::Done) {
        session_.Changed();
        RebuildChangedLines();
    }
}

void TRepeatPage::DropMeasures(QWidget* target, int pressed, const std::vector<int>& selected)
{
    if (target == GroupBox3 || target == GroupBox5) {
        if (selected.empty())
            return;
        // Only the lowest and highest selected lines count; gaps in the selection are ignored.
        const auto [first, last] = std::minmax_element(selected.begin(), selected.end());
        if (target == GroupBox3) {
            RepStart->setValue(*first + 1);
            RepEnd->setValue(*last + 1);
        } else {
            // The jump is the measure before the first selected line. For example, selecting
            // measures 11..14 gives jump 10 and coda 14.
            Coda3->setValue(*first);
            Coda4->setValue(*last + 1);
        }
        return;
    }
    // A single spin takes the line the drag began on, 1-based. With no current line nothing
    // changes.
    if (auto* spin = qobject_cast<QSpinBox*>(target); spin && pressed >= 0)
        spin->setValue(pressed + 1);
}

bool TRepeatPage::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        if (d->source() == BarList)
            d->acceptProposedAction();
        else
            d->ignore();
        // Drag events on watched widgets are always consumed; only drags from BarList are
        // accepted.
        return true;
    }
    case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        if (d->source() != BarList) {
            d->ignore();
            return true;
        }
        std::vector<int> selected;
        for (QListWidgetItem* item : BarList->selectedItems())
            selected.push_back(BarList->row(item));
        // The current row is the line the drag started from, and the selection gives the range for
        // the group boxes.
        DropMeasures(qobject_cast<QWidget*>(watched), BarList->currentRow(), selected);
        d->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    // Other events go on to the base filter.
    return EditPage::eventFilter(watched, e);
}
