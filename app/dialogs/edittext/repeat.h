// The page 反復記号 of the settings dialog: per measure (a TextRepeat of the
// settings-text model) whether it is shown as a repeat of another measure,
// its double bar and line feed, and the coda jump. Measure numbers count
// from 1 on the page and can be dragged from BarList onto its fields.
// Every field is bounded by the song's measures.
#pragma once

#include "app/dialogs/edittext/edittext.h"

#include <vector>

class QGroupBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class NMidiText;
struct TextRepeat;

namespace edittext {

// The list line of measure n (from 0): "*" for a line feed else " ", "||"
// for a double bar else two blanks, n + 1 right-aligned to three places,
// and " →" with the source measure (from 1) when it repeats one.
QString BarLine(int n, const TextRepeat& record);

enum class EditResult {
    Nothing,  // the fields name no range: nothing changed
    Refused,  // "設定エラー" was shown, nothing changed
    Done,
};

// Measures start..end repeat the measures from `from` on (start + k
// repeats from + k); all from 1 and at most `measures`. The source range
// must end before `start`.
EditResult MarkRepeats(NMidiText& model, int measures, int start, int end, int from);
// Measures start..end repeat nothing.
EditResult ClearRepeats(NMidiText& model, int measures, int start, int end);
// The last measure of the repeated range shown in Coda2.
int CodaRangeEnd(int coda1, int coda3, int coda4);
// A ≤ B ≤ J < K and K - J = B - A + 2.
bool CodaValid(int a, int b, int j, int k);
// Sets the coda (A first and B last measure of the range repeated after
// the jump from J, K the coda measure) or removes it when exactly that one
// is set already. Refused unless CodaValid and every measure within the song.
EditResult SetOrRemoveCoda(NMidiText& model, int measures, int a, int b, int j, int k);

// The message of a refused edit, UTF-8.
extern const char* const kSettingError;

} // namespace edittext

class TRepeatPage : public EditPage {
    Q_OBJECT
public:
    explicit TRepeatPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;

    void RepOnBtnClick();
    void RepOffBtnClick();
    void WBarBtnClick();
    void LineFeedBtnClick();
    void CodaClick();
    void Coda1Change();
    // A drop of BarList lines on `target` (one of the fields or the two
    // groups): `pressed` is the line dragged, `selected` the selected lines
    // (measures from 0).
    void DropMeasures(QWidget* target, int pressed, const std::vector<int>& selected);
    int Measures() const { return measures_; }

    QListWidget* BarList = nullptr;
    QGroupBox* GroupBox3 = nullptr; // 反復記号
    QGroupBox* GroupBox5 = nullptr; // Coda
    QSpinBox* RepStart = nullptr;
    QSpinBox* RepEnd = nullptr;
    QSpinBox* RepFrom = nullptr;
    QSpinBox* BarOption = nullptr;
    QSpinBox* Coda1 = nullptr;
    QSpinBox* Coda2 = nullptr;      // read-only
    QSpinBox* Coda3 = nullptr;
    QSpinBox* Coda4 = nullptr;
    QPushButton* RepOnBtn = nullptr;
    QPushButton* RepOffBtn = nullptr;
    QPushButton* WBarBtn = nullptr;
    QPushButton* LineFeedBtn = nullptr;
    QPushButton* Coda = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void RebuildChangedLines();
    void ToggleFlag(uint32_t flag);

    int measures_ = 0;
};
