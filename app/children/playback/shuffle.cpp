/*
 * A play-along dialog over a running player. In follow mode a timer polls the player position,
 * turns it into a song tick, draws that tick's page into ImageMaster and marks the measure's box,
 * scrolling so it shows. In sync-point mode the timer fires once and shows page 1 stretched over
 * the picture with page buttons; a click on a measure is reported through onSyncPoint.
 * ShufflePicture paints straight from the dialog's image, origin, mark and mode. A form-wide key
 * filter feeds Space taps to TapTempo, and RunShuffleDialog returns the tempo control's value when
 * accepted.
 */
#include "app/children/playback/shuffle.h"

#include "app/children/score/stuff.h"
#include "app/model/song.h"
#include "engine/draw/pagedraw.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kAqua(0, 255, 255);

// The key that taps the tempo, and the keys that count as it when they go up.
bool IsTapKey(int key)
{
    return key == Qt::Key_Space;
}

// A single typed digit 1 to 6 ends a tap on key-up, but its press is not a tap key, so it clears
// the tempo meter.
bool IsDigitTap(const QString& text)
{
    return text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('6');
}

} // namespace

// The visible picture: in follow mode the part of the page the view shows,
// with the measure being played marked; in sync-point mode the whole page
// stretched over it.
class ShufflePicture : public QWidget {
public:
    explicit ShufflePicture(TChangeShuffle* dialog) : QWidget(dialog), dialog_(dialog)
    {
        setObjectName(QStringLiteral("Image1"));
        // Tracking passes moves without a pressed button to Image1MouseMove for the hover title.
        setMouseTracking(true);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const QImage& page = dialog_->ImageMaster;
        // Only the dark fill shows until DrawPage has set a page (pages count from 1).
        if (page.isNull() || dialog_->pageShown_ <= 0)
            return;
        if (dialog_->mode_ == kShuffleSyncPoints) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(rect(), page);
            return;
        }
        const QPoint origin = dialog_->origin_;
        // Follow mode copies the page unscaled from origin_; mark_ uses the same picture pixels,
        // so it is shifted by the origin.
        p.drawImage(QPoint(0, 0), page, QRect(origin, size()));
        if (!dialog_->mark_.isNull()) {
            // The measure's box, drawn over the page the way a focus
            // rectangle stands out of it.
            QRect box = dialog_->mark_.translated(-origin);
            QColor fill = kAqua;
            fill.setAlpha(60);
            p.fillRect(box, fill);
            QPen pen(kAqua.darker(130), 2, Qt::DotLine);
            p.setPen(pen);
            p.drawRect(box);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override { dialog_->Image1MouseMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override { dialog_->Image1MouseUp(e->position().toPoint()); }

private:
    TChangeShuffle* dialog_;
};

int CursorInterval(int songTempo)
{
    // An eighth of a beat in milliseconds: tempo 120 gives 60000 / 120 / 8 = 62, and a tempo below
    // 1 is taken as 1.
    const int interval = 60000 / std::max(1, songTempo) / 8;
    return std::max(kMinCursorInterval, interval);
}

TChangeShuffle::TChangeShuffle(NdxPlayer& player, int32_t handle, TStuffChild* window, int mode,
                               ShuffleOptions options, QWidget* parent)
    : QDialog(parent), player_(player), handle_(handle), window_(window), mode_(mode), options_(std::move(options))
{
    setObjectName(QStringLiteral("TChangeShuffle"));
    setWindowTitle(QStringLiteral("シャッフルの調整"));
    BuildControls();

    // What plays: the kind flag comes with the position.
    bool midi = false;
    // Only the kind flag is used; the returned position is dropped.
    player_.GetPos(handle_, &midi);
    isMidi_ = midi;
    if (isMidi_) {
        QSignalBlocker block(Edit1);
        Edit1->setRange(kMinPlayTempo, kMaxPlayTempo);
        // Shown, not sent: the song plays at its own tempo until the user
        // changes the control (a tempo outside the range would otherwise
        // change it at once).
        Edit1->setValue(std::clamp(SongTempo(), kMinPlayTempo, kMaxPlayTempo));
    } else {
        Label1->hide();
        Edit1->hide();
    }
    // Only the tempo label and control stay on the bar, and those only for MIDI.
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, Label3, Label4, BitBtn1, BitBtn2})
        w->hide();
    if (window_ && window_->Song())
        syncPoints_ = syncmeta::SyncPoints(*window_->Song());

