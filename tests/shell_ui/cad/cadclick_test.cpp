// A cadastral file imported beside the forest of a project's map window: a
// mouse click inside a property's outline makes it the file's current object
// and opens its card, the card and the menu's "Имоти" mark and show it, and
// a cadastral file brings an object into view on its own.
// First: the exchange reader's headers do not stand Qt's foreach macro.
#include "tests/shell_ui/cadwindow.h"

#include "cadastre/register/ui/cadregforms.h"
#include "cadastre/register/ui/fimoti.h"
#include "layers/themefill.h"
#include "mapdoc/paint/contourpaint.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "tests/support/onmodal.h"

#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace
{

// A sub-compartment card opened by a click meant for a property would be a fault.
class tnoforestcards : public tcardservice
{
  public:
    void podotdelcard(tmapwindow &, tafile &, const std::string &, const std::string &,
                      const std::string &) override
    {
        ADD_FAILURE() << "a sub-compartment card opened";
    }
    void otdelcard(tmapwindow &, tafile &, const std::string &) override { ADD_FAILURE(); }
    void lconturcard(tafile &, int32_t, int32_t, int32_t, int32_t) override { ADD_FAILURE(); }
    void lovishtecard(tafile &, int32_t, int32_t, int32_t) override { ADD_FAILURE(); }
    void lrajoncard(tafile &, int32_t, int32_t) override { ADD_FAILURE(); }
};

// What a card showed.
struct tcardseen {
    bool seen = false;
    int64_t key = 0;
    QString number;
};

class CadClickTest : public tcadwindowtest
{
  protected:
    void SetUp() override
    {
        tcadwindowtest::SetUp();
        // The mark fills the marked contour, as in the program.
        registerthemefill();
        installcardservice(&forestcards);
        forms = std::make_unique<tcadregisterforms>();
        form->UpdateMenuItems();
        window = project();
        ASSERT_NE(window, nullptr);
        map = window->curmapfile();
        const path source = writeexchange(*map, true, "Kad.cad", true);
        choose("&Файл/Import/CAD кадастър", source);
        ASSERT_EQ(map->cadastres().count(), 1);
        file = dynamic_cast<cadfiles::tafilec *>(map->cadastres().at(0));
        ASSERT_NE(file, nullptr);
        ASSERT_FALSE(file->zemls().empty());
        settle(*window);
        answers.clear();
    }
    void TearDown() override
    {
        forms.reset();
        installcardservice(nullptr);
        themefill().fillcontour = nullptr;
        tcadwindowtest::TearDown();
    }

    // The property contour of the generated key.
    tcontour *property(int64_t key) const
    {
        const tcadcontourlist &list = file->zemls().front()->layer(cadfiles::lkke).contours();
        for (int32_t k = 0; k < list.count(); ++k)
            if (tcontour *c = list.at<tcontour>(k); trimblanks(c->name) == std::to_string(key))
                return c;
        return nullptr;
    }
    static void centre(const tfloatrect &r, float &x, float &y)
    {
        x = (r.Left + r.Right) / 2;
        y = (r.Top + r.Bottom) / 2;
    }
    QPoint at(float x, float y) const
    {
        const tdevicepoint p = window->canvas()->todevice(x, y);
        return QPoint(p.x, p.y);
    }
    // A real click of the left button on the map point; the property card it
    // opens is read and closed.
    tcardseen clickat(float x, float y)
    {
        tcardseen card;
        QTimer *watch = kvtest::onmodal<TfImoti>(
            [&](TfImoti &shown) {
                card.key = shown.key();
                card.number = shown.numberedit->text();
                shown.reject();
            },
            &card.seen);
        const QPoint p = at(x, y);
        QTest::mouseMove(window->surface(), p);
        QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
        // A card opens within the click; no need to wait for one that did not.
        if (!card.seen)
            delete watch;
        return card;
    }
    QImage picture() const { return window->surface()->grab().toImage(); }
    // The share of the contour's pixels on the screen that differ between
    // the two pictures.
    double changedin(const QImage &before, const QImage &after, const tcontour &contour) const
    {
        const QRect box = QRect(at(contour.bounds.Left, contour.bounds.Top),
                                at(contour.bounds.Right, contour.bounds.Bottom))
                              .normalized()
                              .adjusted(2, 2, -2, -2)
                              .intersected(before.rect());
        int changed = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        return box.isEmpty() ? 0 : double(changed) / (box.width() * box.height());
    }
    // The view holds the bounds enlarged by a third on every side: tight and
    // centred across one direction, widened along the other to fill the
    // window (from its left and lower edges, as the canvas widens).
    static void expectshown(const tfloatrect &view, const tfloatrect &bounds)
    {
        const float bl = std::min(bounds.Left, bounds.Right), br = std::max(bounds.Left, bounds.Right);
        const float bb = std::min(bounds.Top, bounds.Bottom), bt = std::max(bounds.Top, bounds.Bottom);
        const float vl = std::min(view.Left, view.Right), vr = std::max(view.Left, view.Right);
        const float vb = std::min(view.Top, view.Bottom), vt = std::max(view.Top, view.Bottom);
        const float bw = br - bl, bh = bt - bb;
        const float tolerance = 0.01f * std::max(bw, bh);
        EXPECT_NEAR(vl, bl - bw / 3, tolerance);
        EXPECT_NEAR(vb, bb - bh / 3, tolerance);
        EXPECT_GE(vr, br + bw / 3 - tolerance);
        EXPECT_GE(vt, bt + bh / 3 - tolerance);
        const bool tightacross = std::fabs((vr - vl) - bw * 5 / 3) <= tolerance;
        const bool tightup = std::fabs((vt - vb) - bh * 5 / 3) <= tolerance;
        EXPECT_TRUE(tightacross || tightup) << vr - vl << " x " << vt - vb;
    }

    tscriptedasker answers;
    taskerscope scope{&answers};
    tnoforestcards forestcards;
    std::unique_ptr<tcadregisterforms> forms;
    TMDIChild *window = nullptr;
    tafile *map = nullptr;
    cadfiles::tafilec *file = nullptr;
};

TEST_F(CadClickTest, AClickOnAnOutlineOpensTheCardOfThatProperty)
{
    struct tcase {
        const char *what;
        uint8_t command;
        int64_t key;
        const char *number;
        bool atlabel; // else inside, off the label
    };
    const tcase cases[] = {
        {"inside the first property", 71, 1000100, "1.1", false},
        // Its outline shares its left side with its neighbour's.
        {"inside a property between two others", 71, 1000300, "1.3", false},
        {"inside the last property", 71, 1000500, "1.5", false},
    };
    tcontour *previous = nullptr;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        window->SelectMapCommand(c.command);
        tcontour *contour = property(c.key);
        ASSERT_NE(contour, nullptr);
        contour->calcbounds();
        const QImage before = picture();
        float x = contour->labelx, y = contour->labely;
        if (!c.atlabel) {
            // Towards a corner, still inside.
            centre(contour->bounds, x, y);
            x += (contour->bounds.Right - contour->bounds.Left) / 4;
            y += (contour->bounds.Bottom - contour->bounds.Top) / 4;
        }
        const tcardseen card = clickat(x, y);
        ASSERT_TRUE(card.seen);
        EXPECT_EQ(card.key, c.key);
        EXPECT_EQ(card.number, QString::fromUtf8(c.number));
        EXPECT_EQ(map->curcadastre, file);
        EXPECT_EQ(file->currentobject, contour);
        // The card showed the outline on the map: it is marked there, and
        // the mark has left the outline marked before.
        EXPECT_EQ(window->markedcontour(), contour);
        const QImage after = picture();
        EXPECT_GT(changedin(before, after, *contour), 0.2);
        if (previous) {
            EXPECT_GT(changedin(before, after, *previous), 0.2);
        }
        previous = contour;
        for (const tmsgrequest &r : answers.asked())
            ADD_FAILURE() << r.text;
        answers.clear();
    }
    // "Имоти" opens the card of the outline clicked last.
    tcardseen again;
    kvtest::onmodal<TfImoti>(
        [&](TfImoti &shown) {
            again.key = shown.key();
            shown.reject();
        },
        &again.seen);
    run("Данни/Имоти");
    EXPECT_TRUE(again.seen);
    EXPECT_EQ(again.key, 1000500);
    settle(*window);
    shot(*form, "cadclick-marked.png");
}

