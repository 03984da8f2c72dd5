/*
 * Checks how the shell's settings travel between the ini file, the global settings objects and the
 * main window. A typical test writes ini text, reads it and compares the globals, or fills the
 * globals, saves, resets them and reads them back. A recording host takes the window's place, so
 * both the order of the calls and the values handed over can be compared. Because settings,
 * options, tolerances, engine variables and the last files are shared by the whole process, the
 * fixture resets them around each test and gives it a program folder and user home of its own.
 * Some saves go to an ini object in memory, where keys and their order can be looked at directly.
 */
#include "shell/settings.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/utils.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "project/checks/checkrun.h"
#include "shell/lastfiles.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Read in binary so that the \r\n line ends and the cp1251 bytes can be compared exactly.
std::string readall(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeall(const fs::path &p, const std::string &bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller goes on to read it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Makes an owned string of a cp1251 literal, because a string_view cannot be joined to other text
// with +.
std::string w(std::string_view cp1251text)
{
    return std::string(cp1251text);
}

// The main window as the settings see it; every call is logged in order.
class trecordinghost : public tsettingshost
{
  public:
    // Holds the calls that act on something; the getters, such as mainbounds, caption and
    // placement, leave no entry, so the expected lists do not name them.
    std::vector<std::string> calls;
    tmainbounds bounds{0, 10, 20, 800, 600};
    // The field order differs from that of the bounds above: bounds run state, left, top, width,
    // height, but a placement runs visible, top, left, height, width. Here 5 is the top and 500
    // the height.
    tmainplacement current{true, 5, 6, 500, 700};
    // The caption is also the key in [SYSTEM] under which the placement is stored.
    std::string title = "Kvellorn3";
    int32_t screenw = 1024, screenh = 768;
    int32_t children = 0;
    std::vector<int32_t> statesapplied;
    std::vector<tmainbounds> boundsapplied;
    std::vector<tmainplacement> placementsapplied;

    void beginread() override { calls.push_back("beginread"); }
    void readlayers(const ini::IniFile &) override { calls.push_back("readlayers"); }
    void writelayers(ini::IniFile &ini) override
    {
        calls.push_back("writelayers");
        // A fixed value that differs from the count=2 a test puts in the file beforehand, so it
        // shows that the section was written anew.
        ini.writeinteger("maps", "count", 0);
    }
    tmainbounds mainbounds() const override { return bounds; }
    void applymainstate(int32_t state) override
    {
        calls.push_back("applymainstate");
        statesapplied.push_back(state);
    }
    void applymainbounds(const tmainbounds &b) override
    {
        calls.push_back("applymainbounds");
        boundsapplied.push_back(b);
    }
    std::string caption() const override { return title; }
    tmainplacement placement() const override { return current; }
    void applyplacement(const tmainplacement &p) override
    {
        calls.push_back("applyplacement");
        placementsapplied.push_back(p);
    }
    int32_t screenwidth() const override { return screenw; }
    int32_t screenheight() const override { return screenh; }
    int32_t mdichildcount() const override { return children; }
    void loadplacements(const ini::IniFile &) override { calls.push_back("loadplacements"); }
    void saveplacements(ini::IniFile &ini) override
    {
        calls.push_back("saveplacements");
        ini.writeinteger("podotdelDlg", "width", 321);
    }
    void unlocktoolbars() override { calls.push_back("unlocktoolbars"); }
    void savetoolbars() override { calls.push_back("savetoolbars"); }
    void settingsread(bool) override { calls.push_back("settingsread"); }
};

// Brings the shared objects back to their defaults. The handler of the last files is taken off
// before the list is emptied, so that clearing it calls nothing set by an earlier user. The
// nomenclature path is not among these objects; the fixture looks after it, and a test that resets
// halfway must set it again.
void resetall()
{
    shellsettings().reset();
    shelloptions().reset();
    checktolerances().reset();
    enginevars().reset();
    lastfiles().setonchange(nullptr);
    lastfiles().clear();
}

class SettingsFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir_ = kvtest::uniquetempdir("kv_settings");
        // Removes what a broken-off earlier run may have left under the same name, since a stray
        // settings file would be read as the default.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setprogramfolder(dir_);
        resetall();
        // Called for its effect, as the result is dropped. It has to come after resetall, which
        // resets the engine variables, and before workfolder is used for the nomenclature path
        // below.
        programdir();
        oldnompath_ = nomtables().nompath;
        nomtables().nompath = enginevars().workfolder + "kvellorn.nom";
    }
    void TearDown() override
    {
        resetall();
        // 10000 is the scale that later tests expect when their file gives none, so a test that
        // set 25000 must not leave it behind.
        setnomscale(10000);
        nomtables().nompath = oldnompath_;
        setprogramfolder({});
        fs::remove_all(dir_);
    }

    void writesettings(const std::string &bytes) { writeall(settingspath(), bytes); }
    // For tests that care only about the globals: the host lives just for this call, and what it
    // recorded is lost.
    std::string readsettings(bool full = true)
    {
        trecordinghost host;
        return readini(settingspath(), full, host);
    }

    fs::path dir_;
    std::string oldnompath_;
    // Built with the fixture object, thus before SetUp runs, and fresh for each test, so
    // settingspath() already leads into this test's own home.
    kvtest::tuserhome user_;
};

