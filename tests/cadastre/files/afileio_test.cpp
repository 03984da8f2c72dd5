// The A file of a cadastral map: what is written is read back whole, every
// readable version reads, and a file of another version or a damaged one is
// refused with a message and leaves the map as it was.
#include "cadastre/files/afileio.h"
#include "foundation/realcanvas.h"
#include "foundation/recordcanvas.h"
#include "layers/mapframe.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadids.h"
#include "mapdoc/services/shellsvc.h"
#include "tests/cadastre/files/cadfilefixture.h"
#include "tests/tools/cadagen.h"

#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace cadfiletest;

namespace
{

class AFileTest : public cadfiletest
{
  protected:
    AFileTest() { cadfiles::registercadafile(); }
    void TearDown() override
    {
        shellsettings().reset();
        cadfiletest::TearDown();
    }

    // A map with an element of every kind and every attribute set.
    std::unique_ptr<cadfiles::tafilec> fullmap(std::string_view name)
    {
        auto f = newfile(name);
        f->headers = {"first", "third", "fourth", "second"};
        f->blockvalue = 77;
        f->tolerance = 0.25f;
        f->pointtolerance = 0.5f;
        f->settingsbyte1 = 9;
        f->settingsbyte2 = 4;
        f->second = 3.5f;
        f->setcsystem(2);
        f->insets().add(std::make_unique<cadfiles::tinsetbox>(f.get()));
        auto box = std::make_unique<cadfiles::tfileinsetbox>(f.get());
        box->filename = "side.a";
        f->insets().add(std::move(box));
        f->originx = 8500000;
        f->originy = 4600000;
        f->corners = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};

        // Two properties sharing their middle edge, and a building in the
        // second layer that has no links.
        tline *left = line(*f, 7, {{0, 0}, {0, 100}});
        tline *mid = line(*f, 7, {{0, 100}, {100, 100}, {100, 0}});
        tline *rest = line(*f, 9, {{100, 0}, {0, 0}});
        tline *right = line(*f, 7, {{100, 100}, {200, 100}, {200, 0}, {100, 0}});
        mid->range = {3, 12};
        mid->dashphase = 1.5f;
        mid->side = 0;
        mid->patterned = 4;
        mid->width = 0.35f;
        mid->storedflag = 0;
        mid->levelmask = 0x1234;
        mid->level = 5;
        f->setzeml("12345");
        auto *a =
            contour(*f, cadfiles::lkke, makenomketext(5, 1, 0), {{left, true}, {mid, true}, {rest, true}});
        a->labelx = 50;
        a->labely = 50;
        a->cadx1 = 40;
        a->cady1 = 40;
        a->cadlong = -12345;
        a->strip = 1;
        a->range = {2, 18};
        a->contourlevel = 33;
        static_cast<tcadcontour *>(a)->subnumber = 7;
        auto *b = contour(*f, cadfiles::lkke, makenomketext(5, 2, 0), {{mid, false}, {right, true}});
        b->unit = 3;
        b->cutlist = new tcutlist();
        b->cutlist->insert(new tcutref(b->name, a->name));
        contour(*f, cadfiles::lkrg, makenomketext(5, 3, 0), {});
        f->currentzeml()->layer(2).pointx = 11;
        f->currentzeml()->layer(2).pointy = 22;
        f->setzeml("54321");
        contour(*f, cadfiles::lkpm, makenomketext(6, 1, 0), {{right, true}});

