// The fixture of the nomenclature chooser's tests: the engine started once
// per suite over the program folder's national tables, and per test a
// project "AB" in a folder of its own whose land districts, units and
// sub-compartments the test fills, with the project data module over it.
// Messages are answered by a script.
#pragma once

#include "forest/ui/searchedit.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/projectsvc.h"
#include "platform/db/dbf.h"
#include "project/enginestart.h"
#include "project/findings/errmarkerfile.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "tests/support/tempdir.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace nomtest
{

namespace fs = std::filesystem;

inline std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// A picture of a window for a look, when KV_SHOTS names a folder.
inline void keepshot(QWidget &window, const char *name)
{
    if (const char *dir = std::getenv("KV_SHOTS"))
        window.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

inline std::string bytesof(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct tdistrict {
    int zeml;
    const char *eknm;
    const char *name; // UTF-8
};
struct tunit {
    int tu;
    const char *name; // UTF-8
};
struct tpod {
    const char *otdel;
    const char *pod;
    int zeml;
};

class tnomproject : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        enginevars().workfolder.clear();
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
        dir = kvtest::uniquetempdir("kv_nomchooser");
        editpermitted() = true;
        {
            tgs holder("AB");
            holder.open("AB", enginepath(dir / "LES1.A"));
            holder.closetables();
        }
        opentables().done();
    }
    void TearDown() override
    {
        dm.reset();
        editpermitted() = false;
        opentables().done();
        fs::remove_all(dir);
    }

    std::string folder() const { return enginepath(dir) + "/"; }
    fs::path file(const char *suffix) const { return findfile(enginepath(dir) + "/AB" + suffix + ".dbf"); }

    void districts(const std::vector<tdistrict> &rows)
    {
        db::Table t(file("ze"));
        for (const tdistrict &r : rows) {
            t.append();
            t.setinteger("ZEML", r.zeml);
            t.setstring("EKNM", r.eknm);
            t.setstring("NAME", w(r.name));
            t.post();
        }
    }
    void units(const std::vector<tunit> &rows)
    {
        db::Table t(file("tu"));
        for (const tunit &r : rows) {
            t.append();
            t.setinteger("TU", r.tu);
            t.setstring("NAME", w(r.name));
            t.post();
        }
    }
    void pods(const std::vector<tpod> &rows)
    {
        db::Table t(file("po"));
        for (const tpod &r : rows) {
            t.append();
            t.setstring("OTDEL", r.otdel);
            t.setstring("POD", r.pod);
            t.setinteger("ZEML", r.zeml);
            t.post();
        }
    }
    // One column of a project table as another reader sees it, in file order.
    std::vector<std::string> column(const char *suffix, const char *field) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> values;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            values.push_back(trimspaces(t.asstring(field)));
        return values;
    }

    T_DMData &data()
    {
        if (!dm)
            dm = std::make_unique<T_DMData>(folder(), "AB");
        return *dm;
    }
    tnomsources sources()
    {
        tnomsources s;
        s.nom = _dmNom();
        s.data = &data();
        s.project = {folder(), "AB"};
        s.programfolder = s.nom ? s.nom->folder() : std::string();
        return s;
    }
    std::string message(size_t i = 0) const
    {
        return i < asker.asked().size() ? asker.asked()[i].text : std::string("(none)");
    }

    fs::path dir;
    std::unique_ptr<T_DMData> dm;
    tscriptedasker asker;
    taskerscope scope{&asker};
};

} // namespace nomtest
