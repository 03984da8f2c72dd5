// "Тест с КК" from the main menu on an imported project, against a cadastre
// service of our own: the intersections the service's parcels imply, and the
// findings of the test on them.
#include "foundation/codepage.h"
#include "foundation/strutil.h"
#include "geodesy/cstransform.h"
#include "geodesy/csystem.h"
#include "layers/cadonline.h"
#include "mapdoc/elements/otdels.h"
#include "platform/net/net.h"
#include "project/checks/checkrun.h"
#include "project/checks/propertychecks.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projtables.h"
#include "tests/layers/cadwmsfixture.h"
#include "tests/shell_ui/mainroad.h"

#include <chrono>
#include <map>
#include <set>
#include <utility>

using namespace std::chrono_literals;

namespace
{

// The generated project moved to UTM zone 35, a system the cadastre's can be
// reached from (the 1970 zones need the outside transformation library).
bool inzone35(std::string &text)
{
    const size_t reference = text.find("REFERENCE ");
    const size_t coordtype = text.find("COORDTYPE ");
    if (reference == std::string::npos || coordtype == std::string::npos)
        return false;
    text.replace(coordtype, text.find("\r\n", coordtype) - coordtype, "COORDTYPE 2005,WGS84,35");
    text.replace(reference, text.find("\r\n", reference) - reference, "REFERENCE 4700000.000 500000.000");
    return true;
}

class CadastreTest : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        net::hosts().reset();
        net::hosts().cadparcel = cadwmstest::parcelurl(server.base());
        cadcontext().reset();
        cadcontext().request.connecttimeout = 2s;
        cadcontext().request.totaltimeout = 2s;
        registercadastreonline();
    }
    void TearDown() override
    {
        setcadastreonline(nullptr);
        net::hosts().reset();
        cadcontext().reset();
        tmainroad::TearDown();
    }

    std::unique_ptr<cadwmstest::tservice> service;
    testnet::poolserver server{
        "\r\n\r\n", [this](const std::string &r) {
            return service ? service->http(r) : testnet::exchange{testnet::exchange::hangup, ""};
        }};
};

