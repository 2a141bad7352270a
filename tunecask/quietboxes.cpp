#include "quietboxes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QMetaObject>
#include <QPointer>

namespace tunecask {

QuietMessageBoxes::QuietMessageBoxes()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QuietMessageBoxes::~QuietMessageBoxes()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool QuietMessageBoxes::eventFilter(QObject* watched, QEvent* event)
{
    // A box hears of its showing before it reaches the screen: it is kept
    // off the screen, and closed as soon as the event loop that waits for
    // its answer runs.
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            if (!box->testAttribute(Qt::WA_DontShowOnScreen)) {
                texts_ << box->text();
                box->setAttribute(Qt::WA_DontShowOnScreen);
                QPointer<QMessageBox> closing(box);
                QMetaObject::invokeMethod(
                    box,
                    [closing] {
                        if (!closing)
                            return;
                        QAbstractButton* button = closing->defaultButton();
                        if (!button)
                            button = closing->escapeButton();
                        if (button)
                            button->click();
                        else
                            closing->reject();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tunecask
