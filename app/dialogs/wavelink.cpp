/*
 * Edits the table that pairs each measure with a time in a wave file. Fill reads the table from
 * the song through syncmeta into the grid, where row 0 holds the headings and row n is measure n.
 * Play drives the player in options_, and through the optional syncPoints callback each measure it
 * reports takes the current position through SelectSyncMeasure. OK writes the time column back
 * with WriteSyncTable. handle_ and playing_ hold the playback state, and StopPlaying runs on OK,
 * cancel and destruction so the player handle is ended.
 */
#include "app/dialogs/wavelink.h"

#include "app/model/song.h"
#include "app/widgets/nstringgrid.h"
#include "app/widgets/qtext.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Grid column indexes; the first two columns are fixed.
constexpr int kMeasureColumn = 0;
constexpr int kMarkerColumn = 1;
constexpr int kTimeColumn = 2;

} // namespace

TWaveLinkForm::TWaveLinkForm(TSONG& song, std::string songPath, WaveLinkOptions options, QWidget* parent)
    : QDialog(parent), song_(song), songPath_(std::move(songPath)), options_(std::move(options))
{
    setObjectName(QStringLiteral("TWaveLinkForm"));
    setWindowTitle(QStringLiteral("Waveファイルとの同期情報設定"));
    BuildControls();
    Fill();
}

TWaveLinkForm::~TWaveLinkForm()
{
    // Ends any playback still running when the form is destroyed.
    StopPlaying();
}

void TWaveLinkForm::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* panel = new QWidget(this);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), panel);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    PlayBtn = new QPushButton(QStringLiteral("Play"), panel);
    PlayBtn->setObjectName(QStringLiteral("PlayBtn"));
    // Checkable so it shows whether a wave plays; PlayBtnClick and StopPlaying set its state.
    PlayBtn->setCheckable(true);
    SetBtn = new QPushButton(QStringLiteral("Set"), panel);
    SetBtn->setObjectName(QStringLiteral("SetBtn"));
    for (QPushButton* b : {BitBtn1, BitBtn2, PlayBtn, SetBtn}) {
        // Not auto-default, so Enter in a grid cell presses no button.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addWidget(panel);

    LinkInfoGrid = new NStringGrid(this);
    LinkInfoGrid->setObjectName(QStringLiteral("LinkInfoGrid"));
    LinkInfoGrid->SetColCount(3);
    LinkInfoGrid->SetFixedRows(1);
    LinkInfoGrid->SetFixedCols(2);
    LinkInfoGrid->SetDefaultRowHeight(20);
    LinkInfoGrid->SetColWidth(kMeasureColumn, 64);
    LinkInfoGrid->SetColWidth(kMarkerColumn, 183);
    LinkInfoGrid->SetColWidth(kTimeColumn, 43);
    LinkInfoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    LinkInfoGrid->SetEditing(true);
    // Typing into a time cell edits it. (An editor opened by merely
    // choosing a cell would write its old text back over a time taken while
    // it was open.)
    LinkInfoGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    column->addWidget(LinkInfoGrid, 1);
    resize(311, 540);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(PlayBtn, &QPushButton::clicked, this, [this] { PlayBtnClick(); });
    connect(SetBtn, &QPushButton::clicked, this, [this] { SetBtnClick(); });
    // Choosing a cell updates the Set button's caption.
    connect(LinkInfoGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { LinkInfoGridClick(); });
}

void TWaveLinkForm::Fill()
{
    const syncmeta::SyncTable table = syncmeta::ReadSyncTable(song_, songPath_);
    // Blocked so that filling does not fire LinkInfoGridClick.
    QSignalBlocker block(LinkInfoGrid->selectionModel());
    // At least the heading row, even for an empty table.
    LinkInfoGrid->SetRowCount(std::max(1, table.Rows()));
    LinkInfoGrid->SetCell(kMeasureColumn, 0, QStringLiteral("小節"));
    LinkInfoGrid->SetCell(kMarkerColumn, 0, QStringLiteral("マーカー"));
    LinkInfoGrid->SetCell(kTimeColumn, 0, QStringLiteral("時間"));
    // Row index equals the measure number; entry 0 of markers and times is not shown.
    for (int measure = 1; measure < table.Rows(); ++measure) {
        LinkInfoGrid->SetCell(kMeasureColumn, measure, QString::number(measure));
        LinkInfoGrid->SetCell(kMarkerColumn, measure, FromCp932(table.markers[static_cast<size_t>(measure)]));
        LinkInfoGrid->SetCell(kTimeColumn, measure, FromCp932(table.times[static_cast<size_t>(measure)]));
    }
    wavePath_ = table.wavePath;
    ShowWavePath();
}

int TWaveLinkForm::LastRow() const
{
    // The last measure row, or 0 when only the headings exist.
    return LinkInfoGrid->RowCount() - 1;
}

void TWaveLinkForm::SelectRow(int measure)
{
    // The model's row here is measure - 1, while Cell and SetCell take the measure itself.
    LinkInfoGrid->setCurrentIndex(LinkInfoGrid->Model()->index(measure - 1, kTimeColumn));
}

void TWaveLinkForm::ShowWavePath()
{
    PlayBtn->setToolTip(FromNative(wavePath_));
}

