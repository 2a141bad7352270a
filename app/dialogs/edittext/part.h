// The page パート譜 of the settings dialog: the part scores of the song,
// each a set of staff rows (a RowMask of the settings-text model). The
// staff rows are listed with the name of the first track on each, and
// parts are added from the rows checked, made one per row, or deleted.
#pragma once

#include "app/dialogs/edittext/edittext.h"

#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class NMidiText;
struct RowMask;

namespace edittext {

// A staff row that has a track: its number (from 1) and the first name of
// the first track record on it (CP932).
struct StaffRowName {
    int row;
    std::string name;
};
// The rows 1..64 that have a track, in row order.
std::vector<StaffRowName> StaffRowNames(NMidiText& model);
// The list line of a part (UTF-8): the names of its rows joined with ",",
// a row named by a single blank (or by nothing) as "(第" row "段)"; a part
// of no rows is "全パート".
QString PartLine(const RowMask& mask, const std::vector<StaffRowName>& rows);

} // namespace edittext

class TPartPage : public EditPage {
    Q_OBJECT
public:
    explicit TPartPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;

    void AddBtnClick();
    void InitBtnClick();
    void DelBtnClick();

    QListWidget* TracksList = nullptr;
    QListWidget* PartList = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* InitBtn = nullptr;
    QPushButton* DelBtn = nullptr;

private:
    void RebuildPartList();

    std::vector<edittext::StaffRowName> rows_;
};
