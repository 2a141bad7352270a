#include "app/children/score/stuff.h"

#include "app/children/score/leftoutwords.h"
#include "app/print/scoreprint.h"
#include "app/dialogs/edittext/edittext.h"
#include "app/mainwindow/smfmain.h"
#include "app/model/songfile.h"
#include "app/widgets/waitcursor.h"
#include "common/filehelp.h"
#include "engine/draw/logfont.h"
#include "engine/draw/printsettings.h"
#include "engine/model/miditext.h"
#include "engine/layout/paginate.h"
#include "engine/read/textfollow.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtfontdialog.h"
#include "platform/qt/qtprinter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

TStuffChild::SettingsDialog g_settingsDialog = StandardSettingsDialog;
StuffDialogs* g_dialogs = nullptr;
TStuffChild::EngineFactory g_engineFactory;

constexpr int kMinResolution = 36;
constexpr int kMaxResolution = 360;



// The page image: shows the window's QImage at its size, with the edit
// mode's marks over it.
class PageView : public QWidget {
public:
    using Overlay = std::function<void(QPainter&)>;
    PageView(const QImage* image, Overlay overlay, QWidget* parent)
        : QWidget(parent), image_(image), overlay_(std::move(overlay))
    {
        setObjectName(QStringLiteral("Image1"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (image_ && !image_->isNull())
            p.drawImage(0, 0, *image_);
        if (overlay_)
            overlay_(p);
    }

private:
    const QImage* image_;
    Overlay overlay_;
};

} // namespace

// ---------------------------------------------------------------------------
// Helpers

std::optional<QSize> ExportSize(const QString& typedWidth, int imageWidth, int imageHeight)
{
    bool ok = false;
    const int width = typedWidth.trimmed().toInt(&ok);
    if (!ok || width < 1 || width > kMaxExportWidth || imageWidth <= 0 || imageHeight <= 0)
        return std::nullopt;
    const long long height = static_cast<long long>(imageHeight) * width / imageWidth;
    if (height < 1 || height > kMaxExportHeight)
        return std::nullopt;
    return QSize(width, static_cast<int>(height));
}

QString PageEntryText(int page, int firstMeasure, int lastMeasure)
{
    return QStringLiteral("p.%1 第 %2 ～ %3 小節").arg(page).arg(firstMeasure).arg(lastMeasure);
}

// ---------------------------------------------------------------------------
// Construction

void TStuffChild::SetSettingsDialog(SettingsDialog dialog)
{
    g_settingsDialog = std::move(dialog);
}

StuffDialogs& TStuffChild::Dialogs()
{
    static StuffDialogs standard;
    return g_dialogs ? *g_dialogs : standard;
}

void TStuffChild::SetDialogs(StuffDialogs* dialogs)
{
    g_dialogs = dialogs;
}

void TStuffChild::SetEngineFactory(EngineFactory factory)
{
    g_engineFactory = std::move(factory);
}

TStuffChild::TStuffChild(TSmfEditor* editor, const std::string& path, int tag, TSONG* song, QWidget* parent)
    : TMyForm(parent), editor_(editor), song_(song), path_(path)
{
    Tag = tag;
    setObjectName(QStringLiteral("TStuffChild"));
    BuildControls();

    // Printing goes to the printer, or to a PDF when there is none: the
    // print button is always there.
    printWithoutDialog_ = false;
    reload_ = false;

    // The engine object; the master is made by the first window, and
    // every later one takes the song as it is now.
    engine_ = g_engineFactory ? g_engineFactory() : std::make_unique<NScorvexFilenames>();
    // The score fonts' dialog is the Qt layer's (an engine made for a test
    // may bring its own).
    if (!engine_->stages.fontDialog)
        engine_->stages.fontDialog = platform::QtFontDialog;
    // What the engine's limits leave out of the song is said in the
    // program's words.
    if (!engine_->leftOutSink)
        engine_->leftOutSink = scorewords::SayLeftOut;
    // The program's settings, and its music font, which the glyph editor
    // changes.
    if (editor) {
        settingsStore_ = editor->SharedSettings();
        if (!engine_->settingsStore)
            engine_->settingsStore = settingsStore_.get();
        if (!engine_->musicFont)
            engine_->musicFont = editor->MusicFont();
    }
    SVXMASTER::ImageSource source = [song]() {
        std::vector<uint8_t> image;
        size_t size = 0;
        char* data = nullptr;
        // Written quietly: the main window's status bar keeps its prompt.
        if (song)
            data = songfile::SongToMemory(nullptr, *song, &size);
        if (data) {
            image.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
            common::FreeBlock(data);
        }
        return image;
    };
    SVXMASTER* m = Master();
    bool made = false;
    if (!m) {
        SVXMASTER::Invalidate invalidate;
        if (editor)
            invalidate = [editor](int t) { editor->InvalidateScores(t); };
        m = MakeMaster(path, source, invalidate);
        made = true;
    } else {
        m->source = source;
        m->ReloadImage();
    }

    // The settings shared by every window of the song.
    engine_->OpenSettings(&m->settings);
    if (made)
        m->dpi360 = static_cast<uint8_t>(engine_->Get360dpi());

    // The form's canvas, the printer, the colour mode.
    formImage_ = QImage(8, 8, QImage::Format_RGB32);
    formImage_.fill(Qt::white);
    formCanvas_ = platform::QtDeviceContext::ForImage(formImage_);
    engine_->SetCanvas(formCanvas_.get());
    BindEngineDevice();
    colorMode_ = engine_->GetColorMode();
    // Values just read from the settings file are held to what the settings
    // dialog offers (the margins at the resolution and on the page bound
    // just now).
    if (made)
        scoreprint::HoldToPrintPage(*engine_, m->settings);
    fallback_ = m->settings;

    // The song and its settings text.
    engine_->LoadFile(path.c_str(), &m->settings, nullptr, m->Image(), m->ImageSize());

    // The screen resolution the view is drawn at.
    int dpi = GetIniInt(engine_->Settings(), INI_SCREEN_DPI);
    if (dpi <= 0)
        dpi = logicalDpiX();
    {
        QSignalBlocker block(Edit1);
        Edit1->setValue(std::clamp(dpi, kMinResolution, kMaxResolution));
    }

    // The window opens in view mode, and the form's controls take the
    // settings.
    SetEditState(false, false);
    FormCreate();
}

TStuffChild::~TStuffChild()
{
    CloseEngine();
}

void TStuffChild::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ToolPanel = new QWidget(this);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    auto* row = new QHBoxLayout(ToolPanel);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);

    Label1 = new QLabel(QStringLiteral("画面解像度："), ToolPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);
    Edit1 = new QSpinBox(ToolPanel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setRange(kMinResolution, kMaxResolution);
    Edit1->setValue(96);
    row->addWidget(Edit1);

    EditBtn = new QPushButton(QStringLiteral("編集(&E)"), ToolPanel);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    EditBtn->setToolTip(QStringLiteral("テキストファイル編集"));
    row->addWidget(EditBtn);

    RedrawBtn = new QToolButton(ToolPanel);
    RedrawBtn->setObjectName(QStringLiteral("RedrawBtn"));
    RedrawBtn->setText(QStringLiteral("再表示(&R)"));
    QPalette red = RedrawBtn->palette();
    red.setColor(QPalette::ButtonText, Qt::red);
    RedrawBtn->setPalette(red);
    row->addWidget(RedrawBtn);

    PageDown = new QToolButton(ToolPanel);
    PageDown->setObjectName(QStringLiteral("PageDown"));
    PageDown->setText(QStringLiteral("◀"));
    PageDown->setAutoRaise(true);
    row->addWidget(PageDown);
    pageCombo = new QComboBox(ToolPanel);
    pageCombo->setObjectName(QStringLiteral("pageCombo"));
    pageCombo->setMinimumContentsLength(18);
    pageCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(pageCombo);
    PageUp = new QToolButton(ToolPanel);
    PageUp->setObjectName(QStringLiteral("PageUp"));
    PageUp->setText(QStringLiteral("▶"));
    PageUp->setAutoRaise(true);
    row->addWidget(PageUp);

    PrintButton = new QToolButton(ToolPanel);
    PrintButton->setObjectName(QStringLiteral("PrintButton"));
    PrintButton->setText(QStringLiteral("印刷(&P)"));
    row->addWidget(PrintButton);
    bmpBtn = new QPushButton(QStringLiteral("&BMP"), ToolPanel);
    bmpBtn->setObjectName(QStringLiteral("bmpBtn"));
    bmpBtn->setToolTip(QStringLiteral("現在のプレビュー内容をファイルに保存します"));
    row->addWidget(bmpBtn);
    PartBtn = new QPushButton(QStringLiteral("パート譜印刷"), ToolPanel);
    PartBtn->setObjectName(QStringLiteral("PartBtn"));
    row->addWidget(PartBtn);
    row->addStretch(1);
    column->addWidget(ToolPanel);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    ScrollBox1->horizontalScrollBar()->setSingleStep(54);
    ScrollBox1->verticalScrollBar()->setSingleStep(18);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    Image1 = new PageView(&image_, [this](QPainter& p) { PaintEditOverlay(p); }, ScrollBox1);
    Image1->setToolTip(QStringLiteral("シフトを押してマウスホイール回転すると横スクロール、マウスホイールを押した個所を中心に移動"));
    Image1->setFixedSize(1, 1);
    ScrollBox1->setWidget(Image1);
    column->addWidget(ScrollBox1, 1);

    Edit2 = new QPlainTextEdit(Image1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setTabChangesFocus(false);
    Edit2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Edit2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Edit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Edit2->document()->setDocumentMargin(1);
    Edit2->hide();
    Edit2->installEventFilter(this);
    BuildPopupMenu();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    column->addWidget(StatusBar1);

    connect(Edit1, &QSpinBox::valueChanged, this, [this] { Edit1Change(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(RedrawBtn, &QToolButton::clicked, this, [this] { RedrawBtnClick(); });
    connect(PageDown, &QToolButton::clicked, this, [this] { PageUpClick(-1); });
    connect(PageUp, &QToolButton::clicked, this, [this] { PageUpClick(1); });
    connect(pageCombo, &QComboBox::activated, this, [this] { pageComboChange(); });
    connect(PrintButton, &QToolButton::clicked, this, [this] { PrintButtonClick(0); });
    connect(PartBtn, &QPushButton::clicked, this, [this] { PrintButtonClick(1); });
    connect(bmpBtn, &QPushButton::clicked, this, [this] { bmpBtnClick(); });

    ScrollBox1->viewport()->installEventFilter(this);
    Image1->installEventFilter(this);
    pageCombo->installEventFilter(this);
    ScrollBox1->installEventFilter(this);
}

void TStuffChild::FormCreate()
{
    resize(760, 560);
}

void TStuffChild::showEvent(QShowEvent* e)
{
    TMyForm::showEvent(e);
    if (shownOnce_) {
        if (pageStale_)
            ShowPage();
        return;
    }
    shownOnce_ = true;
    // Inside the main window: fill its area, and follow the activation.
    sub_ = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub_) {
        if (QMdiArea* area = sub_->mdiArea())
            sub_->setGeometry(0, 0, area->viewport()->width(), area->viewport()->height());
        if (QMdiArea* area = sub_->mdiArea()) {
            connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* now) {
                const bool is = now && now == sub_;
                if (is && !active_) {
                    active_ = true;
                    FormActivate();
                } else if (!is && active_) {
                    active_ = false;
                    FormDeactivate();
                }
            });
            active_ = area->activeSubWindow() == sub_;
        }
    }
    // FormShow.
    Refresh();
}

// ---------------------------------------------------------------------------
// State

std::string TStuffChild::WhyNoPages()
{
    if (!engine_)
        return {};
    // The values the last layout used: the settings text's, when it has one.
    NMidiText* model = engine_->GetMidiText();
    const PrintSettings& s = model ? *model->GetPrintSettings() : *settings();
    return scoreprint::WhyNoPageFits(s, engine_->GetPageWidth(), engine_->GetPageHeight(), engine_->GetDpiX(),
                                   engine_->GetDpiY());
}

PrintSettings* TStuffChild::settings()
{
    SVXMASTER* m = Master();
    return m ? &m->settings : &fallback_;
}

int TStuffChild::ScreenResolution() const
{
    return std::clamp(Edit1->value(), kMinResolution, kMaxResolution);
}

int TStuffChild::PageCount() const
{
    return pageCombo->count();
}

int TStuffChild::CurrentPage() const
{
    const int index = pageCombo->currentIndex();
    return index >= 0 && index < pageCombo->count() ? index + 1 : 0;
}

void TStuffChild::ShowStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

void TStuffChild::Report(const std::string& utf8Text, bool error)
{
    platform::ShowInfo(platform::Utf8ToCp932(utf8Text), "SCORVEX",
                       error ? platform::MsgIcon::Error : platform::MsgIcon::Information);
}

void TStuffChild::RestoreFormCanvas()
{
    // The fonts were bound to a device context that is gone now.
    if (engine_)
        scoreprint::BindCanvas(*engine_, formCanvas_.get());
}

void TStuffChild::BindEngineDevice()
{
    if (!engine_)
        return;
    scoreprint::BindPrintDevice(*engine_);
}

void TStuffChild::UpdateButtons()
{
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    EditBtn->setVisible(Tag == 0);
    EditBtn->setEnabled(static_cast<bool>(g_settingsDialog));
    RedrawBtn->setVisible(editState_);
    pageCombo->setVisible(!editState_);
    PrintButton->setVisible(!editState_);
    bmpBtn->setVisible(!editState_);
    PartBtn->setVisible(!editState_ && Tag == 0 && model && model->GetPart(0));
}

void TStuffChild::SetEditState(bool on, bool commit, bool markChanged)
{
    editState_ = on;
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    if (on && !redrawMark_ && markChanged && model)
        model->SetModified(1);
    if (on)
        layoutDirty_ = true;
    UpdateButtons();
    if (commit && Master())
        CommitToMaster(Master(), engine_.get(), Tag);
}

void TStuffChild::EndEdit()
{
    Edit2->hide();
    StartCursorMode(false);
    layoutDirty_ = true;
    Refresh();
    SetEditState(false, false);
}

void TStuffChild::FormActivate()
{
    if (engine_ && reload_) {
        redrawMark_ = true;
        SetEditState(true, false);
        EndEdit();
    }
}

void TStuffChild::FormDeactivate()
{
    CommitToMaster(Master(), engine_.get(), Tag);
}

void TStuffChild::CloseEngine()
{
    if (!engine_)
        return;
    CommitToMaster(Master(), engine_.get(), Tag);
    engine_->CloseSettings(settings());
    engine_.reset();
}

void TStuffChild::closeEvent(QCloseEvent* e)
{
    // FormCloseQuery, then the window goes.
    CloseEngine();
    e->accept();
}

// ---------------------------------------------------------------------------
// Layout and drawing

void TStuffChild::RefreshSong()
{
    layoutDirty_ = true;
    Refresh();
}

void TStuffChild::Refresh()
{
    if (!engine_)
        return;
    if (SVXMASTER* m = Master(); m && !m->IsShown(Tag))
        return; // another window is in the karaoke view
    WaitCursor wait;
    // The page is drawn anew: the edit cursor's slots may be gone.
    Edit2->hide();
    StartCursorMode(false);
    SizeImage();

    // The rows shown: all, or the track's row alone.
    if (Tag == 0) {
        if (!engine_->rowMask.empty())
            layoutDirty_ = true;
        SetRowMask(engine_.get(), nullptr);
    } else {
        if (reload_) {
            SVXMASTER* m = Master();
            if (m) {
                engine_->LoadFile(path_.c_str(), settings(), nullptr, m->Image(), m->ImageSize());
                engine_->Set360dpi(m->dpi360);
            }
            layoutDirty_ = true;
        }
        reload_ = false;
        // The track's row is found by the layout itself (Layout); a window
        // that now stands for another track lays out again.
        if (Tag != trackMaskTag_)
            layoutDirty_ = true;
    }
    if (TakeSongAsItIsNow())
        layoutDirty_ = true;

    if (layoutDirty_ || !laidOut_)
        Layout();
    ShowPage();
}

bool TStuffChild::TakeSongAsItIsNow()
{
    // The master holds the song as the last edit left it (the main window's
    // RefreshChildren, or a window opened since); the engine reads it again
    // when it laid out another, as a window opened now would: with the
    // settings text of the file (the master's, when it has one, is laid out
    // over it). Edits of this window not yet handed over go on, and without
    // the question a changed text asks when its model goes.
    SVXMASTER* m = Master();
    if (!engine_ || !m || !m->Image() || m->shownAlone == Tag)
        return false;
    songWithoutTracks_ = false;
    if (engine_->GetImageLength() == static_cast<size_t>(m->ImageSize()) &&
        std::memcmp(engine_->GetImage(), m->Image(), static_cast<size_t>(m->ImageSize())) == 0)
        return false;
    // Every track deleted: there is nothing to read (the engine would call
    // it a damaged file). The window shows no page until tracks come back.
    if (song_ && song_->trackCount == 0) {
        songWithoutTracks_ = true;
        return true;
    }
    std::optional<std::string> text;
    int modified = 0;
    if (NMidiText* model = engine_->GetMidiText(); model && model->IsModified()) {
        modified = model->IsModified();
        if (followedText_) {
            // The edits as they follow the tracks: the lists were read for
            // the song before its tracks changed.
            text = followedText_;
        } else {
            engine_->stages.WriteMidiText(model, 0);
            if (model->GetText())
                text = std::string(model->GetText());
        }
        model->SetModified(0);
    }
    // The text's option lines are read into a copy of the settings: the
    // shared ones are the master's, which the next layout applies its text
    // to as always.
    PrintSettings work = *settings();
    const bool read = engine_->LoadFile(path_.c_str(), &work, text ? text->c_str() : nullptr, m->Image(),
                                        m->ImageSize()) != nullptr;
    // A text handed in is only held: the model's lists are read from it and
    // the song now.
    if (read && text) {
        work = *settings();
        engine_->CalcPage(nullptr, &work, nullptr);
    }
    // The followed edits are the model's now (kept for the next try when
    // the song could not be read).
    if (read)
        followedText_.reset();
    if (NMidiText* model = engine_->GetMidiText(); model && modified)
        model->SetModified(modified);
    return read;
}

void TStuffChild::FollowTrackEdit(const TrackRecordEdit& edit)
{
    // A text not changed here is the master's or the file's, which follow
    // on their own.
    NMidiText* model = engine_ ? engine_->GetMidiText() : nullptr;
    if (!model || !model->IsModified() || edit.Unchanged())
        return;
    // Edits followed once already (the window has not taken the song since)
    // follow on from there.
    if (!followedText_) {
        engine_->stages.WriteMidiText(model, 0);
        if (!model->GetText())
            return;
        followedText_ = std::string(model->GetText());
    }
    followedText_ = ::FollowTrackEdit(*followedText_, edit);
}

void TStuffChild::Layout()
{
    std::optional<std::string> text;
    if (!editState_ || redrawMark_) {
        if (SVXMASTER* m = Master(); m && m->GetText())
            text = std::string(m->GetText());
        redrawMark_ = false;
    } else if (NMidiText* model = engine_->GetMidiText(); model) {
        // Edits not yet handed to the master (a track's window never hands
        // them over) are in the lists only.
        if (model->IsModified())
            engine_->stages.WriteMidiText(model, 0);
        if (model->GetText())
            text = std::string(model->GetText());
    }
    auto calcPage = [&]() {
        int pages = 0;
        if (image_.isNull()) {
            // Nobody sees the window (the command line's print): the layout
            // needs a canvas, not the page image.
            pages = scoreprint::LayOutForView(engine_.get(), formCanvas_.get(), settings(), text ? text->c_str() : nullptr);
        } else {
            std::unique_ptr<platform::QtDeviceContext> dc = platform::QtDeviceContext::ForImage(image_);
            pages = scoreprint::LayOutForView(engine_.get(), dc.get(), settings(), text ? text->c_str() : nullptr);
        }
        RestoreFormCanvas();
        return pages;
    };
    int pages = 0;
    if (songWithoutTracks_) {
        noStaff_ = false;
    } else if (Tag == 0) {
        noStaff_ = false;
        pages = calcPage();
    } else {
        // Which row the track is on is known only once the song and the text
        // are read, by the layout: it is made with the row the last layout
        // found (at first the one the text model names), and again when the
        // track turns out to be on another row.
        RowMask mask = trackMaskTag_ == Tag ? trackMask_ : GuessTrackRow();
        SetRowMask(engine_.get(), &mask);
        pages = calcPage();
        noStaff_ = false;
        int row = -1;
        if (GetTrackSongRow(engine_.get(), Tag, &row)) {
            // A format-0 song is one track: the list's other entries are
            // the XF information chunks, which hold no notes.
            if (engine_->system->song->format == 0)
                row = -1;
            RowMask found{};
            found.set(row >= 0 ? row : NoTrackRow());
            if (std::memcmp(&found, &mask, sizeof mask) != 0) {
                SetRowMask(engine_.get(), &found);
                pages = calcPage();
            }
            trackMask_ = found;
            trackMaskTag_ = Tag;
            noStaff_ = row < 0;
        }
    }
    // Margins beyond their room (a settings text's, or the page grown
    // smaller) made the layout shrink the song into what they leave: no
    // page is shown or printed, and the reason is told.
    const std::string why = WhyNoPages();
    if (pages > 0 && !why.empty())
        pages = 0;
    layoutDirty_ = false;
    laidOut_ = true;
    RebuildPageList(pages);
    UpdateButtons();
    // The bar says what this layout found. What an earlier layout said there
    // goes once it no longer holds; what a print or an export said stays.
    QString found;
    if (songWithoutTracks_)
        found = SongWithoutTracksText();
    else if (pages <= 0)
        found = QStringLiteral("この曲はレイアウトできませんでした。") + QString::fromStdString(why);
    else if (noStaff_)
        found = NoStaffText();
    if (!found.isEmpty())
        ShowStatus(found);
    else if (!layoutStatus_.isEmpty() && StatusBar1->currentMessage() == layoutStatus_)
        StatusBar1->clearMessage();
    layoutStatus_ = found;
}

RowMask TStuffChild::GuessTrackRow() const
{
    // The row of the track's record in the text model, or Tag - 1 when it
    // has none. The records are by position and may be one ahead of the
    // track list (when the first track holds notes): only a first guess.
    int row = Tag - 1;
    if (NMidiText* model = engine_->GetMidiText()) {
        int n = 0;
        for (TextTrack* t = model->pTTT; t; t = t->next, ++n)
            if (n == Tag) {
                row = t->row - 1;
                break;
            }
    }
    RowMask mask{};
    mask.set(row >= 0 ? row : kNoTrackRow);
    return mask;
}

int TStuffChild::NoTrackRow() const
{
    // The highest row no track of the layout is on: a mask of it shows no
    // staff at all (an empty mask would show them all).
    const System* sys = engine_ ? engine_->system : nullptr;
    for (int r = kNoTrackRow; r >= 0; --r) {
        bool used = false;
        for (const Track* t = sys ? sys->tracks : nullptr; t && !used; t = t->next)
            used = t->songRow == r;
        if (!used)
            return r;
    }
    return kNoTrackRow;
}

QString TStuffChild::WhyNothingShown()
{
    if (songWithoutTracks_)
        return SongWithoutTracksText();
    if (PageCount() <= 0)
        return QStringLiteral("この曲はレイアウトできませんでした。") + QString::fromStdString(WhyNoPages());
    if (noStaff_)
        return NoStaffText();
    return {};
}

QString TStuffChild::SongWithoutTracksText()
{
    return QStringLiteral("この曲にはトラックがありません。");
}

QString TStuffChild::NoStaffText()
{
    return QStringLiteral("このトラックには楽譜の段がありません（音符がないか、段が「0段目」です）。");
}

void TStuffChild::RebuildPageList(int pages)
{
    QSignalBlocker block(pageCombo);
    const int count = std::max(0, pages);
    const bool sameLength = pageCombo->count() == count;
    const int keep = pageCombo->currentIndex();
    pageCombo->clear();
    for (int p = 1; p <= count; ++p)
        pageCombo->addItem(PageEntryText(p, GetPageFirstMeasure(engine_.get(), p, 0), GetPageFirstMeasure(engine_.get(), p, 1)));
    if (count > 0)
        pageCombo->setCurrentIndex(sameLength && keep >= 0 && keep < count ? keep : 0);
}

void TStuffChild::SizeImage()
{
    // The page at the screen resolution; a window nobody sees has none.
    const int dpiX = engine_ ? engine_->GetDpiX() : 0;
    const int dpiY = engine_ ? engine_->GetDpiY() : 0;
    if (!isVisible() || dpiX <= 0 || dpiY <= 0)
        return;
    const int r = ScreenResolution();
    const int w = static_cast<int>(std::clamp<long long>(static_cast<long long>(engine_->GetPageWidth()) * r / dpiX, 1, 20000));
    const int h = static_cast<int>(std::clamp<long long>(static_cast<long long>(engine_->GetPageHeight()) * r / dpiY, 1, 20000));
    if (image_.width() == w && image_.height() == h)
        return;
    image_ = QImage(w, h, QImage::Format_RGB32);
    image_.setDotsPerMeterX(static_cast<int>(r / 0.0254 + 0.5));
    image_.setDotsPerMeterY(static_cast<int>(r / 0.0254 + 0.5));
    image_.fill(Qt::white);
    Image1->setFixedSize(w, h);
}

void TStuffChild::ShowPage()
{
    // A window nobody sees (the command line's print) draws when it is shown.
    if (!isVisible()) {
        pageStale_ = true;
        return;
    }
    pageStale_ = false;
    slotsStale_ = false;
    SizeImage();
    const int page = CurrentPage();
    if (page > 0)
        drawPageImage(image_, page);
    else if (!image_.isNull())
        image_.fill(Qt::white);
    if (noStaff_ && !image_.isNull()) {
        // Said on the page too: an empty page alone looks like a fault.
        QPainter p(&image_);
        p.setPen(Qt::darkGray);
        QFont f = p.font();
        f.setPixelSize(std::max(12, image_.width() / 50));
        p.setFont(f);
        p.drawText(QRect(0, image_.height() / 5, image_.width(), image_.height() / 5),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, NoStaffText());
    }
    Image1->update();
}

void TStuffChild::drawPageImage(QImage& image, int page)
{
    if (!engine_ || page <= 0 || image.isNull())
        return;
    WaitCursor wait;
    image.fill(Qt::white);
    SVX_SetColorMode(engine_.get(), colorMode_);
    {
        std::unique_ptr<platform::QtDeviceContext> dc = platform::QtDeviceContext::ForImage(image);
        engine_->PrintPage(dc.get(), page, image.width(), image.height());
    }
    RestoreFormCanvas();
}

int TStuffChild::PageOfMeasure(int measure) const
{
    for (int p = 1; p <= PageCount(); ++p)
        if (measure >= GetPageFirstMeasure(engine_.get(), p, 0) && measure <= GetPageFirstMeasure(engine_.get(), p, 1))
            return p;
    return 1;
}

int TStuffChild::EngineTick(uint32_t tick) const
{
    // The engine counts in its own ticks: the file's, times its division
    // factor.
    const long long factor = engine_->system->song->division / song_->division;
    return static_cast<int>(std::min<long long>(tick * std::max(1LL, factor), INT_MAX));
}

int TStuffChild::PageOfTick(uint32_t tick) const
{
    if (!engine_ || !song_ || song_->division <= 0 || !engine_->system || !engine_->system->song)
        return 1;
    return GetPageOfTick(engine_.get(), EngineTick(tick));
}

int TStuffChild::MeasureOfTick(uint32_t tick) const
{
    if (!engine_ || !song_ || song_->division <= 0 || !engine_->system || !engine_->system->song)
        return -1;
    return TickToMeasure(engine_.get(), EngineTick(tick)).measure;
}

void TStuffChild::SelectedTicks(int32_t* start, int32_t* end) const
{
    const int page = CurrentPage();
    const int first = GetPageFirstMeasure(engine_.get(), page, 0);
    const int last = GetPageFirstMeasure(engine_.get(), page, 1);
    if (!song_ || page <= 0 || first <= 0) {
        TMyForm::SelectedTicks(start, end);
        return;
    }
    if (start)
        *start = static_cast<int32_t>(song_->PositionToTick(first, 0, 0));
    if (end)
        *end = static_cast<int32_t>(song_->PositionToTick(last + 1, 0, 0));
}

// ---------------------------------------------------------------------------
// Page controls and input

void TStuffChild::pageComboChange()
{
    pageCombo->setEnabled(false);
    Refresh();
    pageCombo->setEnabled(true);
}

void TStuffChild::PageUpClick(int step)
{
    const int index = pageCombo->currentIndex() + step;
    if (index < 0 || index >= pageCombo->count())
        return;
    {
        QSignalBlocker block(pageCombo);
        pageCombo->setCurrentIndex(index);
    }
    Refresh();
}

void TStuffChild::Edit1Change()
{
    // The resolution is no part of the settings text: the text keeps its
    // changed mark as it was.
    SetEditState(true, false, false);
    if (engine_)
        PutIniInt(engine_->Settings(), INI_SCREEN_DPI, Edit1->value());
}

void TStuffChild::RedrawBtnClick()
{
    EndEdit();
}

void TStuffChild::EditBtnClick()
{
    if (!engine_ || Tag != 0 || !g_settingsDialog)
        return;
    NMidiText* model = engine_->GetMidiText();
    if (!model)
        return;
    const std::string keptText = model->GetText() ? model->GetText() : "";
    const PrintSettings keptSettings = *settings();
    const int keptColor = engine_->GetColorMode();
    const int keptWidth = engine_->GetPageWidth();
    const int keptHeight = engine_->GetPageHeight();
    bool relayout = false;
    {
        std::unique_ptr<platform::QtDeviceContext> dc = platform::QtDeviceContext::ForImage(image_);
        relayout = g_settingsDialog(*this, engine_.get(), dc.get(), settings());
    }
    RestoreFormCanvas();
    if (!engine_ || !engine_->GetMidiText())
        return;
    model = engine_->GetMidiText();
    *settings() = *model->GetPrintSettings();
    const std::string nowText = model->GetText() ? model->GetText() : "";
    if (!relayout && nowText == keptText && std::memcmp(&keptSettings, settings(), sizeof(PrintSettings)) == 0 &&
        keptColor == engine_->GetColorMode() && keptWidth == engine_->GetPageWidth() &&
        keptHeight == engine_->GetPageHeight())
        return;
    colorMode_ = engine_->GetColorMode();
    if (SVXMASTER* m = Master())
        m->dpi360 = static_cast<uint8_t>(engine_->Get360dpi());
    SetEditState(true, true);
    EndEdit();
}

void TStuffChild::keyPressEvent(QKeyEvent* e)
{
    // Keys that no control took (the form's key preview of the edit mode).
    if (EditModeEvent(this, e)) {
        e->accept();
        return;
    }
    TMyForm::keyPressEvent(e);
}

void TStuffChild::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_PageDown || e->key() == Qt::Key_PageUp) {
        PageUpClick(e->key() == Qt::Key_PageDown ? 1 : -1);
        e->accept();
        return;
    }
    TMyForm::keyReleaseEvent(e);
}