QString TWaveLinkForm::TimeCell(int measure) const
{
    // Empty text for the heading row or a measure past the table.
    return measure >= 1 && measure <= LastRow() ? LinkInfoGrid->Cell(kTimeColumn, measure) : QString();
}

void TWaveLinkForm::SetTimeCell(int measure, const QString& text)
{
    if (measure >= 1 && measure <= LastRow())
        LinkInfoGrid->SetCell(kTimeColumn, measure, text);
}

void TWaveLinkForm::StopPlaying()
{
    // Term is called only for a live handle; the state is reset either way.
    if (handle_ != 0 && options_.player)
        options_.player->Term(handle_);
    handle_ = 0;
    playing_ = false;
    if (PlayBtn)
        PlayBtn->setChecked(false);
}

void TWaveLinkForm::PlayBtnClick()
{
    // A second click on Play stops playback.
    if (playing_) {
        StopPlaying();
        return;
    }
    // Clears any leftover handle before a new start.
    StopPlaying();
    if (!options_.player)
        return;
    playing_ = true;
    PlayBtn->setChecked(true);
    // When the current path cannot be played, the chooser may supply another; a cancelled choice
    // keeps the old path.
    if (!syncmeta::IsPlayableFile(wavePath_) && options_.chooseWave) {
        if (std::optional<std::string> chosen = options_.chooseWave(wavePath_))
            wavePath_ = *chosen;
        ShowWavePath();
    }
    handle_ = options_.player->Init(static_cast<NdxWindow>(winId()), wavePath_);
    // A handle of 0 means the player could not start.
    if (handle_ == 0) {
        StopPlaying();
        std::string text = kNdxCannotPlayText;
        const std::string why = options_.player->LastError();
        if (!why.empty())
            text += "\n" + why;
        // Shows the fixed text, the player's error if there is one, and the path, converted to
        // CP932.
        platform::ShowInfo(platform::Utf8ToCp932(text + "\n" + wavePath_), "SCORVEX", platform::MsgIcon::Warning);
        return;
    }
    options_.player->Play(handle_, 0);
    const bool shown = options_.syncPoints &&
                       options_.syncPoints(handle_, [this](int measure) { SelectSyncMeasure(measure); });
    // The page view has closed: the wave ends with it. Without a page view
    // the wave plays on, for Set, until Play is pressed again.
    if (shown)
        StopPlaying();
}

void TWaveLinkForm::SetBtnClick()
{
    if (!playing_ || handle_ == 0 || !options_.player)
        return;
    bool midi = false;
    // The midi flag means the position is not a wave time, so nothing is written.
    const int32_t ms = options_.player->GetPos(handle_, &midi);
    if (midi)
        return;
    const int row = LinkInfoGrid->Row();
    // Row 0 holds the headings, and rows past the table are ignored.
    if (row < 1 || row > LastRow())
        return;
    SetTimeCell(row, QString::fromStdString(syncmeta::FormatWavePosition(ms)));
}

void TWaveLinkForm::LinkInfoGridClick()
{
    const int row = LinkInfoGrid->Row();
    if (row >= 1)
        SetBtn->setText(QStringLiteral("%1小節目の設定").arg(row));
}

void TWaveLinkForm::SelectSyncMeasure(int measure)
{
    if (measure < 1 || measure > LastRow())
        return;
    // Selects, renames Set and takes the time in that order, so the time lands in the measure the
    // page view reported.
    SelectRow(measure);
    LinkInfoGridClick();
    SetBtnClick();
}

void TWaveLinkForm::BitBtn1Click()
{
    StopPlaying();
    // A cell still being typed in is taken as it stands.
    LinkInfoGrid->setCurrentIndex(QModelIndex());
    // Index 0 stays empty so times[n] belongs to measure n.
    std::vector<std::string> times(static_cast<size_t>(LastRow()) + 1);
    for (int measure = 1; measure <= LastRow(); ++measure)
        times[static_cast<size_t>(measure)] = platform::Utf8ToCp932(TimeCell(measure).toStdString());
    int bad = 0;
    // On failure bad holds the measure whose time could not be read; the form stays open on that
    // row.
    if (!syncmeta::WriteSyncTable(song_, songPath_, wavePath_, times, &bad, options_.templates)) {
        platform::ShowInfo(platform::Utf8ToCp932(std::to_string(bad) +
                                                 "小節目の時間が読めません。分'秒\" か 秒\" の形で入れてください（例 1'23\"）。"),
                           "SCORVEX", platform::MsgIcon::Warning);
        SelectRow(bad);
        return;
    }
    // 1 marks a stored table for RunWaveLink.
    result_ = 1;
    accept();
}

void TWaveLinkForm::BitBtn2Click()
{
    reject();
}

// Overridden so Escape and the close button also stop playback and report 0.
void TWaveLinkForm::reject()
{
    StopPlaying();
    result_ = 0;
    QDialog::reject();
}

int RunWaveLink(TSONG& song, const std::string& songPath, WaveLinkOptions options, QWidget* parent)
{
    TWaveLinkForm dialog(song, songPath, std::move(options), parent);
    dialog.exec();
    // 1 after OK has written the table, 0 after a cancel.
    return dialog.Result();
}