    setWindowTitle(QStringLiteral("演奏開始"));
    // The page picture as the score window draws it.
    if (window_) {
        const QImage& shown = window_->PageImage();
        QSize size = shown.size();
        if (shown.isNull() && window_->Engine()) {
            SVX_ENGN* e = window_->Engine();
            const int dpiX = std::max(1, e->GetDpiX());
            const int dpiY = std::max(1, e->GetDpiY());
            // Without a score picture the engine's page size is scaled to 96 dpi, each side within
            // 1..20000; a 4960-unit page at 600 dpi gives 793 pixels.
            size = QSize(std::clamp(e->GetPageWidth() * 96 / dpiX, 1, 20000), std::clamp(e->GetPageHeight() * 96 / dpiY, 1, 20000));
        }
        if (size.isValid() && !size.isEmpty()) {
            // The picture starts blank white, and DrawPage paints pages into it later.
            ImageMaster = QImage(size, QImage::Format_RGB32);
            ImageMaster.fill(Qt::white);
            if (!shown.isNull()) {
                ImageMaster.setDotsPerMeterX(shown.dotsPerMeterX());
                ImageMaster.setDotsPerMeterY(shown.dotsPerMeterY());
            }
        }
    }
}

TChangeShuffle::~TChangeShuffle() = default;

