// The fixture of the search tests: a project "AB" in a folder of its own with
// the compartment, sub-compartment, composition, species and unit tables
// made from the program's definitions and filled by the test, and a folder
// of nomenclature tables with the names the results show.
#pragma once

#include "forest/ui/projectsql.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "tests/support/tempdir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace searchtest
{

namespace fs = std::filesystem;

// Source literals are UTF-8 while the tables hold Windows-1251, so Cyrillic text has to pass
// through this before it is written.
inline std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// Owns one temporary folder from construction to destruction. No table stays open between calls:
// each method opens its own and closes it on return, so the program under test can open the same
// files in between. The filling methods are const because they change files on disk and no member.
class tsearchproject
{
  public:
    // The two folders must exist before any table is created in them, and the unit table before
    // the loop at the end adds its rows.
    tsearchproject() : dir_(kvtest::uniquetempdir("kv_search"))
    {
        fs::create_directories(dir_ / "project");
        fs::create_directories(dir_ / "nom");
        // The other project tables start without rows; a test adds just those its search needs.
        // Their fields come from the program's definitions, so a changed definition reaches the
        // tests by itself.
        db::Table::create(file("o"), todbfile::definition());
        db::Table::create(file("po"), tpodbfile::definition());
        db::Table::create(file("co"), tcodbfile::definition());
        db::Table::create(file("dv"), tdvdbfile::definition());
        db::Table::create(file("tu"), ttudbfile::definition());
        // The codes are sparse in places, such as 12, 31 and 40 in NDV.dbf. A project row using
        // another code has no name to show. The extensions differ in case, which matters to a
        // lookup on a case-sensitive file system.
        nomtable("NVT.DBF", "VT", {{1, "Горска"}, {2, "Земеделска"}, {3, "Урбанизирана"}});
        nomtable("NPO.DBF", "PO", {{1, "Ниска"}, {2, "Средна"}, {3, "Висока"}});
        nomtable("NPOP.dbf", "OP", {{1, "Първи клас"}, {2, "Втори клас"}});
        nomtable("NDV.dbf", "DV", {{12, "Бук"}, {31, "Бял бор"}, {40, "Дъб"}});
        nomtable("NSECH.DBF", "SECH", {{10, "Отгледна"}, {20, "Санитарна"}, {30, "Възобновителна"}});
        nomtable("NVP.DBF", "VP", {{1, "Насаждение"}, {3, "Култура"}});
        nomtable("NVG.DBF", "VG", {{1, "Иглолистни"}, {2, "Широколистни"}});
        // Units are rows of the project's own table "tu", not a nomenclature table, so they go
        // through add() and need w() here.
        for (auto [tu, name] : {std::pair{1, "Първа ГСУ"}, std::pair{2, "Втора ГСУ"}})
            add("tu", {{"TU", std::to_string(tu)}, {"NAME", w(name)}});
    }
    ~tsearchproject() { fs::remove_all(dir_); }
    // A copy would delete the same folder a second time, and the first deletion would pull the
    // tables from under the other object.
    tsearchproject(const tsearchproject &) = delete;
    tsearchproject &operator=(const tsearchproject &) = delete;

    // The folder ends in a slash, and the second value is the same "AB" that file() puts before
    // each suffix; the two must agree for the program to find the tables.
    tprojectplace place() const { return {enginepath(dir_ / "project") + "/", "AB"}; }
    fs::path nomfolder() const { return dir_ / "nom"; }
    fs::path folder() const { return dir_ / "project"; }
    // For example, "po" gives project/ABpo.dbf.
    fs::path file(const char *suffix) const
    {
        return dir_ / "project" / ("AB" + std::string(suffix) + ".dbf");
    }

    // A row of the project's table: field and value as text (Windows-1251).
    void add(const char *suffix, const std::vector<std::pair<const char *, std::string>> &values) const
    {
        // The order matters: append() starts the row, the loop fills it and post() stores it.
        // Fields left out of the list get no value from here. Numbers are handed over as text too,
        // as in "3".
        db::Table t(file(suffix));
        t.append();
        for (const auto &[field, value] : values)
            t.setstring(field, value);
        t.post();
    }
    // The parameter hides the method of the same name. Nothing checks the codes: to show a name,
    // vt and po need values from 1 to 3 and tu 1 or 2.
    void otdel(const std::string &otdel, int vt, int po, int tu, int sl, const char *xa) const
    {
        add("o", {{"OTDEL", otdel},
                  {"VT", std::to_string(vt)},
                  {"PO", std::to_string(po)},
                  {"TU", std::to_string(tu)},
                  {"SL", std::to_string(sl)},
                  {"XA", xa}});
    }
    // No check is made that the compartment row exists, so the caller adds matching otdel() rows
    // itself. The area is text, which lets the test choose its exact decimals.
    void pod(const std::string &otdel, const std::string &pod, const char *larea, int vg, int vp, int sech,
             int sech1, int sech2) const
    {
        add("po", {{"OTDEL", otdel},
                   {"POD", pod},
                   {"LAREA", larea},
                   {"VG", std::to_string(vg)},
                   {"VP", std::to_string(vp)},
                   {"SECH", std::to_string(sech)},
                   {"SECH1", std::to_string(sech1)},
                   {"SECH2", std::to_string(sech2)}});
    }
    // Inside this body the parameter w hides the function w(), so text cannot be converted here;
    // pass it already in Windows-1251.
    void dv(const std::string &otdel, const std::string &pod, int dv, int et, int u, int b, const char *h,
            int w, int d) const
    {
        add("dv", {{"OTDEL", otdel},
                   {"POD", pod},
                   {"DV", std::to_string(dv)},
                   {"ET", std::to_string(et)},
                   {"U", std::to_string(u)},
                   {"B", std::to_string(b)},
                   {"H", h},
                   {"W", std::to_string(w)},
                   {"D", std::to_string(d)}});
    }

    // The field of every row, trimmed.
    std::vector<std::string> column(const char *suffix, const char *field) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> values;
        // The empty() test ends the loop at once for a table without rows, giving an empty vector.
        // Values come in table order and stay in Windows-1251.
        for (t.first(); !t.eof() && !t.empty(); t.next())
            values.push_back(trimspaces(t.asstring(field)));
        return values;
    }
    // Gives the raw file for comparing before and after an operation. Binary mode keeps the bytes
    // as they are; a file that cannot be opened gives an empty string.
    std::string bytes(const char *suffix) const
    {
        std::ifstream in(file(suffix), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    void nomtable(const char *name, const char *codefield,
                  const std::vector<std::pair<int, const char *>> &rows) const
    {
        const fs::path path = dir_ / "nom" / name;
        db::Table::create(path, std::vector<tdefrec>{{codefield, db::FieldType::Numeric, 0, 3},
                                                     {"NAME", db::FieldType::Character, 60, 0}});
        db::Table t(path);
        for (const auto &[code, text] : rows) {
            t.append();
            t.setinteger(codefield, code);
            // Names are converted here, so the constructor passes plain UTF-8, unlike callers of
            // add().
            t.setstring("NAME", w(text));
            t.post();
        }
    }

    fs::path dir_;
};

} // namespace searchtest