        // Texts of the type's style and of their own, in two orders.
        for (const char *s : {"one", "two"}) {
            ttext *t = nullptr;
            newtextat(t, s, 3, 2, 10, 20, 30, 0.5f);
            t->range = {1, 19};
            t->setlevelmask(0x0F0F);
            t->setlevel(8);
            f->addtext(t, 3);
        }
        for (tcolor colour : {tcolor(6), tcolor(7), tcolor(8), tcolor(0x80), tcolor(12)}) {
            ttext *t = nullptr;
            newtextat(t, "own", 0, 4, 60, 70, 15, 0.25f, 80, 5, 1, 3);
            t->setextra(0x100 | int32_t(colour));
            t->ownstyle()->color = palettecolor(colour);
            t->ownstyle()->pen = 2;
            t->ownstyle()->font = 3;
            f->addtext(t, 0);
        }
        for (int32_t number : {5, 1200}) {
            tsign *s = nullptr;
            newsignat(s, uint16_t(number), 30, float(number), 45);
            s->setscale(2.5f);
            s->setlevel(9);
            s->range = {4, 16};
            f->addsign(s, number);
        }
        auto *p = new tpnt(4);
        p->setname("T17");
        p->x = 123.25;
        p->y = 456.5;
        p->value = 9.75f;
        p->attrbyte = 1;
        p->rotation = 2;
        p->attrbyte2 = 3;
        p->attrvalues = {1, 2, 3, 4, 5, 6};
        p->attrbytes = {7, 8, 9, 10};
        p->levelmask = 0x0101;
        p->level = 12;
        p->range = {2, 14};
        p->text = "description";
        f->addpoint(p, 4);
        f->setfullextents(floatrect(-1, -2, 300, 400));
        return f;
    }

    static tline *line(cadfiles::tafilec &f, uint8_t type,
                       std::initializer_list<std::pair<float, float>> points)
    {
        tline *l = f.newline();
        bool first = true;
        for (const auto &[x, y] : points) {
            const int32_t i = f.pointstore().addattr(int32_t(x + y), x, y);
            if (first)
                l->firstpoint = i;
            l->lastpoint = i;
            first = false;
        }
        f.addline(l, type);
        return l;
    }

    static tcontour *contour(cadfiles::tafilec &f, int32_t layer, const std::string &name,
                             std::initializer_list<std::pair<tline *, bool>> links)
    {
        auto *c = new tcadcontour();
        c->name = name;
        for (const auto &[l, forward] : links) {
            c->appendlink(l, forward);
            l->addcontour(c);
        }
        f.addcontour(layer, c);
        return c;
    }

    std::unique_ptr<cadfiles::tafilec> read(std::string_view name)
    {
        auto f = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
        f->setfilename(path(name));
        EXPECT_TRUE(cadfiles::readafile(*f, path(name), nullptr)) << testing::PrintToString(messages());
        return f;
    }
};

} // namespace

namespace
{

// The first point of each line of the type, in list order.
std::vector<std::pair<float, float>> linestarts(const cadfiles::tafilec &f, int32_t type)
{
    std::vector<std::pair<float, float>> starts;
    for (const tline *l = f.lines(type).head; l; l = l->next)
        starts.emplace_back(l->pointat(l->firstpoint).x, l->pointat(l->firstpoint).y);
    return starts;
}

// Each inset box as its kind and name.
std::vector<std::pair<int32_t, std::string>> boxes(cadfiles::tafilec &f)
{
    std::vector<std::pair<int32_t, std::string>> list;
    for (int32_t i = 0; i < f.insets().count(); ++i)
        list.emplace_back(f.insets().at(i)->kind, f.insets().at(i)->GetName());
    return list;
}

std::vector<std::string> contournames(const cadfiles::tzemllayer &layer)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < layer.contours().count(); ++i)
        names.push_back(layer.contours().at<tcontour>(i)->name);
    return names;
}

