/*
 * Drives the tools behind a map window (locating findings, marking, cards, single tests,
 * archiving, transformation) on a small generated forest project. The engine starts once for the
 * main fixture on a private copy of the resources, while each test gets its own window and data
 * folder. Forms are replaced by fakes that log what they are asked, questions by scripted answers,
 * and dialogs by hooks. A typical test imports the project, picks a target from the generator's
 * manifest, calls a tool or sends a click converted from map to device coordinates, and then reads
 * back the marks, the view and the logs. Services, hooks and settings are process-wide, so the
 * fixtures or the tests clear them again. A second, lighter fixture opens the main form without
 * importing a project, to test menu and toolbar states.
 */
#include "shell/ui/childtools.h"

#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "geodesy/affine.h"
#include "geodesy/transtable.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/checks/checkstartup.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/findings/errors.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/gsstore.h"
#include "project/tables/projdbfile.h"
#include "project/tables/projects.h"
#include "project/tables/tablelayer.h"
#include "shell/cardsvc.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/toolbars.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// What the forms are asked to open.
class tfakechoosers : public tchooserservice
{
  public:
    // With a choice set, the contour becomes the map's current one and the call reports success.
    // Without one it behaves like a cancelled form and leaves the current contour alone.
    bool choosepod(tmapwindow &, tafile &map) override
    {
        log.push_back("choosepod");
        if (choice)
            map.curcontour = choice;
        return choice != nullptr;
    }
    // Accepts whatever the test put into typed, even when that is empty.
    bool enterpod(tmapwindow &, tafile &, std::string &name) override
    {
        name = typed;
        return true;
    }
    // The remaining choosers behave as if the user cancelled.
    bool chooseotd(tmapwindow &, tafile &) override { return false; }
    bool newotd(tmapwindow &, tafile &) override { return false; }
    bool asknumber(tmapwindow &, std::string &, std::string &, bool, const tgobject *) override
    {
        return false;
    }

    std::vector<std::string> log;
    tcontour *choice = nullptr;
    std::string typed;
};

// Turns each card request into one line of text, so a single comparison checks the kind of card,
// its arguments and their padding. For example, compartment "   12", sub-compartment "a" and no
// page give "pod[   12][a][]".
class tfakecards : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &otdel, const std::string &pod,
                      const std::string &page) override
    {
        log.push_back("pod[" + otdel + "][" + pod + "][" + page + "]");
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &otdel) override
    {
        log.push_back("otd[" + otdel + "]");
    }
    // These cards are logged by kind only; their numbers are dropped.
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override { log.push_back("lcontur"); }
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override { log.push_back("lovishte"); }
    void lrajoncard(tafile &, int32_t, int32_t) override { log.push_back("lrajon"); }

    std::vector<std::string> log;
};

std::string enginetext(const fs::path &p)
{
    return enginepath(p);
}

