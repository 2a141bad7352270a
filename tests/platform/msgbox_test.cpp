/*
 * Tests of the message box helpers. A ScriptedMessages object answers in order from its script and
 * records each box shown. When no window can show a box, the box goes to standard error and its
 * default answer is taken.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBox, ScriptedAnswersAndRecordedBoxes)
{
    ScriptedMessages msgs;
    msgs.answer(MsgAnswer::Yes);
    EXPECT_TRUE(AskYesNo("save?", "file.txt"));
    // One scripted answer was given, so this box gets the default.
    EXPECT_FALSE(AskYesNo("again?", "file.txt")); // script used up: the default, No
    ShowInfo("done", "caption");
    ASSERT_EQ(msgs.shown().size(), 3u);
    EXPECT_EQ(msgs.shown()[0].text, "save?");
    EXPECT_EQ(msgs.shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(msgs.shown()[2].caption, "caption");
    EXPECT_EQ(msgs.shown()[2].buttons, MsgButtons::Ok);
}

TEST(MessageBox, WithoutAWindowTheBoxGoesToStandardErrorWithItsDefault)
{
    testing::internal::CaptureStderr();
    bool yes = AskYesNo("\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7\x82\xA9", "cap"); // 保存しますか (CP932)
    bool yesByDefault = AskYesNo("go on?", "cap", true);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(yes);
    EXPECT_TRUE(yesByDefault);
    // The CP932 text comes out as UTF-8, after the caption.
    EXPECT_NE(err.find("cap: 保存しますか"), std::string::npos) << err;
}
