// TTempoChild, the tempo graph: the tempo of the first track over the whole
// song as a step curve, on a white picture with four dotted green lines at
// 1/5 to 4/5 of its height. The curve spans 0 beats per minute at the bottom
// to 250 at the top (faster tempos leave the picture at the top). The grid
// lines carry their tempos on the left (the scale), the bottom edge carries
// measure numbers, and the pointer over the picture shows the measure, beat
// and tempo under it in the main window's status bar.
#pragma once

#include "app/children/childwindow.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

class TSONG;

// A measure start on the picture's bottom edge that carries its number.
struct TempoMeasureMark {
    int x = 0;
    int measure = 0; // from 1
    bool operator==(const TempoMeasureMark&) const = default;
};

// The picture's lines, in picture pixels.
struct TempoCurve {
    std::vector<int> gridLines;  // the y of each dotted line
    std::vector<int> gridTempos; // the tempo (beats per minute) each line stands for
    std::vector<QPoint> points;  // the red step curve; empty when the song has no length
    // Measure numbers along the bottom: measure 1 and every `measureStep`th
    // after it, spaced so that their numbers do not run into each other.
    std::vector<TempoMeasureMark> measures;
    int measureStep = 1;
};

// The least room, in pixels, between two measure numbers.
inline constexpr int kTempoMeasureRoom = 32;

// The level of a tempo: height * (250 - bpm) / 250, from the top.
int TempoLevel(int height, int bpm);

// The curve of `song` on a picture of `width` x `height`: the song's length
// is the largest tick of the events of all its tracks, x = tick * width /
// length (truncated). The tempo events are the first track's. Each tempo event steps from the previous level to its
// own at its x, and the last level runs on to the right edge. Before the
// first tempo event the song plays at 120 beats per minute, where the curve
// starts.
TempoCurve MakeTempoCurve(const TSONG& song, int width, int height);

// What the picture shows at x: the position (measure from 1, beat from 1)
// and the tempo in force there. Nothing when the song has no length or x
// lies outside the picture.
struct TempoReading {
    int measure = 1;
    int beat = 1;
    int bpm = 0;
};
std::optional<TempoReading> TempoAt(const TSONG& song, int width, int x);
// The status-bar text of a reading ("5小節目 3拍目  テンポ 120").
QString TempoReadingText(const TempoReading& reading);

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
    // Shows `text` where the window's status texts go (the main window's bar).
    void ShowStatus(const QString& text);

    TSONG* song_;
    QImage picture_;
};