bool TStuffChild::eventFilter(QObject* watched, QEvent* e)
{
    if (EditModeEvent(watched, e))
        return true;
    // Page Up and Page Down turn the pages wherever the focus is.
    if ((watched == pageCombo || watched == ScrollBox1) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_PageDown || k->key() == Qt::Key_PageUp)
            return true;
    }
    if (watched == ScrollBox1->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        QPoint delta = w->angleDelta();
        const int amount = delta.y() != 0 ? delta.y() : delta.x();
        QScrollBar* bar = (w->modifiers() & Qt::ShiftModifier) ? ScrollBox1->horizontalScrollBar()
                                                                : ScrollBox1->verticalScrollBar();
        bar->setValue(std::clamp(bar->value() - amount, bar->minimum(), bar->maximum()));
        e->accept();
        return true;
    }
    if (watched == Image1 && e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::MiddleButton) {
            // The clicked point comes to the middle of the view.
            const QPoint at = m->position().toPoint();
            QScrollBar* h = ScrollBox1->horizontalScrollBar();
            QScrollBar* v = ScrollBox1->verticalScrollBar();
            h->setValue(std::clamp(at.x() - ScrollBox1->viewport()->width() / 2, h->minimum(), h->maximum()));
            v->setValue(std::clamp(at.y() - ScrollBox1->viewport()->height() / 2, v->minimum(), v->maximum()));
            return true;
        }
    }
    return TMyForm::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// The karaoke view

