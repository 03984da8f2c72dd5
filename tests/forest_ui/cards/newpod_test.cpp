// The number dialog: its caption and fields by what it is asked for, and the
// numbers it gives back, normalised without an element and only trimmed with
// one; "Изход" leaves them as they were.
#include "forest/ui/newpod.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The numbers are CP1251 byte strings inside the program while the literals here are UTF-8, so
// both sides of a comparison of numbers must pass through this.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// One run of the dialog. Captions and typed texts are compared or entered as Unicode, but the
// given and returned numbers go through w().
struct tnumbercase {
    bool otdelonly;
    bool element;
    const char *otdel; // given
    const char *pod;
    const char *caption;
    const char *shownpod; // what the sub-compartment field holds at first
    const char *typedotdel;
    const char *typedpod;
    const char *button;
    const char *otdelout; // given back
    const char *podout;
};

TEST(NumberDialog, GivesTheNumbersBackNormalisedOrTrimmedOnOkOnly)
{
    // Without an element the numbers come back padded, five characters for the compartment and
    // eight for the sub-compartment: "12a" loses its letter and becomes "   12", a lone "б" lands
    // in the eighth place. With an element " 12a " only loses its blanks. The ExitButton rows type
    // 9/9, so getting the given numbers back proves that the typing was dropped.
    const std::vector<tnumbercase> cases{
        {false, false, "", "", "Нов номер на подотдел.", "", "12", "3a", "OKButton", "   12", "    3a  "},
        {false, false, "", "", "Нов номер на подотдел.", "", "12a", "б", "OKButton", "   12", "       б"},
        {false, false, "7", "1", "Редакция на номер на подотдел.", "1", "7", "14", "OKButton", "    7",
         "    14  "},
        {true, false, "7", "", "Нов номер на отдел.", "", "123", "", "OKButton", "  123", "        "},
        {false, true, "", "2", "Номер на външен за подотдел 7/1", "2", " 12a ", " 3a ", "OKButton", "12a",
         "3a"},
        {false, false, "7", "1", "Редакция на номер на подотдел.", "1", "9", "9", "ExitButton", "7", "1"},
        {false, true, "5", "6", "Номер на външен за подотдел 7/1", "6", "9", "9", "ExitButton", "5", "6"},
    };
    // One contour serves all the element rows. Its compartment and name, set below, are where the
    // 7/1 in their captions comes from, not the numbers given to the dialog.
    tcontour *contour = newpodcontour();
    std::unique_ptr<tcontour> owned(contour);
    contour->compartment = "7";
    contour->name = "1";
    int shot = 0;
    for (const tnumbercase &k : cases) {
        SCOPED_TRACE(std::string(k.caption) + " " + k.typedotdel + "/" + k.typedpod + " " + k.button);
        std::string otdel = w(k.otdel), pod = w(k.pod);
        QString caption, shownpod;
        bool podvisible = true;
        int width = 0, wanted = 0;
        // asknumber blocks in its modal loop, so the step is queued beforehand and runs inside
        // that loop. Capturing by reference holds because the call returns within the same round.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            caption = dialog->windowTitle();
            width = dialog->width();
            wanted = dialog->fontMetrics().horizontalAdvance(caption) + 100;
            auto *edit1 = dialog->findChild<QLineEdit *>("Edit1");
            auto *edit2 = dialog->findChild<QLineEdit *>("Edit2");
            ASSERT_NE(edit1, nullptr);
            ASSERT_NE(edit2, nullptr);
            EXPECT_EQ(edit1->text(), QString::fromUtf8(k.otdel));
            shownpod = edit2->text();
            // A picture of each form of the dialog for a look, when KV_SHOTS names a folder.
            if (const char *dir = std::getenv("KV_SHOTS"))
                dialog->grab().save(QString::fromLocal8Bit(dir) + QString("/newpod%1.png").arg(shot++));
            // Must be read before the button is clicked, since a closed dialog has no visible
            // children.
            podvisible = edit2->isVisible();
            edit1->setText(QString::fromUtf8(k.typedotdel));
            edit2->setText(QString::fromUtf8(k.typedpod));
            QTest::mouseClick(dialog->findChild<QPushButton *>(k.button), Qt::LeftButton);
        });
        // otdel and pod are both input and output: the dialog starts from them and overwrites them
        // on OK only.
        const bool ok = TfNewPod::asknumber(nullptr, otdel, pod, k.otdelonly, k.element ? contour : nullptr);
        EXPECT_EQ(ok, std::string(k.button) == "OKButton");
        EXPECT_EQ(caption, QString::fromUtf8(k.caption));
        EXPECT_EQ(shownpod, QString::fromUtf8(k.shownpod));
        EXPECT_EQ(podvisible, !k.otdelonly);
        if (k.element) {
            EXPECT_GE(width, wanted) << "widened to the caption";
        }
        EXPECT_EQ(otdel, w(k.otdelout));
        EXPECT_EQ(pod, w(k.podout));
    }
}

} // namespace
