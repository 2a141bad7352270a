// While a scan converts RCP-family files, the conversion library tells each
// failure in a message box of its own, and the scan would wait on every
// one. While a QuietMessageBoxes lives, every message box that opens in the
// application is closed again (with its default button) as soon as the
// event loop that waits for it runs, and never reaches the screen; the
// caller reports the failures itself, all at once, afterwards.
#pragma once

#include <QObject>
#include <QStringList>

namespace tunecask {

class QuietMessageBoxes : public QObject {
public:
    QuietMessageBoxes();
    ~QuietMessageBoxes() override;
    QuietMessageBoxes(const QuietMessageBoxes&) = delete;
    QuietMessageBoxes& operator=(const QuietMessageBoxes&) = delete;

    // The texts of the boxes closed so far.
    const QStringList& texts() const { return texts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList texts_;
};

} // namespace tunecask
