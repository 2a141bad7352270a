// The one message-box service of the system. In a program with windows it
// shows a modal box (the GUI installs its handler). Where no window can be
// shown (command-line printing, tests) it writes the caption and the text to
// standard error and answers with the box's default. Tests can script the
// answers and read what was shown.
//
// Texts are the system's own CP932 byte strings.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text;    // CP932
    std::string caption; // CP932
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    // The answer given when nobody can be asked.
    MsgAnswer defaultAnswer = MsgAnswer::Ok;
};

using MessageHandler = std::function<MsgAnswer(const MessageRequest&)>;

// Shows a box and returns the answer.
MsgAnswer ShowMessage(const MessageRequest& request);

// Convenience: an OK box.
void ShowInfo(const std::string& text, const std::string& caption, MsgIcon icon = MsgIcon::Information);
// Convenience: a Yes/No question; without a window the answer is No unless
// `defaultYes` is set.
bool AskYesNo(const std::string& text, const std::string& caption, bool defaultYes = false);

// Installs the handler that shows boxes (the GUI's). An empty handler
// restores the standard-error fallback. Returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

// The fallback: caption and text on standard error (as UTF-8), then the
// request's default answer.
MsgAnswer MessageToStderr(const MessageRequest& request);

// For tests: while alive, every box is recorded and answered from the
// script (first in, first out), then with the box's default; nothing is
// written to standard error.
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    void answer(MsgAnswer a) { script_.push_back(a); }
    const std::vector<MessageRequest>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    std::deque<MsgAnswer> script_;
    std::vector<MessageRequest> shown_;
    MessageHandler previous_;
};

} // namespace platform