// A small project imported from a generated exchange file into a temporary
// data folder, shown in a map window, with the engine set up as the program
// sets it up at its start.
class ChildTools : public ::testing::Test
{
  protected:
    // The engine runs on a copy of the program's resources, so that the
    // register tables it makes stay out of the build.
    static fs::path programcopy()
    {
        // Being static, the path is made up once, so suite setup and teardown work on the same
        // folder.
        static const fs::path copy = kvtest::uniquetempdir("kv_childtools_program");
        return copy;
    }
    static void SetUpTestSuite()
    {
        // Leftovers go first, because fs::copy without an overwrite option fails on a file that
        // already exists.
        fs::remove_all(programcopy());
        fs::copy(fs::path(KV_FIXTURES) / ".." / ".." / "resources", programcopy(),
                 fs::copy_options::recursive);
        // Both folders must lead to the copy before the fonts are loaded and the engine starts.
        setprogramfolder(programcopy());
        enginevars().workfolder = enginepath(programcopy()) + "/";
        ASSERT_EQ(loadfonts(), "");
        startengine();
    }
    static void TearDownTestSuite()
    {
        // The project service and the marker store are withdrawn before the engine stops.
        setprojectservice(nullptr);
        seterrmarkerstore(nullptr);
        stopengine();
        setprogramfolder({});
        enginevars().workfolder.clear();
        // The copy is deleted last, when the engine has stopped and no folder setting leads to it
        // any more.
        fs::remove_all(programcopy());
    }

    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_childtools");
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "in");
        shellsettings().reset();
        // Set after reset(), which would otherwise discard it. The slash is added by hand, as for
        // the work folder.
        shellsettings().datadir = enginetext(dir / "data") + "/";
        // Tests start without forms; one that needs them registers its own fakes.
        setcardservice(nullptr);
        setchooserservice(nullptr);
        window = std::make_unique<TMDIChild>();
        window->resize(800, 600);
        window->show();
        // Lets the window take its shown size, on which the conversion between map and device
        // coordinates depends.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window goes while its settings and data folder still exist.
        window.reset();
        // The fakes are locals of the test bodies, so a pointer left registered would dangle in
        // the next test.
        setcardservice(nullptr);
        setchooserservice(nullptr);
        QApplication::processEvents();
        shellsettings().reset();
        fs::remove_all(dir);
    }

    // Imports the generated file into the window's current map file.
    void importproject(int32_t compartments = 3, int32_t subs = 4)
    {
        tzemgenoptions options;
        options.compartments = compartments;
        options.subcompartments = subs;
        options.hunting = false;
        generated = generatezem(options);
        const fs::path file = dir / "in" / "proj.zem";
        std::ofstream(file, std::ios::binary) << generated.text;
        // Questions raised during the import go to this asker, which has no answers prepared, and
        // not to a message box that would wait for a user.
        tscriptedasker answers;
        taskerscope scope(&answers);
        ASSERT_TRUE(importforestzem(*window->curmapfile(), enginetext(file), nullptr));
        // Tests start from a view of the whole map, which the zoom checks compare against.
        window->canvas()->showrect(window->curmapfile()->extents);
        window->redraw();
    }
    tafile &map() { return *window->curmapfile(); }
    // The manifest holds Windows-encoded names and the map MIK-encoded ones, hence the conversion.
    // Null when no such sub-compartment is found, so tests assert the result before using it.
    tcontour *contourof(const tzemgensub &sub)
    {
        tcontour *contour = nullptr;
        map().findpodotdeltrim(sub.otdel, wintomik(sub.pod), contour);
        return contour;
    }
    tfloatrect view() { return window->canvas()->worldwindow(); }
    static bool same(const tfloatrect &a, const tfloatrect &b) { return a.equals(b); }

    fs::path dir;
    std::unique_ptr<TMDIChild> window;
    // Filled by importproject(); the manifest is of no use before that.
    tzemgenfile generated;
};

TEST_F(ChildTools, SingleTestsWriteTheMapsErrorTable)
{
    ASSERT_NO_FATAL_FAILURE(importproject());
    // Both names are read before the tests run, so a test that renamed the exchange file would be
    // caught below.
    const std::string table = Terrdbfile::tablefile(errortableowner(map()));
    const std::string exchange = map().exchangefile;
    ASSERT_FALSE(exchange.empty());
    naturatest(*window);
    sitetest(*window);
    hcvtest(*window);
    test1gt(*window);
    EXPECT_EQ(map().exchangefile, exchange) << "an exchange-file name is kept";
    EXPECT_TRUE(fs::exists(findfile(table))) << table;
    // Qt keeps override cursors on a stack, so one left behind by any of the four tests would
    // still show here.
    EXPECT_FALSE(QApplication::overrideCursor()) << "the hourglass is gone after the test";
}

TEST_F(ChildTools, SingleTestOnAMapFileNamesTheTableAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(importproject(1, 2));
    // Without an exchange-file name the test has to derive one from the map's own name.
    map().exchangefile.clear();
    const std::string folder = enginetext(dir / "data" / "plain");
    fs::create_directories(dir / "data" / "plain");
    // Only the name is set and no map file is written. The folder must exist, since the table is
    // expected in it, while the derived exchange name is just the last part, "plain.a".
    map().name = folder + "/plain.a";
    hcvtest(*window);
    EXPECT_EQ(map().exchangefile, "plain.a");
    EXPECT_TRUE(fs::exists(findfile(Terrdbfile::tablefile(map().name))))
        << "the table lies beside the map, not in the process's folder";
}

