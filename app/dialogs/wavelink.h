// TWaveLinkForm, "Waveファイルとの同期情報設定": ties a wave file (for
// example a recording of the song) to the song. It names the wave file and
// gives, per measure, the time in the wave at which the measure starts;
// OK stores both in the song as its sync metas (app/model/syncmeta.h).
//
// Play plays the wave file with a player of the dialog's own and shows the
// score's pages in the play-with-score dialog's sync-point mode, where a
// click on a measure takes the wave's current time for it; Set takes it for
// the selected row. The dialog's player ends when the page view closes, when
// Play is pressed again, and with OK, Cancel or closing.
#pragma once

#include "app/model/syncmeta.h"
#include "common/ndxplayer.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QPushButton;
class NStringGrid;
class TSONG;
class TTONEGENERATOR;

struct WaveLinkOptions {
    NdxPlayer* player = nullptr; // required
    // Shows the score's pages while `handle` plays and hands every measure
    // clicked there (from 1) to `onMeasure`; false when no page view could
    // be shown (no score window), in which case the wave plays on.
    std::function<bool(int32_t handle, std::function<void(int measure)> onMeasure)> syncPoints;
    // Asks for the wave file when the one named is not there (the current
    // path proposed); nothing when the user cancels.
    std::function<std::optional<std::string>(const std::string& current)> chooseWave;
    const TTONEGENERATOR* templates = nullptr; // labels the events when the song is rebuilt
};

class TWaveLinkForm : public QDialog {
    Q_OBJECT
public:
    // The song (not owned) and its file, which the wave's name is relative to.
    TWaveLinkForm(TSONG& song, std::string songPath, WaveLinkOptions options, QWidget* parent = nullptr);
    ~TWaveLinkForm() override;

    // Plays the wave file and shows the pages, or stops playing.
    void PlayBtnClick();
    // The wave's current time into the selected row.
    void SetBtnClick();
    // A row was chosen: the Set button names its measure.
    void LinkInfoGridClick();
    // OK: the sync metas are written and the dialog ends with 1 (it stays
    // open when a time cell cannot be read).
    void BitBtn1Click();
    // Cancel: nothing is changed.
    void BitBtn2Click();
    // Selects the row of a measure (from 1) and takes the time for it.
    void SelectSyncMeasure(int measure);

    bool Playing() const { return playing_; }
    int32_t PlayerHandle() const { return handle_; }
    const std::string& WavePath() const { return wavePath_; }
    int Result() const { return result_; }
    // Row n of the table (from 1): measure n's marker and time cells.
    QString TimeCell(int measure) const;
    void SetTimeCell(int measure, const QString& text);

    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel
    QPushButton* PlayBtn = nullptr;
    QPushButton* SetBtn = nullptr;
    NStringGrid* LinkInfoGrid = nullptr; // row n (from 1) is measure n

public Q_SLOTS:
    void reject() override;

private:
    void BuildControls();
    void Fill();
    void StopPlaying();
    void ShowWavePath();
    int LastRow() const; // the last measure's row
    void SelectRow(int measure);

    TSONG& song_;
    std::string songPath_;
    WaveLinkOptions options_;
    std::string wavePath_;
    int32_t handle_ = 0;
    bool playing_ = false;
    int result_ = 0;
};

// Shows the dialog modally; 1 when the user confirmed with OK, else 0.
int RunWaveLink(TSONG& song, const std::string& songPath, WaveLinkOptions options, QWidget* parent = nullptr);