TEST_F(SettingsFile, FirstRunKeepsTheDefaultsAndCallsTheWindowInOrder)
{
    // The two paths differ while the user has no file: settings are written to his own folder, but
    // read from the program folder. Neither file exists here, so all that follows are defaults.
    EXPECT_EQ(settingspath(), user_.config() / "kvellorn3.ini");
    EXPECT_EQ(settingsreadpath(), dir_ / "kvellorn3.ini");
    trecordinghost host;
    EXPECT_EQ(readini(settingspath(), true, host), "");

    EXPECT_EQ(mapscale(), 10000);
    const tshellsettings &s = shellsettings();
    EXPECT_EQ(s.undocapacity, 1000);
    EXPECT_FLOAT_EQ(s.dopusk, 0.1f);
    const tchecktolerances &t = checktolerances();
    EXPECT_FLOAT_EQ(t.dopuskednakvi, 100);
    EXPECT_FLOAT_EQ(t.closepoints, 0.1f);
    EXPECT_FLOAT_EQ(t.maxarea, 30);
    EXPECT_FLOAT_EQ(t.mincrossarea, 1);
    EXPECT_FLOAT_EQ(t.mincrossareaimot, 10);
    EXPECT_EQ(s.redcolor, 16711680);
    EXPECT_EQ(s.boundcolor, 65535);
    EXPECT_EQ(s.drawlevel, 0x7FFF);
    EXPECT_EQ(s.rezhim, 1);
    EXPECT_EQ(s.plleso, 1);
    EXPECT_TRUE(s.Plotpoints);
    EXPECT_TRUE(s.plotnet);
    EXPECT_FALSE(s.plotiseknet);
    EXPECT_TRUE(s.datadir.empty()); // the data folder in the user's home
    EXPECT_EQ(nomtables().nompath, enginevars().workfolder + "kvellorn.nom");
    EXPECT_EQ(s.curnom, nomtables().nompath);
    const tshelloptions &o = shelloptions();
    EXPECT_TRUE(o.toolbarsmovable);
    EXPECT_FALSE(o.loadlastfile);
    EXPECT_FALSE(o.dragwindow);
    EXPECT_TRUE(o.confirmdel);
    EXPECT_EQ(o.scrcolor, 12632256);
    EXPECT_TRUE(lastfiles().empty());

    // The state is applied twice, before the bounds and again after the placement, which is why
    // statesapplied has two entries below. The layers are read before the window is touched, and
    // settingsread comes last.
    const std::vector<std::string> order{"beginread",       "readlayers",     "applymainstate",
                                         "applymainbounds", "applyplacement", "applymainstate",
                                         "loadplacements",  "settingsread"};
    EXPECT_EQ(host.calls, order);
    // Missing keys leave the window where it is.
    EXPECT_EQ(host.statesapplied, (std::vector<int32_t>{0, 0}));
    // The defaults for missing keys are the host's own present bounds and placement, hence 800
    // wide and a top of 5.
    ASSERT_EQ(host.boundsapplied.size(), 1u);
    EXPECT_EQ(host.boundsapplied[0].width, 800);
    ASSERT_EQ(host.placementsapplied.size(), 1u);
    EXPECT_EQ(host.placementsapplied[0].top, 5);
    EXPECT_EQ(host.placementsapplied[0].height, 500);

    EXPECT_EQ(readstartsettings(settingspath(), ""), "");
}