TEST_F(ChildTools, LocatingAFindingZoomsToItAndMarksIt)
{
    ASSERT_NO_FATAL_FAILURE(importproject());
    const tzemgensub &sub = generated.manifest.subcompartments.back();
    tcontour *target = contourof(sub);
    ASSERT_NE(target, nullptr);
    const tfloatrect whole = view();
    // Code 240 leads to the map; code 151, used in the card test further down, opens a card. A
    // finding carries normalized names, so the manifest's names go through normotdel and normpod.
    terror finding(240, normotdel(sub.otdel), normpod(sub.pod), 0, 0, 0, 0, 0, "", "", "");
    showfinding(*window, finding);
    EXPECT_EQ(map().curcontour, target);
    EXPECT_EQ(window->markedcontour(), target);
    EXPECT_TRUE(window->hasoverlay("mark"));
    tfloatrect bounds;
    ASSERT_TRUE(podotdelbounds(*target, bounds));
    // This check and the area check below need each other: a view left unchanged would pass this
    // one, and a zoom to the wrong place would pass the other.
    EXPECT_TRUE(view().containsrect(bounds));
    float ww = 0, wh = 0, vw = 0, vh = 0;
    whole.size(ww, wh);
    view().size(vw, vh);
    EXPECT_LT(vw * vh, ww * wh) << "the view closed in on the sub-compartment";

    // Already in view and not forced: only the mark moves.
    const tzemgensub &other = generated.manifest.subcompartments.front();
    window->canvas()->showrect(whole);
    // Read back from the canvas, so the comparison does not depend on how showrect fitted the
    // rectangle to the window.
    const tfloatrect before = view();
    showbynumber(*window, other.otdel, wintomik(other.pod), false);
    EXPECT_TRUE(same(view(), before));
    EXPECT_EQ(window->markedcontour(), contourof(other));
}

