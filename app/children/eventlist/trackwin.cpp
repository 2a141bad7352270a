#include "app/children/eventlist/trackwin.h"

#include "app/children/eventlist/eventgridmodel.h"
#include "app/children/eventlist/eventrows.h"
#include "app/dialogs/eventlistwindow.h"
#include "app/mainwindow/smfmain.h"
#include "app/model/smfio.h"
#include "app/model/song.h"
#include "app/widgets/nstringgrid.h"
#include "app/widgets/waitcursor.h"
#include "platform/cp932.h"
#include "platform/dc.h"
#include "platform/msgbox.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kColumnWidths[EventGridModel::kColumns] = {73, 23, 64, 64, 85};
constexpr int kRowHeight = 12;
constexpr int kFontPixels = 11;
// Fitting the columns to their texts, so that a window opens at once on a
// track of any length: the rows looked at are the beginning of the track,
// kFittedSpreadRows spread over the rest of a long one (its last row, with
// the widest time, among them), and wherever they are, the events whose texts
// have no bound (names, words, exclusive messages; up to kFittedTextRows of
// them) and the first event of each template name. Then the room beside a
// text (it is drawn 2 pixels right of the cell's edge) and the widest a
// column gets.
constexpr int kFittedRows = 1000;
constexpr int kFittedSpreadRows = 250;
constexpr int kFittedTextRows = 5000;
constexpr int kTextRoom = 6;
constexpr int kMaxFittedColumn = 360;

const char* const kIntervals[12] = {
    "&1:半音(短2度)",      "&2:１音(長２度)",   "&3:１音半(短３度)",       "&4:２音(長３度)",
    "&5:２音半(完全４度)", "&6:３音(増４度、減５度)", "&7:３音半(完全５度)", "&8:４音(短６度)",
    "&9:４音半(長６度)",   "&A:５音(短７度)",   "&B:５音半(長7度)",        "&C:１オクターブ",
};

// The grid's own filter items: name, caption, flag.
struct GridFilterItem {
    const char* name;
    const char* caption;
    EventFilter::Kind kind;
};

constexpr GridFilterItem kTopItems[] = {
    {"fNoteOn", "ノート&ON", EventFilter::NoteOn},
    {"fNoteOff", "ノートO&FF", EventFilter::NoteOff},
    {"fPitch", "ピッチベンド(&B)", EventFilter::Pitch},
};
constexpr GridFilterItem kControlItems[] = {
    {"fVolume", "ボリューム(&V)", EventFilter::Volume},
    {"fPanpot", "パンポット(&P)", EventFilter::Panpot},
    {"fExpression", "イクスプレッション(&E)", EventFilter::Expression},
    {"fRPN", "&RPN", EventFilter::Rpn},
    {"fNRPN", "&NRPN", EventFilter::Nrpn},
    {"fDataEntry", "データエントリー(&D)", EventFilter::DataEntry},
    {"fOthers", "その他(&Z)", EventFilter::OtherControl},
};
constexpr GridFilterItem kBottomItems[] = {
    {"fProgram", "プログラム(&P)", EventFilter::Program},
    {"fChPress", "C&Hアフタータッチ", EventFilter::ChPress},
    {"fKeyPress", "&KEYアフタータッチ", EventFilter::KeyPress},
    {"fExclusive", "&Exclusive", EventFilter::Exclusive},
    {"fMeta", "&META", EventFilter::Meta},
};

} // namespace