// The program folder's settings file is the default of a user who has none:
// read until the user's own is written, and the start of that file, so that
// the sections the program does not write come along; the program folder's
// file stays as it was, and each user then reads his own.
TEST_F(SettingsFile, TheProgramFoldersFileIsTheDefaultOfEachUser)
{
    const std::string installed = "[SYSTEM]\r\nMaxUndo=77\r\nortofotohost=maps.example\r\n"
                                  "[Lastfiles]\r\n1=/DATA/INSTALLED.A\r\n";
    // Written under an upper-case name to show that the file is found whatever its case and that
    // the path comes back in the spelling on disk.
    writeall(dir_ / "KVELLORN3.INI", installed);
    EXPECT_EQ(settingsreadpath(), dir_ / "KVELLORN3.INI");
    trecordinghost host;
    readini(settingsreadpath(), true, host);
    EXPECT_EQ(shellsettings().undocapacity, 77);

    // A value unlike the installed 77, so each later read tells by this number alone which of the
    // two files it came from.
    shellsettings().undocapacity = 55;
    addlastfile("/data/mine.a");
    std::string error;
    ASSERT_TRUE(saveusersettings(host, error)) << error;
    EXPECT_EQ(readall(dir_ / "KVELLORN3.INI"), installed);
    EXPECT_EQ(settingsreadpath(), user_.config() / "kvellorn3.ini");
    const ini::IniFile own(settingsreadpath());
    EXPECT_EQ(own.readinteger("SYSTEM", "MaxUndo", 0), 55);
    EXPECT_EQ(own.readstring("SYSTEM", "ortofotohost", ""), "maps.example");
    // Number 1 is the newest file, so the installed entry has given up that place.
    EXPECT_EQ(own.readstring("Lastfiles", "1", ""), "/data/mine.a");

    // A second user still starts from the program folder's file.
    {
        // Takes the place of user_ as the current home until the block ends; after that the first
        // user's file is found again.
        kvtest::tuserhome other;
        // Without this the 77 or the one last file could be left over from memory and would prove
        // nothing about the file.
        resetall();
        readini(settingsreadpath(), true, host);
        EXPECT_EQ(shellsettings().undocapacity, 77);
        ASSERT_EQ(lastfiles().size(), 1u);
        EXPECT_EQ(lastfiles().paths()[0], "/DATA/INSTALLED.A");
    }
    resetall();
    readini(settingsreadpath(), true, host);
    EXPECT_EQ(shellsettings().undocapacity, 55);
    EXPECT_EQ(lastfiles().paths()[0], "/data/mine.a");
}

TEST_F(SettingsFile, PartialReadTouchesNoWindowPlacementAndNoLastFiles)
{
    // The file does hold a placement, a last file and a maximised state, so their absence below
    // comes from the partial read and not from missing keys.
    writesettings("[SYSTEM]\r\nKvellorn3=1,1,1,1,1\r\n[Lastfiles]\r\n1=/a.a\r\n[MainForm]\r\nstate=2\r\n");
    trecordinghost host;
    readini(settingspath(), false, host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"readlayers", "loadplacements", "settingsread"}));
    EXPECT_TRUE(lastfiles().empty());
}