// A marked contour or compartment that leaves the map leaves the window's
// marks at once: deleted by the single delete (command 50) and then freed by
// the history, or freed by a card's delete. A mark kept would be painted from
// freed memory at the next repaint.
TEST_F(ChildTools, WhatLeavesTheMapLeavesTheWindowsMarks)
{
    ASSERT_NO_FATAL_FAILURE(importproject(2, 3));
    const tzemgensub &sub = generated.manifest.subcompartments.front();
    tcontour *contour = contourof(sub);
    ASSERT_NE(contour, nullptr);
    showbynumber(*window, sub.otdel, wintomik(sub.pod), false);
    ASSERT_EQ(window->markedcontour(), contour);

    // Its label in the middle of its box, away from its lines, closed in on:
    // the click picks it.
    contour->labelx = (contour->bounds.Left + contour->bounds.Right) / 2;
    contour->labely = (contour->bounds.Top + contour->bounds.Bottom) / 2;
    map().markchanged();
    // A square of 100 by 100 map units around the label. The view must be set and drawn before the
    // click, because todevice converts by the current view.
    window->canvas()->showrect(
        floatrect(contour->labelx - 50, contour->labely - 50, contour->labelx + 50, contour->labely + 50));
    window->redraw();
    QApplication::processEvents();
    window->SelectMapCommand(50);
    ASSERT_EQ(window->currentcommand(), 50);
    ASSERT_EQ(window->markedcontour(), contour);
    // One answer is enough, as the delete asks a single question; the count below confirms it.
    tscriptedasker answers({mrYes});
    taskerscope scope(&answers);
    tmouseevent e;
    e.button = tmousebutton::left;
    window->canvas()->todevice(contour->labelx, contour->labely, e.x, e.y);
    window->commands()->FormMouseDown(e);
    ASSERT_EQ(answers.asked().size(), 1u);
    // The contour is out of the map, but the undo history still holds the object, so the mark has
    // to be gone already at this point.
    ASSERT_EQ(map().otdelofcontour(contour), nullptr) << "deleted";
    EXPECT_EQ(window->markedcontour(), nullptr);
    EXPECT_FALSE(window->hasoverlay("mark"));
    // Clearing the history frees the contour, and the repaint that follows must manage without it.
    map().undo().clear();
    window->redraw();
    QApplication::processEvents();

    // Regeneration (75) deletes the marked contour before the new one is
    // built; a regeneration left unfinished leaves no mark on the freed one.
    const tzemgensub &second = generated.manifest.subcompartments[1];
    tcontour *regenerated = contourof(second);
    ASSERT_NE(regenerated, nullptr);
    showbynumber(*window, second.otdel, wintomik(second.pod), false);
    ASSERT_EQ(window->markedcontour(), regenerated);
    regenerated->labelx = (regenerated->bounds.Left + regenerated->bounds.Right) / 2;
    regenerated->labely = (regenerated->bounds.Top + regenerated->bounds.Bottom) / 2;
    window->canvas()->showrect(floatrect(regenerated->labelx - 50, regenerated->labely - 50,
                                         regenerated->labelx + 50, regenerated->labely + 50));
    window->redraw();
    QApplication::processEvents();
    // Command 75 is selected with a chooser registered. With no choice set, the fake answers every
    // choosepod as cancelled.
    tfakechoosers choosers;
    setchooserservice(&choosers);
    window->SelectMapCommand(75);
    ASSERT_EQ(window->currentcommand(), 75);
    answers.answer(mrYes);
    // Drops the questions recorded so far, so the count after the click starts from zero again.
    answers.clear();
    // Copied now, because the click deletes the contour and the expected question still needs its
    // name.
    const std::string name = regenerated->GetName();
    window->canvas()->todevice(regenerated->labelx, regenerated->labely, e.x, e.y);
    window->commands()->FormMouseDown(e);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, std::string("Желаете ли да регенерирате "_w) + name + "?");
    ASSERT_EQ(map().otdelofcontour(regenerated), nullptr) << "deleted for the new build";
    EXPECT_EQ(window->markedcontour(), nullptr);
    EXPECT_FALSE(window->hasoverlay("mark"));
    // The unfinished command is left before its chooser is withdrawn.
    window->SelectMapCommand(0);
    setchooserservice(nullptr);
    window->redraw();
    QApplication::processEvents();
    map().undo().clear();

    // The compartment of another sub-compartment, marked, dropped as a card drops it.
    const tzemgensub &other = generated.manifest.subcompartments.back();
    tcontour *kept = contourof(other);
    ASSERT_NE(kept, nullptr);
    window->setmarkedotdel(kept->owner);
    showbynumber(*window, other.otdel, wintomik(other.pod), false);
    ASSERT_EQ(window->markedcontour(), kept);
    // The contour goes together with its compartment, so both marks and the map's current contour
    // must be cleared. From here on, kept and its owner must not be dereferenced.
    ASSERT_TRUE(map().dropotdel(kept->owner->name));
    EXPECT_EQ(window->markedcontour(), nullptr);
    EXPECT_EQ(window->markedotdel(), nullptr);
    EXPECT_EQ(map().curcontour, nullptr);
    window->redraw();
    QApplication::processEvents();
}

TEST_F(ChildTools, UnknownNamesChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(importproject());
    const tzemgensub &sub = generated.manifest.subcompartments.front();
    // Sets a known view, mark and current compartment, against which the failed lookups are
    // compared.
    showbynumber(*window, sub.otdel, wintomik(sub.pod), true);
    tcontour *marked = window->markedcontour();
    ASSERT_NE(marked, nullptr);
    totdel *otdel = map().curotdel;
    const tfloatrect before = view();
    const tzemgensub &last = generated.manifest.subcompartments.back();
    // The compartment exists, the sub-compartment does not.
    showbynumber(*window, last.otdel, "zz9", true);
    // Both lookups are forced, so an unchanged view means that the name was not found and not that
    // the target was already in sight.
    showbynumber(*window, "999", "", true);
    EXPECT_TRUE(same(view(), before));
    EXPECT_EQ(window->markedcontour(), marked);
    EXPECT_EQ(map().curcontour, marked);
    EXPECT_EQ(map().curotdel, otdel);
}

