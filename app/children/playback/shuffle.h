// TChangeShuffle, the play-with-score dialog, shown modally over a player
// that is already running (it never starts or stops one).
//
// Play-with-score mode (kShuffleFollow): the page of the score being played
// fills the window's width (the whole width of the page shows, from the
// staff names to the row ends), the measure being played is marked and the
// view turns pages and scrolls down with the music. A MIDI player's tempo can be changed
// with the tempo control, and tapped with the Space key. A wave player is
// followed through the song's "SyncTime:" texts.
//
// Sync-point mode (kShuffleSyncPoints), opened by the wave-link window while
// its wave file plays: the score's pages with page buttons; a click on a
// measure's lyric, chord name or marker hands that measure to the caller,
// which takes the wave's current time for it.
//
// The pages are drawn by the score window it is given.
#pragma once

#include "app/children/playback/playcursor.h"
#include "common/ndxplayer.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class TStuffChild;

inline constexpr int kShuffleFollow = 0;
inline constexpr int kShuffleSyncPoints = 1;

// The tempo control's range (beats per minute).
inline constexpr int kMinPlayTempo = 50;
inline constexpr int kMaxPlayTempo = 250;
// The play cursor's timer never runs faster than this (milliseconds).
inline constexpr int kMinCursorInterval = 15;

// The timer's interval: eight ticks per beat at the song's tempo, at least
// kMinCursorInterval.
int CursorInterval(int songTempo);

struct ShuffleOptions {
    // Milliseconds of a steady clock for the Space-key taps; empty: the
    // system's.
    std::function<int64_t()> clock;
    // Sync-point mode: a measure (from 1) was clicked.
    std::function<void(int measure)> onSyncPoint;
};

class TChangeShuffle : public QDialog {
    Q_OBJECT
public:
    TChangeShuffle(NdxPlayer& player, int32_t handle, TStuffChild* window, int mode, ShuffleOptions options = {},
                   QWidget* parent = nullptr);
    ~TChangeShuffle() override;

    // The timer's work: the play cursor (follow mode) or the first page and
    // the page buttons (sync-point mode, once).
    void Timer1Timer();
    // The tempo control changed: the player's tempo ratio follows it.
    void Edit1Change();
    // Turns the page by `step` (1 or -1), within the score's pages.
    void PageUpClick(int step);
    // The pointer over the picture (picture coordinates).
    void Image1MouseMove(QPoint at);
    void Image1MouseUp(QPoint at);

    // --- State, for the window's companions and tests
    bool IsMidi() const { return isMidi_; }
    int Mode() const { return mode_; }
    int PageShown() const { return pageShown_; }
    int MeasureMarked() const { return measureMarked_; } // the engine's, from 0; -1 none
    QRect MarkRect() const { return mark_; }             // on the page picture
    QPoint ViewOrigin() const { return origin_; }        // of the view over the page picture
    const QImage& PagePicture() const { return ImageMaster; }
    const playcursor::TapTempo& Taps() const { return taps_; }

    // --- Controls
    QWidget* Image1 = nullptr;
    QLabel* Label1 = nullptr; // "Tempo", then the tapped tempo
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QSpinBox* Edit1 = nullptr; // with its up-down: the playback tempo
    QToolButton* PageUp = nullptr;
    QToolButton* PageDown = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTimer* Timer1 = nullptr;
    QImage ImageMaster; // the whole page

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class ShufflePicture;
    void BuildControls();
    void FormShow();
    void FollowPlayer();
    void ShowFirstPage();
    void DrawPage(int page);
    // Follow mode: the picture takes the view's width at the page's
    // proportions; true when its size changed.
    bool FitPicture();
    void PlacePageButtons();
    void FormKeyDown(int key, const QString& text);
    void FormKeyUp(int key, const QString& text);
    int64_t Now() const;
    int SongTempo() const;
    QSize PageSize() const;
    int Reduction() const;
    int FirstRow() const;

    NdxPlayer& player_;
    int32_t handle_;
    QPointer<TStuffChild> window_;
    int mode_;
    ShuffleOptions options_;
    bool isMidi_ = false;
    int pageShown_ = -1;
    int measureMarked_ = -1;
    QRect mark_;
    QPoint origin_;
    std::vector<syncmeta::SyncPoint> syncPoints_;
    playcursor::TapTempo taps_;
    bool shown_ = false;
};

// Shows the dialog modally, maximised, captioned "演奏開始", over the player
// `handle` and the score window; returns the tempo control's value when it
// ends with OK, else 0.
int RunShuffleDialog(NdxPlayer& player, int32_t handle, TStuffChild* window, int mode, ShuffleOptions options = {},
                     QWidget* parent = nullptr);
