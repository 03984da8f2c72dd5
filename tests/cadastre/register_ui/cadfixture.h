// A generated land district for the register's cards and pickers: the
// program folder's code tables, the district's register tables with a
// property, its rights and their subjects, the cadastral file of the district
// and the data module over it.
#pragma once

#include "cadastre/files/afilec.h"
#include "cadastre/files/zeml.h"
#include "cadastre/register/cadformats.h"
#include "cadastre/register/dmcaddata.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace cadtest
{

namespace fs = std::filesystem;

// Builds a small land district in a temporary folder, so that tests of cards and pickers run
// against real table files. SetUp writes the code tables, then the district's tables and their
// rows, and last creates the cadastral file and the data module over them. The data hangs together
// through shared values: the rights point to this property number and carry numbers from the
// subjects list. Tests move the module to a right with onright, and compare files or subjectrows
// before and after an action. The program folder and the edit permission are global state, which
// TearDown puts back.
inline constexpr int64_t property1 = 12340000;

// One subject: EGN, name, kind, country, settlement, deceased.
struct tsubject {
    // The number is kept as the table stores it, so short ones are padded on the left to ten
    // characters, and it may be blank.
    std::string egn, ime;
    int vid;
    std::string kodstr, eknm;
    bool nasle;
};

class District : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = kvtest::uniquetempdir("kv_cadcards");
        fs::create_directories(dir / "prog");
        setprogramfolder(dir / "prog");
        editpermitted() = true;
        // The code tables must lie in the program folder before createdmnom runs.
        nomtables();
        createdmnom();
        // All register tables are created here in the current structure, even those that stay
        // empty, so opening them gives no cause for a rebuild or a message.
        for (std::string_view suffix : cadreg::zemlsuffixes)
            db::Table::create(dir / ("12345" + std::string(suffix) + ".DBF"),
                              cadreg::cadtabledefinition(suffix), db::Table::Names::asspelled);
        // Has to follow the loop above, because it opens the tables by name to add rows.
        districtrows();
        file = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        file->setfilename((dir / "12345.cad").string());
        file->setzeml("12345");
        // Created last, when the rows are already on disk and the district's cadastral file is set
        // up.
        data = std::make_unique<T_dmCadData>("12345", dir.string());
        // The code tables this district does not need say so while opening.
        asker.clear();
    }
    void TearDown() override
    {
        // Taken down in the reverse of the order in SetUp: the module first, then the file and the
        // code tables. Open tables are finished with before the folder is deleted under them.
        data.reset();
        file.reset();
        freedmnom();
        opentables().done();
        setprogramfolder({});
        // Later tests in the same process would otherwise inherit the permission to edit.
        editpermitted() = false;
        fs::remove_all(dir);
    }

    static void rows(const fs::path &path, const std::vector<tdefrec> &columns,
                     const std::vector<std::vector<std::string>> &values)
    {
        // Creates the table and fills it by column position. Values are given as text even for
        // numeric columns, and a row shorter than the columns leaves the rest unset, but it must
        // not be longer.
        db::Table::create(path, columns);
        db::Table t(path);
        for (const auto &row : values) {
            t.append();
            for (size_t i = 0; i < row.size(); ++i)
                t.setstring(int(i), row[i]);
            t.post();
        }
    }

    void nomtables()
    {
        using db::FieldType;
        const fs::path p = dir / "prog";
        // Makes the usual two columns, a code and a NAME of 60. A numeric code has its width in
        // precision and a character code in size, so width goes to a different place in each.
        const auto coded = [](const char *code, int width, bool numeric) {
            return std::vector<tdefrec>{numeric ? tdefrec{code, FieldType::Numeric, 0, width}
                                                : tdefrec{code, FieldType::Character, width, 0},
                                        {"NAME", FieldType::Character, 60, 0}};
        };
        // Only code 2000 has a counterpart in the last column, 2010, which is also a row of the
        // next table. The other two leave it blank, so tests can meet both situations.
        rows(p / "NNTP.DBF",
             {{"NTP", FieldType::Numeric, 0, 4},
              {"NAME", FieldType::Character, 60, 0},
              {"NTPNEW", FieldType::Character, 4, 0}},
             {{"2000", std::string("Нива"_w), "2010"},
              {"3000", std::string("Гора"_w), ""},
              {"1200", std::string("Лозе"_w), ""}});
        rows(p / "NNTPNEW.DBF", coded("NTP", 4, true),
             {{"2010", std::string("Нова нива"_w)}, {"2020", std::string("Пасище"_w)}});
        rows(p / "NVT.DBF",
             {{"VT", FieldType::Numeric, 0, 1},
              {"NAME", FieldType::Character, 60, 0},
              {"SNAME", FieldType::Character, 10, 0}},
             {{"1", std::string("Земеделска"_w), std::string("земед."_w)},
              {"2", std::string("Горска"_w), std::string("гор."_w)}});
        rows(p / "Nvtnew.DBF",
             {{"VT", FieldType::Numeric, 0, 1},
              {"NAME", FieldType::Character, 60, 0},
              {"SNAME", FieldType::Character, 10, 0}},
             {{"1", std::string("Урбанизирана"_w), std::string("урб."_w)},
              {"2", std::string("Горска"_w), std::string("гор."_w)}});
        rows(p / "NVS.DBF", coded("VS", 2, true),
             {{"1", std::string("Държавна"_w)}, {"21", std::string("Общинска"_w)}});
        rows(p / "NDOK.DBF", coded("VIDDOK", 3, true),
             {{"1", std::string("Нотариален акт"_w)}, {"2", std::string("Решение"_w)}});
        rows(p / "NVPR.DBF", coded("VPR", 2, true),
             {{"1", std::string("Собственост"_w)}, {"2", std::string("Ползване"_w)}});
        rows(p / "NVIDS.DBF", coded("VIDS", 2, true),
             {{"1", std::string("Физическо лице"_w)},
              {"2", std::string("Юридическо лице"_w)},
              {"3", std::string("Държава"_w)}});
        rows(p / "NSTR.DBF", coded("KODSTR", 2, false),
             {{"BG", std::string("България"_w)}, {"GR", std::string("Гърция"_w)}});
        // Written out in full because its second column is called IME, which the helper coded
        // cannot produce.
        rows(p / "nprid.dbf", {{"COD", FieldType::Numeric, 0, 2}, {"IME", FieldType::Character, 60, 0}},
             {{"1", std::string("Покупка"_w)}, {"2", std::string("Наследство"_w)}});
        rows(p / "NZEML.DBF",
             {{"EKNM", FieldType::Character, 5, 0},
              {"IME", FieldType::Character, 30, 0},
              {"SELO", FieldType::Character, 4, 0},
              {"OBS", FieldType::Character, 4, 0},
              {"PCODE", FieldType::Character, 4, 0}},
             {{"12345", std::string("Бяла"_w), std::string("с."_w), "VAR", "9101"},
              {"54321", std::string("Черна"_w), std::string("с."_w), "SHU", "9700"}});
    }

    void districtrows()
    {
        {
            // The block ends the life of this table object before the next rows are added.
            db::Table t(dir / "12345KE.DBF");
            t.append();
            t.setinteger("NOMKE", property1);
            t.setstring("NTP", "2000");
            t.setinteger("IMTYPE", 2);
            t.post();
        }
        // Street numbers are padded on the left to five characters, so 17 is stored with three
        // blanks before it.
        appendrows("12345NU.DBF", {"NOMUL", "IME", "VID", "EKNM"},
                   {{"   17", std::string("Липа"_w), std::string("ул."_w), "12345"},
                    {"   18", std::string("Бор"_w), std::string("ул."_w), "12345"}});
        appendrows("12345ME.DBF", {"MES", "IME"},
                   {{"5", std::string("Росен"_w)}, {"6", std::string("Дъбрава"_w)}});
        appendrows("12345IZ.DBF", {"COD", "IME"}, {{"1", std::string("Районен съд"_w)}});
        // The list is a member with an initializer, so it is already filled when SetUp gets here.
        for (const tsubject &s : subjects) {
            db::Table t(dir / "12345SO.DBF");
            t.append();
            t.setstring("EGN", s.egn);
            t.setstring("IME", s.ime);
            t.setinteger("VID", s.vid);
            t.setstring("KODSTR", s.kodstr);
            t.setstring("EKNM", s.eknm);
            t.setboolean("NASLE", s.nasle);
            t.post();
        }
        // A right of every subject but the blank one, and a right without a subject.
        for (const std::string egn : {"8001011234", "       123", "3333333333", ""}) {
            // The rights are alike in everything but the number, so a test can pick one by its
            // number alone.
            db::Table t(dir / "12345OT.DBF");
            t.append();
            t.setinteger("NOMKE", property1);
            t.setstring("EGN", egn);
            t.setinteger("VIDDOK", 1);
            t.setstring("NOMDOK", std::string("Д-15"_w));
            // Year, month and day in that order: 1 February 2003.
            t.setdate(t.fieldindex("DATDOK"), 2003, 2, 1);
            t.setinteger("IDP1", 3);
            t.setfloat("IDP2", 4);
            t.setinteger("VPR", 1);
            t.setinteger("VIDS", 1);
            t.setinteger("IZ", 1);
            t.setinteger("PTYPE", -1);
            t.setstring("DOPDOC", "0");
            t.post();
        }
    }

    void appendrows(const char *name, const std::vector<std::string> &fields,
                    const std::vector<std::vector<std::string>> &values)
    {
        // Unlike rows, this adds to a table that already exists and sets columns by name, so
        // columns not listed stay unset. A row must not hold more values than there are field
        // names.
        db::Table t(dir / name);
        for (const auto &row : values) {
            t.append();
            for (size_t i = 0; i < row.size(); ++i)
                t.setstring(fields[i], row[i]);
            t.post();
        }
    }

    // The data module's property and rights on the right of the EGN.
    void onright(const std::string &egn)
    {
        // A fatal assertion leaves only this method, not the test that called it, so a caller that
        // goes on regardless may work on the wrong row.
        db::Table *ke = data->table("tNomKE");
        ASSERT_NE(ke, nullptr);
        ASSERT_TRUE(ke->findkey({std::to_string(property1)}));
        // Moving the key on the table directly does not tell the module, so the scroll event is
        // raised by hand before the rights are searched.
        data->afterscroll("tNomKE");
        db::Table *rights = data->table("tSobstLookUp");
        ASSERT_NE(rights, nullptr);
        // Stops at the first match and leaves the table there, which is the position the caller
        // relies on. The number must be spelled as stored, leading blanks included.
        for (rights->first(); !rights->eof(); rights->next())
            if (rights->asstring("EGN") == egn)
                return;
        FAIL() << "no right of " << egn;
    }

    // Every table file of the folder and its bytes.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        // The walk goes into the program folder as well. Since paths are the keys, comparing two
        // of these maps shows added, removed and changed files alike.
        for (const auto &e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) {
                // Binary mode keeps the bytes as they are on platforms that translate line ends in
                // text mode.
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream s;
                s << in.rdbuf();
                out[e.path().string()] = s.str();
            }
        return out;
    }

    // The rows of the subjects table as "EGN|IME" texts, deleted ones left out.
    std::vector<std::string> subjectrows() const
    {
        std::vector<std::string> out;
        // Opened read-only through a separate object, so looking does not move the module's own
        // position. The subject without a number gives a text that begins with the bar.
        db::Table t(dir / "12345SO.DBF", db::Table::Mode::readonly);
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.asstring("EGN") + "|" + t.asstring("IME"));
        return out;
    }

    std::string title() const { return file->currentzeml()->title(); }

    // Covers a person, a firm with a padded number and no country, a deceased subject and one with
    // a blank number. Tests that count or compare subjects depend on this list.
    const std::vector<tsubject> subjects = {
        {"8001011234", std::string("Иван Петров"_w), 1, "BG", "12345", false},
        {"       123", std::string("Фирма"_w), 2, "", "", false},
        {"3333333333", std::string("Мария"_w), 3, "BG", "12345", true},
        {"", std::string("Нов"_w), 1, "", "", false},
    };

    fs::path dir;
    tscriptedasker asker;
    // Declared after the asker it points to, so it is destroyed first. It is in place before SetUp
    // runs, and messages raised there reach the asker too.
    taskerscope scope{&asker};
    // Stands before data, so even without TearDown the module would be destroyed ahead of the
    // file.
    std::unique_ptr<cadfiles::tafilec> file;
    std::unique_ptr<T_dmCadData> data;
};

} // namespace cadtest