TEST_F(CadastreTest, TheMenusTestFindsTheParcelsOfTheServiceAndTestsThem)
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    options.hunting = false;
    tzemgenfile generated = generatezem(options);
    ASSERT_TRUE(inzone35(generated.text));
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importfrommenu(writezem(generated, "Gora.zem"));
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    ASSERT_EQ(map.csystem, csutm35); // the parcels come back through the transformation

    // Two parcels of another land district cut the map in two; a third lies
    // far away. The service's coordinates are those of the 2005 cadastral system.
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next) {
            c->calcbounds();
            for (const auto &[x, y] :
                 {std::pair(c->bounds.Left, c->bounds.Top), std::pair(c->bounds.Right, c->bounds.Top),
                  std::pair(c->bounds.Left, c->bounds.Bottom),
                  std::pair(c->bounds.Right, c->bounds.Bottom)}) {
                tmapxy p{x + map.originx, y + map.originy};
                ASSERT_TRUE(transformpoint(map.csystem, cs2005cad, p));
                x1 = std::min(x1, p.x - 50), x2 = std::max(x2, p.x + 50);
                y1 = std::min(y1, p.y - 50), y2 = std::max(y2, p.y + 50);
            }
        }
    const double middle = (x1 + x2) / 2;
    const auto parcel = [](double l, double t, double r, double b, int property) {
        cadwmstest::tfixtureparcel p;
        p.rings = {{{l, t}, {r, t}, {r, b}, {l, b}}};
        p.ekatte = "99999";
        p.region = 3;
        p.property = property;
        p.propertytype = "Частна";
        p.purposetype = "Горска";
        p.usage = "Водно течение,река";
        p.area = (r - l) * (b - t);
        p.label = {(l + r) / 2, (t + b) / 2};
        return p;
    };
    service = std::make_unique<cadwmstest::tservice>(
        std::vector<cadwmstest::tfixtureparcel>{parcel(x1, y1, middle, y2, 1), parcel(middle, y1, x2, y2, 2),
                                                parcel(x2 + 5000, y1, x2 + 6000, y2, 3)});

    const size_t asked = answers.asked().size();
    run("Тест/Тест с КК");
    for (size_t i = asked; i < answers.asked().size(); ++i)
        ADD_FAILURE() << answers.asked()[i].text;

    // Each sub-compartment's rows add up to its drawn area, split between the two parcels.
    std::map<std::pair<std::string, std::string>, double> sums;
    std::set<int32_t> properties;
    {
        tsedbfile table(map.name, map.gs().code());
        ASSERT_TRUE(table.isactive());
        db::Table &d = table.dataset();
        for (d.first(); !d.eof(); d.next()) {
            EXPECT_EQ(d.asstring("EKATTE"), "99999");
            EXPECT_EQ(d.asinteger(d.fieldindex("MASIV")), 3);
            properties.insert(int32_t(d.asinteger(d.fieldindex("IMOT"))));
            EXPECT_EQ(trimblanks(d.asstring("VS")), "5");
            EXPECT_EQ(trimblanks(d.asstring("VT")), "2");
            sums[{trimblanks(d.asstring("OTDEL")), trimblanks(d.asstring("POD"))}] += d.asfloat("AREA");
        }
    }
    EXPECT_EQ(properties, (std::set<int32_t>{1, 2}));
    int32_t tested = 0;
    for (const tzemgensub &sub : generated.manifest.subcompartments) {
        const auto at = sums.find({sub.otdel, sub.pod});
        // Names that begin with a digit are no forest sub-compartments: left out.
        if (std::isdigit(static_cast<unsigned char>(sub.pod[0]))) {
            EXPECT_EQ(at, sums.end()) << sub.otdel << "/" << sub.pod;
            continue;
        }
        ++tested;
        ASSERT_NE(at, sums.end()) << sub.otdel << "/" << sub.pod;
        // The table keeps whole square metres: two rows may each round by half of one.
        EXPECT_NEAR(at->second, sub.drawnarea, 1.0) << sub.otdel << "/" << sub.pod;
    }
    ASSERT_GT(tested, 2);

    // Every row is of another land district than its sub-compartment's: finding 250.
    std::set<std::pair<std::string, std::string>> found;
    {
        Terrdbfile errors(errortableowner(map));
        ASSERT_TRUE(errors.isactive());
        for (errors.dataset().first(); !errors.dataset().eof(); errors.dataset().next()) {
            terror e;
            errors.readfields(e);
            if (e.cod != 250)
                continue;
            EXPECT_EQ(e.spara.rfind("99999.3.", 0), 0u) << e.spara;
            found.insert({trimblanks(e.otdel), trimblanks(miktowin(e.pod))});
        }
    }
    std::set<std::pair<std::string, std::string>> expected;
    for (const auto &[key, area] : sums)
        expected.insert(key);
    EXPECT_EQ(found, expected);
}

TEST_F(CadastreTest, WithoutAServiceTheTestSaysSoAndFindsNothing)
{
    tzemgenoptions options;
    options.compartments = 1;
    options.subcompartments = 2;
    options.hunting = false;
    tzemgenfile generated = generatezem(options);
    ASSERT_TRUE(inzone35(generated.text));
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importfrommenu(writezem(generated, "Gora.zem"));
    ASSERT_NE(window, nullptr);
    const size_t asked = answers.asked().size();

    // The service closes every connection without a word.
    run("Тест/Тест с КК");

    ASSERT_EQ(answers.asked().size(), asked + 1);
    EXPECT_EQ(answers.asked().back().text.rfind("Няма връзка с кадастъра: "_w, 0), 0u)
        << answers.asked().back().text;
    Terrdbfile errors(errortableowner(*window->curmapfile()));
    for (errors.dataset().first(); !errors.dataset().eof(); errors.dataset().next()) {
        terror e;
        errors.readfields(e);
        EXPECT_FALSE(e.cod >= 250 && e.cod <= 253) << e.cod;
    }
}

} // namespace