TEST_F(ChildTools, MarksMoveBetweenContourAndCompartment)
{
    ASSERT_NO_FATAL_FAILURE(importproject());
    const tzemgensub &sub = generated.manifest.subcompartments.front();
    tcontour *contour = contourof(sub);
    ASSERT_NE(contour, nullptr);
    markcontour(*window, contour);
    // Repeated on purpose: marking the same contour again must keep the mark, not toggle it off.
    markcontour(*window, contour);
    EXPECT_EQ(window->markedcontour(), contour);
    EXPECT_EQ(window->markedotdel(), nullptr);
    // An empty sub-compartment name addresses the compartment itself, whose mark replaces the
    // contour's.
    showbynumber(*window, sub.otdel, "", true);
    EXPECT_EQ(window->markedcontour(), nullptr);
    ASSERT_NE(window->markedotdel(), nullptr);
    // The map stores the number padded with blanks while the manifest does not, so it is trimmed
    // before comparing.
    EXPECT_EQ(trimblanks(window->markedotdel()->name), sub.otdel);
    EXPECT_EQ(map().curotdel, window->markedotdel());
}

TEST_F(ChildTools, CardsOpenThroughTheFormsOnly)
{
    ASSERT_NO_FATAL_FAILURE(importproject());
    const tzemgensub &sub = generated.manifest.subcompartments.front();
    tcontour *contour = contourof(sub);
    ASSERT_NE(contour, nullptr);

    // Without the forms the contour is made current and marked, nothing opens.
    showcard(*window, contour, true);
    EXPECT_EQ(window->markedcontour(), contour);
    // With no chooser registered, the choice counts as cancelled.
    EXPECT_FALSE(choosepodotdel(*window));

    tfakecards cards;
    setcardservice(&cards);
    showcard(*window, contour, true);
    std::string padded = sub.otdel;
    // The card gets the number right-aligned in five characters, so "12" becomes "   12". The
    // number must not be longer than five, as the subtraction is unsigned.
    padded.insert(0, 5 - padded.size(), ' ');
    ASSERT_EQ(cards.log.size(), 1u);
    EXPECT_EQ(cards.log[0], "pod[" + padded + "][" + normpod(sub.pod) + "][]");

    // A finding of another code opens the card on the code's page; one
    // without a sub-compartment opens the compartment card.
    cards.log.clear();
    // The page is chosen by the finding's code: here 151 leads to the page "Почви".
    showfinding(*window, terror(151, normotdel(sub.otdel), normpod(sub.pod), 0, 0, 0, 0, 0, "", "", ""));
    showfinding(*window, terror(151, normotdel(sub.otdel), "", 0, 0, 0, 0, 0, "", "", ""));
    ASSERT_EQ(cards.log.size(), 2u);
    EXPECT_EQ(cards.log[0],
              "pod[" + normotdel(sub.otdel) + "][" + normpod(sub.pod) + "][" + std::string("Почви"_w) + "]");
    EXPECT_EQ(cards.log[1], "otd[" + normotdel(sub.otdel) + "]");

    // "Отдел" of the data menu: the current compartment's card, marked.
    cards.log.clear();
    // showotdeli() takes no argument and works on the map's current compartment, so the test sets
    // it.
    map().curotdel = contour->owner;
    window->showotdeli();
    ASSERT_EQ(cards.log.size(), 1u);
    // The map keeps the name in MIK encoding, while the card receives it in Windows encoding.
    EXPECT_EQ(cards.log[0], "otd[" + miktowin(contour->owner->name) + "]");
    EXPECT_EQ(window->markedotdel(), contour->owner);

    tfakechoosers choosers;
    setchooserservice(&choosers);
    // The form delivers Windows text and asknewpodotdel hands it on in MIK, the encoding of the
    // map's names.
    choosers.typed = std::string("б2"_w);
    std::string name;
    ASSERT_TRUE(asknewpodotdel(*window, name));
    EXPECT_EQ(name, wintomik("б2"_w));
}

