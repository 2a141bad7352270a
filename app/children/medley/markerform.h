// The medley editor over the markers of track 0.
#pragma once

#include "app/children/childwindow.h"

#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QMenu;
class TSmfEditor;
class TSONG;

// The medley editor "マーカー編集": the marker meta events of track 0, one
// line each in its event's colour, with commands that repeat, transpose or
// move the sections they start (a section runs from its marker to the next
// marker, the last one to the end of the song).
class TMarkerChild : public TMyForm {
    Q_OBJECT
public:
    explicit TMarkerChild(TSmfEditor* editor, QWidget* parent = nullptr);

    void RefreshSong() override;
    // The first selected marker's tick as start, the last further selected
    // marker's tick as end (-1 when only one is selected).
    void SelectedTicks(int32_t* start, int32_t* end) const override;

    // Popup commands; each ends with the song rebuilt and every child
    // window refreshed. A repeat or a move that would leave a pause longer
    // than a MIDI file holds is taken back whole and the user told.
    void KR1Click();                 // repeat each selected section
    void Transpose(int semitones);   // tu1..tu12 (+), td1..td12 (-)
    void addMarkerClick();           // asks for the text
    void AddMarker(const std::string& cp932Text); // at tick 0 of track 0
    // Moves the section of marker `from` to the position of marker `onto`
    // (what dragging one line onto another does).
    void MoveSection(int from, int onto);

    QListWidget* ListBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Section {
        uint32_t from;
        int64_t to; // -1: to the end
    };
    std::vector<uint32_t> MarkerTicks() const;
    Section SectionOf(int row) const;
    std::vector<int> SelectedRows() const;
    void Finish();

    TSmfEditor* editor_;
    int dragRow_ = -1;
};
