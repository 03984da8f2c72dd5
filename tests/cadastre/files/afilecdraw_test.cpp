// Painting a cadastral map file: each line once, the switches, the three
// paints' colours, the labels of each kind of contour and the fill of the
// selected contours.
#include "cadastre/files/afilec.h"
#include "foundation/fill.h"
#include "foundation/qpaintcanvas.h"
#include "foundation/realcanvas.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/elements/texts.h"
#include "mapdoc/services/cadids.h"
#include "tests/cadastre/files/cadmapfixture.h"

#include <QColor>
#include <QImage>

#include <numbers>

namespace
{

using namespace cadmaptest;

// Lines, texts and signs each have one colour for the screen and another for the plotter, so
// recorded strokes tell what drew them. The values rise from line to text to sign, the order in
// which sorted colours are compared later.
constexpr tcolor linecolour = 0x000011, plotlinecolour = 0x000012, textcolour = 0x000021,
                 plottextcolour = 0x000022, signcolour = 0x000031, plotsigncolour = 0x000032;
constexpr uint8_t linetype = 5, texttype = 10, signnumber = 4;

// Writes into the shared style table, so the look holds for whatever is drawn in that style
// afterwards. The plotter colour is 0 when it is not given.
void uprightstyle(uint8_t style, tcolor colour, tcolor plotcolour = 0)
{
    ttexttype &t = texttypes()[style];
    t.color = t.style.color = colour;
    t.plotcolor = plotcolour;
    t.style.font = 1;
    t.style.slant = float(std::numbers::pi / 2);
    t.style.sheight = t.style.swidth = 10;
    t.visible = 1;
}

// Draws a file onto a recording device and reads the result back from the recorded calls. Window
// and device are both 1000 by 1000, so a world unit is a pixel.
class CadDrawTest : public cadfiletest::cadfiletest
{
  protected:
    CadDrawTest()
    {
        tlinetype &l = linetypes()[linetype];
        l.color = linecolour;
        l.plotcolor = plotlinecolour;
        l.visible = 1;
        uprightstyle(texttype, textcolour, plottextcolour);
        tsigntype &s = signtypes()[signnumber];
        s.symbol = 'a';
        s.font = 1;
        s.scale = s.sscale = 1;
        s.color = signcolour;
        s.plotcolor = plotsigncolour;
        s.visible = 1;
        f->setzeml("12345");
    }

    void addtext(std::string_view string, float x, float y)
    {
        ttext *t = nullptr;
        newtextat(t, string, texttype, 0, x, y, 0, 0);
        f->addtext(t, texttype);
    }
    void addsign(float x, float y)
    {
        tsign *s = nullptr;
        newsignat(s, signnumber, x, y, 0);
        ASSERT_TRUE(f->addsign(s, signnumber));
    }
    // Counts lineto calls and not lines: a line of two points makes one.
    int strokes(tcolor colour) const
    {
        const auto &r = device.records();
        return int(std::count_if(r.begin(), r.end(), [colour](const tdevicerecord &d) {
            return d.call == tdevicecall::lineto && d.pencolor == colour;
        }));
    }