// Every variable away from its default, written, reset and read back.
TEST_F(SettingsFile, RoundTripRestoresEveryKeyAndKeepsForeignSections)
{
    writesettings(w("; a comment\r\n[SYSTEM]\r\nforeignkey=keep me\r\n[Непознат]\r\nключ=стойност\r\n"_w) +
                  "[maps]\r\ncount=2\r\n");
    tshellsettings &s = shellsettings();
    tshelloptions &o = shelloptions();
    tchecktolerances &t = checktolerances();
    setnomscale(25000);
    enginevars().masscr = true;
    s.undocapacity = 50;
    s.dopusk = 0.25f;
    t.dopuskednakvi = 150.5f;
    t.closepoints = 0.3f;
    t.maxarea = 12.75f;
    t.mincrossarea = 2.5f;
    // Not exact in binary, unlike 0.25 or 2.5, so this value tests whether the written digits are
    // enough to give the same float back.
    t.mincrossareaimot = 0.1f;
    s.redcolor = 255;
    s.boundcolor = 0x123456;
    s.rezhim = 0;
    s.plleso = 0;
    s.ramki = 0x3FF;
    s.drawlevel = 5;
    s.Plotpoints = false;
    s.thinlines = true;
    s.plotnet = false;
    s.ortofoto = true;
    s.plotiseknet = true;
    s.plotel = false;
    s.fillcurcontur = false;
    s.drawfilebox = false;
    s.plotuzsb = s.plottextsb = s.plotlinesb = s.plotdrobsb = s.plotuzsc = false;
    s.plotlabel = true;
    s.plotasdrob = s.plototdelasdrob = s.plotnomerb = s.plototdelnomerb = false;
    s.cadastreisvisible = s.natura2000draw = s.lovisvisible = s.rasterisvisible = false;
    s.datadir = w("/home/user/Данни/"_w);
    o.dragwindow = true;
    o.parapage = 3;
    o.loadlastfile = true;
    o.loaddir = w("/home/user/Карти/"_w);
    o.plotviewer = "hp2xx -m png -f /tmp/plot.png";
    o.fullcoord = true;
    o.toolbarsmovable = false;
    o.confirmdel = false;
    o.plottextsc = o.plotlinesc = o.plotnomers = o.drawmap = false;
    o.plotokenomer = 2;
    o.scrcolor = 0xABCDEF;
    // The older file goes in first; each addition takes the front, so new.a must come out before
    // old.a.
    addlastfile("/data/old.a");
    addlastfile("/data/new.a");

    trecordinghost host;
    host.bounds = {0, 11, 22, 640, 480};
    host.children = 2;
    std::string error;
    ASSERT_TRUE(saveini(settingspath(), true, host, error)) << error;
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"unlocktoolbars", "saveplacements", "savetoolbars", "writelayers"}));

    const std::string text = readall(settingspath());
    // A real is written as a double with 15 significant digits: 0.1f widened is
    // 0.10000000149011612, hence 0.100000001490116, while 0.25 stays short. The frame flags 0x3FF
    // appear in decimal as 1023. The foreign key, section and comment must still be there.
    for (const std::string &line :
         {w("Мащаб=25000"_w), w("Допуск=0.25"_w), w("рамки=1023"_w),
          std::string("mincrossareaimot=0.100000001490116"), std::string("masscr=1"),
          std::string("Plotpoints=0"), std::string("MDIChildCount=2"), std::string("Kvellorn3=1,5,6,500,700"),
          std::string("foreignkey=keep me"), w("ключ=стойност"_w), std::string("podotdelDlg"),
          std::string("; a comment")})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The search minds case, so the MDIChildCount=2 expected above does not count as a match.
    EXPECT_EQ(text.find("count=2"), std::string::npos); // the layers rewrote their own section

    // Taken before resetall, which resets the engine variables and workfolder with them.
    const std::string path = enginevars().workfolder + "kvellorn.nom";
    // Everything goes back to its default between writing and reading, so a value found below can
    // only have come from the file. The references s, o and t still name the same global objects.
    resetall();
    nomtables().nompath = path;
    trecordinghost reader;
    reader.title = "Kvellorn3";
    readini(settingspath(), true, reader);

    EXPECT_EQ(mapscale(), 25000);
    EXPECT_TRUE(enginevars().masscr);
    EXPECT_EQ(s.undocapacity, 50);
    // Compared exactly and not nearly: the text must give back the very same float.
    EXPECT_EQ(s.dopusk, 0.25f);
    EXPECT_EQ(t.dopuskednakvi, 150.5f);
    EXPECT_EQ(t.closepoints, 0.3f);
    EXPECT_EQ(t.maxarea, 12.75f);
    EXPECT_EQ(t.mincrossarea, 2.5f);
    EXPECT_EQ(t.mincrossareaimot, 0.1f);
    EXPECT_EQ(s.redcolor, 255);
    EXPECT_EQ(s.boundcolor, 0x123456);
    EXPECT_EQ(s.rezhim, 0);
    EXPECT_EQ(s.plleso, 0);
    EXPECT_EQ(s.ramki, 0x3FF);
    EXPECT_EQ(s.drawlevel, 5);
    EXPECT_FALSE(s.Plotpoints || s.plotnet || s.plotel || s.fillcurcontur || s.drawfilebox || s.plotuzsb ||
                 s.plottextsb || s.plotlinesb || s.plotdrobsb || s.plotuzsc || s.plotasdrob ||
                 s.plototdelasdrob || s.plotnomerb || s.plototdelnomerb || s.cadastreisvisible ||
                 s.natura2000draw || s.lovisvisible || s.rasterisvisible);
    EXPECT_TRUE(s.thinlines && s.ortofoto && s.plotiseknet && s.plotlabel);
    EXPECT_EQ(s.datadir, w("/home/user/Данни/"_w));
    EXPECT_TRUE(o.dragwindow);
    EXPECT_EQ(o.parapage, 3);
    EXPECT_TRUE(o.loadlastfile);
    EXPECT_EQ(o.loaddir, w("/home/user/Карти/"_w));
    EXPECT_EQ(o.plotviewer, "hp2xx -m png -f /tmp/plot.png");
    EXPECT_TRUE(o.fullcoord);
    EXPECT_FALSE(o.toolbarsmovable);
    EXPECT_FALSE(o.confirmdel || o.plottextsc || o.plotlinesc || o.plotnomers || o.drawmap);
    EXPECT_EQ(o.plotokenomer, 2);
    EXPECT_EQ(o.scrcolor, 0xABCDEF);
    EXPECT_EQ(lastfiles().paths(), (std::vector<std::string>{"/data/new.a", "/data/old.a"}));
    // The bounds are applied because the saved state is 0; the maximised case is in a later test.
    ASSERT_EQ(reader.boundsapplied.size(), 1u);
    EXPECT_EQ(reader.boundsapplied[0].top, 22);
    EXPECT_EQ(reader.boundsapplied[0].height, 480);
    ASSERT_EQ(reader.placementsapplied.size(), 1u);
    EXPECT_EQ(reader.placementsapplied[0].height, 500);
    // The newest file is offered because LoadLastFile is on and the saved count of map windows, 2,
    // is not zero.
    EXPECT_EQ(readstartsettings(settingspath(), ""), "/data/new.a");
    EXPECT_EQ(shelloptions().mdichildcount, 2);
}

