// Shared by the tests of the checks: a map of square and polygon contours on
// lines of their own, an error table beside it, and a look at the findings and
// markers the checks leave.
#pragma once

#include "foundation/pointstore.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/errmarkers.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/projectsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/gsstore.h"
#include "tests/project/projectfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace projecttest
{

class tnullwindow : public tmapwindow
{
  public:
    trealcanvas *canvas() override { return nullptr; }
    tcolor backgroundcolor() const override { return 0; }
    void redraw() override {}
    void zoomrect(const tfloatrect &) override {}
    void showbynumber(const std::string &, const std::string &, bool) override {}
    void showcurcontour(bool) override {}
};

struct tfinding {
    int32_t cod;
    std::string otdel, pod, otdel1, pod1;
    double rpara;
    int32_t ipara = 0;
    bool operator==(const tfinding &) const = default;
};

// A failed comparison shows the findings, not their bytes.
inline void PrintTo(const tfinding &f, std::ostream *out)
{
    *out << "{" << f.cod << " '" << f.otdel << "' '" << f.pod << "' '" << f.otdel1 << "' '" << f.pod1 << "' "
         << f.rpara << " " << f.ipara << "}";
}

class checktest : public tempfoldertest
{
  protected:
    void SetUp() override
    {
        tempfoldertest::SetUp();
        shellsettings().reset();
        checktolerances().reset();
        map = std::make_unique<tafile>(&window);
        map->setfilename(at("map.a"));
    }
    void TearDown() override
    {
        errors.reset();
        map.reset();
        setprojectservice(nullptr);
        lines_.clear();
        tempfoldertest::TearDown();
    }

    // A sub-compartment contour with one line per side, filed in the compartment.
    tcontour *pod(std::string_view otdel, std::string_view name, const std::vector<tfloatpoint> &points)
    {
        totdel *entry = nullptr;
        if (!map->findotdel(otdel, entry))
            entry = map->addotdel(otdel);
        tcontour *c = newpodcontour();
        c->name = std::string(name);
        ring(*c, points);
        map->insertcontour(entry, c);
        c->calcbounds();
        return c;
    }
    // A hunting outline of the region: the region's own (area 0) or one of its areas.
    thuntcontour *hunt(int32_t region, int32_t areanumber, const std::vector<tfloatpoint> &points)
    {
        tlovrajon *entry = map->addlovrajon(region, 0);
        thuntcontour *c = newlovcontour();
        c->region = region;
        c->areanumber = areanumber;
        ring(*c, points);
        entry->addcontour(c);
        c->calcbounds();
        return c;
    }
    tcontour *square(std::string_view otdel, std::string_view name, float x, float y, float side)
    {
        return pod(otdel, name, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    }

    Terrdbfile &table()
    {
        if (!errors)
            errors = std::make_unique<Terrdbfile>(at("map.a"));
        return *errors;
    }
    std::vector<tfinding> findings()
    {
        std::vector<tfinding> out;
        Terrdbfile &t = table();
        EXPECT_TRUE(t.isactive()) << message();
        if (!t.isactive())
            return out;
        for (t.dataset().first(); !t.dataset().eof(); t.dataset().next()) {
            terror e;
            t.readfields(e);
            out.push_back({e.cod, e.otdel, e.pod, e.otdel1, e.pod1, e.rpara, e.ipara});
        }
        return out;
    }
    int32_t markers(int32_t code)
    {
        int32_t n = 0;
        for (int32_t i = 0; i < map->errmarkers().count(); ++i)
            n += map->errmarkers().at<terrmarker>(i)->code() == code;
        return n;
    }

    // The project tables of the code beside the map.
    void openproject(std::string_view code = "AB")
    {
        registergsstore();
        map->gs().open(code, at("map.a"));
    }

    tnullwindow window;
    std::unique_ptr<tafile> map = std::make_unique<tafile>(&window);
    std::unique_ptr<Terrdbfile> errors;

  private:
    // One line per side, closing back to the first point.
    void ring(tcontour &c, const std::vector<tfloatpoint> &points)
    {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const tfloatpoint a = points[i], b = points[(i + 1) % points.size()];
            auto l = std::make_unique<tline>(&map->points(), uint8_t(1));
            l->firstpoint = map->points().add(a.x, a.y);
            l->lastpoint = map->points().add(b.x, b.y);
            l->calcbounds();
            c.appendlink(l.get(), true);
            l->addcontour(&c);
            lines_.push_back(std::move(l));
        }
    }

    std::vector<std::unique_ptr<tline>> lines_;
};

} // namespace projecttest
