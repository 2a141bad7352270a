// The page テキストファイル of the settings dialog: the whole settings
// text in an editor. Its line ends show as lines and are stored as CR LF
// again, and a final end-of-file byte (0x1A) is kept out of the editor and
// put back. When the user changed the text, the commit lays the song out
// again from it; a text with a character code page 932 lacks is refused
// with a message and stays in the editor.
#pragma once

#include "app/dialogs/edittext/edittext.h"

#include <optional>
#include <string>

class QPlainTextEdit;

namespace edittext {

// The settings text (CP932) as the editor shows it (UTF-8 lines joined by
// "\n", without the final 0x1A), and whether it ended in 0x1A.
QString TextForEditor(const std::string& cp932, bool* endOfFile);
// The editor's text as the settings text: CR LF line ends, 0x1A at the end
// when `endOfFile`. Nothing when a character has no code page 932 form
// (`lacking` gets the first one).
std::optional<std::string> TextFromEditor(const QString& shown, bool endOfFile, QString* lacking = nullptr);

} // namespace edittext

class TRawTextPage : public EditPage {
    Q_OBJECT
public:
    explicit TRawTextPage(EditSession& session, QWidget* parent = nullptr);
    void ShowPage() override;
    bool StorePage() override;

    QPlainTextEdit* Memo1 = nullptr;

private:
    bool endOfFile_ = true;
};
