// Signs on lines through the real main window and map window: a sign placed
// with a click beside a line, shown at once, undone and redone back to the
// same file.
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/gsstore.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/toolbars.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/shell_ui/pixels.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using kvtest::differences;

class SignsAndMergeWindow : public kvtest::teditwindow
{
  protected:
    // Gives the map's state as the bytes of its saved file, so two states can be compared whole.
    // The same copy.a is overwritten by each call, and saved is put to 0 afterwards.
    std::string filebytes(tafile &map)
    {
        const std::string path = enginepath(dir_ / "copy.a");
        EXPECT_TRUE(map.save(path));
        map.saved = 0;
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Sign 141 north of the line y = 0 drawn west to east stands along it (angle 0),
// south of it half round (pi).
TEST_F(SignsAndMergeWindow, ASignClickedBesideALineStandsOnItAndIsUndoneAndRedone)
{
    struct tside {
        const char *what;
        float y;
        double angle;
    };
    // Each side starts from a newly opened map, which is why exactly one sign 141 is expected in
    // both passes.
    for (const tside &side : {tside{"north", 4, 0}, tside{"south", -4, std::numbers::pi}}) {
        SCOPED_TRACE(side.what);
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        const std::string before = filebytes(map);
        const QImage picture = pictures(window).first;

        form_->Setcommand(54);
        ASSERT_EQ(window.currentcommand(), 54);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(54)));
        click(window, at(window, 500, side.y));
        ASSERT_EQ(map.signs(141).count(), 1u);
        // A reference into the map's own signs: it must not be used after the undo below, which
        // takes the sign out.
        const tsign &sign = *map.signs(141).begin();
        float x = 0, y = 0;
        sign.GetPos(x, y);
        // The click was 4 units off the line, yet y must be exactly 0: the sign is moved onto the
        // line. Along the line x may differ by up to 2, since a click lands on a whole pixel.
        EXPECT_NEAR(x, 500, 2);
        EXPECT_EQ(y, 0);
        EXPECT_NEAR(sign.angle(), side.angle, 1e-5);
        EXPECT_EQ(map.saved, 0);
        // The cursor at 0 stands on the one recorded step, not on an empty list: the undo below
        // succeeds from here.
        EXPECT_EQ(map.undo().cursor(), 0);
        EXPECT_FALSE(window.paintpending()) << "the sign is drawn, the map not painted again";
        EXPECT_GT(differences(picture, pictures(window).first), 0) << "the sign shows at once";
        // The command stays for the next sign, its name in the status bar.
        EXPECT_EQ(window.currentcommand(), 54);
        EXPECT_EQ(form_->statuspanel(2).text(), fromwin(mapcommandname(54)));

        const std::string after = filebytes(map);
        // Without this difference the comparisons after undo and redo would prove nothing.
        EXPECT_NE(after, before);
        ASSERT_TRUE(map.undo().undo());
        EXPECT_EQ(filebytes(map), before);
        ASSERT_TRUE(map.undo().redo());
        EXPECT_EQ(filebytes(map), after);

        // filebytes left the flag at 0, so the map is marked as saved before its window is closed.
        map.saved = 1;
        run("&Файл/&Затваряне прозорец");
        QApplication::processEvents();
        // processEvents may leave deferred deletions waiting, so they are delivered here by hand
        // and a closed window does not live on into the next pass.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
