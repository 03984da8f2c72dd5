/*
 * Drives the File menu commands that open, create, add and import map files through a real
 * TMainForm, with fakes for the map windows and the file dialog. SetUp installs a factory that
 * makes fakemapwindow objects and a dialog hook that records the request and returns chosen_. The
 * windows share one call log and one tfakedisk with the fixture. A test therefore sets chosen_ and
 * disk_ first, triggers a menu item with run(), which also lets closing windows finish, and then
 * compares the log, the windows left and the list of last files.
 */
#include "shell/ui/openfiles.h"

#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmdata.h"
#include "shell/lastfiles.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"
#include "tests/shell_ui/quietmapchild.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// What the fake windows know of the files: their extents, and which cannot be read.
struct tfakedisk {
    // Paths are matched exactly, case and spaces included. A readable path without an entry gets
    // the extents 0, 0, 1, 1, so a test lists just the files whose extents it checks.
    std::map<std::string, tfloatrect> extents;
    std::set<std::string> unreadable;
    bool zemimports = true;
};

// A map window with a real collection of map files, reading as the map
// window does: a map file is taken out to read and goes back when read; a
// window left with no map file closes itself from the event loop.
class fakemapwindow : public tquietmapchild
{
  public:
    // Both arguments are kept by reference and must outlive the window; windows already made see
    // later changes to the disk. The window starts with one unnamed current map file, so a first
    // file can be read without newmapfile().
    fakemapwindow(std::vector<std::string> &log, const tfakedisk &disk) : log_(log), disk_(disk)
    {
        files_.push_back(std::make_unique<tafile>());
        cur_ = files_.back().get();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto &map : files_)
            result.push_back(map->name);
        return result;
    }
    tfloatrect shown{};

    int32_t mapfilecount() const override { return int32_t(files_.size()); }
    tafile *mapfile(int32_t index) const override
    {
        return index >= 0 && index < mapfilecount() ? files_[size_t(index)].get() : nullptr;
    }
    tafile *curmapfile() const override { return cur_; }
    void setcurmapfile(tafile *map) override { cur_ = map; }
    // The added map file becomes the current one. FormOpen reads into the current one, so without
    // this call a second read would replace the first file instead of joining it.
    tafile *newmapfile() override
    {
        files_.push_back(std::make_unique<tafile>());
        cur_ = files_.back().get();
        log_.push_back("newmapfile");
        return cur_;
    }
    // Logs the call and leaves the collection alone, so mapfilecount() does not count added files.
    void addmapfile(const std::string &path) override { log_.push_back("addmapfile " + path); }
    // Takes the current map file out of files_, renames it and puts it back at the end, so names()
    // follows the order of reading: A and an empty current file become A, C after reading C. When
    // cur_ is not in files_ there is nothing to read into and the result is false.
    bool FormOpen(const std::string &path) override
    {
        log_.push_back("FormOpen " + path);
        auto current =
            std::find_if(files_.begin(), files_.end(), [this](const auto &m) { return m.get() == cur_; });
        std::unique_ptr<tafile> map;
        if (current != files_.end()) {
            map = std::move(*current);
            files_.erase(current);
        }
        const bool read = !disk_.unreadable.count(path) && map;
        if (read) {
            map->name = path;
            map->extents = disk_.extents.count(path) ? disk_.extents.at(path) : tfloatrect{0, 0, 1, 1};
            files_.push_back(std::move(map));
        } else if (map) {
            // After a failed read the map file leaves the window but stays alive, because cur_ may
            // still point to it.
            outside_.push_back(std::move(map));
        }
        if (files_.empty()) {
            cur_ = nullptr;
            // Queued, so the window still exists when FormOpen returns, with no map file and a
            // null curmapfile(). It closes once run() processes events.
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        }
        return read;
    }
    bool FormOpenZem(const std::string &path) override
    {
        log_.push_back("FormOpenZem " + path);
        // The last four characters give way to .A, so /data/gora.zem becomes /data/gora.A. A
        // failed import keeps the map file and does not close the window, unlike FormOpen.
        if (disk_.zemimports)
            cur_->name = path.substr(0, path.size() - 4) + ".A";
        return disk_.zemimports;
    }
    void showextents(const tfloatrect &extents) override { shown = extents; }

  private:
    std::vector<std::string> &log_;
    const tfakedisk &disk_;
    std::vector<std::unique_ptr<tafile>> files_, outside_;
    tafile *cur_ = nullptr;
};

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class OpenFilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_openfiles");
        std::filesystem::create_directories(folder_);
        setprogramfolder(folder_);
        shellsettings().reset();
        lastfiles().clear();
        settargetavailable(ttarget::files, true);
        // Both hooks capture the fixture, so TearDown must remove them. made_ also keeps windows
        // deleted since: use its size, not its pointers.
        setmapchildfactory([this] {
            auto *window = new fakemapwindow(log_, disk_);
            made_.push_back(window);
            return window;
        });
        // An empty chosen_ stands for a cancelled dialog.
        setfiledialoghook([this](QWidget &, const tfiledialog &dialog) {
            dialogs_.push_back(dialog);
            return chosen_;
        });
        form_ = std::make_unique<TMainForm>();
        form_->setloaddir("/data/");
    }
    void TearDown() override
    {
        // The form goes first, while the hooks, the log and the fake disk its windows refer to
        // still exist.
        form_.reset();
        setfiledialoghook(nullptr);
        setmapchildfactory(nullptr);
        lastfiles().setonchange(nullptr);
        lastfiles().clear();
        setprogramfolder({});
        std::filesystem::remove_all(folder_);
    }

    void run(const char *path)
    {
        QAction *action = form_->menuaction(u(path));
        ASSERT_NE(action, nullptr) << path;
        ASSERT_TRUE(action->isEnabled()) << path;
        action->trigger();
        // Windows close and are freed from the event loop.
        QApplication::processEvents();
        // processEvents() does not deliver DeferredDelete events when no event loop is running, so
        // they are sent by hand; otherwise closed windows would stay alive into the next command.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window that holds the map file; null when none does.
    fakemapwindow *windowwith(const std::string &path) const
    {
        for (fakemapwindow *w : windows())
            for (int32_t i = 0; i < w->mapfilecount(); ++i)
                if (w->mapfile(i)->name == path)
                    return w;
        return nullptr;
    }
    // A closed window is hidden even before it is deleted, so it is left out here. The cast holds
    // because the factory in SetUp makes nothing but fakemapwindow.
    std::vector<fakemapwindow *> windows() const
    {
        std::vector<fakemapwindow *> result;
        for (tmapchild *w : form_->mapwindows())
            if (!w->isHidden())
                result.push_back(static_cast<fakemapwindow *>(w));
        return result;
    }
    fakemapwindow *active() const { return static_cast<fakemapwindow *>(form_->activemapwindow()); }
    // A window of its own with the file read into it.
    fakemapwindow *openalone(const std::string &path)
    {
        chosen_ = {path};
        run("&Файл/Отваряне на прозорец");
        // Cleared so that the test sees its own command alone. The file stays in the list of last
        // files, which later expectations count on.
        log_.clear();
        dialogs_.clear();
        fakemapwindow *window = windowwith(path);
        EXPECT_NE(window, nullptr) << path;
        return window;
    }

    std::filesystem::path folder_;
    std::vector<std::string> log_;
    tfakedisk disk_;
    std::vector<std::string> chosen_;
    std::vector<tfiledialog> dialogs_;
    std::vector<fakemapwindow *> made_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(OpenFilesTest, OpenWindowReadsNewFilesIntoOneWindowAndBringsOpenOnesForward)
{
    disk_.extents["/data/A.a"] = floatrect(0, 0, 10, 10);
    disk_.extents["/data/B.a"] = floatrect(100, 50, 200, 60);
    disk_.extents["/data/C.a"] = floatrect(-5, 20, 0, 30);
    fakemapwindow *other = openalone("/data/B.a");

    // The second name differs from the open /data/B.a in case and by a trailing space, yet counts
    // as the same file.
    chosen_ = {"/data/A.a", "/data/b.A ", "/data/C.a"};
    run("&Файл/Отваряне на прозорец");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].filter, u("*.a (*.a)"));
    EXPECT_EQ(dialogs_[0].folder, "/data/");
    EXPECT_TRUE(dialogs_[0].multiple);

    // The second new file gets an empty map file of its own before it is read.
    EXPECT_EQ(log_, (std::vector<std::string>{"FormOpen /data/A.a", "newmapfile", "FormOpen /data/C.a"}));
    ASSERT_EQ(windows().size(), 2u);
    fakemapwindow *window = windowwith("/data/A.a");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, other);
    EXPECT_EQ(window->names(), (std::vector<std::string>{"/data/A.a", "/data/C.a"}));
    EXPECT_EQ(active(), window);
    // The view covers the two files read: A from 0, 0 to 10, 10 and C from -5, 20 to 0, 30 give
    // -5, 0 to 10, 30. B is in the other window and has no part in it.
    EXPECT_TRUE(window->shown.equals(floatrect(-5, 0, 10, 30)));
    // The window that had B came to the front on the way, showing B whole.
    EXPECT_TRUE(other->shown.equals(floatrect(100, 50, 200, 60)));
    // Newest first. Bringing B forward does not list it again, or it would stand between C and A.
    EXPECT_EQ(lastfiles().paths(), (std::vector<std::string>{"/data/C.a", "/data/A.a", "/data/B.a"}));
}