TEST_F(ChildTools, MapCommandsOpenCardsAndMoveLabelsInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(importproject(2, 3));
    const tzemgensub &sub = generated.manifest.subcompartments.front();
    tcontour *contour = contourof(sub);
    ASSERT_NE(contour, nullptr);
    tmapcommands &commands = *window->commands();
    // Takes a point in map units, converts it by the current view and calls the mouse handler
    // directly, without going through Qt's event queue.
    auto clickat = [&](float x, float y) {
        tmouseevent e;
        e.button = tmousebutton::left;
        window->canvas()->todevice(x, y, e.x, e.y);
        commands.FormMouseDown(e);
    };
    // Without the forms the card commands cannot be selected.
    window->SelectMapCommand(4);
    EXPECT_EQ(window->currentcommand(), 0);

    tfakecards cards;
    setcardservice(&cards);
    std::string padded = sub.otdel;
    padded.insert(0, 5 - padded.size(), ' ');
    window->SelectMapCommand(4);
    ASSERT_EQ(window->currentcommand(), 4);
    clickat(contour->labelx, contour->labely);
    ASSERT_EQ(cards.log.size(), 1u);
    EXPECT_EQ(cards.log[0], "pod[" + padded + "][" + normpod(sub.pod) + "][]");
    EXPECT_EQ(window->markedcontour(), contour);

    // 74: the compartment of the contour under the click, marked.
    window->SelectMapCommand(74);
    clickat(contour->innerx, contour->innery);
    ASSERT_EQ(cards.log.size(), 2u);
    EXPECT_EQ(cards.log[1], "otd[" + miktowin(contour->owner->name) + "]");
    EXPECT_EQ(window->markedotdel(), contour->owner);

    // 76: the label of the contour under the click follows the mouse, marked current.
    const float x0 = contour->labelx, y0 = contour->labely;
    window->SelectMapCommand(76);
    clickat(contour->innerx, contour->innery);
    EXPECT_EQ(window->markedcontour(), contour);
    // The first click only picks up the label; the second one puts it down.
    ASSERT_TRUE(commands.rubberbandon());
    // The click lands on the pixel nearest the point.
    const double pixel = double(view().Right - view().Left) / window->surface()->width();
    clickat(x0 + 50 * float(pixel), y0 + 70 * float(pixel));
    EXPECT_NEAR(contour->labelx, x0 + 50 * pixel, pixel);
    EXPECT_NEAR(contour->labely, y0 + 70 * pixel, pixel);
    // The whole move is one undo step, so a single undo restores both coordinates.
    ASSERT_TRUE(map().undo().undo());
    EXPECT_FLOAT_EQ(contour->labelx, x0);
    EXPECT_FLOAT_EQ(contour->labely, y0);
}

TEST_F(ChildTools, ArchiveNeedsAnEnterpriseCodeAndWritesTheProjectsZip)
{
    ASSERT_NO_FATAL_FAILURE(importproject(1, 2));
    const fs::path chosen = dir / "backup.zip";
    int dialogs = 0;
    // Stands in for the save dialog: it counts its calls and always picks the same file.
    setsavedialog([&](const tsavedialogrequest &, std::string &name) {
        ++dialogs;
        name = enginetext(chosen);
        return true;
    });
    // Kept so that the same enterprise can be opened again for the second half.
    const std::string code = map().gs().code();
    map().gs().open("", map().name);
    {
        // The block ends this asker's scope before the next asker is installed.
        tscriptedasker answers;
        taskerscope scope(&answers);
        window->archiveproject();
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(answers.asked()[0].text, std::string("Нямате код на горско стопанство."_w));
        // The refusal comes before any file name is asked for.
        EXPECT_EQ(dialogs, 0);
    }
    map().gs().open(code, map().name);
    tscriptedasker answers({mrYes});
    taskerscope scope(&answers);
    window->archiveproject();
    setsavedialog(nullptr);
    // The counter was still zero after the refusal, so this one dialog belongs to the second
    // attempt.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(fs::is_regular_file(chosen));
}