TEST_F(SettingsFile, KeysMatchWithoutRegardToCaseAndBooleansAreAnyNonZero)
{
    // The mixed-case Cyrillic keys show that the matching covers cp1251 letters as well as Latin
    // ones. The 5 for thinlines must read as true.
    writesettings(w("[system]\r\nmaxundo=7\r\nмАЩаБ=5000\r\nPLOTPOINTS=0\r\nthinlines=5\r\nДОПУСК=2\r\n"_w));
    readsettings();
    EXPECT_EQ(shellsettings().undocapacity, 7);
    EXPECT_EQ(mapscale(), 5000);
    EXPECT_FALSE(shellsettings().Plotpoints);
    EXPECT_TRUE(shellsettings().thinlines);
    EXPECT_EQ(shellsettings().dopusk, 2.0f);
}

// A value that is no number keeps that key's value; the keys after it are
// still read (a bad undo count once left every tolerance unread).
TEST_F(SettingsFile, ABadValueKeepsOnlyItsOwnKey)
{
    // Good and bad values alternate on purpose. "0,2" is a number, as a comma is taken for the
    // point, and 0 is a proper draw level; "x1", an empty value and "1:5000" are none. The last
    // must be refused as a whole and not read as a scale of 1.
    writesettings(w("[SYSTEM]\r\n"
                    "MaxUndo=много\r\n"
                    "Допуск=0.5\r\n"
                    "Допуск еднакви=x1\r\n"
                    "Близки точки=0,2\r\n"
                    "Максимална площ=\r\n"
                    "mincrossarea=3\r\n"
                    "mincrossareaimot=12.5\r\n"
                    "Мащаб=1:5000\r\n"
                    "Red color=red\r\n"
                    "boundcolor=255\r\n"
                    "drawlevel=0\r\n"_w));
    readsettings();
    // The defaults left by resetall in SetUp show through wherever the value was bad.
    EXPECT_EQ(shellsettings().undocapacity, 1000);
    EXPECT_EQ(shellsettings().dopusk, 0.5f);
    EXPECT_EQ(checktolerances().dopuskednakvi, 100);
    EXPECT_EQ(checktolerances().closepoints, 0.2f);
    EXPECT_EQ(checktolerances().maxarea, 30);
    EXPECT_EQ(checktolerances().mincrossarea, 3);
    EXPECT_EQ(checktolerances().mincrossareaimot, 12.5f);
    EXPECT_EQ(mapscale(), 10000);
    EXPECT_EQ(shellsettings().redcolor, 0xFF0000);
    EXPECT_EQ(shellsettings().boundcolor, 255);
    EXPECT_EQ(shellsettings().drawlevel, 0);
}

TEST_F(SettingsFile, AScaleThatIsNotPositiveIsRefused)
{
    // Nor one past any map's, which would not even be written back as read.
    for (const char *value : {"0", "-25000", "2147483647", "100000001"}) {
        writesettings(w("[SYSTEM]\r\nМащаб="_w) + value + "\r\n");
        readsettings();
        // A refused value leaves the scale as it was, so 10000 holds through the whole loop
        // without a reset between the rounds. The last two values are refused for their size, not
        // their sign.
        EXPECT_EQ(mapscale(), 10000) << value;
    }
}

// The tolerance table of the checks, filled from the settings and written back.
TEST_F(SettingsFile, ToleranceTableComesFromTheSettings)
{
    std::string text = "[SYSTEM]\r\n";
    // Gives each key a whole number that differs from its default and is exact as a float: 0.1
    // gives int(1.4) = 1, 30 gives 121 and 100 gives 401. A key missed by the reader would keep
    // its default and fail.
    for (const ttolerancekey &k : tolerancekeys())
        text += std::string(k.key) + "=" + std::to_string(int(k.defaultvalue * 4 + 1)) + "\r\n";
    writesettings(text);
    readsettings();
    for (const ttolerancekey &k : tolerancekeys()) {
        ASSERT_NE(findtolerance(k.key), nullptr);
        EXPECT_EQ(*findtolerance(k.key), float(int(k.defaultvalue * 4 + 1))) << k.key;
    }

    resetall();
    // Starting from an empty ini in memory, each key found afterwards was written by the save. The
    // fallback of -1 would show up as a wrong value.
    ini::IniFile ini;
    trecordinghost host;
    saveini(ini, false, host);
    for (const ttolerancekey &k : tolerancekeys()) {
        EXPECT_TRUE(ini.valueexists("SYSTEM", k.key)) << k.key;
        EXPECT_FLOAT_EQ(float(ini.readfloat("SYSTEM", k.key, -1)), k.defaultvalue) << k.key;
    }
    EXPECT_EQ(ini.readstring("SYSTEM", "Допуск"_w, ""), "0.100000001490116");
}

