// TTempoChild, the tempo graph: the tempo of the first track over the whole
// song as a step curve, on a white picture with four dotted green lines at
// 1/5 to 4/5 of its height. The curve spans 0 beats per minute at the bottom
// to 250 at the top (faster tempos leave the picture at the top).
#pragma once

#include "app/children/childwindow.h"

#include <QImage>
#include <QPoint>

#include <vector>

class TSONG;

// The picture's lines, in picture pixels.
struct TempoCurve {
    std::vector<int> gridLines;  // the y of each dotted line
    std::vector<QPoint> points;  // the red step curve; empty when the song has no length
};

// The level of a tempo: height * (250 - bpm) / 250, from the top.
int TempoLevel(int height, int bpm);

// The curve of `song` on a picture of `width` x `height`: the song's length
// is the largest tick of the events of all its tracks, x = tick * width /
// length (truncated). The tempo events are the first track's. Each tempo event steps from the previous level to its
// own at its x, and the last level runs on to the right edge. Before the
// first tempo event the song plays at 120 beats per minute, where the curve
// starts.
TempoCurve MakeTempoCurve(const TSONG& song, int width, int height);

// Draws the whole picture.
void DrawTempoPicture(QImage& image, const TempoCurve& curve);

class TTempoChild : public TMyForm {
    Q_OBJECT
public:
    // The song is the main window's (not owned).
    explicit TTempoChild(TSONG* song, QWidget* parent = nullptr);

    void RefreshSong() override;
    QSize sizeHint() const override { return QSize(696, 480); }

    const QImage& Picture() const { return picture_; }
    QWidget* Image1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TSONG* song_;
    QImage picture_;
};