TEST_F(ChildTools, CardWithoutEnterpriseCodeIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(importproject());
    tcontour *contour = contourof(generated.manifest.subcompartments.back());
    ASSERT_NE(contour, nullptr);
    map().gs().open("", map().name);
    tfakecards cards;
    // With the cards registered, the empty log at the end shows a refusal and not merely missing
    // forms.
    setcardservice(&cards);
    tscriptedasker answers;
    taskerscope scope(&answers);
    showcard(*window, contour, true);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, std::string("Липса код на лесничейство"_w));
    EXPECT_EQ(map().curcontour, contour) << "still made current";
    EXPECT_NE(window->markedcontour(), contour) << "but not marked";
    EXPECT_TRUE(cards.log.empty());
}

TEST_F(ChildTools, TransformationDialogCollectsIndicatedPoints)
{
    ASSERT_NO_FATAL_FAILURE(importproject(1, 2));
    ASSERT_NE(window->commands(), nullptr);
    // What the dialog returns at each opening. After 102 one point is taken from the map and the
    // dialog opens again, after 101 it opens again with nothing added, and 0 ends the loop. The
    // numbers of pairs seen at the five openings are therefore 0, 1, 1, 2 and 3.
    std::vector<int> results = {102, 101, 102, 102, 0};
    std::vector<int32_t> pagesseen, countsseen;
    setedittransdialog([&](TMDIChild &owner, tafile &, taffinetrans &pairs, int32_t page) {
        pagesseen.push_back(page);
        countsseen.push_back(pairs.points.count());
        // at() throws on a sixth opening instead of reading past the list.
        const int result = results.at(pagesseen.size() - 1);
        if (result == 102) {
            // The user clicks the map while the window waits for the point.
            const int32_t px = 100 + 50 * int32_t(countsseen.size());
            // Posted to the event loop, so the click arrives after this hook has returned and the
            // wait for a point has begun. px is captured by value because it is gone by then; its
            // values are 150, 250 and 300, which makes the points differ.
            QTimer::singleShot(0, [&owner, px] {
                tmouseevent click;
                click.button = tmousebutton::left;
                click.x = px;
                click.y = 120;
                owner.commands()->FormMouseDown(click);
            });
        }
        return result;
    });
    transform(*window, 2);
    setedittransdialog(nullptr);
    // The page given to transform() is kept each time the dialog reopens.
    EXPECT_EQ(pagesseen, std::vector<int32_t>(5, 2));
    EXPECT_EQ(countsseen, (std::vector<int32_t>{0, 1, 1, 2, 3}));
    taffinetrans &pairs = window->transformation();
    ASSERT_EQ(pairs.points.count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const ttranspoint &pair = *pairs.point(i);
        EXPECT_EQ(pair.name, std::to_string(i + 1));
        // A new pair starts with equal old and new coordinates.
        EXPECT_EQ(pair.oldeast, pair.neweast);
        EXPECT_EQ(pair.oldnorth, pair.newnorth);
    }
    EXPECT_NE(pairs.point(0)->oldeast, pairs.point(2)->oldeast) << "each pair has the point clicked";

    // Applied: the map's extents are shown.
    window->canvas()->showrect(floatrect(0, 0, 1, 1));
    setedittransdialog([](TMDIChild &, tafile &, taffinetrans &, int32_t) { return 100; });
    transform(*window, 0);
    setedittransdialog(nullptr);
    const tfloatrect shown = view(), extents = map().extents;
    EXPECT_FLOAT_EQ(shown.Left, extents.Left);
    EXPECT_FLOAT_EQ(shown.Top, extents.Top);
    // The view keeps the window's proportions and may be larger than the extents in one direction,
    // so only a lower limit is checked, with a small allowance for float rounding.
    EXPECT_GE(shown.Right - shown.Left, (extents.Right - extents.Left) * 0.999f);
    EXPECT_GE(shown.Bottom - shown.Top, (extents.Bottom - extents.Top) * 0.999f);
}