TEST_F(OpenFilesTest, OpenWindowLeavesNoWindowThatReceivedNothing)
{
    fakemapwindow *other = openalone("/data/B.a");
    // made_ keeps closed windows too, so the difference at the end counts windows created. The two
    // unreadable files need one each, because the first window is already closing when the second
    // file comes up.
    const size_t made = made_.size();

    struct tcase {
        const char *name;
        std::vector<std::string> chosen;
    };
    const tcase cases[] = {
        {"all open already", {"/data/B.a"}},
        {"none readable", {"/data/bad1.a", "/data/bad2.a"}},
        {"cancelled", {}},
    };
    disk_.unreadable = {"/data/bad1.a", "/data/bad2.a"};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        chosen_ = c.chosen;
        run("&Файл/Отваряне на прозорец");
        EXPECT_EQ(windows(), std::vector<fakemapwindow *>{other});
        EXPECT_EQ(lastfiles().paths(), std::vector<std::string>{"/data/B.a"});
    }
    // Nothing was made for the file already open, nor for a cancelled dialog.
    EXPECT_EQ(made_.size() - made, 2u);
}

TEST_F(OpenFilesTest, FilesAfterAFailedFirstReadGetAWindowOfTheirOwn)
{
    // The window made for the first file closes itself when that file cannot
    // be read; the files after it must not go into the closing window.
    disk_.unreadable = {"/data/bad.a"};
    for (const char *path : {"&Файл/Отваряне на прозорец", "&Файл/Отваряне на файл"}) {
        SCOPED_TRACE(path);
        // windows() returns a copy, so the deletions do not disturb the loop. A window left from
        // the first pass would receive the files of the second command.
        for (fakemapwindow *w : windows())
            delete w;
        lastfiles().clear();
        chosen_ = {"/data/bad.a", "/data/A.a", "/data/C.a"};
        run(path);
        ASSERT_EQ(windows().size(), 1u);
        EXPECT_EQ(windows()[0]->names(), (std::vector<std::string>{"/data/A.a", "/data/C.a"}));
        EXPECT_EQ(active(), windows()[0]);
        EXPECT_EQ(lastfiles().paths(), (std::vector<std::string>{"/data/C.a", "/data/A.a"}));
    }
}