// A numpunct that makes "," the decimal separator of the C++ locale.
struct tcommapunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST_F(SettingsFile, RealsAreWrittenWithAPointUnderAnyLocaleAndReadWithEither)
{
    // The locale owns the facet and deletes it with its last copy, so the bare new needs no delete
    // here.
    const std::locale oldglobal = std::locale::global(std::locale(std::locale::classic(), new tcommapunct));
    // Copied into a string, because the buffer that setlocale returns may be overwritten by the
    // next call.
    const std::string oldc = std::setlocale(LC_NUMERIC, nullptr);
    // The first of these locales that is installed is used. With none of them the C locale stays
    // as it was, and only the C++ one tests the comma.
    for (const char *name : {"bg_BG.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    checktolerances().maxarea = 12.5f;
    ini::IniFile ini;
    trecordinghost host;
    saveini(ini, false, host);
    // Both locales are put back before the result is looked at, so the reading cases below run
    // under the usual ones.
    std::setlocale(LC_NUMERIC, oldc.c_str());
    std::locale::global(oldglobal);
    EXPECT_EQ(ini.readstring("SYSTEM", "Максимална площ"_w, ""), "12.5");

    struct tcase {
        const char *text;
        float expected;
    };
    // Spaces around the number and an exponent are accepted. 1e60 does not fit a float and 1.2.3
    // is no number, so both leave the default of 30.
    for (const tcase &c :
         {tcase{"0.25", 0.25f}, tcase{"0,25", 0.25f}, tcase{" 7,5 ", 7.5f}, tcase{"1e2", 100.0f},
          tcase{"0.100000001490116", 0.1f}, tcase{"1e60", 30.0f}, tcase{"1.2.3", 30.0f}}) {
        // Needed in each round: without it a refused text would keep the value of the case before
        // it and not the default.
        checktolerances().reset();
        writesettings(w("[SYSTEM]\r\nМаксимална площ="_w) + c.text + "\r\n");
        readsettings();
        EXPECT_EQ(checktolerances().maxarea, c.expected) << c.text;
    }
}

TEST_F(SettingsFile, DataFolderAndNomenclatureFile)
{
    // Case is kept: an upper-cased Linux folder is another folder.
    writesettings("[SYSTEM]\r\ndatadir=/home/user/data/\r\ncurnom=" + (dir_ / "other.nom").string() + "\r\n");
    readsettings();
    EXPECT_EQ(shellsettings().datadir, "/home/user/data/");
    // Reading curnom also moves the path used by the nomenclature tables. The path is taken
    // although no such file has been created.
    EXPECT_EQ(nomtables().nompath, (dir_ / "other.nom").string());
    EXPECT_EQ(shellsettings().curnom, nomtables().nompath);
}

TEST_F(SettingsFile, MainFormSectionAndCaptionPlacement)
{
    writesettings("[SYSTEM]\r\nKvellorn3=1,900,30,200,300\r\n[MainForm]\r\nstate=0\r\nleft=1\r\ntop=2\r\n"
                  "width=3\r\nheight=4\r\n");
    trecordinghost host;
    readini(settingspath(), true, host);
    ASSERT_EQ(host.boundsapplied.size(), 1u);
    EXPECT_EQ(host.boundsapplied[0].left, 1);
    EXPECT_EQ(host.boundsapplied[0].height, 4);
    ASSERT_EQ(host.placementsapplied.size(), 1u);
    // A top of 900 lies under a screen 768 high, so the top becomes (768 - 200) / 2 = 284. Each
    // direction is judged by itself, and the left of 30 fits and stays.
    EXPECT_EQ(host.placementsapplied[0].top, (768 - 200) / 2); // below the screen: centred
    EXPECT_EQ(host.placementsapplied[0].left, 30);

    // Closed with a maximised map window: written under the longer caption,
    // read next time under the plain one.
    trecordinghost closing;
    // The caption serves as the key, so this save adds a second entry and leaves the plain one
    // with its old numbers, as the two reads below show.
    closing.title = "Kvellorn3 - [MAP.A]";
    closing.current = {true, 1, 2, 3, 4};
    std::string error;
    ASSERT_TRUE(saveini(settingspath(), true, closing, error)) << error;
    ini::IniFile ini(settingspath());
    EXPECT_EQ(ini.readstring("SYSTEM", "Kvellorn3 - [MAP.A]", ""), "1,1,2,3,4");
    EXPECT_EQ(ini.readstring("SYSTEM", "Kvellorn3", ""), "1,900,30,200,300");
    const std::vector<std::string> keys = ini.keys("MainForm");
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "left", "top", "width", "height"}));

    // Maximised: the normal bounds are not applied.
    writesettings("[MainForm]\r\nstate=2\r\nleft=1\r\n");
    trecordinghost maximised;
    readini(settingspath(), true, maximised);
    EXPECT_TRUE(maximised.boundsapplied.empty());
    // The maximised state is still applied both times; only the step with the bounds falls away.
    EXPECT_EQ(maximised.statesapplied, (std::vector<int32_t>{2, 2}));
}