TEST_F(AFileTest, AWrittenFileReadsBackFieldByField)
{
    auto original = fullmap("m.a");
    ASSERT_TRUE(original->save(path("m.a"), false));
    // Saving writes the areas to the register, which has its say.
    asker.clear();
    auto f = read("m.a");
    EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
    EXPECT_EQ(f->version, "V6.23");
    EXPECT_EQ(f->headers, original->headers);
    EXPECT_EQ(f->blockvalue, 77);
    EXPECT_EQ(f->tolerance, 0.25f);
    EXPECT_EQ(f->pointtolerance, 0.5f);
    EXPECT_EQ(f->settingsbyte1, 9);
    EXPECT_EQ(f->settingsbyte2, 4);
    EXPECT_EQ(f->second, 3.5f);
    EXPECT_EQ(f->csystem(), 2);
    EXPECT_EQ(boxes(*f), boxes(*original));
    EXPECT_EQ(f->originx, 8500000);
    EXPECT_EQ(f->originy, 4600000);
    EXPECT_EQ(f->corners, original->corners);
    EXPECT_TRUE(f->fullextents().equals(floatrect(-1, -2, 300, 400)));
    EXPECT_TRUE(f->saved());

    // Lines in their order, with every attribute and their points.
    for (int32_t type : {7, 9})
        EXPECT_EQ(linestarts(*f, type), linestarts(*original, type)) << type;
    EXPECT_EQ(f->linecount(), 4);
    for (const tline *a = original->lines(7).head, *b = f->lines(7).head; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->range, b->range);
        EXPECT_EQ(a->dashphase, b->dashphase);
        EXPECT_EQ(a->side, b->side);
        EXPECT_EQ(a->patterned, b->patterned);
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->storedflag, b->storedflag);
        EXPECT_EQ(a->levelmask, b->levelmask);
        EXPECT_EQ(a->level, b->level);
        ASSERT_EQ(a->pointcount(), b->pointcount());
        for (int32_t i = 0; i < a->pointcount(); ++i) {
            float ax, ay, bx, by;
            int32_t aattr, battr;
            original->pointstore().getpoint(a->firstpoint + i, ax, ay, aattr);
            f->pointstore().getpoint(b->firstpoint + i, bx, by, battr);
            EXPECT_EQ(std::tie(ax, ay, aattr), std::tie(bx, by, battr));
        }
    }

    // Districts, layers and contours with their links, cuts and units.
    ASSERT_EQ(f->zemls().size(), 2u);
    cadfiles::tzeml &z = *f->zemls()[0];
    EXPECT_EQ(z.ekatte(), "12345");
    EXPECT_EQ(contournames(z.layer(1)), contournames(original->zemls()[0]->layer(1)));
    // A contour without links is kept as it was.
    EXPECT_EQ(contournames(z.layer(2)), std::vector<std::string>{makenomketext(5, 3, 0)});
    EXPECT_EQ(z.layer(2).pointx, 11);
    EXPECT_EQ(z.layer(2).pointy, 22);
    EXPECT_EQ(contournames(f->zemls()[1]->layer(3)), std::vector<std::string>{makenomketext(6, 1, 0)});
    const auto *a = z.layer(1).contours().at<tcadcontour>(0);
    const auto *b = z.layer(1).contours().at<tcadcontour>(1);
    EXPECT_EQ(a->labelx, 50);
    EXPECT_EQ(a->labely, 50);
    EXPECT_EQ(a->cadx1, 40);
    EXPECT_EQ(a->cady1, 40);
    EXPECT_EQ(a->cadlong, -12345);
    EXPECT_EQ(a->strip, 1);
    EXPECT_EQ(a->subnumber, 7);
    EXPECT_EQ(a->range, (tscalerange{2, 18}));
    EXPECT_EQ(a->contourlevel, 33);
    // A strip's area is its lines' lengths times their widths.
    EXPECT_NEAR(a->area, 200 * 0.35f, 0.01);
    EXPECT_EQ(b->unit, 3);
    ASSERT_NE(b->cutlist, nullptr);
    ASSERT_EQ(b->cutlist->count(), 1);
    EXPECT_EQ(b->cutlist->at<tcutref>(0)->target(), a->name);
    EXPECT_EQ(a->cutouts, std::vector<tcontour *>{const_cast<tcadcontour *>(b)});
    ASSERT_EQ(b->ring().size(), 2u);
    EXPECT_EQ(b->ring()[0].line, a->ring()[1].line);
    EXPECT_EQ(b->ring()[0].forward, 0);
    EXPECT_EQ(a->ring()[1].forward, 1);
    EXPECT_TRUE(b->ring()[0].line->usedbycontour(a));
    EXPECT_TRUE(b->ring()[0].line->usedbycontour(b));

    // Texts in their order; the own style's colour byte as it was, also
    // where two palette entries share a colour.
    std::vector<std::string> styled;
    for (const ttext *t : f->texts(3)) {
        styled.push_back(t->text());
        EXPECT_EQ(t->range, (tscalerange{1, 19}));
        EXPECT_EQ(t->levelmask(), 0x0F0F);
        EXPECT_EQ(t->level(), 8);
        EXPECT_EQ(t->placement(), 2);
        EXPECT_EQ(t->x(), 10);
        EXPECT_EQ(t->spacing(), 0.5f);
    }
    EXPECT_EQ(styled, (std::vector<std::string>{"two", "one"}));
    std::vector<int32_t> colours, expected;
    for (const ttext *t : original->texts(0))
        expected.push_back(t->extra() & 0xFF);
    for (const ttext *t : f->texts(0)) {
        colours.push_back(t->extra() & 0xFF);
        EXPECT_EQ(t->style().color, palettecolor(tcolor(t->extra() & 0xFF)));
        EXPECT_EQ(t->style().slant, original->texts(0).head()->style().slant);
        EXPECT_EQ(t->style().pen, 2);
        EXPECT_EQ(t->style().font, 3);
    }
    EXPECT_EQ(colours, expected);

    for (int32_t number : {5, 1200}) {
        ASSERT_EQ(f->signs(number).count(), 1u) << number;
        const tsign &s = *f->signs(number).head();
        EXPECT_EQ(s.y(), float(number));
        EXPECT_EQ(s.angle(), original->signs(number).head()->angle());
        EXPECT_EQ(s.scale(), 2.5f);
        EXPECT_EQ(s.level(), 9);
        EXPECT_EQ(s.range, (tscalerange{4, 16}));
    }

    ASSERT_EQ(f->points(4).size(), 1u);
    const tpnt &p = *f->points(4)[0];
    EXPECT_EQ(p.name(), "T17");
    EXPECT_EQ(p.x, 123.25);
    EXPECT_EQ(p.y, 456.5);
    EXPECT_EQ(p.value, 9.75f);
    EXPECT_EQ(std::tie(p.attrbyte, p.rotation, p.attrbyte2),
              std::make_tuple(uint8_t(1), uint8_t(2), uint8_t(3)));
    EXPECT_EQ(p.attrvalues, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(p.attrbytes, (std::array<uint8_t, 4>{7, 8, 9, 10}));
    EXPECT_EQ(p.levelmask, 0x0101);
    EXPECT_EQ(p.level, 12);
    EXPECT_EQ(p.range, (tscalerange{2, 14}));
    EXPECT_EQ(p.text, "description");
}

