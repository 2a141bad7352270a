#include "app/children/tempo/tempowin.h"

#include "app/model/song.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int kTopTempo = 250; // beats per minute at the top edge
constexpr int kStartTempo = 120; // the tempo of a song before its first tempo event
const QColor kGridColour(0, 128, 0);
const QColor kCurveColour(255, 0, 0);

class PictureView : public QWidget {
public:
    PictureView(const QImage* image, QWidget* parent) : QWidget(parent), image_(image)
    {
        setObjectName(QStringLiteral("Image1"));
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

TempoCurve MakeTempoCurve(const TSONG& song, int width, int height)
{
    TempoCurve curve;
    for (int k = 1; k <= 4; ++k)
        curve.gridLines.push_back(height * k / 5);
    const TTRACK* track = song.tracks;
    if (!track)
        return curve;
    // The whole song's length: a conductor track often ends at its last
    // tempo event, long before the song does.
    uint32_t length = 0;
    for (const TTRACK* t = song.tracks; t; t = t->next)
        for (const TEVENT* e = t->events; e; e = e->next)
            length = std::max(length, e->tick);
    if (length == 0)
        return curve;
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

void DrawTempoPicture(QImage& image, const TempoCurve& curve)
{
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(kGridColour, 1, Qt::DotLine));
    for (int y : curve.gridLines)
        p.drawLine(0, y, image.width(), y);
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

bool TTempoChild::eventFilter(QObject* watched, QEvent* e)
{
    // The picture takes the size of the image whenever it changes.
    if (watched == Image1 && e->type() == QEvent::Resize)
        RefreshSong();
    return TMyForm::eventFilter(watched, e);
}
