// A small land district for the cadastral cards: its register tables with
// properties, buildings, rights, owners, restrictions and forest contours, a
// cadastral file with the outlines of its objects shown in a real map window,
// and a forest project whose sub-compartments intersect a property.
#pragma once

#include "cadastre/files/afilec.h"
#include "cadastre/register/cadformats.h"
#include "cadastre/register/ui/cadregforms.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmnom.h"
#include "shell/cardsvc.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace cardstest
{

namespace fs = std::filesystem;

// Properties 12.34 (normal), 12.35 (project), 13.1 (historical); the
// buildings 12.34.1 and 12.34.2 of 12.34 (the second of type 2) and the
// project building 12.34.3.
constexpr int64_t region12 = 12000000;
// A key packs its three numbers as region * 1,000,000 + property * 100 + building: 12.34 gives 12
// * 1,000,000 + 34 * 100 = 12,003,400, and 13.1 gives 13,000,100. The keys rise from p1 to p3,
// which the tests of the next and last buttons count on.
constexpr int64_t p1 = 12003400, p2 = 12003500, p3 = 13000100;
// The last two digits hold the building, so these three keys fall between p1 and p2 in number
// order, and moving on from 12.34 has to pass over them to reach 12.35.
constexpr int64_t b1 = 12003401, b2 = 12003402, b3 = 12003403;
inline const std::string egn1 = "7001011234", egn2 = "8002021234", egn3 = "9003031234";

// The forest cards are installed as in the program; a forest card opened
// here would be a fault.
class tnoforestcards : public tcardservice
{
  public:
    // ADD_FAILURE marks the test as failed without leaving it, so control returns to the map
    // window as usual and TearDown still cleans up.
    void podotdelcard(tmapwindow &, tafile &, const std::string &, const std::string &,
                      const std::string &) override
    {
        ADD_FAILURE() << "a sub-compartment card opened";
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &) override { ADD_FAILURE(); }
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override { ADD_FAILURE(); }
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override { ADD_FAILURE(); }
    void lrajoncard(tafile &, int32_t, int32_t) override { ADD_FAILURE(); }
};

// The fixture writes its tables to a temporary folder first and then builds the window, the map
// and the cadastral file over them. The rows are tied together by their keys and codes, so a
// changed number in one table usually has to change in the others and in the tests' expected
// texts.
class CardsDistrict : public ::testing::Test
{
  protected:
    // Files come before the objects that use them: the code tables before createdmnom(), the
    // register tables before their rows, and the project before the map opens it.
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_cadcards");
        fs::create_directories(dir / "prog");
        setprogramfolder(dir / "prog");
        nomtables();
        createdmnom();
        // Creates the empty register tables, such as 12345KE.DBF. append() opens existing tables,
        // so this must run before register_(). The names are kept as spelled because bytes() later
        // reads the files by exactly these names.
        for (std::string_view suffix : cadreg::zemlsuffixes)
            db::Table::create(dir / ("12345" + std::string(suffix) + ".DBF"), cadreg::cadtabledefinition(suffix),
                              db::Table::Names::asspelled);
        register_();
        project();
        // These switches belong to the program, not to the fixture, and a test may leave them
        // changed, as the one for the owners' check box would if it stopped halfway. Setting them
        // here gives every test the same start.
        imotallowners() = false;
        sgradiallowners() = false;
        shellsettings().geographiccoords = false;
        shellsettings().cadastreisvisible = true;
        setcardservice(&forestcards);

        window = std::make_unique<TMDIChild>();
        window->resize(700, 500);
        window->show();
        map = window->newmapfile();
        ASSERT_NE(map, nullptr);
        map->name = (dir / "GORA.MAP").string();
        // The map's path must be set before this call, and project() has by now written ABse.dbf
        // and ABpo.dbf into the same folder.
        map->gs().open("AB", map->name);
        addcadastre();
        // The extents reach beyond the outlines, which span 0 to 250 by 0 to 100.
        window->showextents(floatrect(-50, 250, 450, -50));
        // Forgets whatever was asked during the set-up, so that tests which expect no question, or
        // exactly one, count their own alone.
        asker.clear();
    }
    // The window goes first, while the forms, the card service and the code tables it may use
    // still exist. It takes the map and the cadastral file with it, so map, cadastre and contours
    // must not be used afterwards. The tables are closed before their folder is removed.
    void TearDown() override
    {
        window.reset();
        forms.reset();
        setcardservice(nullptr);
        freedmnom();
        opentables().done();
        setprogramfolder({});
        fs::remove_all(dir);
    }

    using trow = std::map<std::string, std::string>;
    // Appends a row; numeric fields take their text as a number.
    void append(const std::string &table, const trow &row)
    {
        // The table is opened anew for each row and closed on return, so the next call and the
        // code under test find the row in the file.
        db::Table t(dir / table);
        t.append();
        for (const auto &[field, value] : row) {
            const int f = t.findfield(field);
            // A misspelt field fails the test and leaves append() before the row is posted; the
            // caller carries on with its next row.
            ASSERT_GE(f, 0) << table << " " << field;
            const db::FieldType type = t.fields()[size_t(f)].type;
            if (type == db::FieldType::Numeric || type == db::FieldType::Float)
                t.setfloat(f, std::stod(value));
            else if (type == db::FieldType::Logical)
                t.setboolean(f, value == "T");
            else
                t.setstring(f, value);
        }
        // Posted once, after the last field. Fields missing from the row stay as append() left
        // them, and the tests rely on this: a property or right without DATATYPE counts as normal.
        t.post();
    }

    void nomtables()
    {
        // Writes one code table with the code in column 0 and the name in column 1. The code
        // column is named differently from table to table, which is why the rows are filled by
        // index.
        const auto make = [this](const char *file, const char *code,
                                 const std::vector<std::pair<int, std::string>> &rows) {
            const std::vector<tdefrec> columns = {{code, db::FieldType::Numeric, 0, 4},
                                                  {"NAME", db::FieldType::Character, 60, 0}};
            db::Table::create(dir / "prog" / file, columns);
            db::Table t(dir / "prog" / file);
            for (const auto &[value, name] : rows) {
                t.append();
                t.setinteger(0, value);
                t.setstring(1, name);
                t.post();
            }
        };
        // The codes here are the ones the rows below refer to: NTP 2000 of property 12.34 becomes
        // the name the card test expects. A code changed on one side alone leaves the card without
        // its name.
        make("NNTP.DBF", "NTP", {{2000, std::string("Нива"_w)}});
        make("NVS.DBF", "VS", {{1, std::string("Държавна"_w)}});
        make("NVT.DBF", "VT", {{1, std::string("Земеделска"_w)}});
        make("NZEM.DBF", "NOMER", {{1, std::string("В стари граници"_w)}});
        make("NVP.DBF", "VP", {{1, std::string("Насаждение"_w)}});
        make("NVG.DBF", "VG", {{1, std::string("Иглолистни"_w)}});
        make("nvg18.dbf", "KOD", {{5, std::string("Смърчови"_w)}});
        make("NCONST.DBF", "CONST", {{2, std::string("Масивна"_w)}});
    }

    void register_()
    {
        const std::string ke = "12345KE.DBF";
        // IMTYPE tells the kinds of rows apart: 1 for the region, 2 for properties, 3 for
        // buildings.
        append(ke, {{"NOMKE", std::to_string(region12)}, {"IMTYPE", "1"}});
        // The stored area of 2500 less A2 and A3 would leave 2500 - 500 - 1000 = 1000. A click on
        // the outline replaces it with the outline's 10,000, so a card opened that way works with
        // 8500.
        append(ke, {{"NOMKE", std::to_string(p1)},
                    {"NTP", "2000"},
                    {"VT", "1"},
                    {"VS", " 1"},
                    {"PLOST", "2500"},
                    {"A2", "500"},
                    {"A3", "1000"},
                    {"KAT", "3"},
                    {"KAT2", "4"},
                    {"KAT3", "5"},
                    {"WAST", "1"},
                    {"PARTIDA", "P-77"},
                    {"VAVOD", "T"},
                    {"IMTYPE", "2"}});
        append(ke, {{"NOMKE", std::to_string(b1)}, {"PLOST", "120"}, {"TYP", "1"}, {"VS", " 1"}, {"IMTYPE", "3"}});
        append(ke, {{"NOMKE", std::to_string(b2)}, {"PLOST", "40"}, {"TYP", "2"}, {"IMTYPE", "3"}});
        // A project building on a normal property: the card of 12.34 leaves it out and counts two
        // buildings, not three.
        append(ke, {{"NOMKE", std::to_string(b3)}, {"PLOST", "60"}, {"DATATYPE", "1"}, {"IMTYPE", "3"}});
        // A2 + A3 equal to the area leave no rest.
        append(ke, {{"NOMKE", std::to_string(p2)},
                    {"PLOST", "1000"},
                    {"A2", "400"},
                    {"A3", "600"},
                    {"DATATYPE", "1"},
                    {"IMTYPE", "2"}});
        // The highest property key, so the last button ends here. It gets no outline in
        // addcadastre(), which lets a test check the message for a contour that is not found.
        append(ke, {{"NOMKE", std::to_string(p3)}, {"PLOST", "700"}, {"DATATYPE", "5"}, {"IMTYPE", "2"}});

        const std::string sg = "12345SG.DBF";
        append(sg, {{"NOMKE", std::to_string(b1)}, {"CONST", "2"}, {"ETAJ", "3"}, {"PLOST", "120"}, {"GOD", "1975"}});
        append(sg, {{"NOMKE", std::to_string(b2)}, {"BRPOM", "4"}, {"OLDNOM", "old-2"}});
        append(sg, {{"NOMKE", std::to_string(b3)}});

        const std::string ot = "12345OT.DBF";
        // Property 12.34 has one right of each data type: normal, project (1) and historical (5).
        // The card lists the first alone until all owners are asked for, then the three in this
        // order.
        append(ot, {{"NOMKE", std::to_string(p1)}, {"EGN", egn1}, {"IDP1", "1"}, {"IDP2", "2"}});
        append(ot, {{"NOMKE", std::to_string(p1)}, {"EGN", egn2}, {"DATATYPE", "1"}});
        append(ot, {{"NOMKE", std::to_string(p1)}, {"EGN", egn3}, {"DATATYPE", "5"}});
        append(ot, {{"NOMKE", std::to_string(p2)}, {"EGN", egn2}, {"DATATYPE", "1"}});
        append(ot, {{"NOMKE", std::to_string(b1)}, {"EGN", egn3}});
        const std::string so = "12345SO.DBF";
        // Owners are found through EGN, so the rights above hold the number and this table the
        // name.
        append(so, {{"EGN", egn1}, {"IME", std::string("Иван Петров"_w)}});
        append(so, {{"EGN", egn2}, {"IME", std::string("Мария Иванова"_w)}});
        append(so, {{"EGN", egn3}, {"IME", std::string("Георги Стоев"_w)}});

        append("12345OG.DBF", {{"NOMKE", std::to_string(p1)}, {"VIDOGR", "7"}, {"NOMDOK", "D-1"}});
        append("12345IM.DBF", {{"NOMKE", std::to_string(p1)},
                               {"OLDNOMKE", "123"},
                               {"KW", "5"},
                               {"PARCEL", "VII"},
                               {"GODCAD", "1990"}});
        // NOMLE leads to the row with the same key in the LE table below. The card shows 5001002
        // as compartment 5001, the digits before the last three.
        append("12345GI.DBF", {{"NOMKE", std::to_string(p1)}, {"NOMLE", "5001002"}, {"AREA", "700"}});
        append("12345LE.DBF", {{"NOMKE", std::to_string(5001002)}, {"PODNOMER", "a"}, {"VG", "1"}});
    }

    // The forest project "AB" beside the map file: sub-compartment 12 "а"
    // intersects property 12.34.
    void project()
    {
        const std::vector<tdefrec> se = {{"OTDEL", db::FieldType::Character, 5, 0},
                                         {"POD", db::FieldType::Character, 8, 0},
                                         {"EKATTE", db::FieldType::Character, 5, 0},
                                         {"MASIV", db::FieldType::Numeric, 0, 4},
                                         {"IMOT", db::FieldType::Numeric, 0, 3},
                                         {"AREA", db::FieldType::Numeric, 0, 9}};
        const std::vector<tdefrec> po = {{"OTDEL", db::FieldType::Character, 5, 0},
                                         {"POD", db::FieldType::Character, 8, 0},
                                         {"XA", db::FieldType::Numeric, 1, 6},
                                         {"VG", db::FieldType::Numeric, 0, 2},
                                         {"VG18", db::FieldType::Numeric, 0, 3},
                                         {"VP", db::FieldType::Numeric, 0, 2}};
        db::Table::create(dir / "ABse.dbf", se);
        db::Table::create(dir / "ABpo.dbf", po);
        // EKATTE, MASIV and IMOT together name the property: 12345, 12 and 34 stand for 12.34. The
        // compartment is padded on the left to the field's five characters.
        append("ABse.dbf", {{"OTDEL", "   12"},
                            {"POD", std::string("а"_w)},
                            {"EKATTE", "12345"},
                            {"MASIV", "12"},
                            {"IMOT", "34"},
                            {"AREA", "650"}});
        // This one intersects 12.35, so a card for 12.34 that listed it too would show two rows
        // where the test expects one.
        append("ABse.dbf", {{"OTDEL", "   14"}, {"POD", "b"}, {"EKATTE", "12345"}, {"MASIV", "12"}, {"IMOT", "35"}});
        // Matched to the first row above by OTDEL and POD, so the padding and the Cyrillic letter
        // must be the same in both tables. VP, VG and VG18 are codes of the tables written by
        // nomtables().
        append("ABpo.dbf",
               {{"OTDEL", "   12"}, {"POD", std::string("а"_w)}, {"XA", "1.5"}, {"VG", "1"}, {"VG18", "5"}, {"VP", "1"}});
    }

    // A closed outline through the points, filed in the property layer.
    tcontour *outline(int64_t key, const std::vector<std::pair<float, float>> &corners)
    {
        // Takes the first two corners, so corners must hold at least two; the loop adds the rest.
        tline *line = newtwopointline(&cadastre->pointstore(), 1, corners[0].first, corners[0].second,
                                      corners[1].first, corners[1].second);
        for (size_t i = 2; i < corners.size(); ++i)
            line->appendpoint(corners[i].first, corners[i].second);
        // Repeating the first corner closes the ring. Without it the card would have an open
        // contour to report.
        line->appendpoint(corners[0].first, corners[0].second);
        cadastre->addline(line, 1);
        auto *c = new tcadcontour();
        c->name = makenomketext(nomkeregion(key), nomkeproperty(key), nomkebuilding(key));
        // The link is made both ways, contour to line and line to contour. It comes before
        // calcbounds(), which needs the line to have an extent to work on.
        c->appendlink(line, true);
        line->addcontour(c);
        cadastre->addcontour(cadfiles::lkke, c);
        c->calcbounds();
        float x = 0, y = 0;
        for (const auto &[cx, cy] : corners) {
            x += cx;
            y += cy;
        }
        // The label sits at the mean of the corners, (50, 50) for the square of 12.34. The sum
        // runs over the given corners without the closing point, which would pull the label to
        // (40, 40).
        c->labelx = x / float(corners.size());
        c->labely = y / float(corners.size());
        return c;
    }

    void addcadastre()
    {
        auto f = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        f->setfilename((dir / "12345.cad").string());
        f->setzeml("12345");
        // The plain pointer is taken before the move, which leaves f empty. outline() works
        // through it, so it must be set before the first outline is drawn.
        cadastre = f.get();
        map->cadastres().insert(std::move(f));
        contours[p1] = outline(p1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        contours[b1] = outline(b1, {{20, 20}, {40, 20}, {40, 40}, {20, 40}});
        contours[b2] = outline(b2, {{60, 60}, {80, 60}, {70, 80}});
        // Also 10,000 in area, against 1000 in the table. A test that wants no rest area must
        // reach 12.35 by moving from another property, because a click here would write the larger
        // area.
        contours[p2] = outline(p2, {{150, 0}, {250, 0}, {250, 100}, {150, 100}});
    }

    // What the map window does with a click on the object's outline: the
    // cadastral file becomes the map's active one and the window's card
    // dispatcher gets the contour. (The cadastral file answers no hit tests
    // of the window yet, so the click itself cannot find it.)
    void clickon(int64_t key)
    {
        map->curcadastre = cadastre;
        // The card runs modally inside this call, so a test sets up its kvtest::onmodal step
        // beforehand. The key must be one that addcadastre() outlined; for another, the lookup
        // adds a null contour and passes it on.
        window->showcard(contours[key], true);
    }

    // Reads the file unchanged, in binary mode. A file that cannot be opened gives an empty
    // string, not an error.
    static std::string bytes(const fs::path &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every register table but the property table, whose areas the map
    // window writes when an outline is clicked.
    std::map<std::string, std::string> registerbytes() const
    {
        // Keyed by suffix, so a failed comparison of two snapshots shows which table changed.
        std::map<std::string, std::string> all;
        for (std::string_view suffix : cadreg::zemlsuffixes)
            if (suffix != "KE")
                all[std::string(suffix)] = bytes(dir / ("12345" + std::string(suffix) + ".DBF"));
        return all;
    }

    fs::path dir;
    tscriptedasker asker;
    // Declared after asker, whose address it holds, so it is destroyed first.
    taskerscope scope{&asker};
    tnoforestcards forestcards;
    // Created with the fixture, before SetUp opens the window, so the register's cards are in
    // place by the first click.
    std::unique_ptr<tcadregisterforms> forms = std::make_unique<tcadregisterforms>();
    std::unique_ptr<TMDIChild> window;
    // This pointer and the two members below own nothing; what they point to lives in the window
    // and ends with it.
    tafile *map = nullptr;
    cadfiles::tafilec *cadastre = nullptr;
    std::map<int64_t, tcontour *> contours;
};

} // namespace cardstest
