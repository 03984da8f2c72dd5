/*
 * Drives the modal choice form as a user would and checks what its caller gets back: the index of
 * the chosen item after OK or Enter, and -1 after any other way out tried here. Since showing the
 * form blocks the test, the user's steps are handed to a timer beforehand and run inside the
 * form's own event loop. The last test goes through the asker interface, to show that a choice
 * asked by the program ends in this same form.
 */
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/getans.h"
#include "foundation/ui/msgdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{

// Waits for the modal form, then acts on it as a user would.
void whenshown(std::function<void(TFgetans &)> steps)
{
    // The timer must outlive this function, which returns before the form exists. The lambda holds
    // its own copies of the timer pointer and of the steps for the same reason.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        // The cast gives null while no modal window is up or another kind of window is, and the
        // next tick tries again.
        auto *form = dynamic_cast<TFgetans *>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Stopped before the steps, so that they run once. The timer is deleted later because this
        // code runs inside its own signal.
        timer->stop();
        timer->deleteLater();
        steps(*form);
        // A form the steps left open is closed, so the test never hangs.
        if (form->isVisible())
            form->reject();
    });
    timer->start();
}

QPushButton *button(TFgetans &form, const char *name)
{
    return form.findChild<QPushButton *>(name);
}

const QStringList twocaptions = {QStringLiteral("Отказ"), QStringLiteral("Заместване")};

} // namespace

TEST(Getans, FormShowsMessageCaptionsAndDefault)
{
    TFgetans form;
    const QString message = QStringLiteral("В директорията вече има данни за ДГС Тест");
    form.setchoice(message, twocaptions, 1);
    EXPECT_EQ(form.objectName(), QStringLiteral("Fgetans"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Изберете"));
    auto *group = form.findChild<QGroupBox *>("RadioGroup1");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), message);
    QStringList items;
    for (QRadioButton *r : group->findChildren<QRadioButton *>())
        items << r->text();
    // The buttons must come in the order of the captions, since the result is an index into that
    // list.
    EXPECT_EQ(items, twocaptions);
    EXPECT_EQ(form.itemindex(), 1);
    EXPECT_EQ(button(form, "Button1")->text(), QStringLiteral("ОК"));
    EXPECT_EQ(button(form, "Button2")->text(), QStringLiteral("Escape"));
    EXPECT_EQ(button(form, "Button3")->text(), QStringLiteral("Help"));

    const QFontMetrics m = form.fontMetrics();
    // The size follows the form's own font, so the expected numbers are measured here instead of
    // being written as fixed pixels.
    EXPECT_EQ(form.width(), m.horizontalAdvance(message) + 100);
    EXPECT_EQ(form.height(), m.boundingRect(QStringLiteral("H")).height() * 4 + 150);

    // A second call replaces the items instead of adding to them.
    form.setchoice(message, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
    // The old buttons must be gone by the time the call returns. If they were still waiting for
    // deletion, five would be found here.
    EXPECT_EQ(group->findChildren<QRadioButton *>().size(), 3);
    EXPECT_EQ(form.itemindex(), 2);
}

TEST(Getans, OnlyOkConfirmsTheChoice)
{
    struct tcase {
        const char *what;
        std::function<void(TFgetans &)> steps;
        int expected;
    };
    const tcase cases[] = {
        {"OK at once", [](TFgetans &f) { button(f, "Button1")->click(); }, 1},
        {"Enter at once", [](TFgetans &f) { QTest::keyClick(&f, Qt::Key_Return); }, 1},
        {"another item, then OK",
         [](TFgetans &f) {
             // Item names count from 0, so this moves the choice away from the default 1 and the
             // expected result is 0.
             f.findChild<QRadioButton *>("RadioItem0")->click();
             button(f, "Button1")->click();
         },
         0},
        {"Escape button", [](TFgetans &f) { button(f, "Button2")->click(); }, -1},
        {"Esc key", [](TFgetans &f) { QTest::keyClick(&f, Qt::Key_Escape); }, -1},
        {"window closed", [](TFgetans &f) { f.close(); }, -1},
        {"Help, then closed",
         [](TFgetans &f) {
             button(f, "Button3")->click();
             // Help must leave the form open. The close after it is what gives -1.
             EXPECT_TRUE(f.isVisible());
             f.close();
         },
         -1},
    };
    for (const tcase &c : cases) {
        // Has to come before Execute, which does not return until the form is closed.
        whenshown(c.steps);
        EXPECT_EQ(TFgetans::Execute(QStringLiteral("Въпрос"), twocaptions, 1), c.expected) << c.what;
    }
}

TEST(Getans, ProgramAskerShowsTheFormForAChoice)
{
    tqtasker qtasker;
    taskerscope scope(&qtasker);
    QString title;
    QString message;
    // Capturing by reference works here because the steps run while askchoice is still waiting,
    // with the locals alive.
    whenshown([&](TFgetans &f) {
        title = f.windowTitle();
        message = f.findChild<QGroupBox *>("RadioGroup1")->title();
        button(f, "Button1")->click();
    });
    EXPECT_EQ(askchoice("Данни за ДГС"_w, {std::string("Отказ"_w), std::string("Заместване"_w)}, 1), 1);
    EXPECT_EQ(title, QStringLiteral("Изберете"));
    EXPECT_EQ(message, QStringLiteral("Данни за ДГС"));

    // The default is again 1, so -1 shows that leaving by the second button does not fall back to
    // the default item.
    whenshown([](TFgetans &f) { button(f, "Button2")->click(); });
    EXPECT_EQ(askchoice("Данни"_w, {std::string("Отказ"_w), std::string("Заместване"_w)}, 1), -1);
}