TSmfChild::TSmfChild(TSmfEditor* editor, const EventFilter& filter, int track, TSONG* song, QWidget* parent)
    : TMyForm(parent), editor_(editor), song_(song)
{
    Tag = track;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    rows_ = new EventGridModel(this);
    rows_->SetTimeFormat(TimeFormatOfEditor());
    StringGrid1 = new NStringGrid(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->SetModel(rows_);
    QFont font(QString::fromStdString(platform::SubstituteFace("ＭＳ ゴシック")));
    font.setPixelSize(kFontPixels);
    StringGrid1->setFont(font);
    StringGrid1->horizontalHeader()->setFont(font);
    StringGrid1->SetDefaultRowHeight(kRowHeight);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int c = 0; c < EventGridModel::kColumns; ++c)
        StringGrid1->SetColWidth(c, kColumnWidths[c]);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(StringGrid1, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);

    BuildMenu();
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
    connect(StringGrid1, &QAbstractItemView::clicked, this, [this] { StringGrid1Click(); });
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { StringGrid1Click(); });
    // Whatever changes the rows (this window's commands, the main window's
    // edits and its time format, a filter) tells the model, and the line
    // under the grid reads the current cell again: it never shows a text
    // the cell no longer has. The connections come after the view's own,
    // so a refresh that lost the current cell empties the line.
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] { StringGrid1Click(); });
    connect(rows_, &QAbstractItemModel::layoutChanged, this, [this] { StringGrid1Click(); });
    connect(rows_, &QAbstractItemModel::dataChanged, this, [this] { StringGrid1Click(); });

    // The main window's filter, through the check marks.
    for (size_t k = 0; k < filterActions_.size(); ++k) {
        filterActions_[k]->setChecked(filter.flags[k] == 0);
        filter_.flags[k] = filterActions_[k]->isChecked() ? 0 : 1;
    }
    RefreshSong();
    StringGrid1->ColWidthsChanged();
}

void TSmfChild::showEvent(QShowEvent* e)
{
    TMyForm::showEvent(e);
    if (!fitted_) {
        fitted_ = true;
        FitColumns();
    }
}

void TSmfChild::FitColumns()
{
    const QFontMetrics metrics(StringGrid1->font());
    const int count = rows_->EventRows();
    std::vector<int> sample;
    for (int r = 0; r < std::min(count, kFittedRows); ++r)
        sample.push_back(r);
    if (count > kFittedRows) {
        const int rest = count - kFittedRows;
        const int spread = std::min(rest, kFittedSpreadRows);
        for (int k = 1; k <= spread; ++k)
            sample.push_back(kFittedRows - 1 + static_cast<int>(static_cast<int64_t>(rest) * k / spread));
        std::unordered_set<const void*> labels;
        int texts = 0;
        for (int r = kFittedRows; r < count; ++r) {
            const TEVENT* e = rows_->EventAt(r);
            const bool freeText = e->status >= 0xF0;
            if ((freeText && texts < kFittedTextRows) || (e->label && labels.insert(e->label).second)) {
                sample.push_back(r);
                texts += freeText;
            }
        }
    }
    int widths[EventGridModel::kColumns];
    int total = 0;
    for (int c = 0; c < EventGridModel::kColumns; ++c) {
        int width = std::max(kColumnWidths[c], metrics.horizontalAdvance(
                                                   rows_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                                                   kTextRoom);
        for (int r : sample)
            width = std::max(width, metrics.horizontalAdvance(rows_->CellText(r, c)) + kTextRoom);
        widths[c] = std::min(width, std::max(kColumnWidths[c], kMaxFittedColumn));
        total += widths[c];
    }
    // The window grows until every column shows, moving left where it would
    // leave the area it lives in; in an area too narrow even for that, the
    // widest columns give up what they took beyond their designed widths.
    QWidget* frame = parentWidget() ? parentWidget() : this;
    QWidget* area = frame != this ? frame->parentWidget() : nullptr;
    const int chrome = frame->width() - StringGrid1->viewport()->width();
    const int widest = area ? area->width() : std::numeric_limits<int>::max();
    for (int excess = total + chrome - widest; excess > 0;) {
        int c = -1;
        for (int k = 0; k < EventGridModel::kColumns; ++k)
            if (widths[k] > kColumnWidths[k] && (c < 0 || widths[k] - kColumnWidths[k] > widths[c] - kColumnWidths[c]))
                c = k;
        if (c < 0)
            break;
        const int give = std::min(excess, widths[c] - kColumnWidths[c]);
        widths[c] -= give;
        total -= give;
        excess -= give;
    }
    for (int c = 0; c + 1 < EventGridModel::kColumns; ++c)
        StringGrid1->SetColWidth(c, widths[c]);
    const int wanted = total + chrome;
    if (wanted > frame->width()) {
        const int width = std::min(wanted, widest);
        const int x = area ? std::clamp(frame->x(), 0, std::max(0, widest - width)) : frame->x();
        frame->setGeometry(x, frame->y(), width, frame->height());
    }
    StringGrid1->ColWidthsChanged();
}

void TSmfChild::BuildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [](QMenu* menu, const QString& name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        return a;
    };

    QMenu* up = PopupMenu1->addMenu(QStringLiteral("Transpose&Up"));
    up->menuAction()->setObjectName(QStringLiteral("Transpose1"));
    QMenu* down = PopupMenu1->addMenu(QStringLiteral("Transpose&Down"));
    down->menuAction()->setObjectName(QStringLiteral("Transpose2"));
    for (int n = 1; n <= 12; ++n) {
        QString caption = QString::fromUtf8(kIntervals[n - 1]);
        QAction* u = item(up, QStringLiteral("tu%1").arg(n), caption);
        u->setData(n);
        connect(u, &QAction::triggered, this, [this, n] { tu1Click(n); });
        QAction* d = item(down, QStringLiteral("td%1").arg(n), caption);
        d->setData(-n);
        connect(d, &QAction::triggered, this, [this, n] { tu1Click(-n); });
    }

    // Declared by the menu and never shown.
    QAction* insert = item(PopupMenu1, QStringLiteral("insert"), QStringLiteral("挿入(&I)"));
    insert->setVisible(false);
    connect(insert, &QAction::triggered, this, &TSmfChild::insertClick);
    QAction* del = item(PopupMenu1, QStringLiteral("del"), QStringLiteral("削除(&D)"));
    del->setVisible(false);
    connect(del, &QAction::triggered, this, &TSmfChild::delClick);

    QMenu* shown = PopupMenu1->addMenu(QStringLiteral("表示制御(&D)"));
    shown->menuAction()->setObjectName(QStringLiteral("KD1"));
    auto filterItem = [&](QMenu* menu, const GridFilterItem& f) {
        QAction* a = item(menu, QString::fromLatin1(f.name), QString::fromUtf8(f.caption));
        a->setCheckable(true);
        a->setChecked(true);
        EventFilter::Kind kind = f.kind;
        connect(a, &QAction::triggered, this, [this, kind] { FilterItemClick(kind); });
        filterActions_[kind] = a;
    };
    for (const GridFilterItem& f : kTopItems)
        filterItem(shown, f);
    QMenu* control = shown->addMenu(QStringLiteral("コントロール(&C)"));
    control->menuAction()->setObjectName(QStringLiteral("fControl"));
    connect(item(control, QStringLiteral("fControlls"), QStringLiteral("全部(&A)")), &QAction::triggered, this,
            &TSmfChild::fControllsClick);
    for (const GridFilterItem& f : kControlItems)
        filterItem(control, f);
    for (const GridFilterItem& f : kBottomItems)
        filterItem(shown, f);
}

