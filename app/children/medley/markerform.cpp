/*
 * Medley editor window listing the marker meta events of the song's first track, one list row per
 * marker. Each selected row stands for a section from its marker's tick to the next marker's tick,
 * or to the end (-1) for the last marker. SectionOf rebuilds the tick list on every call, so a row
 * matches its section only while the list reflects the current song. Repeat and move change timing
 * through EditOrTakeBack, which restores the earlier timing when the edit leaves a long pause.
 * Every edit ends in Finish, which rebuilds the song and asks the main window to refresh its
 * children.
 */
#include "app/children/medley/markerform.h"

#include "app/mainwindow/smfmain.h"
#include "app/model/song.h"
#include "app/widgets/qtext.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// 0x06 is also the meta type AddMarker writes, so markers added here show up in the list.
bool IsMarker(const TEVENT* e)
{
    auto* m = dynamic_cast<const TMETATEXT*>(e);
    return m && m->Type() == 0x06;
}

// Runs `edit`, which moves events in time, and takes it back when it left a
// pause no file holds (and the song held none before), telling the user.
template <class Edit>
void EditOrTakeBack(TSONG& song, Edit edit)
{
    // The snapshot is taken before the edit so that Restore can return the song to it.
    const SongTimeSnapshot before(song);
    const bool heldOneBefore = FirstLongPause(song).has_value();
    edit();
    // If the song already had a long pause, the edit is kept, because the check cannot tell which
    // edit caused it.
    if (heldOneBefore)
        return;
    std::optional<LongPause> pause = FirstLongPause(song);
    if (!pause)
        return;
    before.Restore(song);
    platform::ShowInfo(platform::Utf8ToCp932("この編集は取り消しました。" + LongPauseText(*pause) + "。"),
                       platform::Utf8ToCp932("マーカー編集"), platform::MsgIcon::Warning);
}

} // namespace

TMarkerChild::TMarkerChild(TSmfEditor* editor, QWidget* parent) : TMyForm(parent), editor_(editor)
{
    // The medley editor stands for no single track, so it carries kMedleyTag.
    Tag = kMedleyTag;
    setWindowTitle(QStringLiteral("マーカー編集"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport's mouse press and release reach eventFilter, which turns a drag from one row
    // onto another into MoveSection.
    ListBox1->viewport()->installEventFilter(this);
    layout->addWidget(ListBox1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("リピート(&R)"), this, &TMarkerChild::KR1Click);
    QMenu* up = PopupMenu1->addMenu(QStringLiteral("Transpose&Up"));
    QMenu* down = PopupMenu1->addMenu(QStringLiteral("Transpose&Down"));
    for (int n = 1; n <= 12; ++n) {
        QAction* u = up->addAction(QString::number(n), this, [this, n] { Transpose(n); });
        u->setObjectName(QStringLiteral("tu%1").arg(n));
        QAction* d = down->addAction(QString::number(n), this, [this, n] { Transpose(-n); });
        d->setObjectName(QStringLiteral("td%1").arg(n));
    }
    PopupMenu1->addAction(QStringLiteral("マーカー追加(&A)"), this, &TMarkerChild::addMarkerClick);
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
    RefreshSong();
}

// Walks the same events with the same test as RefreshSong, so ticks[r] is the tick of list row r.
std::vector<uint32_t> TMarkerChild::MarkerTicks() const
{
    std::vector<uint32_t> ticks;
    TSONG* song = editor_->Song();
    TTRACK* first = song ? song->TrackAt(0) : nullptr;
    if (!first)
        return ticks;
    for (const TEVENT* e = first->events; e; e = e->next)
        if (IsMarker(e))
            ticks.push_back(e->tick);
    return ticks;
}

void TMarkerChild::RefreshSong()
{
    ListBox1->clear();
    TSONG* song = editor_->Song();
    TTRACK* first = song ? song->TrackAt(0) : nullptr;
    if (!first)
        return;
    for (const TEVENT* e = first->events; e; e = e->next) {
        if (!IsMarker(e))
            continue;
        auto* m = static_cast<const TMETATEXT*>(e);
        // The measure is space-padded to width 4. Measure 12, beat 3, beat tick 5 gives "
        // 12:03:005  " followed by the marker text.
        QString line = QStringLiteral("%1:%2:%3  ")
                           .arg(e->measure, 4)
                           .arg(e->beat, 2, 10, QLatin1Char('0'))
                           .arg(e->beatTick, 3, 10, QLatin1Char('0')) +
                       FromCp932(m->Text());
        auto* item = new QListWidgetItem(line, ListBox1);
        item->setForeground(ToColor(e->colour));
        item->setData(Qt::UserRole, static_cast<qulonglong>(e->tick));
    }
}

std::vector<int> TMarkerChild::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < ListBox1->count(); ++r)
        if (ListBox1->item(r)->isSelected())
            rows.push_back(r);
    return rows;
}

// With no selection nothing is written, so the caller's values stay. An end is written only when
// two or more rows are selected.
void TMarkerChild::SelectedTicks(int32_t* start, int32_t* end) const
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    std::vector<uint32_t> ticks = MarkerTicks();
    if (start && static_cast<size_t>(rows.front()) < ticks.size())
        *start = static_cast<int32_t>(ticks[static_cast<size_t>(rows.front())]);
    if (end && rows.size() > 1 && static_cast<size_t>(rows.back()) < ticks.size())
        *end = static_cast<int32_t>(ticks[static_cast<size_t>(rows.back())]);
}

