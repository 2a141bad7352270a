/*
 * Moves the settings text between its stored code page 932 bytes and the editor, and through the
 * page. ShowPage loads the model's text and clears the editor's modified flag. StorePage acts only
 * when that flag is set: it converts the text back and lays the song out again from the result.
 * endOfFile_ carries the final-byte state from ShowPage to StorePage, so the byte is restored only
 * when the loaded text had it.
 */
#include "app/dialogs/edittext/text.h"

#include "app/dialogs/edittext/fields.h"
#include "app/print/scoreprint.h"
#include "app/widgets/cp932limit.h"
#include "app/widgets/qtext.h"
#include "app/widgets/waitcursor.h"
#include "engine/model/miditext.h"
#include "engine/svx.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace edittext {

namespace {
constexpr char kEndOfFile = 0x1A;
}

QString TextForEditor(const std::string& cp932, bool* endOfFile)
{
    std::string body = cp932;
    // Only one trailing 0x1A is removed, and an empty text reports no end-of-file.
    const bool eof = !body.empty() && body.back() == kEndOfFile;
    if (eof)
        body.pop_back();
    if (endOfFile)
        *endOfFile = eof;
    QString shown = FromCp932(body);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

std::optional<std::string> TextFromEditor(const QString& shown, bool endOfFile, QString* lacking)
{
    QString text = shown;
    // The editor's paragraph separators are line ends.
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    // CR LF is turned into LF first, so the expansion further down cannot turn an existing CR LF
    // into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString missing = FirstCharWithoutCp932(text);
    if (!missing.isEmpty()) {
        if (lacking)
            *lacking = missing;
        return std::nullopt;
    }
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // This point is reached only after every character passed the code page 932 check above.
    std::string out = platform::Utf8ToCp932(text.toStdString());
    if (endOfFile)
        out += kEndOfFile;
    return out;
}

} // namespace edittext

using namespace edittext;

TRawTextPage::TRawTextPage(EditSession& session, QWidget* parent) : EditPage(session, parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    auto* column = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(ListingFont());
    column->addWidget(Memo1);
}

void TRawTextPage::ShowPage()
{
    NMidiText* m = session_.model();
    const char* text = m ? m->GetText() : nullptr;
    // A model without text shows an empty editor and sets endOfFile_ to false, because an empty
    // text has no final byte.
    Memo1->setPlainText(TextForEditor(text ? text : "", &endOfFile_));
    Memo1->document()->setModified(false);
}

bool TRawTextPage::StorePage()
{
    // An unchanged editor, or a session without engine or model, leaves nothing to store and
    // counts as success.
    if (!Memo1->document()->isModified() || !session_.engine || !session_.model())
        return true;
    QString lacking;
    const std::optional<std::string> text = TextFromEditor(Memo1->toPlainText(), endOfFile_, &lacking);
    if (!text) {
        EditMessage(NoCp932Message(lacking) + QStringLiteral("\nこの文字を直すまでテキストを反映できません。"));
        return false;
    }
    {
        WaitCursor wait;
        SVX_ENGN* e = session_.engine;
        scoreprint::LayOutForView(e, session_.canvas, e->GetMidiText()->GetPrintSettings(), text->c_str());
    }
    // The flag is cleared only after a successful layout; a refused text returns earlier, keeps
    // the flag and is checked again on the next commit.
    Memo1->document()->setModified(false);
    // The lists were read from this text: nothing is left to regenerate.
    session_.listsChanged = false;
    return true;
}