TEST_F(OpenFilesTest, OpenFileReadsIntoTheActiveWindowSkippingFilesItHas)
{
    disk_.extents["/data/A.a"] = floatrect(0, 0, 10, 10);
    disk_.extents["/data/C.a"] = floatrect(20, 20, 30, 40);
    fakemapwindow *window = openalone("/data/A.a");

    // Leading space and case aside, the first name is the open /data/A.a, so it is skipped.
    chosen_ = {" /DATA/a.a", "/data/C.a"};
    run("&Файл/Отваряне на файл");
    EXPECT_EQ(dialogs_.at(0).filter, u("*.a (*.a)"));
    EXPECT_TRUE(dialogs_.at(0).multiple);
    // The empty map file comes first and receives the first file read.
    EXPECT_EQ(log_, (std::vector<std::string>{"newmapfile", "FormOpen /data/C.a"}));
    EXPECT_EQ(windows(), std::vector<fakemapwindow *>{window});
    EXPECT_EQ(window->names(), (std::vector<std::string>{"/data/A.a", "/data/C.a"}));
    // The view includes the file the window already had: A's 0, 0, 10, 10 joined with C's 20, 20,
    // 30, 40.
    EXPECT_TRUE(window->shown.equals(floatrect(0, 0, 30, 40)));
    EXPECT_EQ(lastfiles().paths(), (std::vector<std::string>{"/data/C.a", "/data/A.a"}));

    // Only files it has: nothing is read and the window stays, with the empty map file added.
    log_.clear();
    chosen_ = {"/data/C.a"};
    run("&Файл/Отваряне на файл");
    EXPECT_EQ(log_, std::vector<std::string>{"newmapfile"});
    EXPECT_EQ(windows(), std::vector<fakemapwindow *>{window});
    EXPECT_EQ(window->mapfilecount(), 3);
}

