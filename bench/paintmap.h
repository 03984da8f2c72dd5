// The generated map of the paint benchmarks: 100,000 lines, 20,000 labelled
// sub-compartments and 20,000 texts, with the symbology they are drawn in,
// and its paint into a 1920x1080 image.
//
// The sub-compartments are the cells of a grid 200 cells wide and 100 high,
// each bounded by four lines it shares with its neighbours, one compartment
// to a column; the other lines are short roads scattered over the grid.
#pragma once

#include "foundation/pointstore.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/paint/paint.h"
#include "mapdoc/services/shellsvc.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>

namespace
{

namespace fs = std::filesystem;

constexpr int columns = 200, rows = 100, totallines = 100000, texts = 20000;
constexpr float cell = 10;

// Makes a straight line of five points, its start and four more at each quarter: from x 0 to 10
// they are 0, 2.5, 5, 7.5 and 10. lastpoint is overwritten on every pass and ends at the far end.
// Grid coordinates are exact in float, so lines that meet at a corner get identical coordinates
// there.
tline *addline(tafile &map, uint8_t type, float x1, float y1, float x2, float y2)
{
    auto *l = new tline(&map.points(), type);
    l->firstpoint = map.points().add(x1, y1);
    for (int k = 1; k < 5; ++k)
        l->lastpoint = map.points().add(x1 + (x2 - x1) * k / 4, y1 + (y2 - y1) * k / 4);
    // The bounds come from the points, so this has to wait until both ends are set.
    l->calcbounds();
    map.insertline(l, type);
    return l;
}

// The program's fonts: beside the executable, else in the source tree above it.
void loadprogramfonts()
{
    fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    // Climbs from the executable's folder towards the root, trying each folder and its resources
    // subfolder, so the nearest fonts win. An empty string from loadfontsfrom ends the search; any
    // other result lets it go on. When nothing is found it returns without a word.
    for (fs::path d = dir; !d.empty() && d != d.root_path(); d = d.parent_path())
        for (const fs::path &candidate : {d, d / "resources"})
            if (fs::exists(candidate / "fon1.chr") && loadfontsfrom(candidate.string() + "/").empty())
                return;
}

// Changes program-wide tables and settings, not the map. Text type 10 and line types 10 and 20 are
// the ones generate uses, so a new type there needs an entry here.
void setupsymbology()
{
    setnomscale(10000);
    for (uint8_t t : {1, 3, 10}) {
        ttexttype &type = texttypes()[t];
        type.style.font = 1;
        type.style.slant = float(std::numbers::pi / 2);
        type.style.sheight = type.style.swidth = t == 3 ? 4 : 2;
        type.visible = 1;
    }
    for (tdrobtype &d : drobtypes())
        d.numtype = d.dentype = 1;
    for (uint8_t t : {10, 20})
        linetypes()[t].visible = 1;
    tshellsettings &s = shellsettings();
    s.plotlinesb = s.plottextsb = s.plotnomerb = s.plotasdrob = s.plototdelnomerb = true;
}

std::unique_ptr<tafile> generate()
{
    auto map = std::make_unique<tafile>();
    map->extents.init(0, 0, columns * cell, rows * cell);
    // Keeps the grid lines so that neighbouring cells can share them. horizontal has 200 to a row
    // and 101 rows, 20,200 in all; vertical has 201 to a row and 100 rows, 20,100. That is why
    // their indexes multiply j by different widths.
    std::vector<tline *> horizontal(size_t(columns * (rows + 1))), vertical(size_t((columns + 1) * rows));
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i < columns; ++i)
            horizontal[size_t(j * columns + i)] =
                addline(*map, 10, i * cell, j * cell, (i + 1) * cell, j * cell);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i <= columns; ++i)
            vertical[size_t(j * (columns + 1) + i)] =
                addline(*map, 10, i * cell, j * cell, i * cell, (j + 1) * cell);
    std::mt19937 rnd(5);
    // The grid has taken 40,300 lines, so 59,700 roads make up the total.
    for (int n = map->linecount(); n < totallines; ++n) {
        // Start points fall on hundredths: x from 0 to 1999.99 and y from 0 to 999.99. A road that
        // starts near the far edges can end outside the grid.
        const float x = float(rnd() % (columns * 1000)) / 100, y = float(rnd() % (rows * 1000)) / 100;
        addline(*map, 20, x, y, x + 7.31f, y + 3.17f);
    }
    for (int i = 0; i < columns; ++i) {
        totdel *otdel = map->addotdel(std::to_string(i + 1));
        otdel->labelx = i * cell + cell / 2;
        otdel->labely = rows * cell / 2;
        for (int j = 0; j < rows; ++j) {
            tcontour *c = newpodcontour();
            c->name = std::to_string(j + 1);
            // The four sides in the order of a walk round the cell; false means the line is
            // followed against its own direction. For the first cell the walk is (0,0), (10,0),
            // (10,10), (0,10) and back to (0,0).
            const std::pair<tline *, bool> ring[] = {{horizontal[size_t(j * columns + i)], true},
                                                     {vertical[size_t(j * (columns + 1) + i + 1)], true},
                                                     {horizontal[size_t((j + 1) * columns + i)], false},
                                                     {vertical[size_t(j * (columns + 1) + i)], false}};
            // The link is recorded on both sides, contour to line and line to contour. A line
            // inside the grid ends up with two contours, one on its rim with one.
            for (auto [line, forward] : ring) {
                c->appendlink(line, forward);
                line->addcontour(c);
            }
            map->insertcontour(otdel, c);
            c->calcbounds();
            c->MoveTo(i * cell + cell / 2, j * cell + cell / 2);
            // Set directly from the cell size, 10 x 10 = 100, not measured from the ring, so it
            // must be changed along with the cell's shape.
            c->area = c->netarea = cell * cell;
        }
    }
    for (int n = 0; n < texts; ++n) {
        ttext *t = nullptr;
        const float x = float(rnd() % (columns * 1000)) / 100, y = float(rnd() % (rows * 1000)) / 100;
        // newtextat hands the text back through t. The remainder gives 97 different strings, "Road
        // 0" to "Road 96".
        newtextat(t, "Road " + std::to_string(n % 97), 10, 0, x, y, 0, 0);
        map->inserttext(t, 10);
    }
    return map;
}

// Built on the first call and then shared by the benchmarks of the program. Fonts and symbology
// are set up before the map is generated.
tafile &benchmap()
{
    static std::unique_ptr<tafile> map = [] {
        loadprogramfonts();
        setupsymbology();
        return generate();
    }();
    return *map;
}

void paintview(benchmark::State &state, const tfloatrect &view)
{
    tafile &map = benchmap();
    QImage image(1920, 1080, QImage::Format_RGB32);
    const bool abort = false;
    // The image is allocated once, but clearing it, making the canvas and flushing the device are
    // all part of the measured time. The canvas holds a pointer to the device, so the device must
    // be declared first to be destroyed last.
    for (auto _ : state) {
        image.fill(Qt::white);
        tqpaintcanvas device(&image);
        trealcanvas canvas(&device, tdevicerect{0, 0, 1920, 1080}, view);
        paint(map, abort, canvas);
        device.flush();
    }
}

} // namespace
