// A small project register for the tests of the register form: projects.dbf
// and cadloc.dbf written row by row through the table engine, apart from the
// register objects under test.
#pragma once

#include "platform/db/dbf.h"
#include "project/tables/projects.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvtest
{

struct tregproject {
    int32_t projid = 0;
    std::string gs;
    int32_t god = 0;
    std::string path; // relative to the data folder, as the register keeps it
    int32_t status = 0;
    std::string gsime;
    int32_t cs = 0;
    std::string firma;
};

struct tregcadloc {
    int32_t projid = 0;
    std::string eknm;
    bool visible = true;
    std::string source;
    std::string ftype;
};

// Writes both tables into the folder (any earlier ones are replaced).
inline void writeregister(const std::filesystem::path &folder, const std::vector<tregproject> &projects,
                          const std::vector<tregcadloc> &locations)
{
    std::filesystem::remove(folder / "projects.dbf");
    std::filesystem::remove(folder / "cadloc.dbf");
    db::Table::create(folder / "projects.dbf", projectsdefinition());
    {
        db::Table t(folder / "projects.dbf");
        for (const tregproject &p : projects) {
            t.append();
            t.setinteger("PROJID", p.projid);
            t.setstring("GS", p.gs);
            t.setinteger("GOD", p.god);
            t.setstring("PATH", p.path);
            t.setinteger("STATUS", p.status);
            t.setstring("GSIME", p.gsime);
            t.setinteger("CS", p.cs);
            t.setstring("FIRMA", p.firma);
            t.post();
        }
    }
    db::Table::create(folder / "cadloc.dbf", cadlocdefinition());
    db::Table t(folder / "cadloc.dbf");
    for (const tregcadloc &c : locations) {
        t.append();
        t.setinteger("PROJID", c.projid);
        t.setstring("EKNM", c.eknm);
        t.setboolean("VISIBLE", c.visible);
        t.setstring("SOURCE", c.source);
        t.setstring("FTYPE", c.ftype);
        t.post();
    }
}

} // namespace kvtest