// The main window's card commands follow the forms' registration.
class ChildToolsMenu : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = kvtest::uniquetempdir("kv_childtoolsmenu");
        fs::create_directories(folder_);
        setprogramfolder(folder_);
        shellsettings().reset();
        // Registered before the form is used, so that newmapwindow() can create map windows.
        registermapchild();
        form_ = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        // The form goes first, while the card service and the window factory it relies on are
        // still in place.
        form_.reset();
        installcardservice(nullptr);
        setmapchildfactory(nullptr);
        setprogramfolder({});
        shellsettings().reset();
        fs::remove_all(folder_);
    }

    fs::path folder_;
    std::unique_ptr<TMainForm> form_;
};

TEST_F(ChildToolsMenu, CardCommandsNeedTheCardService)
{
    ASSERT_NE(form_->newmapwindow(), nullptr);
    form_->UpdateMenuItems();
    const QString items[] = {QString::fromUtf8("Данни/Подотдел"), QString::fromUtf8("Данни/Отдел"),
                             QString::fromUtf8("Обекти/Подотдели/Извеждане"),
                             QString::fromUtf8("Обекти/Подотдели/Указване"),
                             QString::fromUtf8("Обекти/Отдели/Указване")};
    installcardservice(nullptr);
    for (const QString &path : items) {
        QAction *action = form_->menuaction(path);
        ASSERT_NE(action, nullptr) << path.toStdString();
        EXPECT_FALSE(action->isEnabled()) << path.toStdString();
    }
    tfakecards cards;
    // The items must follow at once; UpdateMenuItems() is deliberately not called again.
    installcardservice(&cards);
    for (const QString &path : items)
        EXPECT_TRUE(form_->menuaction(path)->isEnabled()) << path.toStdString();
    // Withdrawn while the fake still exists, which also checks that the items are switched off
    // again.
    installcardservice(nullptr);
    EXPECT_FALSE(form_->menuaction(items[0])->isEnabled());
}

// The line bar's "Close" follows the line under construction: on from its
// third point while the map may be edited.
TEST_F(ChildToolsMenu, CloseLineItemFollowsTheLineUnderConstruction)
{
    auto *window = dynamic_cast<TMDIChild *>(form_->newmapwindow());
    ASSERT_NE(window, nullptr);
    // Working status and a shown forest map are set up so that the map may be edited; the item
    // stays off otherwise.
    window->curmapfile()->project.status = psWorking;
    shellsettings().forestmapshown = true;
    form_->UpdateMenuItems();
    QAction *closeitem = form_->toolbars()->item(tbar::line, "Close");
    ASSERT_NE(closeitem, nullptr);
    EXPECT_FALSE(closeitem->isEnabled());
    std::vector<bool> states; // at each wait: 0, 1, 2 and 3 points given
    // SelectMapCommand(6) returns only when the line is finished or given up, so the clicks have
    // to come from a timer that fires while it waits.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        tmapcommands &commands = *window->commands();
        // A tick before the command waits for a point is skipped, so no click is lost and no state
        // is read too early.
        if (!commands.waitingforpoint())
            return;
        // Recorded before the click is sent, so the entry at index n is the state with n points
        // given.
        states.push_back(closeitem->isEnabled());
        if (states.size() == 4) {
            // The fourth entry is the last one needed. Selecting command 0 gives up the line,
            // which lets the outer SelectMapCommand(6) return.
            window->SelectMapCommand(0);
            poll.stop();
            return;
        }
        tmouseevent click;
        click.button = tmousebutton::left;
        // The clicks fall at 160, 220 and 280 across. The third is at height 40 instead of 120, so
        // the three points do not lie on one straight line.
        click.x = 100 + 60 * int32_t(states.size());
        click.y = states.size() == 3 ? 40 : 120;
        commands.FormMouseDown(click);
    });
    poll.start(0);
    window->SelectMapCommand(6);
    // Stops the timer also when the command ended before four states were recorded; the comparison
    // below then fails instead of clicks going on.
    poll.stop();
    EXPECT_EQ(states, (std::vector<bool>{false, false, false, true}));
}

} // namespace