TEST_F(OpenFilesTest, OpenFileWithoutAWindowMakesOneAndClosesItWhenNothingIsRead)
{
    disk_.unreadable = {"/data/bad.a"};
    chosen_ = {"/data/bad.a"};
    run("&Файл/Отваряне на файл");
    EXPECT_EQ(made_.size(), 1u);
    EXPECT_TRUE(windows().empty());
    EXPECT_TRUE(lastfiles().empty());

    chosen_ = {"/data/A.a", "/data/C.a"};
    run("&Файл/Отваряне на файл");
    ASSERT_EQ(windows().size(), 1u);
    // No unnamed entry is left: A went into the map file the new window starts with, C into one
    // added for it.
    EXPECT_EQ(windows()[0]->names(), (std::vector<std::string>{"/data/A.a", "/data/C.a"}));
}

TEST_F(OpenFilesTest, NewFileAndAddFileWorkOnTheActiveWindow)
{
    EXPECT_FALSE(form_->menuaction(u("&Файл/Нов файл"))->isEnabled());
    EXPECT_FALSE(form_->menuaction(u("&Файл/Добавяне на файл"))->isEnabled());
    fakemapwindow *window = openalone("/data/A.a");

    run("&Файл/Нов файл");
    EXPECT_EQ(log_, std::vector<std::string>{"newmapfile"});
    EXPECT_EQ(window->mapfilecount(), 2);
    EXPECT_EQ(window->curmapfile(), window->mapfile(1));
    EXPECT_TRUE(dialogs_.empty());

    log_.clear();
    chosen_ = {"/other/X.a", "/third/Y.a"};
    run("&Файл/Добавяне на файл");
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].folder, "/data/");
    EXPECT_TRUE(dialogs_[0].multiple);
    EXPECT_EQ(log_, (std::vector<std::string>{"addmapfile /other/X.a", "addmapfile /third/Y.a"}));
    // The load folder follows each added file.
    EXPECT_EQ(form_->loaddir(), "/third/");
    // Adding files does not list them; the one entry is A, from openalone().
    EXPECT_EQ(lastfiles().size(), 1u);
}

TEST_F(OpenFilesTest, ZemImportOpensANewWindowAndKeepsItOnlyOnSuccess)
{
    for (const char *path : {"&Файл/Import/ZEM 2.10 / 2.11 / 2.12 тест лесоустройство",
                             "Тест/Четене на ZEM v2.10 / 2.11/2.12"}) {
        SCOPED_TRACE(path);
        for (fakemapwindow *w : windows())
            delete w;
        lastfiles().clear();
        dialogs_.clear();
        // The test menu needs a map window of its own.
        if (std::string(path).rfind("Тест", 0) == 0)
            openalone("/data/A.a");
        // The import item starts with no window and an empty list, the test menu with one window
        // and one entry, so this number serves for both counts.
        const size_t before = windows().size();

        disk_.zemimports = false;
        chosen_ = {"/data/bad.zem"};
        run(path);
        EXPECT_EQ(windows().size(), before);
        EXPECT_EQ(lastfiles().size(), before);

        disk_.zemimports = true;
        chosen_ = {"/data/gora.zem"};
        run(path);
        ASSERT_EQ(dialogs_.size(), 2u);
        EXPECT_EQ(dialogs_[1].filter, u("Zem файл (*.zem)"));
        EXPECT_EQ(dialogs_[1].folder, "/data/");
        EXPECT_FALSE(dialogs_[1].multiple);
        ASSERT_EQ(windows().size(), before + 1);
        EXPECT_EQ(active()->curmapfile()->name, "/data/gora.A");
        ASSERT_FALSE(lastfiles().empty());
        // The list has the extension in lower case, while the map file keeps the .A given by the
        // fake.
        EXPECT_EQ(lastfiles().paths()[0], "/data/gora.a");
    }
}

TEST_F(OpenFilesTest, TheOpenButtonOpensAWindow)
{
    chosen_ = {"/data/A.a"};
    // Looked up by action name, since run() finds menu items by their path.
    QAction *open = form_->action("Open");
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    ASSERT_NE(windowwith("/data/A.a"), nullptr);
}

} // namespace