// The file is anyone's to edit: positions and sizes no window can have keep
// the window as it is, and nothing computed from them overflows.
TEST_F(SettingsFile, WindowPlacementsNoWindowCanHaveAreRefused)
{
    // The two ends of the int32_t range, where a sum or a halved difference could overflow, and
    // 16777216, one above the 16777215 that the placement table below takes as a height.
    const std::string huge = "2147483647", least = "-2147483648", past = "16777216";
    writesettings("[SYSTEM]\r\nKvellorn3=1," + least + "," + huge + "," + least + "," + least +
                  "\r\n[MainForm]\r\nstate=" + huge + "\r\nleft=" + least + "\r\ntop=" + huge +
                  "\r\nwidth=" + huge + "\r\nheight=" + past + "\r\n");
    trecordinghost host;
    readini(settingspath(), true, host);
    ASSERT_EQ(host.boundsapplied.size(), 1u);
    const tmainbounds &b = host.boundsapplied[0];
    // A state of 2147483647 is refused and the host's present state, 0, stays. Each field of the
    // bounds falls back by itself, as the lines below check.
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.left, host.bounds.left);
    EXPECT_EQ(b.top, host.bounds.top);
    EXPECT_EQ(b.width, host.bounds.width);
    EXPECT_EQ(b.height, host.bounds.height);
    EXPECT_EQ(host.statesapplied, (std::vector<int32_t>{0, 0}));
    ASSERT_EQ(host.placementsapplied.size(), 1u);
    const tmainplacement &p = host.placementsapplied[0];
    EXPECT_EQ(p.top, host.current.top); // the first bad field ends the read
    EXPECT_EQ(p.left, host.current.left);
    EXPECT_EQ(p.height, host.current.height);
    EXPECT_EQ(p.width, host.current.width);
}

// Needs no fixture, as parseplacement gets the current placement and the screen size as arguments.
// The text runs visible, top, left, height, width; fields that are missing or refused keep the
// current value, and then each direction is centred if it does not fit the screen.
TEST(SettingsPlacement, TextIsReadOverTheCurrentPlacement)
{
    const tmainplacement current{true, 10, 20, 300, 400};
    struct tcase {
        const char *text;
        bool resizable;
        tmainplacement expected;
    };
    // For "1,700,60" the height stays 300, and 700 + 300 is more than 768, so the top becomes 234.
    // For "1,50,950,200,100" it is 950 + 100 against 1024, so the left becomes 462. A negative
    // place is centred too. When the window is not resizable, the height and width in the text are
    // passed over.
    const tcase cases[] = {
        {"1,50,60,200,100", true, {true, 50, 60, 200, 100}},
        {"1,50,60,200,100", false, {true, 50, 60, 300, 400}},
        {"0,50,60", true, {false, 50, 60, 300, 400}},
        {"1,700,60", true, {true, (768 - 300) / 2, 60, 300, 400}}, // bottom below the screen
        {"1,-5,-5", true, {true, (768 - 300) / 2, (1024 - 400) / 2, 300, 400}},
        {"1,50,950,200,100", true, {true, 50, (1024 - 100) / 2, 200, 100}},
        {"1,50,x,200,100", true, {true, 50, 20, 300, 400}}, // a bad field ends the read
        {"1,50,60,-2147483648,-2147483648", true, {true, 50, 60, 300, 400}},
        {"1,50,60,16777215,2147483647", true, {true, (768 - 16777215) / 2, 60, 16777215, 400}},
        {"", true, current},
    };
    for (const tcase &c : cases) {
        const tmainplacement p = parseplacement(c.text, current, c.resizable, 1024, 768);
        EXPECT_EQ(p.visible, c.expected.visible) << c.text;
        EXPECT_EQ(p.top, c.expected.top) << c.text;
        EXPECT_EQ(p.left, c.expected.left) << c.text;
        EXPECT_EQ(p.height, c.expected.height) << c.text;
        EXPECT_EQ(p.width, c.expected.width) << c.text;
    }
    // Writing corrects nothing: the -1 goes out as it is, and fitting to the screen is left to the
    // reading side.
    EXPECT_EQ(placementtext({false, -1, 2, 3, 4}), "0,-1,2,3,4");
}

