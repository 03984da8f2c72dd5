// The cards' KML buttons through the real main window: the compartment card
// hands every contour of its compartment to the globe viewer, the
// sub-compartment card the map's current contour.
#include "exports/kml.h"
#include "forest/ui/choosers.h"
#include "forest/ui/otdeli.h"
#include "forest/ui/podotdeli.h"
#include "foundation/cp1251.h"
#include "geodesy/csystem.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "platform/office/office.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they were written. A file that cannot be opened gives an
// empty string, which then fails the searches in the tests.
std::string bytesof(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs the cards inside the main window with the outside viewer replaced by a recorder. Every
// document handed to the opener is kept by path and by content, at the same index in both lists.
class KmlFromTheCards : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        // The cast from tmapwindow to QWidget goes across classes and gives null if the owner is
        // no widget.
        cards_.setotdelcard([](tmapwindow &owner, tafile &map, const std::string &otdel) {
            showotdelcard(dynamic_cast<QWidget *>(&owner), map, otdel);
        });
        installcardservice(&cards_);
        office::setopener([this](const fs::path &f) {
            opened_.push_back(f);
            // The content is read at the moment of opening, so the later checks do not depend on
            // the file staying on disk.
            documents_.push_back(bytesof(f));
            return opens_;
        });
    }
    void TearDown() override
    {
        // The opener holds this fixture and the service points at cards_, so both are taken back
        // before the fixture's members are gone.
        office::setopener({});
        installcardservice(nullptr);
        tmainroad::TearDown();
    }
    // Opens the card from the menu and presses its KML button.
    template <class Card> bool press(const char *menuitem, const char *button)
    {
        // Returns whether the button was found and enabled; a missing button and a disabled one
        // both give false. The callback is set up before run(), because the menu command shows the
        // card modally and control comes back only when the card has closed.
        bool seen = false, enabled = false;
        kvtest::onmodal<Card>(
            [&](Card &card) {
                auto *b = card.template findChild<QPushButton *>(QString::fromLatin1(button));
                enabled = b && b->isEnabled();
                if (enabled) {
                    // Read before the click and while the card is open, so that it is the very
                    // contour the button works on.
                    atpress_ = map_ ? map_->curcontour : nullptr;
                    b->click();
                }
                // Closes the card in every case, pressed or not, so that run() can return.
                card.reject();
            },
            &seen);
        run(menuitem);
        EXPECT_TRUE(seen) << menuitem;
        return enabled;
    }

    tforestcards cards_;
    std::vector<fs::path> opened_;
    std::vector<std::string> documents_;
    // What the opener answers; false plays a computer with no viewer for the document.
    bool opens_ = true;
    // Stays null until the test has imported its map, and press() then records no contour.
    tafile *map_ = nullptr;
    const tcontour *atpress_ = nullptr; // the map's current contour when a button was pressed
};

TEST_F(KmlFromTheCards, EachCardShowsItsContoursAndAViewerMissingIsTold)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tzemgenoptions options;
    // Two compartments are needed so that there is another one whose contours must stay out of the
    // document.
    options.compartments = 2;
    options.subcompartments = 3;
    options.hunting = false;
    options.seed = 5;
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    tafile &map = *window->curmapfile();
    map.csystem = csutm35; // a system the conversion to WGS 84 covers
    map.originx = 350000;
    map.originy = 4700000;
    map_ = &map;

    // The sub-compartment card: the contour it shows alone.
    ASSERT_TRUE(press<TfPodotdeli>("Данни/Подотдел", "SpeedButton29"));
    ASSERT_NE(atpress_, nullptr);
    const tcontour &current = *atpress_;
    // The owner of the contour from the first press decides what the second card is expected to
    // show, so both presses rely on the map keeping the same current compartment.
    const totdel *compartment = current.owner;
    ASSERT_NE(compartment, nullptr);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].extension(), ".kml");
    EXPECT_EQ(count(documents_[0], "<Polygon>"), 1u);
    // Names are cp1251 inside the program and UTF-8 in the document, hence the conversion before
    // the search.
    EXPECT_NE(documents_[0].find(cp1251::toutf8(exports::kmlcontourname(current))), std::string::npos)
        << documents_[0];

    // The compartment card: every contour of that contour's compartment, no other.
    ASSERT_TRUE(press<TfOtdeli>("Данни/Отдел", "SpeedButton1"));
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_NE(opened_[1], opened_[0]) << "each view gets a document of its own";
    size_t contours = 0;
    for (const tcontour *c = compartment->contours; c; c = c->next) {
        ++contours;
        EXPECT_NE(documents_[1].find(cp1251::toutf8(exports::kmlcontourname(*c))), std::string::npos);
    }
    // With a single contour, a card that sent only the current one would pass as well.
    ASSERT_GT(contours, 1u);
    // The names prove that each contour is present; the equal count proves that nothing else was
    // added.
    EXPECT_EQ(count(documents_[1], "<Polygon>"), contours);
    // Only the first contour of each other compartment is searched for by name, as the polygon
    // count above already rules out extras.
    for (int32_t i = 0; i < map.otdels().count(); ++i)
        if (const totdel *other = map.otdels().at(i); other != compartment && other->contours) {
            EXPECT_EQ(documents_[1].find(cp1251::toutf8(exports::kmlcontourname(*other->contours))),
                      std::string::npos);
        }

    // No viewer for .kml: the user is told, once per press.
    opens_ = false;
    // Drops the messages of the earlier presses, so that the count below belongs to this one
    // alone.
    answers.clear();
    ASSERT_TRUE(press<TfPodotdeli>("Данни/Подотдел", "SpeedButton29"));
    // The document is still made and handed over; only the opener's answer differs.
    EXPECT_EQ(opened_.size(), 3u);
    size_t told = 0;
    // Only the closing line is compared, since other text comes before the line break. Each match
    // adds one.
    for (const tmsgrequest &r : answers.asked())
        told += r.text.ends_with(std::string("\nНямате инсталиран Google Earth."_w));
    EXPECT_EQ(told, 1u);
}

} // namespace