void TStuffChild::beginKaraokeView(platform::DeviceContext* dc)
{
    if (!engine_)
        return;
    if (SVXMASTER* m = Master())
        m->SaveSettings(Tag);
    NMidiText* model = engine_->GetMidiText();
    engine_->keptReduction = model ? model->GetPrintSettings()->reduction : engine_->reduction;
    engine_->kept360dpi = engine_->Get360dpi();
    if (dc)
        engine_->SetDevice(dc);
    if (model)
        model->GetPrintSettings()->reduction /= 2;
    engine_->Set360dpi(0);
    for (int k = 1; k <= kScoreFonts; ++k)
        if (engine_->fonts[k]) {
            karaokePoints_[k] = engine_->fonts[k]->GetPoint();
            engine_->fonts[k]->DoublePoint();
        }
    if (model)
        engine_->stages.WriteMidiText(model, 0);
    // Once with the window's own text.
    const bool wasEditing = editState_;
    editState_ = true;
    redrawMark_ = false;
    layoutDirty_ = true;
    Refresh();
    editState_ = wasEditing;
}

void TStuffChild::endKaraokeView()
{
    if (!engine_)
        return;
    if (SVXMASTER* m = Master())
        m->RestoreSettings();
    BindEngineDevice();
    engine_->Set360dpi(engine_->kept360dpi);
    if (NMidiText* model = engine_->GetMidiText())
        model->GetPrintSettings()->reduction = engine_->keptReduction;
    engine_->reduction = engine_->keptReduction;
    // The sizes come back from the window's own record: laying the view
    // out read the doubled sizes back from the regenerated text, and that
    // read replaced the sizes the fonts kept.
    for (int k = 1; k <= kScoreFonts; ++k)
        if (engine_->fonts[k]) {
            engine_->fonts[k]->RestorePoint();
            if (karaokePoints_[k] > 0)
                engine_->fonts[k]->pointSize = engine_->fonts[k]->keptPointSize = karaokePoints_[k];
            karaokePoints_[k] = 0;
        }
    reload_ = true;
    layoutDirty_ = true;
    Refresh();
}
