/*
 * Runs the message routines against a tscriptedasker, which hands out prepared answers and records
 * each request, so both the returned value and the request built can be checked. A taskerscope
 * makes an asker current for its own lifetime and puts the former one back. With a null asker the
 * routines print the text to stderr and give a refusing answer.
 */
#include "foundation/ask.h"
#include "foundation/cp1251.h"

#include <gtest/gtest.h>

TEST(Ask, RoutinesBuildTheirRequests)
{
    // Answers are used in order and are not matched to the buttons: the second call offers OK and
    // Cancel, yet returns the scripted mrYes.
    tscriptedasker script({mrNo, mrYes});
    taskerscope scope(&script);
    EXPECT_EQ(showmsgdlg("Изтриване?"_w, mtConfirmation, mbYesNo, 7), mrNo);
    EXPECT_EQ(msgdlg("x", mtWarning, mbOKCancel, 0, 100, -1, "help.hlp"), mrYes);
    EXPECT_EQ(showmsg("готово"_w), mrOk); // the script is empty: OK alone
    EXPECT_EQ(plainmessage("p"), mrOk);
    EXPECT_EQ(okmessage("o"), mrOk);

    const auto &a = script.asked();
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].text, std::string("Изтриване?"_w));
    EXPECT_EQ(a[0].type, mtConfirmation);
    EXPECT_EQ(a[0].buttons, mbYes | mbNo);
    EXPECT_EQ(a[0].helpcontext, 7);
    // A call without a position records -1.
    EXPECT_EQ(a[0].x, -1);
    EXPECT_EQ(a[1].x, 100);
    EXPECT_EQ(a[1].y, -1);
    EXPECT_EQ(a[1].helpfile, "help.hlp");
    EXPECT_EQ(a[2].type, mtCustom);
    EXPECT_EQ(a[2].buttons, mbOK);
    // Both calls return mrOk, so only the recorded kind tells them apart.
    EXPECT_EQ(a[3].kind, tmsgrequest::notice);
    EXPECT_EQ(a[4].kind, tmsgrequest::dialog);
    EXPECT_EQ(a[4].type, mtConfirmation);
}

TEST(Ask, WithoutAnAskerQuestionsGetTheCautiousAnswer)
{
    taskerscope none(nullptr);
    testing::internal::CaptureStderr();
    // Cancel is preferred where it is offered; with just Yes and No the answer is No.
    EXPECT_EQ(showmsgdlg("q", mtConfirmation, mbYesNoCancel, 0), mrCancel);
    EXPECT_EQ(showmsgdlg("q", mtConfirmation, mbYesNo, 0), mrNo);
    EXPECT_EQ(showmsg("n"), mrOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "q\nq\nn\n");
}

TEST(Ask, ScopesNestAndRestore)
{
    tscriptedasker outer, inner;
    {
        taskerscope a(&outer);
        {
            taskerscope b(&inner);
            EXPECT_EQ(asker(), &inner);
        }
        EXPECT_EQ(asker(), &outer);
    }
    EXPECT_EQ(asker(), nullptr);
}

TEST(Ask, OemTextIsShownInTheWindowsCodePage)
{
    tscriptedasker script;
    taskerscope scope(&script);
    // "Ор" in CP866: О is 0x8E, р is 0xE0.
    oemmessage("\x8E\xE0");
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].text, std::string("Ор"_w));
}

TEST(Ask, ChoiceCarriesCaptionsAndAnswersAnIndexOrMinusOne)
{
    const std::vector<std::string> captions = {std::string("Отказ"_w), std::string("Заместване"_w)};
    // An answer naming no caption is no confirmation; an empty script is none either.
    tscriptedasker script({1, 0, 2, -5});
    taskerscope scope(&script);
    // With two captions the valid answers are 0 and 1. The scripted 2 and -5 fall outside and
    // become -1, and the fifth call finds the script used up.
    EXPECT_EQ(askchoice("Въпрос"_w, captions, 1), 1);
    EXPECT_EQ(askchoice("Въпрос"_w, captions, 1), 0);
    EXPECT_EQ(askchoice("Въпрос"_w, captions, 1), -1);
    EXPECT_EQ(askchoice("Въпрос"_w, captions, 1), -1);
    EXPECT_EQ(askchoice("Въпрос"_w, captions, 1), -1);

    ASSERT_EQ(script.asked().size(), 5u);
    const tmsgrequest &r = script.asked()[0];
    EXPECT_EQ(r.kind, tmsgrequest::choice);
    EXPECT_EQ(r.text, std::string("Въпрос"_w));
    EXPECT_EQ(r.captions, captions);
    EXPECT_EQ(r.defaultindex, 1);

    // Hides the scripted asker of the outer scope for the rest of the test.
    taskerscope none(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(askchoice("q", captions, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "q\n");
}
