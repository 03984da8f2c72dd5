// An error inside a command stays in that command: a damaged map file opened
// from the File menu, a check run that fails, a command of a map window that
// raises. Each is told once, and the main window and every other map window,
// unsaved work included, go on.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/openfiles.h"
#include "tests/shell_ui/quietmapchild.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

std::string readbytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CommandErrors : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(loadfonts(), "");
        startengine();
    }
    static void TearDownTestSuite()
    {
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        stopengine();
    }

    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_commanderrors");
        fs::create_directories(dir_ / "data");
        shellsettings().reset();
        shellsettings().datadir = enginepath(dir_ / "data") + "/";
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        registermapchild();
        setfiledialoghook([this](QWidget &, const tfiledialog &) { return chosen_; });
        form_ = std::make_unique<TMainForm>();
        form_->resize(1000, 700);
        form_->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        for (tmapchild *window : form_->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        form_.reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        QApplication::processEvents();
        shellsettings().reset();
        fs::remove_all(dir_);
    }

    // A saved map of a few lines; its text is what the damaged files are cut from.
    std::string makemap(const std::string &name, int32_t lines)
    {
        tafile map;
        for (int32_t i = 0; i < lines; ++i)
            map.insertline(newtwopointline(&map.points(), 1, 100.0f * float(i), 0, 100.0f * float(i), 500),
                           1);
        map.calcextents();
        const std::string path = enginepath(dir_ / name);
        EXPECT_TRUE(map.save(path));
        return path;
    }

    // A saved map whose block list holds a line.
    std::string makeblockmap(const std::string &name)
    {
        tafile map;
        map.insertline(newtwopointline(&map.points(), 1, 0, 0, 500, 500), 1);
        map.blocks().insert(new tblockitem(newtwopointline(&map.points(), 1, 0, 0, 100, 0)));
        map.calcextents();
        const std::string path = enginepath(dir_ / name);
        EXPECT_TRUE(map.save(path));
        return path;
    }

    void run(const char *path)
    {
        QAction *action = form_->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
    }
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static int32_t linecount(tafile &map)
    {
        int32_t n = 0;
        for (tline *l = map.lines(1).head; l; l = l->next)
            ++n;
        return n;
    }

    // Opens the good map through the menu and gives it an unsaved line.
    TMDIChild *openkept()
    {
        kept_ = makemap("kept.a", 3);
        chosen_ = {kept_};
        run("&Файл/Отваряне на прозорец");
        auto *window = dynamic_cast<TMDIChild *>(form_->activemapwindow());
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        tafile &map = *window->curmapfile();
        map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 900, 1000), 1);
        map.markchanged();
        return window;
    }

    fs::path dir_;
    std::string kept_;
    std::vector<std::string> chosen_;
    std::unique_ptr<TMainForm> form_;
};

