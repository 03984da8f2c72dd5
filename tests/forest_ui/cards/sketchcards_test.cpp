// The cards' "Схема" through the real main window: the compartment card's
// and the sub-compartment card's button, the set-up dialog's OK, and the
// sketch from the program's own layouts written beside the project and
// handed to the word processor.
#include "forest/ui/choosers.h"
#include "forest/ui/otdeli.h"
#include "forest/ui/podotdeli.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/office/office.h"
#include "platform/richtext/rtflayout.h"
#include "reports/rvrpts.h"
#include "reports/ui/reportrun.h"
#include "reports/ui/sketch.h"
#include "shell/sketchparams.h"
#include "shell/ui/childtools.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QApplication>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Binary mode keeps the line ends as they are on disk, so the RTF is examined byte for byte. A
// file that cannot be opened gives an empty string, which then fails the search for the picture.
std::string bytesof(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The cards' "Схема" in the real main window: the shipped layouts, the
// set-up dialog's OK, the document beside the project handed to the word
// processor.
class SketchFromTheCards : public tmainroad
{
  protected:
    // The base window comes up first, then the services the cards ask for. The report runner is
    // installed before the sketch is registered, and the opener goes in last.
    void SetUp() override
    {
        tmainroad::SetUp();
        sketchparams().reset(); // the program folder's layouts
        cards_.setotdelcard([](tmapwindow &owner, tafile &map, const std::string &otdel) {
            showotdelcard(dynamic_cast<QWidget *>(&owner), map, otdel);
        });
        installcardservice(&cards_);
        // Both lambdas are evaluated when the runner calls them, so it gets the data module and
        // the active window of that moment, not those of the set-up.
        runner_ = std::make_unique<reports::treportrunner>([] { return DMData(); },
                                                           [] { return QApplication::activeWindow(); });
        installreportservice(runner_.get());
        reports::registersketch();
        // Takes the place of the word processor: the path is recorded and success reported, so
        // nothing is started and the test can count the documents.
        office::setopener([this](const fs::path &f) {
            opened_.push_back(f);
            return true;
        });
    }
    // The opener captures this fixture and the services hold pointers to its members, so they are
    // unhooked before the members go, and before the base closes the window.
    void TearDown() override
    {
        office::setopener({});
        reports::registersketchroutine({});
        installreportservice(nullptr);
        installcardservice(nullptr);
        sketchparams().reset();
        tmainroad::TearDown();
    }
    // Presses the card's button with the set-up dialog answered OK.
    template <class Card> void press(const char *menuitem, const char *button, bool &enabled)
    {
        bool seen = false;
        kvtest::onmodal<Card>(
            [&](Card &card) {
                auto *b = card.template findChild<QPushButton *>(QString::fromLatin1(button));
                // A button that is not found counts as disabled, so the caller's assertion fails
                // instead of a null pointer being clicked.
                enabled = b && b->isEnabled();
                if (enabled) {
                    // The answer to the dialog is armed before the click, because the click does
                    // not return while a modal dialog is open.
                    kvtest::onmodal<TfBGSetupskica>([](TfBGSetupskica &d) { d.bbtnOK->click(); });
                    b->click();
                }
                // Closing the card lets the menu command below return; without it the test would
                // hang in the card's modal loop.
                card.reject();
            },
            &seen);
        run(menuitem);
        EXPECT_TRUE(seen) << menuitem;
    }

    tforestcards cards_;
    std::unique_ptr<reports::treportrunner> runner_;
    std::vector<fs::path> opened_;
};

TEST_F(SketchFromTheCards, EachCardWritesItsSketchWithItsLayout)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 4;
    options.hunting = false;
    options.seed = 11;
    TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    struct tcase {
        const char *menu, *button;
        bool compartment;
        // Each case starts from the other card's value, 1 for the compartment and 0 for the
        // sub-compartment, so the value afterwards shows that the card chose its own layout.
        int32_t chosenbefore, chosenafter;
        const char *title; // the start of the file's name
    };
    for (const tcase &c : {
             tcase{"Данни/Отдел", "Button4", true, 1, 0, "Схема на отдел "},
             tcase{"Данни/Подотдел", "Button18", false, 0, 1, "Схема на подотдел "},
         }) {
        SCOPED_TRACE(c.menu);
        opened_.clear();
        answers.clear();
        sketchparams().chosen = c.chosenbefore;
        bool enabled = false;
        if (c.compartment)
            press<TfOtdeli>(c.menu, c.button, enabled);
        else
            press<TfPodotdeli>(c.menu, c.button, enabled);
        ASSERT_TRUE(enabled);
        // A message during the sketch is a failure, and its text is converted from the program's
        // code page so that the log can be read.
        for (const tmsgrequest &r : answers.asked())
            ADD_FAILURE() << cp1251::toutf8(r.text);
        answers.clear();
        EXPECT_EQ(sketchparams().chosen, c.chosenafter);
        ASSERT_EQ(opened_.size(), 1u);
        // A result of 0 from rfind with start 0 means the name begins with the title; what follows
        // the title is left open.
        EXPECT_EQ(opened_[0].filename().string().rfind(c.title, 0), 0u) << opened_[0];
        EXPECT_EQ(opened_[0].parent_path(), nativepath(window->curmapfile()->name).parent_path());
        const std::string rtf = bytesof(opened_[0]);
        EXPECT_NE(rtf.find("{\\pict\\pngblip"), std::string::npos);
        richtext::RtfLayout read;
        std::string error;
        ASSERT_TRUE(read.read(rtf, error)) << error;
        // The shipped layout's placeholders are all filled.
        EXPECT_EQ(read.text().find('$'), std::string::npos) << cp1251::toutf8(read.text());
        // With KV_LOOK naming a folder, the documents are kept there for viewing. The error code
        // overload keeps a failed copy from throwing and failing the test.
        if (const char *look = std::getenv("KV_LOOK")) {
            std::error_code ec;
            fs::copy_file(opened_[0], fs::path(look) / (c.compartment ? "card-otdel.rtf" : "card-pod.rtf"),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
}

} // namespace