TEST_F(CadClickTest, AClickOutsideEveryOutlineOpensNoCardAndSaysSo)
{
    // Between the forest and the first property, level with the row.
    tcontour *first = property(1000100);
    ASSERT_NE(first, nullptr);
    first->calcbounds();
    const tfloatrect forest = forestbounds(*map);
    float x = 0, y = 0;
    centre(first->bounds, x, y);
    x = (std::max(forest.Left, forest.Right) + std::min(first->bounds.Left, first->bounds.Right)) / 2;
    window->showextents(floatrect(x - 300, y + 300, x + 300, y - 300));
    settle(*window);
    window->SelectMapCommand(71);
    const tcardseen card = clickat(x, y);
    EXPECT_FALSE(card.seen);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].text, "Не е в контур"_w);
    EXPECT_EQ(window->markedcontour(), nullptr);
}

TEST_F(CadClickTest, TheFileShowsAnObjectCentredAndMarked)
{
    tcontour *target = property(1000400);
    ASSERT_NE(target, nullptr);
    target->calcbounds();
    map->curcadastre = file;
    // The view on the forest, away from the properties.
    const tfloatrect forest = forestbounds(*map);
    struct tcase {
        const char *what;
        int64_t key;
        bool zoom;
        bool found, moves;
    };
    const tcase cases[] = {
        {"an object out of view", 1000400, false, true, true},
        {"an object in view without zoom keeps the view", 1000400, false, true, false},
        {"zoom goes to it all the same", 1000400, true, true, true},
        {"a key with no outline", 1009900, true, false, false},
    };
    window->showextents(forest);
    settle(*window);
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.zoom) {
            // Wide around it, so that the zoom has somewhere to go.
            float x = 0, y = 0;
            centre(target->bounds, x, y);
            window->showextents(floatrect(x - 2000, y + 2000, x + 2000, y - 2000));
            settle(*window);
        }
        const tfloatrect before = window->canvas()->worldwindow();
        tcontour *marked = window->markedcontour();
        EXPECT_EQ(file->showobject(cadfiles::lkke, c.zoom, 0, c.key), c.found);
        settle(*window);
        const tfloatrect after = window->canvas()->worldwindow();
        if (c.moves)
            expectshown(after, target->bounds);
        else
            EXPECT_TRUE(after.equals(before));
        EXPECT_EQ(window->markedcontour(), c.found ? target : marked);
    }
}