TEST_F(AFileTest, AFileTheProgramWroteIsSavedAgainByteForByte)
{
    ASSERT_TRUE(fullmap("m.a")->save(path("m.a"), false));
    auto f = read("m.a");
    ASSERT_TRUE(f->save(path("again.a"), false));
    EXPECT_EQ(readbytes(dir / "again.a"), readbytes(dir / "m.a"));
}

TEST_F(AFileTest, InsetBoxesTravelWithTheFileAndAreDrawn)
{
    // The file a box shows: 200 x 100 units.
    auto side = newfile("side.a");
    line(*side, 7, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    side->setfullextents(floatrect(0, 0, 200, 100));
    ASSERT_TRUE(side->save(path("side.a"), false));

    auto original = newfile("m.a");
    original->insets().add(std::make_unique<cadfiles::tinsetbox>(original.get()));
    auto box = std::make_unique<cadfiles::tfileinsetbox>(original.get());
    box->filename = "side.a";
    original->insets().add(std::move(box));
    ASSERT_TRUE(original->save(path("m.a"), false));

    auto f = read("m.a");
    ASSERT_EQ(boxes(*f), (std::vector<std::pair<int32_t, std::string>>{{0, "box"}, {1, "side.a"}}));
    EXPECT_EQ(f->insets().at(1)->owner, f.get());

    std::vector<std::string> shown;
    cadfiles::insetfiledraw() = [&](cadfiles::tafilec &file, const bool &, trealcanvas &,
                                    cadfiles::tinsetmode,
                                    uint32_t) { shown.push_back(fs::path(file.name()).filename().string()); };
    f->mapframe().west = f->mapframe().south = 0;
    f->mapframe().east = f->mapframe().north = 1000;
    trecordcanvas device;
    trealcanvas canvas{&device, {0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    const bool abort = false;
    f->drawinsets(abort, canvas, cadfiles::tinsetmode::screen, 0);
    cadfiles::insetfiledraw() = nullptr;

    // The plain box outlined at the frame's right edge and top value; the
    // file box 200 x 100 beside it showing the file named.
    std::set<std::string> segments;
    for (const std::string &s : device.segments())
        segments.insert(s);
    for (const char *edge :
         {"900,900-1000,900", "1000,900-1000,1000", "1000,1000-900,1000", "900,1000-900,900"})
        EXPECT_EQ(segments.count(edge), 1u) << edge;
    EXPECT_EQ(shown, std::vector<std::string>{"side.a"});
    EXPECT_EQ(f->insets().at(1)->x, 800);
}

TEST_F(AFileTest, TheFilesSettingsStayWithItAndTheProgramKeepsItsOwn)
{
    ASSERT_TRUE(fullmap("m.a")->save(path("m.a"), false));
    shellsettings().dopusk = 0.75f;
    auto f = read("m.a");
    EXPECT_EQ(shellsettings().dopusk, 0.75f);
    EXPECT_EQ(f->tolerance, 0.25f);
    EXPECT_EQ(std::tie(f->settingsbyte1, f->settingsbyte2), std::make_tuple(uint8_t(9), uint8_t(4)));
    ASSERT_TRUE(f->save(path("again.a"), false));
    auto g = read("again.a");
    EXPECT_EQ(g->tolerance, 0.25f);
    EXPECT_EQ(std::tie(g->settingsbyte1, g->settingsbyte2), std::make_tuple(uint8_t(9), uint8_t(4)));
    // A new file starts from the program's tolerance.
    EXPECT_EQ(newfile("new.a")->tolerance, 0.75f);
}

// A file of some megabytes goes out in several pieces: the offsets of its
// index and trailer count the pieces before (the reader refuses a file whose
// offsets miss), and a piece the sink refuses fails the whole write.
TEST_F(AFileTest, ALargeFileIsWrittenInPiecesThatReadBack)
{
    tcadagenoptions options;
    options.properties = 8000;
    writebytes(dir / "big.a", cadagenfile(options));
    auto f = read("big.a");
    ASSERT_EQ(f->contourcount(), 8000);

    std::vector<std::string> pieces;
    ASSERT_TRUE(cadfiles::writeafileto(*f, [&](std::string_view piece) {
        pieces.emplace_back(piece);
        return true;
    }));
    ASSERT_GT(pieces.size(), 2u);
    std::string whole;
    for (const std::string &p : pieces)
        whole += p;
    EXPECT_EQ(cadfiles::afilebytes(*f), whole);

    ASSERT_TRUE(cadfiles::writeafile(*f, path("out.a")));
    ASSERT_EQ(readbytes(dir / "out.a"), whole);
    auto again = read("out.a");
    EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
    EXPECT_EQ(again->contourcount(), 8000);
    EXPECT_EQ(again->linecount(), f->linecount());
    tcontour *found = nullptr;
    ASSERT_TRUE(again->findpropertycontour("12345", 1, 8000, found));
    EXPECT_EQ(again->textcount(), f->textcount());
    EXPECT_EQ(again->pointcount(), f->pointcount());
    EXPECT_EQ(found->name, cadagenid(7999));

    int32_t handed = 0;
    EXPECT_FALSE(cadfiles::writeafileto(*f, [&](std::string_view) { return ++handed < 2; }));
}

TEST_F(AFileTest, AFailedSaveLeavesTheOldFile)
{
    ASSERT_TRUE(fullmap("m.a")->save(path("m.a"), true));
    const std::string old = readbytes(dir / "m.a");
    auto f = read("m.a");
    contour(*f, cadfiles::lkke, makenomketext(9, 9, 0), {});
    // The writer cannot make its file where the new one is written first.
    fs::create_directory(dir / "m.a.~new");
    asker.clear();
    EXPECT_FALSE(f->save(path("m.a"), true));
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(readbytes(dir / "m.a"), old);
    EXPECT_FALSE(fs::exists(dir / "m.BAK"));
    EXPECT_FALSE(f->saved());
}

} // namespace

namespace
{

// A map that nothing was read into.
void expectempty(cadfiles::tafilec &f)
{
    EXPECT_EQ(f.linecount(), 0);
    EXPECT_EQ(f.contourcount(), 0);
    EXPECT_EQ(f.textcount(), 0);
    EXPECT_EQ(f.signtotal(), 0);
    EXPECT_EQ(f.pointcount(), 0);
    EXPECT_TRUE(f.zemls().empty());
    EXPECT_EQ(f.pointstore().count(), 0);
}

TEST_F(AFileTest, EveryReadableVersionReadsInItsLayout)
{
    for (int32_t version = cadfiles::afilefirstversion; version <= cadfiles::afilelastversion; ++version) {
        SCOPED_TRACE(version);
        asker.clear();
        tcadagenoptions options;
        options.version = version;
        options.properties = 12;
        writebytes(dir / "v.a", cadagenfile(options));
        const tcadagencounts counts = cadagencounts(options);
        auto f = read("v.a");
        EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
        EXPECT_EQ(f->linecount(), counts.lines);
        EXPECT_EQ(f->textcount(), counts.texts);
        EXPECT_EQ(f->signtotal(), counts.signs);
        EXPECT_EQ(f->pointcount(), counts.points);
        ASSERT_EQ(f->zemls().size(), 1u);
        const cadfiles::tzemllayer &ke = f->zemls()[0]->layer(1);
        ASSERT_EQ(ke.contours().count(), counts.properties);
        EXPECT_EQ(f->originx, 8500000);
        // Every property closes on its four shared edges.
        for (int32_t i = 0; i < ke.contours().count(); ++i) {
            tcontour *c = ke.contours().at<tcontour>(i);
            ASSERT_EQ(c->ringcount(), 4) << c->name;
            EXPECT_NEAR(c->area, 2500, 0.01) << c->name;
        }
        tcontour *found = nullptr;
        ASSERT_TRUE(f->findpropertycontour("12345", 1, 7, found));
        EXPECT_EQ(found->name, cadagenid(6));
        EXPECT_EQ(found->contourlevel, 127);
        EXPECT_EQ(found->cadlong, version >= 619 ? 6 : 0);
        const tline *l = f->lines(1).head;
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->levelmask, 0x0E);
        EXPECT_EQ(l->pointcount(), 3);
        EXPECT_EQ(l->width, 0.18f);
        // Control points before V6.20 are named by their number.
        ASSERT_FALSE(f->points(4).empty());
        EXPECT_EQ(f->points(4)[1]->name(), "5");
        EXPECT_EQ(f->points(4)[1]->value, 4.f);
        EXPECT_EQ(f->texts(0).head()->text(), "own");
        EXPECT_EQ(f->texts(0).head()->style().color, palettecolor(4));
        EXPECT_EQ(f->version, "V" + std::to_string(version / 100) + "." + std::to_string(version % 100));
    }
}

TEST_F(AFileTest, OtherVersionsAreRefusedWithTheirMessage)
{
    tcadagenoptions options;
    const std::string body = cadagenfile(options);
    const std::string rest = body.substr(body.find('\n') + 1);
    const std::string wrongversion = std::string("Грешна версия на файла "_w);
    struct tcase {
        std::string firstline;
        std::string message;
    };
    const tcase cases[] = {
        {"JORB 01.02.2025", std::string("Грешен формат на файла. "_w) + path("m.a")},
        {"", std::string("Грешен формат на файла. "_w) + path("m.a")},
        {"JORB V6.1x", std::string("Грешен формат на файла. "_w) + path("m.a")},
        {"JORB V1.00", wrongversion + "V1.00"},
        {"JORB V5.51", wrongversion + "V5.51"},
        {"JORB V6.10", wrongversion + "V6.10"},
        {"JORB V6.24", std::string("Грешна версия на ф"_w) + "a" + std::string("йл V6.24"_w)},
        {"JORB V7.00", std::string("Грешна версия на ф"_w) + "a" + std::string("йл V7.00"_w)},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.firstline);
        asker.clear();
        writebytes(dir / "m.a", c.firstline + "\r\n" + rest);
        auto f = newfile("m.a");
        EXPECT_FALSE(f->openfile(path("m.a"), nullptr, false));
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        expectempty(*f);
    }
}

TEST_F(AFileTest, ADamagedFileIsRefusedWholeWithAMessage)
{
    ASSERT_TRUE(fullmap("m.a")->save(path("m.a"), false));
    const std::string whole = readbytes(dir / "m.a");
    const auto word = [&](size_t p) {
        return size_t(uint8_t(whole[p])) | size_t(uint8_t(whole[p + 1])) << 8 |
               size_t(uint8_t(whole[p + 2])) << 16 | size_t(uint8_t(whole[p + 3])) << 24;
    };
    const auto at = [&](size_t trailerfield) { return word(whole.size() - 40 + 4 * trailerfield); };
    const size_t block = whole.find('\n') + 1;
    const size_t contours = at(5), texts = at(0), signs = at(1), points = at(2), properties = at(3),
                 lines = at(4);
    // The first line's record follows its group's type and count.
    const size_t firstline = word(lines + 8) - 6;
    struct tcase {
        const char *where;
        size_t cut;
    };
    const tcase cuts[] = {
        {"in the first line", 6},
        {"after the first line", block},
        {"in the block", block + 8},
        {"after the block", block + 16},
        {"in the settings", block + 30},
        {"in the lines", contours - 30},
        {"after the lines", contours},
        {"in the contours", contours + 40},
        {"after the contours", texts},
        {"in the texts", texts + 20},
        {"after the texts", signs},
        {"after the signs", points},
        {"in the control points", points + 30},
        {"after the control points", properties - 6},
        {"after the property index", lines},
        {"in the line index", lines + 20},
        {"before the trailer", whole.size() - 40},
        {"in the trailer", whole.size() - 1},
    };
    for (const tcase &c : cuts) {
        SCOPED_TRACE(c.where);
        ASSERT_LT(c.cut, whole.size());
        asker.clear();
        writebytes(dir / "cut.a", whole.substr(0, c.cut));
        auto f = newfile("cut.a");
        EXPECT_FALSE(f->openfile(path("cut.a"), nullptr, false));
        EXPECT_EQ(messages().size(), 1u);
        expectempty(*f);
    }

    // Counts and lengths beyond the bytes left are not trusted.
    struct tpatch {
        const char *what;
        size_t at;
        std::string bytes;
    };
    const tpatch patches[] = {
        {"settings end beyond the file", block + 16, std::string("\xF0\xFF\xFF\x7F", 4)},
        {"line count", firstline, std::string("\x07\x00\xFF\xFF\xFF\x7F", 6)},
        {"text count", texts + 2, std::string("\xFF\xFF\xFF\x0F", 4)},
        {"sign count", signs + 2, std::string("\xFF\xFF\xFF\x0F", 4)},
        {"point count", points + 2, std::string("\xFF\xFF\xFF\x0F", 4)},
        {"negative count", texts + 2, std::string("\xFF\xFF\xFF\xFF", 4)},
    };
    for (const tpatch &p : patches) {
        SCOPED_TRACE(p.what);
        std::string damaged = whole;
        damaged.replace(p.at, p.bytes.size(), p.bytes);
        asker.clear();
        writebytes(dir / "bad.a", damaged);
        auto f = newfile("bad.a");
        EXPECT_FALSE(f->openfile(path("bad.a"), nullptr, false));
        EXPECT_EQ(messages().size(), 1u);
        expectempty(*f);
    }
}

} // namespace

