// TDebugWindow, the trace window: a plain window captioned "DebugWindow"
// (666 x 540, centred on the desktop) whose list shows the lines that the
// score windows and the score-settings dialog trace with DebugPrint. The
// program makes it at start and nothing shows it, so tracing costs nothing
// unless a developer shows the window.
#pragma once

#include <QWidget>

#include <string>

class QListWidget;

class TDebugWindow : public QWidget {
    Q_OBJECT
public:
    // The window DebugPrint writes to is the one made last (until it goes).
    explicit TDebugWindow(QWidget* parent = nullptr);
    ~TDebugWindow() override;

    QListWidget* ListBox1 = nullptr;
};

// One line of trace (CP932 text): appended to the trace window's list while
// that window exists and is shown; an empty text clears the list. Nothing
// happens otherwise.
void DebugPrint(const std::string& text);