    tcleansettings settings;
    tspellfont textfont;
    tsymbolfont signfont;
    std::unique_ptr<cadfiles::tafilec> f = newfile("m.a");
    trecordcanvas device;
    // Holds the address of device, which is therefore declared before it: members are built in
    // order and destroyed in reverse.
    trealcanvas canvas{&device, tdevicerect{0, 0, 1000, 1000}, floatrect(0, 0, 1000, 1000)};
    bool abort = false;
};

TEST_F(CadDrawTest, EachLineIsDrawnOnceInTheFirstPassItsRolesMeet)
{
    tline *l = addline(*f, {{100, 100}, {900, 100}}, linetype, 0);
    struct tcase {
        uint16_t roles, mask;
        int strokes;
    };
    // A line is drawn when its roles and the mask share a bit, and once however many they share:
    // 0x0024 & 0x0004 leaves 0x0004, so one stroke; 0x0020 & 0x0004 and 0x0100 & 0x0070 leave 0,
    // so none.
    const tcase cases[] = {
        {0x7FFF, 0xFFFF, 1}, // every role group
        {0x0074, 0xFFFF, 1}, // regulation and properties
        {0x0104, 0xFFFF, 1}, // old cadastre and properties
        {0x0024, 0x0004, 1}, // the regulation pass is empty
        {0x0020, 0x0004, 0}, // a role the mask leaves out
        {0x0100, 0x0070, 0},
    };
    for (const tcase &c : cases) {
        l->levelmask = c.roles;
        shellsettings().cadlevelmask = c.mask;
        device.clear();
        f->draw(abort, canvas, false);
        EXPECT_EQ(strokes(linecolour), c.strokes) << std::hex << c.roles << " " << c.mask;
        // The one-colour background draws every line once, whatever its roles.
        device.clear();
        f->drawcolour(abort, canvas, false, 0x00ABCD);
        EXPECT_EQ(strokes(0x00ABCD), 1) << std::hex << c.roles << " " << c.mask;
    }
}

TEST_F(CadDrawTest, RegulationLinesGoUnderTheOthers)
{
    constexpr uint8_t regulationtype = 200;
    linetypes()[regulationtype] = linetypes()[linetype];
    linetypes()[regulationtype].color = 0x000099;
    // Added first, yet expected last: the paint order has to come from the roles, 0x0020 before
    // 0x0004, and not from the order of adding.
    addline(*f, {{100, 100}, {900, 100}}, linetype, 0x0004);
    addline(*f, {{100, 200}, {900, 200}}, regulationtype, 0x0020);
    f->draw(abort, canvas, false);
    std::vector<tcolor> order;
    for (const tdevicerecord &r : device.records())
        if (r.call == tdevicecall::lineto)
            order.push_back(r.pencolor);
    EXPECT_EQ(order, (std::vector<tcolor>{0x000099, linecolour}));
}

TEST_F(CadDrawTest, EachPaintDrawsLinesTextsAndSignsInItsColours)
{
    addline(*f, {{100, 100}, {900, 100}}, linetype, 0x0004);
    addtext("12", 300, 500);
    addsign(600, 600);
    struct tcase {
        const char *paint;
        std::function<void()> run;
        std::vector<tcolor> colours;
    };
    // The colours are listed in rising order because used is sorted before the comparison; which
    // kind is drawn first is not tested here.
    const tcase cases[] = {
        {"screen", [&] { f->draw(abort, canvas, false); }, {linecolour, textcolour, signcolour}},
        {"one colour", [&] { f->drawcolour(abort, canvas, false, 0x00ABCD); }, {0x00ABCD}},
        {"plotter",
         [&] { f->drawplot(abort, canvas, false); },
         {plotlinecolour, plottextcolour, plotsigncolour}},
    };
    for (const tcase &c : cases) {
        device.clear();
        c.run();
        std::vector<tcolor> used;
        for (const tdevicerecord &r : device.records())
            if (r.call == tdevicecall::lineto &&
                std::find(used.begin(), used.end(), r.pencolor) == used.end())
                used.push_back(r.pencolor);
        std::sort(used.begin(), used.end());
        EXPECT_EQ(used, c.colours) << c.paint;
    }
    EXPECT_FALSE(canvas.printoutput()) << "the plotter paint gives the canvas back as it was";
    device.clear();
    // A screen paint after the plotter's has to use the screen colours again, and its text strokes
    // have to read as 12.
    f->draw(abort, canvas, false);
    EXPECT_EQ(spelled(device, textcolour, 1), (std::vector<std::string>{"12"}));
}

TEST_F(CadDrawTest, SwitchesLeaveOutWhatTheyTurnOff)
{
    addline(*f, {{100, 100}, {900, 100}}, linetype, 0x0004);
    addtext("12", 300, 500);
    addsign(600, 600);
    struct tcase {
        const char *name;
        bool *flag;
        tcolor gone;
    };
    // Holds pointers to the live settings, so that the loop can switch each one off and on again.
    const tcase cases[] = {
        {"plotlinesc", &shelloptions().plotlinesc, linecolour},
        {"plottextsc", &shelloptions().plottextsc, textcolour},
        {"plotuzsc", &shellsettings().plotuzsc, signcolour},
    };
    for (const tcase &c : cases) {
        *c.flag = false;
        device.clear();
        f->draw(abort, canvas, false);
        EXPECT_EQ(strokes(c.gone), 0) << c.name;
        // The other two kinds still have to draw, so a switch cannot pass by stopping the whole
        // paint.
        for (tcolor kept : {linecolour, textcolour, signcolour})
            if (kept != c.gone) {
                EXPECT_GT(strokes(kept), 0) << c.name;
            }
        *c.flag = true;
    }
}

TEST_F(CadDrawTest, HiddenUnloadedOrFarFilesDrawNothing)
{
    addline(*f, {{100, 100}, {900, 100}}, linetype, 0x0004);
    struct tcase {
        bool loaded, visible;
        float windowleft; // the canvas window's left edge
        bool screen, colour, plot;
    };
    // In the last row the window runs from 5000 to 6000 while the line ends at 900, so nothing of
    // the file is in view, even for the plotter.
    const tcase cases[] = {
        {true, true, 0, true, true, true},
        {false, true, 0, false, false, false},
        // The plotter prints what it is given, shown or not.
        {true, false, 0, false, false, true},
        {true, true, 5000, false, false, false},
    };
    for (const tcase &c : cases) {
        f->loaded = c.loaded;
        f->visible = c.visible;
        canvas.setworldwindow(floatrect(c.windowleft, 0, c.windowleft + 1000, 1000));
        // Clears the device first, so each answer tells about one paint only.
        const auto painted = [&](const std::function<void()> &paint) {
            device.clear();
            paint();
            return !device.drawings().empty();
        };
        EXPECT_EQ(painted([&] { f->draw(abort, canvas, false); }), c.screen) << c.loaded << c.visible;
        EXPECT_EQ(painted([&] { f->drawcolour(abort, canvas, false, 1); }), c.colour)
            << c.loaded << c.visible;
        EXPECT_EQ(painted([&] { f->drawplot(abort, canvas, false); }), c.plot) << c.loaded << c.visible;
    }
}

TEST_F(CadDrawTest, LabelsTakeTheTextAndStyleOfTheirKind)
{
    // Each style its own colour, so that the strokes tell which style drew.
    for (uint8_t style : {1, 2, 6, 19, 49, 50, 69, 77, 78, 80, 101, 102, 126, 127, 145})
        uprightstyle(style, tcolor(0x010000 * style), tcolor(0x010000 * style + 1));
    struct tcase {
        const char *what;
        int32_t layer;
        std::string name;
        std::function<void(cadreg::timot &)> row; // the register row, when there is one
        int32_t form;                             // "plotokenomer"
        uint8_t style;                            // 0: no label
        std::string text;
    };
    // Returns a setter for the row. The values are captured by copy, since the setter runs long
    // after ke() has returned.
    const auto ke = [](int32_t wast, int32_t nwg, char datatype) {
        return [=](cadreg::timot &r) {
            r.ke.wast = wast;
            r.ke.nwg = nwg;
            r.ke.datatype = datatype;
        };
    };
    // Region 12, number 345, no building. The forms write it as 345, as 120345 with the number
    // padded to four digits, or as 12345.
    const std::string property = makenomketext(12, 345, 0);
    // The data type outranks wast and nwg: 1 and 2 give style 145 with a blank type but style 77
    // with '1'. In layer lkrg, 700 is labelled as quarter 7, while 703 and 709 show only their
    // plot, as III and IX. Cases with nullptr set no register row.
    const tcase cases[] = {
        {"short form", cadfiles::lkke, property, ke(2, 0, ' '), 0, 101, "345"},
        {"form 1", cadfiles::lkke, property, ke(2, 0, ' '), 1, 101, "120345"},
        {"form 2", cadfiles::lkke, property, ke(2, 0, ' '), 2, 101, "12345"},
        {"state", cadfiles::lkke, property, ke(0, 0, ' '), 0, 127, "345"},
        {"public", cadfiles::lkke, property, ke(1, 2, ' '), 0, 145, "345"},
        {"part owned", cadfiles::lkke, property, ke(1, 4, ' '), 0, 50, "345"},
        {"municipal", cadfiles::lkke, property, ke(1, 5, ' '), 0, 126, "345"},
        {"kind 7", cadfiles::lkke, property, ke(7, 0, ' '), 0, 145, "345"},
        {"kind 3", cadfiles::lkke, property, ke(3, 2, ' '), 0, 49, "345"},
        {"data type 1", cadfiles::lkke, property, ke(1, 2, '1'), 0, 77, "345"},
        {"data type 5", cadfiles::lkke, property, ke(2, 0, '5'), 0, 78, "345"},
        {"building", cadfiles::lkke, makenomketext(12, 345, 7), ke(0, 0, '0'), 0, 102, "07"},
        {"building of data type 1", cadfiles::lkke, makenomketext(12, 345, 7), ke(0, 0, '1'), 0, 0, ""},
        {"region", cadfiles::lkke, makenomketext(12, 0, 0), nullptr, 0, 69, "12"},
        {"region 0", cadfiles::lkke, makenomketext(0, 0, 0), nullptr, 0, 69, "0"},
        {"old property", cadfiles::lksk, makenomketext(3, 45, 0), nullptr, 0, 49, "45"},
        {"old region", cadfiles::lksk, makenomketext(3, 0, 0), nullptr, 0, 69, "3"},
        {"quarter", cadfiles::lkrg, "       700", nullptr, 0, 1, "7"},
        {"plot", cadfiles::lkrg, "       703", [](cadreg::timot &r) { r.rg.vs = 11; }, 0, 2, "III"},
        {"other plot", cadfiles::lkrg, "       709", [](cadreg::timot &r) { r.rg.vs = 3; }, 0, 6, "IX"},
        {"attached place", cadfiles::lkpm, "        15", nullptr, 0, 80, "15"},
        {"underground", cadfiles::lkpk, "        16", nullptr, 0, 0, ""},
        {"forest", cadfiles::lkle, "        17", nullptr, 0, 0, ""},
    };
    int n = 0;
    for (const tcase &c : cases) {
        // A fresh file for each case, so that one contour is labelled at a time.
        auto file = newfile("c" + std::to_string(++n) + ".a");
        file->setzeml("12345");
        // An empty function tests false, so the cases without a row leave the register untouched.
        if (c.row) {
            cadreg::tzemltables &t = *file->currentzeml()->tables();
            // The casts give both arms of the conditional the common type timotdbfile, so one
            // reference can name either table.
            cadreg::timotdbfile &table = c.layer == cadfiles::lkrg ? static_cast<cadreg::timotdbfile &>(t.rg)
                                                                   : static_cast<cadreg::timotdbfile &>(t.ke);
            // A row the table lacks comes back as a new one with its key.
            cadreg::timot row;
            table.getimot(c.name, row);
            c.row(row);
            table.putimot(c.name, row);
        }
        addsquare(*file, c.layer, c.name, 400, 400, 200);
        // Set on every pass, so a form chosen by one case does not carry over to the next.
        shelloptions().plotokenomer = c.form;
        device.clear();
        file->draw(abort, canvas, false);
        std::vector<std::string> expected;
        if (c.style)
            expected.push_back(c.text);
        EXPECT_EQ(spelled(device, tcolor(0x010000 * c.style), 1), expected) << c.what;
        // The label must not show up in another style as well. For a case of style 0 this goes
        // through the whole list; 19 is the expected style of no case and just has to stay silent.
        for (uint8_t other : {1, 2, 6, 19, 49, 50, 69, 77, 78, 80, 101, 102, 126, 127, 145})
            if (other != c.style) {
                EXPECT_EQ(strokes(tcolor(0x010000 * other)), 0) << c.what << " in style " << int(other);
            }
    }
}

TEST_F(CadDrawTest, LabelSwitchesScalesAndThePlotter)
{
    for (uint8_t style : {69, 80, 101})
        uprightstyle(style, tcolor(0x010000 * style), tcolor(0x010000 * style + 1));
    // Three squares side by side, starting at x 100, 400 and 700 and each 200 wide, one for each
    // style set above.
    addsquare(*f, cadfiles::lkke, makenomketext(12, 345, 0), 100, 100, 200);
    addsquare(*f, cadfiles::lkke, makenomketext(0, 0, 0), 400, 100, 200);
    addsquare(*f, cadfiles::lkpm, "        15", 700, 100, 200);
    // Screen colours are the style times 0x010000 and plotter colours one more, so style 101 is
    // read in 0x650000 on the screen and in 0x650001 on paper.
    const auto labels = [&](uint8_t style) { return spelled(device, tcolor(0x010000 * style), 1); };
    const auto plotlabels = [&](uint8_t style) { return spelled(device, tcolor(0x010000 * style + 1), 1); };
    using texts = std::vector<std::string>;

    f->draw(abort, canvas, false);
    EXPECT_EQ(labels(101), texts{"345"});
    EXPECT_EQ(labels(69), texts{"0"});
    EXPECT_EQ(labels(80), texts{"15"});

    // The region 0 stays off paper.
    device.clear();
    f->drawplot(abort, canvas, false);
    EXPECT_EQ(plotlabels(101), texts{"345"});
    EXPECT_EQ(plotlabels(69), texts{});

    // Past the first group's scales only the attached places keep their labels.
    enginevars().curscaleindex = 15;
    device.clear();
    f->draw(abort, canvas, false);
    EXPECT_EQ(labels(101), texts{});
    EXPECT_EQ(labels(80), texts{"15"});
    enginevars().curscaleindex = 1;

    // Roles the mask leaves out lose their labels.
    shellsettings().cadlevelmask = 0xFFFF & ~0x04;
    device.clear();
    f->draw(abort, canvas, false);
    // The mask is now 0xFFFB. The property loses its label for want of bit 0x04, while the region
    // keeps its 0.
    EXPECT_EQ(labels(101), texts{});
    EXPECT_EQ(labels(69), texts{"0"});
    shellsettings().cadlevelmask = 0xFFFF;

    // Without "plotnomers" the screen has no labels; the one-colour background keeps them.
    shelloptions().plotnomers = false;
    device.clear();
    f->draw(abort, canvas, false);
    EXPECT_EQ(labels(101), texts{});
    device.clear();
    f->drawcolour(abort, canvas, false, 0x00ABCD);
    // The labels keep their style's own colour even in the one-colour paint, so they are looked up
    // in 0x650000 and not in 0x00ABCD.
    EXPECT_EQ(labels(101), texts{"345"});
}

TEST_F(CadDrawTest, SelectedContoursOnTheCurrentLevelAreFilledPale)
{
    // Label strokes could cover the very pixels that are read below.
    shelloptions().plotnomers = false;
    shellsettings().selectionfillcolor = 0x0000FF;
    tcontour *shown = addsquare(*f, cadfiles::lkke, makenomketext(1, 1, 0), 20, 20, 60);
    tcontour *elsewhere = addsquare(*f, cadfiles::lkke, makenomketext(1, 2, 0), 120, 120, 60);
    tcontour *plain = addsquare(*f, cadfiles::lkke, makenomketext(1, 3, 0), 120, 20, 60);
    // The squares differ in one respect each: shown is selected on the current level, elsewhere is
    // selected but moved to level 3, and plain is not selected.
    shown->selected = elsewhere->selected = 1;
    elsewhere->contourlevel = 3;
    (void)plain;

    QImage image(200, 200, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the white that the checks expect has to be put there
    // first.
    image.fill(Qt::white);
    {
        // The enclosing block ends the painter before the image's pixels are read.
        tqpaintcanvas painter(&image);
        trealcanvas world(&painter, tdevicerect{0, 0, 200, 200}, floatrect(0, 0, 200, 200));
        f->draw(abort, world, false);
    }
    const tcolor pale = tintcolor(0x0000FF, 10);
    const QColor expected(colorred(pale), colorgreen(pale), colorblue(pale));
    // Device y runs down from the window's top.
    EXPECT_EQ(image.pixelColor(50, 150), expected);
    // World x, y is read at pixel x, 200 - y: the middle of shown at 50, 50 is pixel 50, 150; that
    // of elsewhere at 150, 150 is pixel 150, 50; and that of plain at 150, 50 is pixel 150, 150.
    EXPECT_EQ(image.pixelColor(150, 50), QColor(Qt::white)) << "another level";
    EXPECT_EQ(image.pixelColor(150, 150), QColor(Qt::white)) << "not selected";
    // The boundary lines are drawn over the fill.
    const tcolor bound = shellsettings().cadboundcolor;
    EXPECT_EQ(image.pixelColor(20, 150), QColor(colorred(bound), colorgreen(bound), colorblue(bound)));
}

TEST_F(CadDrawTest, TheMapsFileListPaintsAFileForTheScreenOrThePlotter)
{
    addline(*f, {{100, 100}, {900, 100}}, linetype, 0x0004);
    tafileccollection files;
    // The list takes the file over, so f is empty from here on and the test goes on through files.
    files.insert(std::move(f));
    files.paint(abort, canvas);
    EXPECT_EQ(strokes(linecolour), 1);
    EXPECT_EQ(strokes(plotlinecolour), 0);
    device.clear();
    // files.paint() has no argument for the kind of paint; the canvas's print output setting
    // decides between the screen and the plotter colours.
    canvas.setprintoutput(true);
    files.paint(abort, canvas);
    EXPECT_EQ(strokes(linecolour), 0);
    EXPECT_EQ(strokes(plotlinecolour), 1);
}

} // namespace