namespace
{

// Every point of every line of the type, line by line in list order.
std::vector<std::vector<std::pair<float, float>>> linepoints(const cadfiles::tafilec &f, int32_t type)
{
    std::vector<std::vector<std::pair<float, float>>> all;
    for (const tline *l = f.lines(type).head; l; l = l->next) {
        all.emplace_back();
        for (int32_t i = l->firstpoint; i <= l->lastpoint; ++i)
            all.back().emplace_back(l->pointat(i).x, l->pointat(i).y);
    }
    return all;
}

} // namespace

// The reader stores the points of many lines at once; a line of one point,
// or of one point repeated, gets points of its own when it is filed, and the
// lines after it must still find theirs.
TEST_F(AFileTest, LinesOfOnePointBetweenOthersKeepEveryLinesPoints)
{
    const std::vector<std::vector<std::pair<float, float>>> layouts[] = {
        {{{0, 0}, {10, 0}, {10, 10}}, {{5, 5}}, {{10, 10}, {0, 10}, {0, 0}}},
        {{{1, 1}}, {{2, 2}, {2, 2}}, {{3, 3}, {4, 4}}, {{4, 4}}, {{4, 4}, {5, 5}}},
        {{{0, 0}, {3, 3}, {7, 7}}, {{7, 7}, {7, 7}}, {{7, 7}, {0, 0}}},
    };
    for (const auto &layout : layouts) {
        auto original = newfile("m.a");
        for (const auto &points : layout) {
            tline *l = original->newline();
            bool first = true;
            for (const auto &[x, y] : points) {
                const int32_t i = original->pointstore().addattr(0, x, y);
                if (first)
                    l->firstpoint = i;
                l->lastpoint = i;
                first = false;
            }
            original->addline(l, 7);
        }
        ASSERT_TRUE(original->save(path("m.a"), false));
        asker.clear();
        auto f = read("m.a");
        EXPECT_EQ(linepoints(*f, 7), linepoints(*original, 7));
        // The store holds the points in the order of reading line by line:
        // each line's own, then the copies that filing a short line adds.
        std::vector<std::pair<float, float>> expected;
        for (const auto &points : linepoints(*original, 7)) {
            std::vector<std::pair<float, float>> own;
            for (const auto &p : points)
                if (own.empty() || own.back() != p)
                    own.push_back(p);
            expected.insert(expected.end(), own.begin(), own.end());
            if (own.size() == 1)
                expected.insert(expected.end(), 2, own.front());
        }
        std::vector<std::pair<float, float>> stored;
        for (int32_t i = 0; i < f->pointstore().count(); ++i)
            stored.emplace_back(f->pointstore().record(i).x, f->pointstore().record(i).y);
        EXPECT_EQ(stored, expected);
    }
}