QAction* TSmfChild::Item(const QString& name) const
{
    for (QAction* a : PopupMenu1->findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    for (QMenu* m : PopupMenu1->findChildren<QMenu*>())
        if (m->menuAction()->objectName() == name)
            return m->menuAction();
    return nullptr;
}

int TSmfChild::TimeFormatOfEditor() const
{
    return editor_ ? editor_->GetTimeFormat() : kTimeMeasureBeatTick;
}

void TSmfChild::RefreshSong()
{
    WaitCursor wait;
    rows_->SetTimeFormat(TimeFormatOfEditor());
    rows_->Refresh(song_, Tag, filter_);
}

void TSmfChild::TimeFormatChanged()
{
    rows_->SetTimeFormat(TimeFormatOfEditor());
}

std::vector<TEVENT*> TSmfChild::SelectedEvents() const
{
    std::vector<TEVENT*> events;
    int top = StringGrid1->GetSelectTop();
    int bottom = StringGrid1->GetSelectBottom();
    if (top < 0 || bottom < 0)
        return events;
    for (int row = top; row <= bottom; ++row)
        if (TEVENT* e = rows_->EventAt(row - StringGrid1->FixedRows()))
            events.push_back(e);
    return events;
}

void TSmfChild::SelectedTicks(int32_t* start, int32_t* end) const
{
    int fixed = StringGrid1->FixedRows();
    TEVENT* top = rows_->EventAt(StringGrid1->GetSelectTop() - fixed);
    TEVENT* bottom = rows_->EventAt(StringGrid1->GetSelectBottom() - fixed);
    if (top && bottom && top->tick > bottom->tick)
        std::swap(top, bottom);
    if (start && top)
        *start = static_cast<int32_t>(top->tick);
    if (end && bottom)
        *end = static_cast<int32_t>(bottom->tick);
}

void TSmfChild::FilterItemClick(EventFilter::Kind kind)
{
    filter_.Set(kind, filterActions_[kind]->isChecked() ? 0 : 1);
    RefreshSong();
}

void TSmfChild::fControllsClick()
{
    for (EventFilter::Kind k : {EventFilter::OtherControl, EventFilter::Volume, EventFilter::Panpot,
                                EventFilter::Expression, EventFilter::Rpn, EventFilter::Nrpn, EventFilter::DataEntry})
        if (!filterActions_[k]->isChecked())
            filterActions_[k]->trigger();
}

void TSmfChild::tu1Click(int semitones)
{
    if (!song_)
        return;
    if (TransposeNotes(SelectedEvents(), semitones) == 0)
        return;
    // The keys changed in place: the song is not rebuilt, but it now
    // differs from its file, and every window that shows it follows (this
    // one keeps its rows and their selection).
    song_->MarkChanged();
    if (editor_)
        editor_->RefreshChildren();
    else
        EventsChanged();
}

void TSmfChild::EventsChanged()
{
    rows_->RowsChanged(0, rows_->rowCount() - 1);
}

void TSmfChild::StringGrid1Click()
{
    const QModelIndex current = StringGrid1->currentIndex();
    StatusBar1->showMessage(current.isValid() ? rows_->CellText(current.row(), current.column()) : QString());
}

void TSmfChild::AfterEdit()
{
    song_->MarkChanged();
    song_->Rebuild(editor_ ? editor_->Templates() : nullptr);
    if (editor_)
        editor_->RefreshChildren();
    else
        RefreshSong();
}

void TSmfChild::insertClick()
{
    TTRACK* track = song_ ? song_->TrackAt(Tag) : nullptr;
    TEventListWindow* templates = editor_ ? editor_->EventListWindow() : nullptr;
    const std::string* format = templates ? templates->SelectedFormat() : nullptr;
    if (!track || !format)
        return;
    std::vector<uint8_t> bytes;
    hexToBytes(bytes, *format);
    std::string text = "dst=";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    platform::ShowInfo(text, platform::Utf8ToCp932("挿入"));
    // A channel message's data bytes go into the file as they are: one of
    // 0x80 or more would read back as a status byte.
    if (!bytes.empty() && bytes[0] < 0xF0 &&
        std::any_of(bytes.begin() + 1, bytes.end(), [](uint8_t b) { return b >= 0x80; })) {
        platform::ShowInfo(platform::Utf8ToCp932("データバイトは 00 から 7F までです。挿入しませんでした。\n") + text,
                           platform::Utf8ToCp932("挿入"), platform::MsgIcon::Warning);
        return;
    }
    TEVENT* chain = eventFromBytes(bytes.data(), bytes.size());
    if (!chain)
        return;
    std::vector<TEVENT*> selected = SelectedEvents();
    uint32_t tick = selected.empty() ? 0 : selected.front()->tick;
    while (chain) {
        TEVENT* e = chain;
        chain = e->next;
        e->next = nullptr;
        e->tick = tick;
        track->InsertEvent(e);
    }
    AfterEdit();
}

void TSmfChild::delClick()
{
    TTRACK* track = song_ ? song_->TrackAt(Tag) : nullptr;
    std::vector<TEVENT*> selected = SelectedEvents();
    if (!track || selected.empty())
        return;
    if (!platform::AskYesNo(platform::Utf8ToCp932("本当にいいの？"), platform::Utf8ToCp932("選択範囲の削除")))
        return;
    // One walk over the track: the end of track stays, so that the track
    // still ends where it did.
    std::unordered_set<TEVENT*> doomed(selected.begin(), selected.end());
    for (TEVENT** link = &track->events; *link;) {
        TEVENT* e = *link;
        if (doomed.count(e) && !e->IsEndOfTrack()) {
            *link = e->next;
            e->next = nullptr;
            --track->eventCount;
            delete e;
        } else {
            link = &e->next;
        }
    }
    AfterEdit();
}
