// TMyForm, the base of every MDI child window of the main program.
#pragma once

#include <QWidget>

#include <cstdint>

// Tags of the child windows that do not stand for one track.
inline constexpr int kFullScoreTag = 0;
inline constexpr int kMedleyTag = -1;
inline constexpr int kTempoGraphTag = -2;

// The main window treats its children alike through three operations:
// refresh from the song, whether the window is a score window, and the
// selected tick range. Children carry a Tag: a score window its track-list
// index (kFullScoreTag = full score), an event grid its track index, the
// tempo graph kTempoGraphTag, the medley editor kMedleyTag.
class TMyForm : public QWidget {
    Q_OBJECT
public:
    explicit TMyForm(QWidget* parent = nullptr);
    ~TMyForm() override;

    // Shows the song as it is now.
    virtual void RefreshSong() = 0;
    virtual bool IsScoreView() const { return false; }
    // Writes the selected range through the pointers that are not null;
    // the base has none (-1, -1).
    virtual void SelectedTicks(int32_t* start, int32_t* end) const;
    // Score windows take the master settings text again on their next
    // refresh after this (the main window's InvalidateScores).
    virtual void MasterTextChanged() {}

    int Tag = 0;
};
