// Signs placed on lines by the map window commands 51 to 65, driven by synthetic
// clicks through a fake window as in the command tests.
#include "shell/mapcommands.h"
#include "shell/mapcommands_signs.h"

#include "foundation/cp1251.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "foundation/undo.h"
#include "mapdoc/document/afilecoll.h"
#include "mapdoc/edit/editcmds.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/shellsvc.h"
#include "shell/settings.h"
#include "tests/mapdoc/mapfixture.h"
#include "tests/shell/fakeview.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <vector>

namespace
{

class tsignview : public kvtest::tfakeview
{
  public:
    tsignview() : tfakeview("/tmp/kv-linesigns-test/m.a") {}
};

class LineSigns : public kvtest::tcommandtest, public kvtest::tscriptedinput
{
  protected:
    LineSigns() : tscriptedinput(view, cmd) {}

    std::vector<tline *> lines(uint8_t type) const
    {
        std::vector<tline *> out;
        for (tline *l = view.map->lines(type).head; l; l = l->next)
            out.push_back(l);
        return out;
    }

    tsignview view;
    tmapcommands cmd{view};

    // The map as the file it would be saved to.
    std::string filebytes()
    {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kv-linesigns-test";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / "m.a").string();
        EXPECT_TRUE(view.map->save(path));
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<tsign *> signs(int number) const
    {
        std::vector<tsign *> out;
        for (tsign &s : view.map->signs(number))
            out.push_back(&s);
        return out;
    }
};

struct tlinesigncase {
    const char *what;
    uint8_t code;
    uint16_t number;
    tfloatpoint click;
    tfloatpoint place; // where the sign stands
    double angle;
};

constexpr double pi = std::numbers::pi;

// A line from (100, 500) east to (500, 500) and on north to (500, 900).
TEST_F(LineSigns, EachClickPlacesOneSignAlongTheNearestLineAndIsUndone)
{
    // Clicks within 10 pixels of the line's box: the hit test looks no further.
    const tlinesigncase cases[] = {
        {"side rule, north of an eastward line", 54, 141, {300, 508}, {300, 500}, 0},
        {"side rule, south of it", 54, 141, {300, 492}, {300, 500}, pi},
        {"no side rule, north", 52, 139, {300, 508}, {300, 500}, 0},
        {"no side rule, south", 52, 139, {300, 492}, {300, 500}, 0},
        {"half sign, south", 57, 37, {250, 495}, {250, 500}, pi},
        {"symmetry sign, left of a northward segment", 65, 203, {492, 700}, {500, 700}, 0.5 * pi},
        {"symmetry sign, right of it", 64, 202, {508, 700}, {500, 700}, 1.5 * pi},
        // Nearest to the first vertex: along the following segment.
        {"before the first vertex", 56, 151, {95, 497}, {100, 500}, 0},
        {"before the first vertex, side rule", 55, 138, {95, 497}, {100, 500}, pi},
        // Beyond the last vertex the nearest segment is the last one, run forwards.
        {"beyond the last vertex", 51, 146, {503, 905}, {500, 900}, 0.5 * pi},
    };
    tafile *m = view.map;
    maptest::addline(*m, {{100, 500}, {500, 500}, {500, 900}});
    for (const tlinesigncase &c : cases) {
        SCOPED_TRACE(c.what);
        m->undo().clear();
        m->saved = 1;
        const std::string before = filebytes();

        cmd.SelectMapCommand(c.code);
        EXPECT_EQ(view.status2, mapcommandname(c.code));
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        ASSERT_EQ(signs(c.number).size(), 1u);
        const tsign *s = signs(c.number)[0];
        float x = 0, y = 0;
        s->GetPos(x, y);
        EXPECT_NEAR(x, c.place.x, 1e-3);
        EXPECT_NEAR(y, c.place.y, 1e-3);
        EXPECT_NEAR(s->angle(), c.angle, 1e-5);
        EXPECT_EQ(m->saved, 0);
        EXPECT_EQ(m->undo().count(), 1);
        // The command stays for the next sign; one at the same place is not filed twice.
        EXPECT_EQ(cmd.currentcommand(), c.code);
        EXPECT_EQ(view.status2, mapcommandname(c.code));
        cmd.FormMouseDown(at(tmousebutton::left, c.click.x, c.click.y));
        EXPECT_EQ(signs(c.number).size(), 1u);
        EXPECT_EQ(m->undo().count(), 1);

        const std::string after = filebytes();
        EXPECT_NE(after, before);
        ASSERT_TRUE(m->undo().undo());
        EXPECT_TRUE(signs(c.number).empty());
        EXPECT_EQ(filebytes(), before);
        ASSERT_TRUE(m->undo().redo());
        EXPECT_EQ(filebytes(), after);
        ASSERT_TRUE(m->undo().undo());
        cmd.SelectMapCommand(0);
    }
}

TEST_F(LineSigns, AClickWithNoLineNearPlacesNothingAndOtherCodesPlaceNoSign)
{
    for (uint8_t code = 51; code <= 65; ++code)
        EXPECT_TRUE(cmd.commandavailable(code)) << int(code);
    EXPECT_EQ(linesignnumber(50), 0);
    EXPECT_EQ(linesignnumber(66), 0);
    cmd.SelectMapCommand(58);
    cmd.FormMouseDown(at(tmousebutton::left, 300, 300));
    EXPECT_TRUE(signs(38).empty());
    EXPECT_EQ(view.map->saved, 1);
    EXPECT_EQ(view.map->undo().count(), 0);
}

} // namespace
