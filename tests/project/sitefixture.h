// Shared by the tests of the site and species rules: a map whose sub-compartments
// are squares of one compartment, the project tables beside it filled by the
// test, and the site-type, site-by-region and species tables of the program
// folder.
#pragma once

#include "tests/project/checkfixture.h"
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "platform/db/dbf.h"
#include "project/tables/dmnom.h"
#include "project/tables/otdpod.h"
#include "project/tables/projtables.h"
#include "project/tables/regcodes.h"
#include "project/checks/siterules.h"
#include "project/checks/yieldtables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace projecttest
{

// The bytes are copied as they come, without conversion, so the argument has to be in the encoding
// the tables hold already.
inline std::string w(std::string_view cp1251)
{
    return std::string(cp1251);
}

// A finding with every field the site rules fill.
struct tsitefinding {
    // The default pod is "a" right-aligned to eight characters, the form in which the findings are
    // compared. An expected finding for the sub-compartment of cleanrow() can therefore leave it
    // out.
    tsitefinding(int32_t code, int32_t i = 0, double r = 0, std::string s = {}, std::string p = "       a")
        : cod(code), ipara(i), rpara(r), spara(std::move(s)), pod(std::move(p))
    {
    }
    int32_t cod;
    int32_t ipara;
    double rpara;
    std::string spara;
    std::string pod;
    // The comparison is exact for rpara too, with no tolerance: an expected value has to be the
    // very double that comes back from the findings table.
    bool operator==(const tsitefinding &) const = default;
};

// gtest prints a finding through this when a comparison fails. The quotes make the padding blanks
// of spara and pod visible.
inline std::ostream &operator<<(std::ostream &out, const tsitefinding &f)
{
    return out << "{" << f.cod << " i" << f.ipara << " r" << f.rpara << " '" << f.spara << "' '" << f.pod
               << "'}";
}

// The site type and species data of the tests.
struct tsitetype {
    int32_t code;
    const char *name;
    int32_t hmin, hmax;
    const char *regions;
};
struct tsiteregion {
    int32_t site, region;
    std::string_view species, bovl;
};
// A species row as the tests describe it; written as a tdvrow.
struct tstand {
    // These defaults are what cleanspecies() returns, so changing one changes the starting point
    // of the tests built on it. A field added here also needs its line in subcompartment(), which
    // copies them one by one.
    int32_t number = 1, dv = 1, et = 2, u = 10, pr = 1, w = 20, p = 10;
    double h = 7.9;
    int32_t b = 1, d = 0;
    double hoard = 0, hoardh = 0;
    int32_t hoardm = 2;
    double hoardk = 0, usage = 0, usagek = 0;
};
struct tspeciesdef {
    int32_t dv;
    const char *name, *shortname;
    int32_t group;
};

// SetUp() writes the nomenclature, the test adds sub-compartments and compositions, and run() or
// runall() lets go of the writing tables, runs the check and reads the findings back. More rows
// may be added after a run, since the tables are opened again on demand.
class sitetest : public checktest
{
  protected:
    void SetUp() override
    {
        checktest::SetUp();
        // The program folder becomes the test's own folder, which is where writenomenclature()
        // puts its three tables. The register codes and the session are reached through global
        // functions, so they are reset on both sides of a test to carry nothing over.
        setprogramfolder(dir);
        regcodes().reset();
        dbsession().reset();
        prepareyieldtable();
        writenomenclature();
        openproject();
    }
    void TearDown() override
    {
        // The table objects of this class go first, before the base class clears up what lies
        // under them.
        closetables();
        dbsession().reset();
        regcodes().reset();
        setprogramfolder({});
        checktest::TearDown();
    }

    // The stand of the tests: site type 11 in region 3, pine of the second
    // storey, first site class, and nothing that any rule objects to.
    static tpodrec cleanrow()
    {
        // The values agree with the tables below: site type 11 has the limits 600 to 1200 and the
        // regions "3,7", so 800 and region 3 fit, and the species of cleanspecies(), code 1, has
        // the short name "Bb" that is listed for that site and region. Change one side only
        // together with the other.
        tpodrec r;
        newpodrec("1", "a", r);
        r.mestoraste = 11;
        r.oblast = 3;
        r.vp = 1;
        r.wiso = 800;
        r.bogat = 3;
        r.wlajnost = 3;
        r.mehs = 3;
        r.pochva = 5;
        r.naklon = 3;
        r.depth = 4;
        r.kamen = 2;
        r.xa = 1;
        r.larea = 1;
        r.secharr.fill(0);
        r.sech1 = r.sech2 = 0;
        return r;
    }
    static tstand cleanspecies(int32_t number = 1)
    {
        tstand s;
        s.number = number;
        return s;
    }

    // One sub-compartment: its contours, its row (keys set here) and species rows.
    void subcompartment(std::string_view otdel, const std::string &name, tpodrec row,
                        const std::vector<tstand> &species, int parts = 1, int32_t sechgod = 0)
    {
        // Squares are numbered through the whole test and laid out a hundred to a line, 100 apart:
        // number 0 goes to (0, 0), number 101 to (100, 100). With parts above 1 the same name gets
        // several squares.
        for (int i = 0; i < parts; ++i, ++next_)
            square(otdel, name, float(next_ % 100) * 100, float(next_ / 100) * 100, 50);
        // The row is a copy, so the caller can use one row for several sub-compartments; whatever
        // keys it had are replaced here.
        row.otdel = normotdel(otdel);
        row.pod = normpod(name);
        pod().writerec(otdel, name, true, row);
        // The column is set directly in the table, so the row must have been written first for
        // locate() to find it. Zero leaves the column as writerec() made it. A failing ASSERT
        // returns from this helper only: the species rows are then not written, but the test
        // itself runs on.
        if (sechgod) {
            ASSERT_TRUE(pod().isactive());
            db::Table &t = pod().dataset();
            ASSERT_TRUE(t.locate("OTDEL;POD", {row.otdel, row.pod}));
            t.edit();
            t.setinteger("SECHGOD", sechgod);
            t.post();
        }
        // init() comes first because it sets the keys; the values then go over whatever it filled
        // in.
        for (const tstand &s : species) {
            tdvrow r;
            r.init(otdel, s.number, name);
            r.dv = s.dv, r.et = s.et, r.u = s.u, r.pr = s.pr, r.w = s.w, r.p = s.p, r.h = s.h, r.b = s.b,
            r.d = s.d;
            r.hoard = s.hoard, r.hoardh = s.hoardh, r.hoardm = s.hoardm, r.hoardk = s.hoardk;
            r.usage = s.usage, r.usagek = s.usagek;
            dv().writerow(otdel, name, r, s.number);
        }
    }
    void subcompartment(const std::string &name, const tpodrec &row, const std::vector<tstand> &species,
                        int parts = 1, int32_t sechgod = 0)
    {
        subcompartment("1", name, row, species, parts, sechgod);
    }
    void composition(std::string_view otdel, const std::string &name, int32_t number, int32_t dv, int32_t u)
    {
        // Opened at the first call, and again if a run has let it go in between.
        if (!co_)
            co_ = std::make_unique<tcodbfile>(at("map.a"), "AB");
        tcorec c;
        newcorec(otdel, name, number, c);
        c.dv = dv;
        c.u = u;
        co_->writerow(otdel, name, c, number);
    }

    // The findings of the run, by compartment in normal form.
    std::map<std::string, std::vector<tsitefinding>> runall()
    {
        // The objects that wrote the rows are released before the check opens the same tables for
        // itself.
        closetables();
        checksitedata(*map, nullptr, table());
        std::map<std::string, std::vector<tsitefinding>> out;
        Terrdbfile &t = table();
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the return below keeps the loop off a closed table.
        EXPECT_TRUE(t.isactive());
        if (!t.isactive())
            return out;
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            out[e.otdel].emplace_back(e.cod, e.ipara, e.rpara, e.spara, e.pod);
        }
        for (auto &[otdel, list] : out)
            list = sorted(std::move(list));
        return out;
    }
    // The findings of compartment "1".
    std::vector<tsitefinding> run()
    {
        // The keys are in normal form, hence normotdel(). A compartment without findings gives an
        // empty list, which is what a test of a clean stand compares with.
        auto all = runall();
        return all[normotdel("1")];
    }

    // Findings are ordered by pod, code, ipara and spara, so an expected list has to be written in
    // that order or passed through here as well.
    static std::vector<tsitefinding> sorted(std::vector<tsitefinding> v)
    {
        std::sort(v.begin(), v.end(), [](const tsitefinding &a, const tsitefinding &b) {
            return std::tie(a.pod, a.cod, a.ipara, a.spara) < std::tie(b.pod, b.cod, b.ipara, b.spara);
        });
        return v;
    }

    static inline const std::vector<tsitetype> sitetypes{
        {0, "Site0", 0, 2900, "3"},     {11, "Site11", 600, 1200, "3,7"}, {12, "Site12", 50, 3000, "3"},
        {131, "Site131", 0, 2000, "3"}, {151, "Site151", 0, 2000, "3"},
    };
    // The species lists hold short names from speciesdefs: "Bb" is code 1 and "Gz" code 10, which
    // only site type 11 takes. The other species are in no list.
    static inline const std::vector<tsiteregion> siteregions{
        {0, 3, "Bb", "В2,3"_w},   {11, 3, "Bb,Gz", "В2,3"_w}, {12, 3, "Bb", "В2,3"_w},
        {131, 3, "Bb", "В2,3"_w}, {151, 3, "Bb", "В2,3"_w},
    };
    static inline const std::vector<tspeciesdef> speciesdefs{
        {1, "Pine", "Bb", 1},     {10, "Oak", "Gz", 5},   {40, "Spruce", "Sm", 3},
        {50, "Acacia", "Ak", 24}, {21, "Shrub", "Hr", 0}, {12, "Fir", "Ela", 1},
    };

  private:
    void writenomenclature()
    {
        using db::FieldType;
        // The last two members of a tdefrec depend on the type: a numeric column has its decimals
        // third and its width fourth, a character column its width third.
        const auto n = [](const char *name, int width) {
            return tdefrec{name, FieldType::Numeric, 0, width};
        };
        const auto c = [](const char *name, int width) {
            return tdefrec{name, FieldType::Character, width, 0};
        };
        {
            const std::vector<tdefrec> cols{n("MESTORASTE", 3), c("NAME", 30), c("SNAME", 8),
                                            n("HMIN", 4),       n("HMAX", 4),  c("OBLS", 40)};
            db::Table::create(dir / "NMESTO.dbf", cols);
            db::Table t(dir / "NMESTO.dbf");
            for (const tsitetype &s : sitetypes) {
                t.append();
                t.setinteger("MESTORASTE", s.code);
                t.setstring("NAME", s.name);
                t.setinteger("HMIN", s.hmin);
                t.setinteger("HMAX", s.hmax);
                t.setstring("OBLS", s.regions);
                t.post();
            }
        }
        {
            // DV1 belongs to the layout but is given no value, so it stays blank in each row.
            const std::vector<tdefrec> cols{n("MESTORASTE", 3), n("OBL", 2), c("DV", 30), c("DV1", 200),
                                            c("BOVL", 10)};
            db::Table::create(dir / "nmestoobl.dbf", cols);
            db::Table t(dir / "nmestoobl.dbf");
            for (const tsiteregion &s : siteregions) {
                t.append();
                t.setinteger("MESTORASTE", s.site);
                t.setinteger("OBL", s.region);
                t.setstring("DV", s.species);
                t.setstring("BOVL", s.bovl);
                t.post();
            }
        }
        {
            const std::vector<tdefrec> cols{n("DV", 3), c("NAME", 30), c("SNAME", 8), n("DV1", 3)};
            db::Table::create(dir / "NDV.dbf", cols);
            db::Table t(dir / "NDV.dbf");
            for (const tspeciesdef &s : speciesdefs) {
                t.append();
                t.setinteger("DV", s.dv);
                t.setstring("NAME", s.name);
                t.setstring("SNAME", s.shortname);
                t.setinteger("DV1", s.group);
                t.post();
            }
        }
    }

    tpodbfile &pod()
    {
        if (!pod_)
            pod_ = std::make_unique<tpodbfile>(at("map.a"), "AB");
        return *pod_;
    }
    tdvdbfile &dv()
    {
        if (!dv_)
            dv_ = std::make_unique<tdvdbfile>(at("map.a"), "AB");
        return *dv_;
    }
    void closetables()
    {
        pod_.reset();
        dv_.reset();
        co_.reset();
    }

    // Not set back by closetables(), so squares added after a run do not land on earlier ones.
    int next_ = 0;
    std::unique_ptr<tpodbfile> pod_;
    std::unique_ptr<tdvdbfile> dv_;
    std::unique_ptr<tcodbfile> co_;
};

} // namespace projecttest
