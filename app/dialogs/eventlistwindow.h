// TEventListWindow, the editor of the event templates ("Event List"): a
// tool window, not modal and without a close button, that owns the
// program's one template list (TTGDATA) once it has been read.
//
// The list box shows one entry per template, in list order, with the field
// the radio buttons choose; entry i is template i. "&Add" puts a template
// made of the three fields in front of the selected one (at the head without
// a selection) and selects it. Edits change the list in
// memory at once and set the modified flag; "&Select and Quit" hides the
// window and, when anything was changed, writes scorvexw.evt. A failed write
// is reported and the changes stay marked, so that the next "&Select and
// Quit" writes them again.
#pragma once

#include "app/model/templates.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// What the window asks of the main window.
struct EventListHooks {
    // After templates were deleted: label the song's events again, so that
    // none refers to a template that is gone.
    std::function<void()> relabel;
    // After "&Select and Quit" with changes: the main window refreshes its
    // children.
    std::function<void()> refreshChildren;
};

class TEventListWindow : public QDialog {
    Q_OBJECT
public:
    explicit TEventListWindow(EventListHooks hooks = {}, QWidget* parent = nullptr);
    ~TEventListWindow() override;

    // The template list (null until one is given); the window owns it.
    TTGDATA* Templates() const { return data_.get(); }
    void SetTemplates(std::unique_ptr<TTGDATA> data);

    // Adds one entry per template to the list box (nothing without a list).
    void FillList();
    // The format of the selected template; null when the list box is empty
    // or nothing is selected.
    const std::string* SelectedFormat() const;
    bool Modified() const { return modified_; }
    // The selected entry (-1 for none).
    int SelectedIndex() const;

    // The handlers of the controls.
    void FormCreate();
    void ComboBox1Change();
    void ListBox1Click();
    void rbFormatClick();
    void rbNameClick();
    void rbCommentClick();
    void formatChange();
    void nameChange();
    void commentChange();
    void addClick();
    void delClick();
    void selectClick();

    QComboBox* ComboBox1 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QPushButton* add = nullptr;
    QPushButton* del = nullptr;
    QPushButton* select = nullptr;
    QRadioButton* rbFormat = nullptr;
    QRadioButton* rbName = nullptr;
    QRadioButton* rbComment = nullptr;
    QLineEdit* format = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* comment = nullptr;

protected:
    // No close button: Escape does nothing, and a close from the window
    // manager acts as "&Select and Quit".
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    enum Field { kFormat, kName, kComment };
    void ShowField(); // rbFormatClick and its two siblings
    void FieldChanged(Field field);
    QString EntryText(const TTONEGENERATOR& t) const;
    void SelectEntry(int index);
    int TopIndex() const;
    void SetTopIndex(int index);

    EventListHooks hooks_;
    std::unique_ptr<TTGDATA> data_;
    bool modified_ = false;
    bool filling_ = false; // the window sets texts itself: no edit
};