TEST_F(CadClickTest, TheCardsShowingOnTheMapKeepsTheCardOpen)
{
    tcontour *target = property(1000200);
    ASSERT_NE(target, nullptr);
    target->calcbounds();
    window->SelectMapCommand(71);
    float x = 0, y = 0;
    centre(target->bounds, x, y);
    bool shown = false, open = false;
    tfloatrect view{};
    kvtest::onmodal<TfImoti>(
        [&](TfImoti &card) {
            // Away from it first, then "Извеждане".
            window->showextents(forestbounds(*map));
            card.showbutton->click();
            view = window->canvas()->worldwindow();
            // Still the modal card once its own loop runs again.
            QPointer<TfImoti> guard(&card);
            QTimer::singleShot(0, &card, [&open, guard] {
                open = guard && guard->isVisible() && QApplication::activeModalWidget() == guard;
                if (guard)
                    guard->reject();
            });
        },
        &shown);
    const QPoint p = at(x + 10, y + 10);
    QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, p);
    QApplication::processEvents();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(open);
    expectshown(view, target->bounds);
    EXPECT_EQ(window->markedcontour(), target);
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(CadClickTest, AFindingOfTheErrorListShowsItsPropertyWithItsCard)
{
    struct tcase {
        const char *what;
        const char *identifier;
        int64_t key; // 0: not found
    };
    const tcase cases[] = {
        {"a property of the district", "12345.1.2", 1000200},
        {"a property the district lacks", "12345.1.9", 0},
        {"another district", "54321.1.2", 0},
        {"no identifier", "", 0},
    };
    map->curcadastre = nullptr;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        terror finding(250);
        finding.otdel = "    1";
        finding.pod = "a";
        finding.spara = c.identifier;
        tcontour *marked = window->markedcontour();
        tcardseen card;
        QTimer *watch = kvtest::onmodal<TfImoti>(
            [&](TfImoti &shown) {
                card.key = shown.key();
                shown.reject();
            },
            &card.seen);
        EXPECT_EQ(window->showproperty(finding), c.key != 0);
        if (!card.seen)
            delete watch;
        EXPECT_EQ(card.seen, c.key != 0);
        if (c.key == 0) {
            EXPECT_EQ(window->markedcontour(), marked);
            continue;
        }
        EXPECT_EQ(card.key, c.key);
        EXPECT_EQ(map->curcadastre, file);
        EXPECT_EQ(window->markedcontour(), property(c.key));
    }
    EXPECT_TRUE(answers.asked().empty());
}

} // namespace

// The commands that change lines act on the map's own: a click on a line of
// the cadastral file retypes or reverses none of it, and the history
// stays empty. Retyping one used to file it in the map's list as well, so
// that it was freed twice when the window closed.
TEST_F(CadClickTest, LineCommandsLeaveTheCadastralFilesLinesAlone)
{
    const tline *line = nullptr;
    for (int type = 0; type < tafile::linetypes && !line; ++type)
        for (const tline *l = file->lines(type).head; l && !line; l = l->next)
            if (l->pointcount() >= 2)
                line = l;
    ASSERT_NE(line, nullptr);
    const tfloatpoint a = line->pointat(line->firstpoint), b = line->pointat(line->firstpoint + 1);
    const tfloatpoint middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
    window->canvas()->showrect(floatrect(middle.x - 30, middle.y - 30, middle.x + 30, middle.y + 30));
    window->redraw();
    settle(*window);
    const int32_t points = line->pointcount();
    const uint8_t type = line->linetype;
    struct tcase {
        const char *name;
        uint8_t command;
        tfloatpoint click;
    };
    const tcase cases[] = {{"retype", 16, middle}, {"reverse", 13, middle}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        window->SelectMapCommand(c.command);
        ASSERT_EQ(window->currentcommand(), c.command);
        const QPoint p = at(c.click.x, c.click.y);
        QTest::mouseMove(window->surface(), p);
        QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, p);
        QApplication::processEvents();
        EXPECT_EQ(line->pointcount(), points);
        EXPECT_EQ(line->linetype, type);
        EXPECT_EQ(line->pointat(line->firstpoint).x, a.x) << "not reversed";
        EXPECT_EQ(map->undo().count(), 0);
        for (int t = 0; t < tafile::linetypes; ++t)
            for (const tline *l = map->lines(uint8_t(t)).head; l; l = l->next)
                ASSERT_NE(l, line) << "the cadastral line is filed in the map";
    }
    window->SelectMapCommand(0);
}