TEST_F(SettingsFile, StartFileComesFromTheArgumentOrTheNewestLastFile)
{
    struct tcase {
        const char *settings;
        const char *pending;
        const char *expected;
    };
    // An argument wins over the last files. Otherwise LoadLastFile must be on and MDIChildCount
    // must not be 0, while a missing count does not stand in the way. The file is chosen by its
    // number and not by its place, so /A.A wins although /B.A is listed first.
    const tcase cases[] = {
        {"[SYSTEM]\r\nLoadLastFile=1\r\n[Lastfiles]\r\n1=/A.A\r\n", "/arg.a", "/arg.a"},
        {"[SYSTEM]\r\nLoadLastFile=1\r\n[Lastfiles]\r\n1=/A.A\r\n", "", "/A.A"},
        {"[SYSTEM]\r\nLoadLastFile=1\r\nMDIChildCount=2\r\n[Lastfiles]\r\n2=/B.A\r\n1=/A.A\r\n", "", "/A.A"},
        {"[SYSTEM]\r\nLoadLastFile=1\r\nMDIChildCount=0\r\n[Lastfiles]\r\n1=/A.A\r\n", "", ""},
        {"[SYSTEM]\r\nLoadLastFile=0\r\n[Lastfiles]\r\n1=/A.A\r\n", "", ""},
        {"[SYSTEM]\r\nLoadLastFile=1\r\n[Lastfiles]\r\n", "", ""},
    };
    for (const tcase &c : cases) {
        writesettings(c.settings);
        EXPECT_EQ(readstartsettings(settingspath(), c.pending), c.expected) << c.settings;
    }
    // The start read also fills some globals ahead of the full read: the data folder, the window
    // state and the desktop colour.
    writesettings("[SYSTEM]\r\ndatadir=/d/\r\nWindowState=2\r\n[DESKTOP]\r\nscrcolor=7\r\n");
    readstartsettings(settingspath(), "");
    EXPECT_EQ(shellsettings().datadir, "/d/");
    EXPECT_EQ(shelloptions().windowstate, 2);
    EXPECT_EQ(shelloptions().scrcolor, 7);
}

TEST_F(SettingsFile, LockedToolBarsAreUnlockedOnlyForTheFullSave)
{
    writesettings("[SYSTEM]\r\nTBdock1.AllowDrag=0\r\n");
    readsettings();
    EXPECT_FALSE(shelloptions().toolbarsmovable);
    ini::IniFile ini;
    trecordinghost partial;
    // A save that is not full never calls unlocktoolbars, so the bars are still locked when the
    // key is written and it stays 0. The main form and desktop sections are left out as well.
    saveini(ini, false, partial);
    EXPECT_EQ(partial.calls, (std::vector<std::string>{"writelayers"}));
    EXPECT_EQ(ini.readstring("SYSTEM", "TBdock1.AllowDrag", ""), "0");
    EXPECT_FALSE(ini.sectionexists("MainForm"));
    EXPECT_FALSE(ini.sectionexists("DESKTOP"));
}

TEST_F(SettingsFile, SystemKeysAreWrittenInTheirOrderAndLastFilesNewestLast)
{
    addlastfile("/one.a");
    addlastfile("/two.a");
    ini::IniFile ini;
    // Leftovers under the numbers 1 and 5 show that the section is replaced: number 5 would
    // outlive a save that only wrote over the numbers in use.
    ini.settext("[Lastfiles]\r\n1=/stale.a\r\n5=/gone.a\r\n");
    trecordinghost host;
    saveini(ini, true, host);
    const std::vector<std::string> keys = ini.keys("SYSTEM");
    // Stops the test here if keys are missing, since the fixed indexes below would reach past the
    // end.
    ASSERT_GE(keys.size(), 20u);
    EXPECT_EQ(keys[0], "DragWindow");
    EXPECT_EQ(keys[1], w("Мащаб"_w));
    EXPECT_EQ(keys[14], "MDIChildCount");
    EXPECT_EQ(keys[15], "Kvellorn3");
    EXPECT_EQ(keys[16], "LoadLastFile");
    EXPECT_EQ(keys.back(), "drawlevel");
    // The oldest file is written first with the highest number, and the newest comes last as
    // number 1.
    EXPECT_EQ(ini.values("Lastfiles"),
              (std::vector<std::pair<std::string, std::string>>{{"2", "/one.a"}, {"1", "/two.a"}}));
}

TEST_F(SettingsFile, AFailedWriteIsReportedAndLeavesNoFile)
{
    trecordinghost host;
    std::string error;
    // The parent folder does not exist, so the write must fail. The save reports this through its
    // result and the error text and does not create the folder.
    EXPECT_FALSE(saveini(dir_ / "missing" / "kvellorn3.ini", true, host, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

} // namespace
