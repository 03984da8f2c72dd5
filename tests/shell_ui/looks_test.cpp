// What the user sees of the program before any work: Qt's own texts in
// Bulgarian, a first window that shows its whole menu and bars, file names
// as the file system spells them, file dialogs that start where the data is,
// and no menu item or button that does nothing.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/edit/selection.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "shell/lastfiles.h"
#include "shell/settings.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/toolbars.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------

TEST(QtTexts, StandardButtonsAndTheFileDialogAreBulgarianAfterStartUp)
{
    QTranslator *translator = installqttranslations();
    ASSERT_NE(translator, nullptr) << "Qt's translations (Debian qt6-translations-l10n) are missing";
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), u("Добре"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), u("Отказ"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), u("Запазване"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(u("Име на &файла:"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.contains(u("Файлове от тип:"))) << labels.join(QLatin1Char('|')).toStdString();
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// ---------------------------------------------------------------------------

class FirstStart : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_firststart");
        fs::create_directories(folder_);
        setprogramfolder(folder_);
        shellsettings().reset();
        shelloptions().windowstate = 0;
    }
    void TearDown() override
    {
        setprogramfolder({});
        fs::remove_all(folder_);
    }
    // The menu's and the shown bars' extension buttons ("»") that are shown.
    static QStringList folded(QMainWindow &form)
    {
        QStringList names;
        for (QToolButton *b : form.findChildren<QToolButton *>())
            if ((b->objectName() == QStringLiteral("qt_menubar_ext_button") ||
                 b->objectName() == QStringLiteral("qt_toolbar_ext_button")) &&
                b->isVisible())
                names << (b->parentWidget() ? b->parentWidget()->objectName() : QString());
        return names;
    }
    fs::path folder_;
};

TEST_F(FirstStart, TheWindowShowsTheWholeMenuAndItsBarsUnfoldedOrIsMaximised)
{
    // The screen the program starts on: the offscreen screen is too narrow for the menu.
    {
        TMainForm form;
        form.show();
        QApplication::processEvents();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (screen.width() < form.menuwidth())
            EXPECT_TRUE(form.isMaximized());
        else
            EXPECT_TRUE(folded(form).isEmpty()) << folded(form).join(QLatin1Char(' ')).toStdString();
    }
    // A screen wide enough: the window is as wide as the menu, and the bars
    // shown at the start stand in rows, none folded.
    {
        TMainForm form;
        form.fitfirststart(QRect(0, 0, 1280, 800));
        EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
        // Laid out and shown, but not on the offscreen screen, which is narrower.
        form.setAttribute(Qt::WA_DontShowOnScreen);
        form.show();
        QApplication::processEvents();
        EXPECT_GE(form.width(), 790);
        EXPECT_GE(form.width(), form.menuwidth());
        EXPECT_LE(form.width(), 1280);
        EXPECT_GE(form.centralWidget()->height(), 444);
        const QPoint offcentre = form.geometry().center() - QRect(0, 0, 1280, 800).center();
        EXPECT_LE(offcentre.manhattanLength(), 4);
        EXPECT_TRUE(form.toolbars()->bar(tbar::standard)->isVisible());
        EXPECT_TRUE(folded(form).isEmpty()) << folded(form).join(QLatin1Char(' ')).toStdString();
    }
    // Too narrow for the menu: maximised.
    {
        TMainForm form;
        form.fitfirststart(QRect(0, 0, 640, 480));
        EXPECT_TRUE(form.isMaximized());
    }
}

// ---------------------------------------------------------------------------

