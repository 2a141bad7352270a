// Small pieces the pages of the settings dialog share: rounded
// multiply-divide (common::MulDivRound), clickable labels, radio groups with item indexes, and
// edit boxes whose text must fit a code page 932 field.
#pragma once

#include "common/clamp.h"

#include <QGroupBox>
#include <QLabel>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class NLogFont;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QSpinBox;

using common::MulDivRound;

// A label that reports clicks (the font labels of the common page).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);
    int Tag = 0;
Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// A group box of radio buttons chosen by item index (a radio group).
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns = 1, QWidget* parent = nullptr);
    int ItemIndex() const;
    // Checks item `index` without reporting a click (-1: none).
    void SetItemIndex(int index);
    // Clicks item `index` as the user would.
    void ClickItem(int index);
    int Count() const;
    QAbstractButton* Item(int index) const;
Q_SIGNALS:
    void itemClicked(int index);

private:
    QButtonGroup* buttons_;
};

QSpinBox* MakeSpin(int min, int max, int step, QWidget* parent, const char* name);

// Keeps an edit box's text storable in a code page 932 field of `maxBytes`
// bytes: longer texts are cut at a character boundary while the user
// types, and a character the code page lacks or one of `forbidden` is
// refused with a message (the text goes back to what it was).
class Cp932Field : public QObject {
    Q_OBJECT
public:
    // `forbiddenMessage` (UTF-8) tells why a forbidden character was refused.
    Cp932Field(QLineEdit* edit, size_t maxBytes, const QString& forbidden = {}, const QString& forbiddenMessage = {});
    // Sets the text without reporting an edit (what the page loads).
    void Load(const std::string& cp932);
    // The text as the field stores it.
    std::string Bytes() const;
    QLineEdit* Edit() const { return edit_; }
    // The text the user typed was taken (it fits and holds no refused character).
Q_SIGNALS:
    void edited();

private:
    void onEdited(const QString& text);
    QLineEdit* edit_;
    size_t maxBytes_;
    QString forbidden_;
    QString forbiddenMessage_;
    QString good_;
};

// The message shown when a text holds a character code page 932 lacks (UTF-8).
QString NoCp932Message(const QString& character);
// Shows a message box of the dialog (UTF-8 text).
void EditMessage(const QString& text);

// A control bound to a stored value: the page shows the stored value through
// `load` and `set`, and a commit stores the control's value through `store`
// only when it differs from what the page showed, so a value nobody touched
// keeps its stored form (even one the control cannot show).
struct Binding {
    std::function<int()> get;       // the control's value
    std::function<void(int)> set;   // sets the control (reports nothing)
    std::function<int()> load;      // the control value for what is stored
    std::function<void(int)> store; // stores a control value
    int shown = 0;
};

class Bindings {
public:
    void Add(Binding b) { list_.push_back(std::move(b)); }
    // Fills every control from what is stored.
    void ShowAll();
    // Stores the controls the user changed; true when any was stored.
    bool StoreChanged();

private:
    std::vector<Binding> list_;
};

class QCheckBox;
class QComboBox;
// Bindings of the common control kinds.
Binding SpinBinding(QSpinBox* spin, std::function<int()> load, std::function<void(int)> store);
Binding CheckBinding(QCheckBox* box, std::function<int()> load, std::function<void(int)> store);
Binding ComboBinding(QComboBox* combo, std::function<int()> load, std::function<void(int)> store);
Binding RadioBinding(RadioGroup* group, std::function<int()> load, std::function<void(int)> store);

// A score font as the screen shows it: its face (substituted when it is
// not installed), colour aside; bold at weight 700, italic, its point size
// at `dpi`.
QFont ScreenFont(const NLogFont& font, int dpi);

// A fixed-pitch font for listings that hold Japanese text too (the raw
// settings text, the drum and measure lists).
QFont ListingFont();
