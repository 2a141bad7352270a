// The page Drums of the settings dialog: the engine's drum map, one line per
// note 0..119, each with its name, staff position, note-head kind and
// upper-voice flag. Edits change the map at once while the page is in
// front; the commit writes the map's rows to the settings file.
#pragma once

#include "app/dialogs/edittext/edittext.h"
#include "app/dialogs/edittext/fields.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
struct DrumEntry;

namespace edittext {

// The list line of a note: the number right-aligned to three places, a
// blank, the pitch name ("C " .. "B "), the octave (note / 12 - 1), a
// blank and the entry's name.
QString DrumLine(int note, const DrumEntry& entry);
// Tags of the note-head buttons NoteType1..4 and the staff-position buttons
// RadioButton1..15.
extern const std::array<int, 4> kNoteTypeTags;
extern const std::array<int, 15> kDrumPositionTags;

} // namespace edittext

class TDrumsPage : public EditPage {
    Q_OBJECT
public:
    explicit TDrumsPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;
    bool StorePage() override;

    void DrumListClick(int line);
    // True while the page is the one in front (edits are taken only then).
    bool InFront() const;

    QListWidget* DrumList = nullptr;
    QLineEdit* DrumNoteName = nullptr;
    QCheckBox* upper = nullptr;
    std::array<QRadioButton*, 4> NoteType{};
    std::array<QRadioButton*, 15> RadioButton{};

private:
    void BuildControls();
    DrumEntry* Entry() const;
    void Changed();

    int note_ = -1;
    bool loading_ = false;
    bool changed_ = false;
    Cp932Field* nameField_ = nullptr;
    QButtonGroup* headGroup_ = nullptr;
    QButtonGroup* posGroup_ = nullptr;
};
