// Every kind of map element drawn into one plot file with the program's own
// fonts and nomenclature: the file must stay byte for byte what it was, and a
// public HPGL reader must take it.
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/hpploter.h"
#include "foundation/pointstore.h"
#include "foundation/strokefont.h"
#include "mapdoc/elements/blocks.h"
#include "mapdoc/elements/drobs.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/elements/pnt.h"
#include "mapdoc/services/shellsvc.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace
{

const fs::path sourceroot = fs::path(KV_FIXTURES).parent_path().parent_path();

std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A line's points are a run of the store, as a map file lays them down.
tline *makeline(tpointstore &store, uint8_t type, std::initializer_list<tfloatpoint> points)
{
    tline *line = new tline(&store, type);
    line->firstpoint = store.count();
    for (const tfloatpoint &p : points)
        line->lastpoint = store.add(p.x, p.y);
    line->CalcBounds();
    return line;
}

void drawall(trealcanvas &canvas)
{
    const bool abort = false;
    tpointstore store;

    // Lines: boundaries, roads and rivers, hatched and strip types, each a
    // bent polyline in a row of its own.
    const uint8_t linetypes[] = {1, 2, 3, 12, 14, 16, 26, 27, 42, 52, 100, 174};
    float y = 650;
    for (uint8_t type : linetypes) {
        std::unique_ptr<tline> line(makeline(store, type, {{20, y}, {150, y + 12}, {260, y}, {400, y}}));
        line->Draw(abort, canvas);
        y -= 45;
    }

    // Conventional signs, one turned.
    for (auto [number, x, angle] : {std::tuple{1, 480.f, 0.f}, {5, 540.f, 0.f}, {20, 600.f, 0.6f}}) {
        tsign *sign = nullptr;
        newsignat(sign, uint16_t(number), x, 620, angle);
        sign->Draw(abort, canvas);
        disposesign(sign);
    }

    // Texts in two placements, one turned, in Cyrillic.
    for (auto [type, placement, angle] : {std::tuple{1, 0, 0.f}, {3, 4, 30.f}}) {
        ttext *text = nullptr;
        newtextat(text, "Отдел 12 а"_w, uint8_t(type), uint8_t(placement), 480, type == 1 ? 540.f : 470.f,
                  angle, 0);
        text->Draw(abort, canvas);
        disposetext(text);
    }

    // A fraction label.
    tdrob *drob = nullptr;
    newdrob(drob);
    drob->setnumerator("12");
    drob->setdenominator("3.4");
    drob->MoveTo(520, 380);
    drob->Draw(abort, canvas);
    disposedrob(drob);

    // A control point.
    tpnt pnt;
    pnt.MoveTo(700, 380);
    pnt.Draw(abort, canvas);

    // A block of 3 x 2 copies of a small tree.
    tblockdef def("TREE");
    def.items().insert(new tblockitem(makeline(store, 1, {{0, 0}, {0, 10}})));
    tsign *crown = nullptr;
    newsignat(crown, 1, 0, 12, 0);
    def.items().insert(new tblockitem(crown));
    tblocklist list;
    tblockref *ref = new tblockref;
    ref->setname("TREE");
    ref->x = 480;
    ref->y = 150;
    ref->columns = 3;
    ref->rows = 2;
    ref->colspacing = 40;
    ref->rowspacing = 50;
    ref->definition = &def;
    list.insert(new tblockitem(ref));
    drawblocklist(list, abort, canvas);
}

class ElementsPlot : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        enginevars().reset();
        nomtables().reset();
        shellsettings().reset();
        const std::string resources = enginepath(sourceroot / "resources") + "/";
        ASSERT_EQ(loadfontsfrom(resources), "");
        ASSERT_TRUE(readnomfile(resources + "kvellorn.nom"));
        setnomscale(10000);
        dir_ = kvtest::uniquetempdir("kv_elementsplot");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        nomtables().reset();
        enginevars().reset();
    }
    fs::path dir_;
};

TEST_F(ElementsPlot, EveryElementKindMatchesTheGoldenPlot)
{
    const fs::path file = dir_ / "elements.plt";
    {
        // A 1000 x 700 m sheet at 1:10000 in plotter units of 0.025 mm.
        Thpploter plot(enginepath(file), tdevicerect{0, 0, 4000, 2800}, floatrect(0, 0, 1000, 700), 10000);
        // As the plot job sets it: y up, 1 m = 0.1 mm = 4 plotter units.
        plot.setmapping(4, 4, 0, 0);
        drawall(plot);
        plot.done();
    }
    const std::string got = readbytes(file);
    const fs::path golden = sourceroot / "tests" / "fixtures" / "mapdoc" / "elements.plt";
    if (std::getenv("KV_UPDATE_GOLDEN")) {
        std::string error;
        ASSERT_TRUE(writefileatomic(golden, got, error)) << error;
    }
    ASSERT_TRUE(fs::exists(golden)) << "run with KV_UPDATE_GOLDEN=1 to write " << golden;
    EXPECT_EQ(got, readbytes(golden)) << "the plot differs from " << golden;
    // Every kind left its mark: pens, strokes and the block's six copies.
    EXPECT_NE(got.find("SP"), std::string::npos);
    EXPECT_NE(got.find("PD"), std::string::npos);

    if (!fs::exists("/usr/bin/hp2xx"))
        GTEST_SKIP() << "hp2xx is not installed; the plot was not read by it";
    // hp2xx reads the HP-GL/2 part of the job: between the entry sequence and
    // the job's end.
    const std::string entry = "\x1B%0B\r\n";
    const size_t begin = got.find(entry);
    const size_t end = got.rfind("\x1B%-12345X");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::ofstream(dir_ / "plain.hpgl", std::ios::binary)
        << got.substr(begin + entry.size(), end - begin - entry.size());
    const std::string cmd = "/usr/bin/hp2xx -m eps -f " + (dir_ / "out.eps").string() + " " +
                            (dir_ / "plain.hpgl").string() + " >" + (dir_ / "log.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << readbytes(dir_ / "log.txt");
    EXPECT_GT(fs::file_size(dir_ / "out.eps"), 1000u);
}

} // namespace
