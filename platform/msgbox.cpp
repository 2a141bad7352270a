/*
 * Sends every message box through one process-wide handler: ShowMessage calls the installed
 * handler, else MessageToStderr. ShowInfo and AskYesNo fill in a request with fixed buttons and a
 * default answer. ScriptedMessages installs a recording handler for its lifetime and restores the
 * previous one when destroyed, so nested instances must end in reverse order.
 */
#include "msgbox.h"

#include "cp932.h"

#include <cstdio>

namespace platform {

namespace {

MessageHandler& handlerSlot()
{
    // A function-local static, so the slot exists on its first use, even from another static's
    // initialiser.
    static MessageHandler h;
    return h;
}

} // namespace

MsgAnswer MessageToStderr(const MessageRequest& request)
{
    std::string caption = Cp932ToUtf8(request.caption);
    std::string text = Cp932ToUtf8(request.text);
    // An empty caption prints the text alone, with no leading ": ".
    if (caption.empty())
        std::fprintf(stderr, "%s\n", text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return request.defaultAnswer;
}

MsgAnswer ShowMessage(const MessageRequest& request)
{
    MessageHandler& h = handlerSlot();
    if (h)
        return h(request);
    return MessageToStderr(request);
}

void ShowInfo(const std::string& text, const std::string& caption, MsgIcon icon)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.buttons = MsgButtons::Ok;
    r.icon = icon;
    r.defaultAnswer = MsgAnswer::Ok;
    ShowMessage(r);
}

bool AskYesNo(const std::string& text, const std::string& caption, bool defaultYes)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.buttons = MsgButtons::YesNo;
    r.icon = MsgIcon::Question;
    r.defaultAnswer = defaultYes ? MsgAnswer::Yes : MsgAnswer::No;
    return ShowMessage(r) == MsgAnswer::Yes;
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    MessageHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

ScriptedMessages::ScriptedMessages()
{
    // The lambda captures this, so it must not be called after the object ends; the destructor
    // replaces it with previous_ for that reason.
    previous_ = SetMessageHandler([this](const MessageRequest& r) {
        shown_.push_back(r);
        // Once the script is used up, each further box is answered with its own default.
        if (!script_.empty()) {
            MsgAnswer a = script_.front();
            script_.pop_front();
            return a;
        }
        return r.defaultAnswer;
    });
}

ScriptedMessages::~ScriptedMessages()
{
    SetMessageHandler(std::move(previous_));
}

} // namespace platform
