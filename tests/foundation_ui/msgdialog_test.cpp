/*
 * Checks the message dialogs in two ways: by building a box with createmsgdlg and reading its
 * properties, and by running the modal calls while a timer plays the user. A modal call blocks, so
 * answerwith has to be called first; its timer then fires inside the dialog's own event loop,
 * fills a tseen record and clicks a button. The modal tests install the shared asker through a
 * taskerscope for their duration.
 */
#include "foundation/cp1251.h"
#include "foundation/ui/msgdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace
{

struct tseen {
    QString title;
    // Texts are appended, so a record used for a second dialog holds the buttons of both.
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Waits for the modal message box, notes what it shows and presses the button
// with the given text, as a user would.
void answerwith(const QString &button, tseen *seen, std::function<void()> extra = {})
{
    // The timer has no parent and removes itself once it has found a box. The lambda copies the
    // button text and the extra step, but seen is a bare pointer and must live until the dialog
    // has closed.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The dialog may not be up yet; the next tick tries again.
        if (!box)
            return;
        timer->stop();
        // Deletion is deferred because this code runs inside the timer's own signal.
        timer->deleteLater();
        seen->title = box->windowTitle();
        seen->icon = box->icon();
        for (QAbstractButton *b : box->buttons())
            seen->buttons << b->text();
        // Runs while the box is still open, so it can look at the box or move the pointer before
        // the click closes it.
        if (extra)
            extra();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
    });
    timer->start();
}

tqtasker qtasker;

} // namespace

TEST(MsgDlg, ShowMsgIsAMessageWithDobre)
{
    taskerscope scope(&qtasker);
    tseen seen;
    answerwith(QStringLiteral("Добре"), &seen);
    EXPECT_EQ(showmsg("Файлът е записан."_w), mrOk);
    EXPECT_EQ(seen.title, QStringLiteral("Съобщение"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Добре")});
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

TEST(MsgDlg, QuestionWithYesNoCancel)
{
    taskerscope scope(&qtasker);
    tseen seen;
    answerwith(QStringLiteral("Не"), &seen);
    EXPECT_EQ(showmsgdlg("Да се изтрие ли?"_w, mtConfirmation, mbYesNoCancel, 0), mrNo);
    EXPECT_EQ(seen.title, QStringLiteral("Потвърдете"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Да")));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Не")));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Отказ")));
    // Has to be checked before seen is used again below, as later dialogs add their buttons to the
    // same list.
    EXPECT_EQ(seen.buttons.size(), 3);

    answerwith(QStringLiteral("Да"), &seen);
    EXPECT_EQ(showmsgdlg("?", mtConfirmation, mbYesNo, 0), mrYes);
    answerwith(QStringLiteral("Отказ"), &seen);
    EXPECT_EQ(msgdlg("?", mtWarning, mbOKCancel, 0, -1, -1, {}), mrCancel);
}

TEST(MsgDlg, CaptionsIconsAndEscapeByType)
{
    struct tcase {
        tmsgdlgtype type;
        const char *caption;
        QMessageBox::Icon icon;
    } cases[] = {
        {mtWarning, "Внимание", QMessageBox::Warning},
        {mtError, "Грешка", QMessageBox::Critical},
        {mtInformation, "Информация", QMessageBox::Information},
        {mtConfirmation, "Потвърдете", QMessageBox::Question},
        {mtCustom, "Съобщение", QMessageBox::NoIcon},
    };
    for (const tcase &c : cases) {
        tmsgrequest r;
        r.type = c.type;
        // The box is built but not shown, so neither a timer nor an asker is needed.
        auto box = createmsgdlg(r);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);

        // A caption of its own replaces the type's; the icon stays.
        r.title = cp1251::fromutf8("Трансформация");
        box = createmsgdlg(r);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Трансформация"));
        EXPECT_EQ(box->icon(), c.icon);
    }

    // Escape picks the cancelling answer: Cancel where there is one, No for a Yes/No pair, and OK
    // when it stands alone. Abort, Retry and Ignore have no such button, which gives mrNone. Enter
    // takes the first button of each set.
    struct tesc {
        tmsgdlgbuttons buttons;
        int escape, enter;
    } escapes[] = {
        {mbYesNoCancel, mrCancel, mrYes},
        {mbYesNo, mrNo, mrYes},
        {mbOK, mrOk, mrOk},
        {mbOKCancel, mrCancel, mrOk},
        {mbAbort | mbRetry | mbIgnore, mrNone, mrAbort},
    };
    for (const tesc &e : escapes) {
        tmsgrequest r;
        r.buttons = e.buttons;
        auto box = createmsgdlg(r);
        EXPECT_EQ(msgdlgresult(*box, box->escapeButton()), e.escape) << e.buttons;
        EXPECT_EQ(msgdlgresult(*box, box->defaultButton()), e.enter) << e.buttons;
    }
}

TEST(MsgDlg, PlacedAtTheGivenEdges)
{
    tmsgrequest centred;
    centred.text = "text";
    auto c = createmsgdlg(centred);
    tmsgrequest left = centred;
    // With only x given, y must stay where the centred box has it, so each coordinate falls back
    // on its own.
    left.x = 100;
    auto l = createmsgdlg(left);
    EXPECT_EQ(l->pos(), QPoint(100, c->pos().y()));
    tmsgrequest both = centred;
    both.x = 10;
    both.y = 20;
    EXPECT_EQ(createmsgdlg(both)->pos(), QPoint(10, 20));

    // The place holds when the dialog is shown.
    taskerscope scope(&qtasker);
    tseen seen;
    QPoint shownat;
    // The position is read while the dialog is open, since a window manager or the show itself
    // could still move it.
    answerwith(QStringLiteral("Добре"), &seen, [&] { shownat = QApplication::activeModalWidget()->pos(); });
    msgdlg("x", mtInformation, mbOK, 0, 100, 50, {});
    EXPECT_EQ(shownat, QPoint(100, 50));
}

TEST(MsgDlg, NoticeHasTheProgramTitleAndNoIcon)
{
    taskerscope scope(&qtasker);
    tseen seen;
    answerwith(QStringLiteral("Добре"), &seen);
    EXPECT_EQ(plainmessage("Това поле може да съдържа само цифри!"_w), mrOk);
    // Unlike showmsg, which uses the general message caption, this call puts the program's name in
    // the title.
    EXPECT_EQ(seen.title, QStringLiteral("Kvellorn"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("Добре")});
}

TEST(MsgDlg, MousePointerComesBack)
{
    QCursor::setPos(QPoint(30, 40));
    // Some platforms ignore a request to move the pointer, and the check below would then say
    // nothing about the dialog.
    if (QCursor::pos() != QPoint(30, 40))
        GTEST_SKIP() << "this platform does not move the pointer";
    taskerscope scope(&qtasker);
    tseen seen;
    // Moves the pointer away while the box is open, so that its return to (30, 40) must come from
    // the dialog code.
    answerwith(QStringLiteral("Добре"), &seen, [] { QCursor::setPos(QPoint(300, 200)); });
    showmsg("x");
    EXPECT_EQ(QCursor::pos(), QPoint(30, 40));
}
