#include "app/dialogs/wavelink.h"

#include "app/model/song.h"
#include "app/widgets/qtext.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMeasureColumn = 0;
constexpr int kMarkerColumn = 1;
constexpr int kTimeColumn = 2;

QTableWidgetItem* FixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(QColor(0xF0, 0xF0, 0xF0));
    return item;
}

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
    PlayBtn->setCheckable(true);
    SetBtn = new QPushButton(QStringLiteral("Set"), panel);
    SetBtn->setObjectName(QStringLiteral("SetBtn"));
    for (QPushButton* b : {BitBtn1, BitBtn2, PlayBtn, SetBtn}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addWidget(panel);

    LinkInfoGrid = new QTableWidget(this);
    LinkInfoGrid->setObjectName(QStringLiteral("LinkInfoGrid"));
    LinkInfoGrid->setColumnCount(3);
    LinkInfoGrid->setHorizontalHeaderLabels({QStringLiteral("小節"), QStringLiteral("マーカー"), QStringLiteral("時間")});
    LinkInfoGrid->verticalHeader()->hide();
    LinkInfoGrid->verticalHeader()->setDefaultSectionSize(20);
    LinkInfoGrid->setColumnWidth(kMeasureColumn, 64);
    LinkInfoGrid->setColumnWidth(kMarkerColumn, 183);
    LinkInfoGrid->setColumnWidth(kTimeColumn, 43);
    LinkInfoGrid->horizontalHeader()->setStretchLastSection(true);
    LinkInfoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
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
    connect(LinkInfoGrid, &QTableWidget::currentCellChanged, this, [this] { LinkInfoGridClick(); });
}

void TWaveLinkForm::Fill()
{
    const syncmeta::SyncTable table = syncmeta::ReadSyncTable(song_, songPath_);
    QSignalBlocker block(LinkInfoGrid);
    LinkInfoGrid->setRowCount(std::max(0, table.Rows() - 1));
    for (int measure = 1; measure < table.Rows(); ++measure) {
        const int r = measure - 1;
        LinkInfoGrid->setItem(r, kMeasureColumn, FixedItem(QString::number(measure)));
        LinkInfoGrid->setItem(r, kMarkerColumn, FixedItem(FromCp932(table.markers[static_cast<size_t>(measure)])));
        LinkInfoGrid->setItem(r, kTimeColumn, new QTableWidgetItem(FromCp932(table.times[static_cast<size_t>(measure)])));
    }
    wavePath_ = table.wavePath;
    ShowWavePath();
}

void TWaveLinkForm::ShowWavePath()
{
    PlayBtn->setToolTip(FromNative(wavePath_));
}

QString TWaveLinkForm::TimeCell(int measure) const
{
    QTableWidgetItem* item = LinkInfoGrid->item(measure - 1, kTimeColumn);
    return item ? item->text() : QString();
}

void TWaveLinkForm::SetTimeCell(int measure, const QString& text)
{
    if (QTableWidgetItem* item = LinkInfoGrid->item(measure - 1, kTimeColumn))
        item->setText(text);
}

void TWaveLinkForm::StopPlaying()
{
    if (handle_ != 0 && options_.player)
        options_.player->Term(handle_);
    handle_ = 0;
    playing_ = false;
    if (PlayBtn)
        PlayBtn->setChecked(false);
}

void TWaveLinkForm::PlayBtnClick()
{
    if (playing_) {
        StopPlaying();
        return;
    }
    StopPlaying();
    if (!options_.player)
        return;
    playing_ = true;
    PlayBtn->setChecked(true);
    if (!syncmeta::IsPlayableFile(wavePath_) && options_.chooseWave) {
        if (std::optional<std::string> chosen = options_.chooseWave(wavePath_))
            wavePath_ = *chosen;
        ShowWavePath();
    }
    handle_ = options_.player->Init(static_cast<NdxWindow>(winId()), wavePath_);
    if (handle_ == 0) {
        StopPlaying();
        std::string text = kNdxCannotPlayText;
        const std::string why = options_.player->LastError();
        if (!why.empty())
            text += "\n" + why;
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
    const int32_t ms = options_.player->GetPos(handle_, &midi);
    if (midi)
        return;
    const int row = LinkInfoGrid->currentRow();
    if (row < 0 || row >= LinkInfoGrid->rowCount())
        return;
    SetTimeCell(row + 1, QString::fromStdString(syncmeta::FormatWavePosition(ms)));
}

void TWaveLinkForm::LinkInfoGridClick()
{
    const int row = LinkInfoGrid->currentRow();
    if (row >= 0)
        SetBtn->setText(QStringLiteral("%1小節目の設定").arg(row + 1));
}

void TWaveLinkForm::SelectSyncMeasure(int measure)
{
    if (measure < 1 || measure > LinkInfoGrid->rowCount())
        return;
    LinkInfoGrid->setCurrentCell(measure - 1, kTimeColumn);
    LinkInfoGridClick();
    SetBtnClick();
}

void TWaveLinkForm::BitBtn1Click()
{
    StopPlaying();
    // A cell still being typed in is taken as it stands.
    LinkInfoGrid->setCurrentIndex(QModelIndex());
    std::vector<std::string> times(static_cast<size_t>(LinkInfoGrid->rowCount()) + 1);
    for (int measure = 1; measure <= LinkInfoGrid->rowCount(); ++measure)
        times[static_cast<size_t>(measure)] = platform::Utf8ToCp932(TimeCell(measure).toStdString());
    int bad = 0;
    if (!syncmeta::WriteSyncTable(song_, songPath_, wavePath_, times, &bad, options_.templates)) {
        platform::ShowInfo(platform::Utf8ToCp932(std::to_string(bad) +
                                                 "小節目の時間が読めません。分'秒\" か 秒\" の形で入れてください（例 1'23\"）。"),
                           "SCORVEX", platform::MsgIcon::Warning);
        LinkInfoGrid->setCurrentCell(bad - 1, kTimeColumn);
        return;
    }
    result_ = 1;
    accept();
}

void TWaveLinkForm::BitBtn2Click()
{
    reject();
}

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
    return dialog.Result();
}
