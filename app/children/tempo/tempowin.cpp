#include "app/children/tempo/tempowin.h"

#include "app/model/song.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int kTopTempo = 250; // beats per minute at the top edge
constexpr int kStartTempo = 120; // the tempo of a song before its first tempo event
constexpr int kGridCount = 4;   // dotted lines at 1/5 to 4/5 of the height
constexpr int kLabelPixels = 10; // the scale's and the measure numbers' text
constexpr int kMeasureTick = 4;  // the mark of a measure start on the bottom edge
const QColor kGridColour(0, 128, 0);
const QColor kCurveColour(255, 0, 0);
const QColor kMeasureColour(64, 64, 64);

class PictureView : public QWidget {
public:
    PictureView(const QImage* image, QWidget* parent) : QWidget(parent), image_(image)
    {
        setObjectName(QStringLiteral("Image1"));
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!image_->isNull())
            p.drawImage(0, 0, *image_);
    }

private:
    const QImage* image_;
};

} // namespace

int TempoLevel(int height, int bpm)
{
    // A tempo far beyond the top would leave the picture by millions of
    // pixels: a few picture heights are enough to leave it.
    const long long level = static_cast<long long>(height) * (kTopTempo - bpm) / kTopTempo;
    const long long limit = 4LL * std::max(1, height);
    return static_cast<int>(std::clamp(level, -limit, limit));
}