TMarkerChild::Section TMarkerChild::SectionOf(int row) const
{
    std::vector<uint32_t> ticks = MarkerTicks();
    auto r = static_cast<size_t>(row);
    if (r >= ticks.size())
        return {0, 0};
    // With markers at 0, 480 and 960, row 1 gives {480, 960}, row 2 gives {960, -1}, and row 3
    // gives {0, 0}.
    return {ticks[r], r + 1 < ticks.size() ? int64_t{ticks[r + 1]} : -1};
}

void TMarkerChild::Finish()
{
    // Rebuild runs before the refresh so that the lists read the recomputed positions.
    if (TSONG* song = editor_->Song())
        song->Rebuild(editor_->Templates());
    editor_->RefreshChildren();
}

void TMarkerChild::KR1Click()
{
    TSONG* song = editor_->Song();
    std::vector<int> rows = SelectedRows();
    if (!song || rows.empty())
        return;
    // The sections are taken before any edit, because the edit shifts ticks and a later
    // MarkerTicks would read moved markers.
    std::vector<Section> sections;
    for (int r : rows)
        sections.push_back(SectionOf(r));
    // From the last section back, so that each repeat leaves the sections
    // before it where they were.
    EditOrTakeBack(*song, [&] {
        for (auto it = sections.rbegin(); it != sections.rend(); ++it)
            song->InsertTime(it->from, it->to);
    });
    Finish();
}

void TMarkerChild::Transpose(int semitones)
{
    TSONG* song = editor_->Song();
    TTRACK* first = song ? song->TrackAt(0) : nullptr;
    std::vector<int> rows = SelectedRows();
    if (!first || rows.empty())
        return;
    std::vector<Section> sections;
    for (int r : rows)
        sections.push_back(SectionOf(r));
    // A negative `to` reaches the song's end. A tick equal to `to` belongs to the next section:
    // tick 960 lies in {960, -1}, not in {480, 960}.
    auto inSection = [&](uint32_t tick) {
        for (const Section& s : sections)
            if (tick >= s.from && (s.to < 0 || tick < s.to))
                return true;
        return false;
    };
    for (TEVENT* e = first->events; e; e = e->next) {
        auto* on = dynamic_cast<TNOTEON*>(e);
        // Note-ons of velocity 0 end notes rather than start them, and notes without a partner are
        // skipped. Either way, no start moves apart from its end.
        if (!on || on->velocity == 0 || !on->partner || !inSection(on->tick))
            continue;
        int key = on->key + semitones;
        // Key 120 moved up 12 would be 132, so that note keeps its key.
        if (key < 0 || key > 127)
            continue; // a key beyond the MIDI range would be a status byte in the file
        on->key = static_cast<uint8_t>(key);
        // The partner is either a note-off or a note-on of velocity 0, and each keeps the key in
        // its own field.
        if (auto* off = dynamic_cast<TNOTEOFF*>(on->partner))
            off->key = static_cast<uint8_t>(key);
        else if (auto* zero = dynamic_cast<TNOTEON*>(on->partner))
            zero->key = static_cast<uint8_t>(key);
    }
    // Transpose changes only keys, not times, so it does not go through EditOrTakeBack.
    Finish();
}

void TMarkerChild::addMarkerClick()
{
    bool ok = false;
    QString text = QInputDialog::getText(this, QStringLiteral("マーカー文字列の入力"), QString(), QLineEdit::Normal,
                                         QString(), &ok);
    // A cancelled dialog or empty text adds nothing. The UTF-8 text is converted to CP932 bytes
    // before it is stored.
    if (ok && !text.isEmpty())
        AddMarker(platform::Utf8ToCp932(text.toStdString()));
}

void TMarkerChild::AddMarker(const std::string& cp932Text)
{
    TSONG* song = editor_->Song();
    TTRACK* first = song ? song->TrackAt(0) : nullptr;
    if (!first || cp932Text.empty())
        return;
    // The new marker goes in at tick 0 with the byte length of its text.
    first->InsertEvent(MakeMeta(0, 0x06, static_cast<int32_t>(cp932Text.size()),
                                reinterpret_cast<const uint8_t*>(cp932Text.data())));
    Finish();
}

void TMarkerChild::MoveSection(int from, int onto)
{
    TSONG* song = editor_->Song();
    std::vector<uint32_t> ticks = MarkerTicks();
    // The same tick list bounds both rows, and the marker of row `onto` gives the destination
    // tick.
    if (!song || from == onto || from < 0 || onto < 0 || static_cast<size_t>(from) >= ticks.size() ||
        static_cast<size_t>(onto) >= ticks.size())
        return;
    Section s = SectionOf(from);
    // The whole section, up to the next marker or to the end, moves to the target marker's tick.
    EditOrTakeBack(*song, [&] { song->MoveTime(s.from, s.to, ticks[static_cast<size_t>(onto)]); });
    Finish();
}

bool TMarkerChild::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton)
                dragRow_ = ListBox1->indexAt(m->position().toPoint()).row();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            int onto = ListBox1->indexAt(m->position().toPoint()).row();
            int from = dragRow_;
            // Cleared on every release, so a release with no press before it never reuses an old
            // row.
            dragRow_ = -1;
            if (m->button() == Qt::LeftButton && from >= 0 && onto >= 0 && onto != from)
                MoveSection(from, onto);
        }
    }
    // Passing the event on lets the list still handle the click itself, for example its selection.
    return TMyForm::eventFilter(watched, event);
}
