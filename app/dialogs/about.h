// TAboutBox, the version box of the help menu: the program's icon, name and
// version on a lowered panel, and the product's web address, which opens
// in the desktop's browser when clicked. The address is a setting, so only
// an http or https address with a host is ever handed on.
#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// Section "Scorvex", key "HomePage": the address the box shows.
inline constexpr char kHomePageKey[] = "HomePage";
inline constexpr char kDefaultHomePage[] = "https://scorvex.example.org/";

// The address as the box would open it: an http or https address with a
// host. Null otherwise (another scheme, a relative or malformed address).
QUrl WebAddress(const QString& text);

// The program's icon, drawn at `size` x `size` pixels.
QPixmap ProgramIconPixmap(int size);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // Opens a web address; false when nothing could open it.
    using Opener = std::function<bool(const QUrl&)>;

    TAboutBox(const QString& address, Opener open, QWidget* parent = nullptr);

    // Opens the address the label shows, when it is a web address; says
    // why otherwise.
    void Label2Click();

    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Opener open_;
};