namespace {

// The whole song's length: a conductor track often ends at its last tempo
// event, long before the song does.
uint32_t SongLength(const TSONG& song)
{
    uint32_t length = 0;
    for (const TTRACK* t = song.tracks; t; t = t->next)
        for (const TEVENT* e = t->events; e; e = e->next)
            length = std::max(length, e->tick);
    return length;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least `least`.
int RoundStep(long long least)
{
    long long step = 1;
    for (;;) {
        for (long long f : {1, 2, 5})
            if (step * f >= least)
                return static_cast<int>(std::min<long long>(step * f, std::numeric_limits<int>::max()));
        if (step > std::numeric_limits<int>::max() / 10)
            return std::numeric_limits<int>::max();
        step *= 10;
    }
}

// Measure 1 and every step-th measure after it whose start lies in the song,
// spaced at least kTempoMeasureRoom pixels apart on average.
void MarkMeasures(const TSONG& song, uint32_t length, int width, TempoCurve& curve)
{
    if (!song.meters || width <= 0)
        return;
    const int last = std::max(1, song.TickToPosition(length).measure);
    const int step = RoundStep((static_cast<long long>(last) * kTempoMeasureRoom + width - 1) / width);
    curve.measureStep = step;
    const double scale = static_cast<double>(width) / static_cast<double>(length);
    for (long long m = 1; m <= last; m += step) {
        const uint32_t tick = song.PositionToTick(static_cast<int32_t>(m), 0, 0);
        if (tick >= length)
            break;
        curve.measures.push_back({static_cast<int>(static_cast<double>(tick) * scale), static_cast<int>(m)});
    }
}

} // namespace

TempoCurve MakeTempoCurve(const TSONG& song, int width, int height)
{
    TempoCurve curve;
    for (int k = 1; k <= kGridCount; ++k) {
        curve.gridLines.push_back(height * k / (kGridCount + 1));
        curve.gridTempos.push_back(kTopTempo - kTopTempo * k / (kGridCount + 1));
    }
    const TTRACK* track = song.tracks;
    if (!track)
        return curve;
    const uint32_t length = SongLength(song);
    if (length == 0)
        return curve;
    MarkMeasures(song, length, width, curve);
    const float scale = static_cast<float>(width) / static_cast<float>(length);
    int previous = TempoLevel(height, kStartTempo);
    curve.points.push_back(QPoint(0, previous));
    for (const TEVENT* e = track->events; e; e = e->next) {
        auto* tempo = dynamic_cast<const TMETA51*>(e);
        if (!tempo || tempo->Type() != 0x51)
            continue;
        const int x = static_cast<int>(static_cast<float>(e->tick) * scale);
        const int level = TempoLevel(height, tempo->Bpm());
        if (x != 0) {
            curve.points.push_back(QPoint(x, previous));
            curve.points.push_back(QPoint(x, level));
        } else {
            curve.points.back() = QPoint(0, level);
        }
        previous = level;
    }
    curve.points.push_back(QPoint(width, previous));
    return curve;
}

std::optional<TempoReading> TempoAt(const TSONG& song, int width, int x)
{
    const uint32_t length = SongLength(song);
    if (!song.tracks || length == 0 || width <= 0 || x < 0 || x >= width)
        return std::nullopt;
    const auto tick = static_cast<uint32_t>(static_cast<long long>(x) * length / width);
    TempoReading r;
    const SongPosition at = song.TickToPosition(tick);
    r.measure = at.measure;
    r.beat = at.beat + 1;
    r.bpm = kStartTempo;
    for (const TEVENT* e = song.tracks->events; e && e->tick <= tick; e = e->next)
        if (auto* tempo = dynamic_cast<const TMETA51*>(e); tempo && tempo->Type() == 0x51)
            r.bpm = tempo->Bpm();
    return r;
}

QString TempoReadingText(const TempoReading& reading)
{
    return QStringLiteral("%1小節目 %2拍目  テンポ %3").arg(reading.measure).arg(reading.beat).arg(reading.bpm);
}

void DrawTempoPicture(QImage& image, const TempoCurve& curve)
{
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(kLabelPixels);
    p.setFont(font);
    const int textHeight = QFontMetrics(font).height();
    p.setPen(QPen(kGridColour, 1, Qt::DotLine));
    for (int y : curve.gridLines)
        p.drawLine(0, y, image.width(), y);
    // The scale: each line's tempo just above it at the left edge, and what
    // the numbers count at the top.
    p.setPen(kGridColour);
    for (size_t k = 0; k < curve.gridLines.size() && k < curve.gridTempos.size(); ++k)
        p.drawText(QRect(2, curve.gridLines[k] - textHeight, 60, textHeight), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(curve.gridTempos[k]));
    p.drawText(QRect(2, 1, 60, textHeight), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("BPM"));
    // The measure numbers along the bottom edge.
    p.setPen(kMeasureColour);
    const int bottom = image.height() - 1;
    for (const TempoMeasureMark& m : curve.measures) {
        p.drawLine(m.x, bottom - kMeasureTick, m.x, bottom);
        p.drawText(QRect(m.x + 2, bottom - kMeasureTick - textHeight, 80, textHeight), Qt::AlignLeft | Qt::AlignBottom,
                   QString::number(m.measure));
    }
    if (curve.points.size() < 2)
        return;
    p.setPen(QPen(kCurveColour, 1, Qt::SolidLine));
    p.drawPolyline(curve.points.data(), static_cast<int>(curve.points.size()));
}

TTempoChild::TTempoChild(TSONG* song, QWidget* parent) : TMyForm(parent), song_(song)
{
    setObjectName(QStringLiteral("TTempoChild"));
    setWindowTitle(QStringLiteral("テンポの全体表示"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Image1 = new PictureView(&picture_, this);
    column->addWidget(Image1);
    Image1->installEventFilter(this);
    resize(696, 480);
}

void TTempoChild::RefreshSong()
{
    const QSize size = Image1->size();
    if (size.isEmpty())
        return;
    if (picture_.size() != size)
        picture_ = QImage(size, QImage::Format_RGB32);
    DrawTempoPicture(picture_, song_ ? MakeTempoCurve(*song_, size.width(), size.height()) : TempoCurve{});
    Image1->update();
}

void TTempoChild::ShowStatus(const QString& text)
{
    // A status tip travels up to the main window, whose bar shows it.
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(this, &tip);
}

bool TTempoChild::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Image1) {
        // The picture takes the size of the image whenever it changes.
        if (e->type() == QEvent::Resize)
            RefreshSong();
        if (e->type() == QEvent::MouseMove && song_) {
            const int x = static_cast<QMouseEvent*>(e)->position().toPoint().x();
            const std::optional<TempoReading> r = TempoAt(*song_, Image1->width(), x);
            ShowStatus(r ? TempoReadingText(*r) : QString());
        }
        if (e->type() == QEvent::Leave)
            ShowStatus(QString());
    }
    return TMyForm::eventFilter(watched, e);
}