void TChangeShuffle::BuildControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 3, 6, 3);
    Label1 = new QLabel(QStringLiteral("Tempo"), bar);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);
    Edit1 = new QSpinBox(bar);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The constructor sets the range and the song tempo for MIDI; for a wave these values stay as
    // set here.
    Edit1->setRange(0, 99);
    Edit1->setValue(70);
    row->addWidget(Edit1);
    Label2 = new QLabel(QStringLiteral("Shuffle"), bar);
    Label3 = new QLabel(QStringLiteral("%"), bar);
    Label4 = new QLabel(QStringLiteral("スペースキーで計測できます。"), bar);
    for (QLabel* l : {Label2, Label3, Label4})
        row->addWidget(l);
    row->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), bar);
    BitBtn2 = new QPushButton(QStringLiteral("キャンセル"), bar);
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    column->addWidget(bar);

    Image1 = new ShufflePicture(this);
    column->addWidget(Image1, 1);

    // As children of Image1 the page buttons float over its top edge; they stay hidden until
    // ShowFirstPage.
    PageUp = new QToolButton(Image1);
    PageUp->setObjectName(QStringLiteral("PageUp"));
    PageUp->setText(QStringLiteral("▶"));
    PageDown = new QToolButton(Image1);
    PageDown->setObjectName(QStringLiteral("PageDown"));
    PageDown->setText(QStringLiteral("◀"));
    for (QToolButton* b : {PageUp, PageDown}) {
        b->setFixedSize(32, 32);
        b->hide();
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(Edit1, &QSpinBox::valueChanged, this, [this] { Edit1Change(); });
    connect(PageUp, &QToolButton::clicked, this, [this] { PageUpClick(1); });
    connect(PageDown, &QToolButton::clicked, this, [this] { PageUpClick(-1); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // The form sees the keys first, wherever the focus is.
    installEventFilter(this);
    // The filter goes only on widgets existing now, so it must follow their creation.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

int64_t TChangeShuffle::Now() const
{
    // An injected clock replaces the steady clock for the tap timings.
    return options_.clock ? options_.clock() : SteadyMilliseconds();
}

int TChangeShuffle::SongTempo() const
{
    const TSONG* song = window_ ? window_->Song() : nullptr;
    // The tempo is at least 1 so that CursorInterval and Edit1Change can divide by it.
    return song ? std::max(1, song->tempo) : 120;
}

QSize TChangeShuffle::PageSize() const
{
    SVX_ENGN* e = window_ ? window_->Engine() : nullptr;
    return e ? QSize(e->GetPageWidth(), e->GetPageHeight()) : QSize();
}

int TChangeShuffle::Reduction() const
{
    // The reduction the page was drawn at.
    SVX_ENGN* e = window_ ? window_->Engine() : nullptr;
    // With no engine, 100 makes the page-to-picture scaling a plain ratio.
    return e ? std::max(1, e->GetReduction()) : 100;
}

int TChangeShuffle::FirstRow() const
{
    // The first row the window shows: its track's row, or row 0 for the
    // full score.
    SVX_ENGN* e = window_ ? window_->Engine() : nullptr;
    if (e && !e->rowMask.empty())
        for (int r = 0; r < 64; ++r)
            if (e->rowMask.test(r))
                return r;
    return 0;
}

void TChangeShuffle::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only, not when the dialog is shown again.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TChangeShuffle::FormShow()
{
    if (Edit1->isVisible())
        Edit1->setFocus();
    if (window_) {
        // Resetting pageShown_ makes the first tick draw a page.
        pageShown_ = 0;
        Timer1->setInterval(CursorInterval(SongTempo()));
        Timer1->start();
    }
}

void TChangeShuffle::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    PlacePageButtons();
    // A new width draws the page anew; the next tick marks the measure.
    if (mode_ == kShuffleFollow && pageShown_ > 0 && FitPicture()) {
        DrawPage(pageShown_);
        mark_ = QRect();
        measureMarked_ = -1;
        Image1->update();
    }
}

bool TChangeShuffle::FitPicture()
{
    // Sync-point mode keeps its picture because painting stretches it anyway.
    if (mode_ != kShuffleFollow)
        return false;
    const QSize size = playcursor::FitToWidth(PageSize(), Image1->width());
    if (size.isEmpty() || size == ImageMaster.size())
        return false;
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (!ImageMaster.isNull()) {
        picture.setDotsPerMeterX(ImageMaster.dotsPerMeterX());
        picture.setDotsPerMeterY(ImageMaster.dotsPerMeterY());
    }
    // A true result means ImageMaster is a new blank picture that the caller must draw into again.
    ImageMaster = picture;
    return true;
}

void TChangeShuffle::PlacePageButtons()
{
    PageUp->move(Image1->width() - PageUp->width(), 0);
    // PageUp sits at the right edge, PageDown just left of it.
    PageDown->move(PageUp->x() - PageDown->width(), 0);
}

void TChangeShuffle::Timer1Timer()
{
    if (mode_ == kShuffleSyncPoints) {
        // In sync-point mode the timer only shows the first page after the dialog opens.
        Timer1->stop();
        ShowFirstPage();
        return;
    }
    FollowPlayer();
}

void TChangeShuffle::DrawPage(int page)
{
    if (!window_)
        return;
    // Fitting first means the page is drawn at the current view width.
    FitPicture();
    if (ImageMaster.isNull())
        return;
    window_->drawPageImage(ImageMaster, page);
    pageShown_ = page;
}

void TChangeShuffle::FollowPlayer()
{
    if (!window_ || !window_->Song())
        return;
    const TSONG& song = *window_->Song();
    bool midi = isMidi_;
    const int32_t position = player_.GetPos(handle_, &midi);
    // A MIDI position is in quarter notes, a wave's in milliseconds, cut to whole seconds for the
    // sync points.
    const int64_t tick = midi ? playcursor::MidiTick(song.division, position)
                              : playcursor::WaveTick(syncPoints_, position / 1000);
    const uint32_t songTick = static_cast<uint32_t>(std::min<int64_t>(tick, UINT32_MAX));

    const int page = window_->PageOfTick(songTick);
    if (page != pageShown_) {
        DrawPage(page);
        // The old mark is cleared at once so it never shows on the new page.
        mark_ = QRect();
        measureMarked_ = -1; // the new page gets its mark
    }
    const int measure = window_->MeasureOfTick(songTick);
    // The box lookup runs once per measure, not on every tick.
    if (measure == measureMarked_)
        return;
    measureMarked_ = measure;

    SVX_ENGN* engine = window_->Engine();
    const QRect box = playcursor::MeasureBox(
        [engine](int kind, int row, int m, QRect* r) {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!GetWordsRect(engine, kind, row, m, &left, &top, &right, &bottom))
                return false;
            r->setCoords(left, top, right, bottom);
            return true;
        },
        FirstRow(), measure);
    // With no box the previous mark stays, and this measure is not tried again until another is
    // played.
    if (box.isNull())
        return;
    setWindowTitle(QStringLiteral("演奏中：%1 小節目").arg(measure + 1));
    // The box goes from page units into picture pixels before the view origin is chosen around it.
    mark_ = playcursor::PageToPicture(box, ImageMaster.size(), PageSize(), Reduction());
    origin_ = playcursor::ScrollOrigin(mark_, Image1->size());
    Image1->update();
}

void TChangeShuffle::ShowFirstPage()
{
    PlacePageButtons();
    PageUp->show();
    PageDown->show();
    PageUp->raise();
    PageDown->raise();
    pageShown_ = 0;
    // With pageShown_ at 0, a step of 1 draws page 1.
    PageUpClick(1);
}

void TChangeShuffle::PageUpClick(int step)
{
    const int pages = window_ ? window_->PageCount() : 0;
    if (pages <= 0)
        return;
    // Stepping past either end draws the end page again.
    DrawPage(std::clamp(pageShown_ + step, 1, pages));
    Image1->update();
}

void TChangeShuffle::Edit1Change()
{
    // A wave plays at its own speed.
    if (!window_ || !isMidi_)
        return;
    // The rate is the control over the song tempo: 90 against 120 gives 0.75.
    player_.TempoChange(handle_, static_cast<float>(Edit1->value()) / static_cast<float>(SongTempo()));
}

void TChangeShuffle::Image1MouseMove(QPoint at)
{
    if (mode_ != kShuffleSyncPoints || !window_ || !window_->Engine() || pageShown_ <= 0)
        return;
    // The widget size serves as the picture size because this mode stretches the page over the
    // widget.
    const QPoint page = playcursor::PictureToPage(at, Image1->size(), PageSize(), Reduction());
    int row = 0, measure = 0;
    if (HitTestWordsRect(window_->Engine(), page.x(), page.y(), &row, &measure) > 0) {
        setWindowTitle(QStringLiteral("%1小節目を同期ポイントに設定します。").arg(measure + 1));
        Image1->setCursor(Qt::PointingHandCursor);
    } else {
        setWindowTitle(QStringLiteral("演奏している小節をクリックすれば同期ポイントの設定を行います。"));
        Image1->unsetCursor();
    }
}

void TChangeShuffle::Image1MouseUp(QPoint at)
{
    if (mode_ != kShuffleSyncPoints || !window_ || !window_->Engine() || pageShown_ <= 0)
        return;
    const QPoint page = playcursor::PictureToPage(at, Image1->size(), PageSize(), Reduction());
    int row = 0, measure = 0;
    // onSyncPoint receives the measure counted from 1.
    if (HitTestWordsRect(window_->Engine(), page.x(), page.y(), &row, &measure) > 0 && options_.onSyncPoint)
        options_.onSyncPoint(measure + 1);
}

void TChangeShuffle::FormKeyDown(int key, const QString& text)
{
    // Nothing more happens unless the press completed a sample.
    if (!taps_.KeyDown(IsTapKey(key), Now()))
        return;
    // Label1's caption is replaced by the measured tempo.
    Label1->setText(QStringLiteral("tempo=%1").arg(taps_.Tempo()));
    // The tapped tempo becomes the playback tempo, within the control's
    // range.
    if (isMidi_)
        Edit1->setValue(std::clamp(taps_.Tempo(), kMinPlayTempo, kMaxPlayTempo));
}

void TChangeShuffle::FormKeyUp(int key, const QString& text)
{
    // A digit key's release also ends a tap.
    if (IsTapKey(key) || IsDigitTap(text))
        taps_.KeyUp(Now());
}

bool TChangeShuffle::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool tapLike = IsTapKey(k->key()) || IsDigitTap(k->text());
        // A held key repeats: only its first press and its last release count.
        if (!k->isAutoRepeat()) {
            if (e->type() == QEvent::KeyPress)
                FormKeyDown(k->key(), k->text());
            else
                FormKeyUp(k->key(), k->text());
        }
        // The blank and the digits 1 to 6 never reach the controls.
        if (tapLike)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

int RunShuffleDialog(NdxPlayer& player, int32_t handle, TStuffChild* window, int mode, ShuffleOptions options,
                     QWidget* parent)
{
    // The dialog lives on the stack, so Edit1 can still be read after exec returns.
    TChangeShuffle dialog(player, handle, window, mode, std::move(options), parent);
    // The whole screen, also where no window manager maximises it.
    if (QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.setGeometry(screen->availableGeometry());
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    const int result = dialog.exec();
    // A rejected dialog gives 0; for a wave nothing changes Edit1, so acceptance returns the 70
    // set in BuildControls.
    return result == QDialog::Accepted ? dialog.Edit1->value() : 0;
}