// The real main window and map windows over an imported project.
class RealWindows : public ::testing::Test
{
  protected:
    static const fs::path &programcopy()
    {
        static const fs::path copy = kvtest::uniquetempdir("kv_looks_program");
        return copy;
    }
    static void SetUpTestSuite()
    {
        fs::copy(fs::path(KV_FIXTURES) / ".." / ".." / "resources", programcopy(),
                 fs::copy_options::recursive);
        setprogramfolder(programcopy());
        ASSERT_EQ(loadfonts(), "");
        startengine();
    }
    static void TearDownTestSuite()
    {
        stopengine();
        setprogramfolder({});
        fs::remove_all(programcopy());
    }
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_looks");
        fs::create_directories(dir / "Data");
        fs::create_directories(dir / "In");
        shellsettings().reset();
        shelloptions().loaddir.clear();
        shellsettings().datadir = enginepath(dir / "Data") + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        setfiledialoghook([this](QWidget &, const tfiledialog &request) {
            dialogs.push_back(request);
            std::vector<std::string> files = chosen;
            chosen.clear();
            return files;
        });
        form = std::make_unique<TMainForm>();
        form->resize(1100, 760);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        shelloptions().loaddir.clear();
        fs::remove_all(dir);
    }

    // A small generated project imported from the menu; its map's path.
    std::string importproject(const char *name)
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 3;
        const fs::path file = dir / "In" / name;
        std::ofstream(file, std::ios::binary) << generatezem(options).text;
        chosen = {enginepath(file)};
        trigger("&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство");
        auto *window = dynamic_cast<TMDIChild *>(form->activemapwindow());
        EXPECT_NE(window, nullptr);
        if (!window)
            return {};
        settle(*window);
        return window->curmapfile()->name;
    }
    void trigger(const char *path)
    {
        QAction *action = form->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
    }
    static void settle(TMDIChild &window)
    {
        for (int i = 0; i < 500 && window.paintpending(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    void closeall()
    {
        for (QMdiSubWindow *w : form->mdiarea().subWindowList())
            delete w;
        QApplication::processEvents();
    }

    fs::path dir;
    std::unique_ptr<TMainForm> form;
    std::vector<tfiledialog> dialogs;
    std::vector<std::string> chosen;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

TEST_F(RealWindows, FileNamesAreComparedUpperCasedButShownAsTheFileSystemSpellsThem)
{
    const std::string map = importproject("Gora.zem");
    ASSERT_FALSE(map.empty());
    ASSERT_TRUE(fs::exists(nativepath(map)));
    const std::string spelled = enginepath(findfile(map));
    EXPECT_NE(spelled.find("Gora"), std::string::npos) << spelled;
    ASSERT_EQ(lastfiles().size(), 1u);
    EXPECT_EQ(lastfiles().paths()[0], spelled);
    closeall();

    // An upper-cased name (an older last-files list, the project register)
    // opens the file and is shown as the file system spells it.
    form->openinnewwindow(cp1251::uppercase(map));
    auto *window = dynamic_cast<TMDIChild *>(form->activemapwindow());
    ASSERT_NE(window, nullptr);
    settle(*window);
    EXPECT_EQ(window->curmapfile()->name, spelled);
    EXPECT_TRUE(window->windowTitle().startsWith(fromwin(spelled))) << window->windowTitle().toStdString();
    ASSERT_EQ(lastfiles().size(), 1u);
    EXPECT_EQ(lastfiles().paths()[0], spelled);

    // The same file in other letters is the same file: its window comes
    // forward, no second one opens, the list keeps one entry.
    form->openfile("  " + cp1251::uppercase(spelled) + " ");
    EXPECT_EQ(form->mapwindows().size(), 1u);
    EXPECT_EQ(lastfiles().paths(), std::vector<std::string>{spelled});
    // A message names the file as it was asked for.
    const std::string missing = enginepath(dir / "In" / "Липсва.A");
    asker.clear();
    form->openfile(missing);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_NE(asker.asked()[0].text.find(missing), std::string::npos);
}

TEST_F(RealWindows, FileDialogsStartInTheDataFolderThenWhereTheLastOneEnded)
{
    trigger("&Файл/Отваряне на прозорец");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].folder, enginepath(dir / "Data") + "/");

    const std::string map = importproject("Les.zem");
    ASSERT_FALSE(map.empty());
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].folder, enginepath(dir / "Data") + "/");
    std::string folder, name, extension;
    splitpathname(enginepath(dir / "In" / "Les.zem"), folder, name, extension);
    EXPECT_EQ(form->loaddir(), folder);

    trigger("&Файл/Отваряне на файл");
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].folder, folder);
}

} // namespace