// A map file cut short and one of garbage, opened from the File menu by both
// of its open commands while another map with unsaved edits is open: one
// message naming the file, no window left for it, the other map untouched,
// still painting and saving.
TEST_F(CommandErrors, ADamagedMapFileFromTheFileMenuIsToldOnceAndTheOtherMapsGoOn)
{
    const std::string good = readbytes(makemap("full.a", 40));
    // Cut inside the lines section, after the header: the reader runs out
    // mid-record, on the file's last line.
    const std::string cut = good.substr(0, good.size() / 2);
    const int64_t cutlines = std::count(cut.begin(), cut.end(), '\n') + (cut.back() == '\n' ? 0 : 1);
    // A number of the block list that is not one: the reader stops at its line.
    std::string badnumber = readbytes(makeblockmap("blocks.a"));
    const std::size_t record = badnumber.find("\nL ", badnumber.find("0 BeginBlocks"));
    ASSERT_NE(record, std::string::npos);
    badnumber.replace(badnumber.find_first_of("0123456789", record), 1, "x");
    const int64_t badline = std::count(badnumber.begin(), badnumber.begin() + long(record), '\n') + 2;
    ASSERT_LT(badline, std::count(badnumber.begin(), badnumber.end(), '\n'));
    struct tcase {
        const char *what;
        const char *command;
        std::string content;
        int64_t line;
    } cases[] = {
        {"truncated, new window", "&Файл/Отваряне на прозорец", cut, cutlines},
        {"truncated, active window", "&Файл/Отваряне на файл", cut, cutlines},
        {"garbage, new window", "&Файл/Отваряне на прозорец", std::string(5000, '\x7f') + "\r\n1 2 3", 2},
        {"garbage, active window", "&Файл/Отваряне на файл", "V5.61 \r\n" + std::string(300, 'x'), 2},
        {"bad number, new window", "&Файл/Отваряне на прозорец", badnumber, badline},
    };
    QPointer<TMDIChild> kept = openkept();
    ASSERT_FALSE(kept.isNull());
    tafile *keptmap = kept->curmapfile();
    // The damaged file lies in a folder of its own, which a failed open must
    // leave as it was: no project tables, no companions.
    const fs::path badfolder = dir_ / "damaged";
    fs::create_directories(badfolder);
    const std::string bad = enginepath(badfolder / "bad.a");
    const auto folderfiles = [&badfolder] {
        std::vector<std::string> names;
        for (const fs::directory_entry &e : fs::directory_iterator(badfolder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const tcase &c : cases) {
        std::ofstream(badfolder / "bad.a", std::ios::binary | std::ios::trunc) << c.content;
        form_->mdiarea().setActiveSubWindow(kept);
        tscriptedasker answers;
        taskerscope scope(&answers);
        chosen_ = {bad};
        run(c.command);
        settle();

        ASSERT_EQ(answers.asked().size(), 1u) << c.what;
        const std::string &text = answers.asked()[0].text;
        EXPECT_NE(text.find(bad + std::string(", ред "_w) + std::to_string(c.line) + ": "), std::string::npos)
            << c.what << ": " << text;
        // In Bulgarian, not the reader's own English.
        EXPECT_EQ(text.find("Read beyond"), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.find("Invalid"), std::string::npos) << c.what << ": " << text;

        // Nothing of the bad file is left in a window.
        ASSERT_FALSE(kept.isNull()) << c.what;
        EXPECT_EQ(form_->mapwindows().size(), 1u) << c.what;
        EXPECT_FALSE(kept->hasmapfile(bad)) << c.what;
        bool found = false;
        for (int32_t i = 0; i < kept->mapfilecount(); ++i)
            found = found || kept->mapfile(i) == keptmap;
        ASSERT_TRUE(found) << c.what;
        EXPECT_EQ(keptmap->saved, 0) << c.what;
        EXPECT_EQ(linecount(*keptmap), 4) << c.what;
        EXPECT_EQ(folderfiles(), std::vector<std::string>{"bad.a"}) << c.what;
    }

    // Added to the kept map: what was read stays in it, the map keeps its
    // place and is unsaved.
    {
        std::ofstream(badfolder / "bad.a", std::ios::binary | std::ios::trunc) << cut;
        kept->setcurmapfile(keptmap);
        tscriptedasker answers;
        taskerscope scope(&answers);
        chosen_ = {bad};
        run("&Файл/Добавяне на файл");
        settle();
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_NE(answers.asked()[0].text.find(bad + std::string(", ред "_w)), std::string::npos);
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(kept->curmapfile(), keptmap);
        EXPECT_GE(linecount(*keptmap), 4);
        EXPECT_EQ(keptmap->saved, 0);
    }

    // The program goes on: the kept map paints and saves its edits.
    kept->setcurmapfile(keptmap);
    kept->redraw();
    kept->paintnow();
    EXPECT_NE(kept->cachedpicture(), nullptr);
    {
        tscriptedasker answers;
        taskerscope scope(&answers);
        kept->FormSAVE();
        EXPECT_TRUE(answers.asked().empty());
    }
    EXPECT_EQ(keptmap->saved, 1);
    tafile reread;
    ASSERT_TRUE(reread.open(kept_, nullptr, 0, 0, false));
    EXPECT_EQ(linecount(reread), linecount(*keptmap));
}

// The data test from the menu on a map whose check run fails: told once, the
// map and its window stay.
TEST_F(CommandErrors, AFailingCheckRunFromTheMenuIsToldOnce)
{
    QPointer<TMDIChild> kept = openkept();
    ASSERT_FALSE(kept.isNull());
    tafile *keptmap = kept->curmapfile();
    tsitecheckhooks &hooks = sitecheckhooks();
    const tsitecheckhooks saved = hooks;
    hooks.checksitedata = [](tafile &, tcheckprogress *, Terrdbfile &) { collectionerror(); };
    tscriptedasker answers;
    {
        taskerscope scope(&answers);
        run("Тест/Тест на данните");
        settle();
    }
    hooks = saved;
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_NE(answers.asked()[0].text.find("Тест на данните"_w), std::string::npos)
        << answers.asked()[0].text;
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->curmapfile(), keptmap);
    EXPECT_EQ(linecount(*keptmap), 4);
    kept->paintnow();
    EXPECT_NE(kept->cachedpicture(), nullptr);
}

// A map window whose commands raise, as any command of a map window may.
class traisingwindow : public tquietmapchild
{
  public:
    explicit traisingwindow(std::exception_ptr error) : error_(std::move(error)) {}
    int32_t mapfilecount() const override { return 1; }
    tafile *mapfile(int32_t index) const override { return index == 0 ? map_.get() : nullptr; }
    tafile *curmapfile() const override { return map_.get(); }
    bool mapfilemaybechanged() const override { return true; }
    void datatest(bool) override { std::rethrow_exception(error_); }
    void sitetest() override { std::rethrow_exception(error_); }
    void FormSAVE() override { std::rethrow_exception(error_); }
    void showerrors() override { std::rethrow_exception(error_); }

  private:
    std::exception_ptr error_;
    std::unique_ptr<tafile> map_ = std::make_unique<tafile>();
};

// Whatever a menu command raises is told once, in Bulgarian, with the
// command's name; the window and the program stay.
TEST_F(CommandErrors, AnErrorOfAMenuCommandIsToldWithTheCommand)
{
    struct tcase {
        const char *path;
        const char *caption;
        std::exception_ptr error;
        std::string_view reason;
    } cases[] = {
        {"Тест/Тест на данните", "Тест на данните",
         std::make_exception_ptr(tgeneralerror("collection error")), "индекс извън списъка"_w},
        {"Тест/Тест месторастене, почва, състав и др.", "Тест месторастене",
         std::make_exception_ptr(std::bad_alloc()), "няма достатъчно памет"_w},
        {"&Файл/Запис на файл", "Запис на файл", std::make_exception_ptr(tgeneralerror("Disk write error")),
         "грешка при запис на диска"_w},
        {"Списък с грешките", "Списък с грешките", std::make_exception_ptr(std::out_of_range("vector")),
         "vector"},
    };
    for (const tcase &c : cases) {
        QPointer<tmapchild> window;
        setmapchildfactory([&] { return window = new traisingwindow(c.error); });
        form_->newmapwindow();
        ASSERT_FALSE(window.isNull());
        form_->mdiarea().setActiveSubWindow(window);
        form_->UpdateMenuItems();
        tscriptedasker answers;
        {
            taskerscope scope(&answers);
            run(c.path);
        }
        ASSERT_EQ(answers.asked().size(), 1u) << c.path;
        const std::string &text = answers.asked()[0].text;
        EXPECT_NE(text.find(cp1251::fromutf8(c.caption)), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_FALSE(window.isNull()) << c.path;
        delete window.data();
    }
}

} // namespace
