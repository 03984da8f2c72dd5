// The drawing parameters of several entries: what they share is shown, what
// differs is blank and left alone unless typed, every typed field is checked
// before any entry changes.
#include "shell/graphedit.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "shell/nomedit.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

// Text types 4, 5 and 6 start out identical, so a test makes a field differ by changing one of
// them. The edits go to a copy of the tables that is new for each test.
class GraphParams : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The scaled thickness depends on this: at 10000 it is ten times the thickness, so 0.25
        // gives 2.5.
        enginevars().mapscale = 10000;
        tables_ = std::make_unique<tnomcopy>();
        for (int i : {4, 5, 6}) {
            ttexttype &x = tables_->texttypes[size_t(i)];
            // The name ends in blanks on purpose; the caption and the label are expected without
            // them.
            x.name = nomentryname(i, "Надпис  "_w);
            // A colour is held both in the entry and in its style, and an edit has to keep the two
            // equal.
            x.color = x.style.color = 0x0000FF;
            x.plotcolor = x.style.plotcolor = 0x000080;
            x.thickness = 0.25f;
            x.style.font = 2;
            x.style.height = 2.5f;
            x.style.width = 1.5f;
            // The slant is stored in radians and shown in degrees, here as 45.
            x.style.slant = float(std::numbers::pi / 4);
        }
    }

    // The position in the vector is the entry's number, so the count must be larger than every
    // number in the set.
    std::vector<bool> flags(size_t count, std::initializer_list<int> set)
    {
        std::vector<bool> f(count);
        for (int i : set)
            f[size_t(i)] = true;
        return f;
    }

    std::unique_ptr<tnomcopy> tables_;
};

struct tsharecase {
    const char *what;
    float height5, width5; // of text type 5; type 4 keeps 2.5 and 1.5
    const char *height;
    const char *width;
};

TEST_F(GraphParams, TextTypesShowWhatTheyShareAndBlankWhatDiffers)
{
    const std::vector<tsharecase> cases{
        {"same width, other height", 3.0f, 1.5f, "", "1,5"},
        {"same height, other width", 2.5f, 2.0f, "2,5", ""},
        {"both shared", 2.5f, 1.5f, "2,5", "1,5"},
    };
    for (const tsharecase &k : cases) {
        SCOPED_TRACE(k.what);
        // The tables carry over between cases, so both fields of type 5 are set each time; type 4
        // stays as the fixture made it.
        tables_->texttypes[5].style.height = k.height5;
        tables_->texttypes[5].style.width = k.width5;
        // The current entry, 9, is not among the flagged ones and is left out: flags take
        // precedence over it.
        tgraphparams p(*tables_, 9, nomtextpage, flags(texttypecount, {4, 5}));
        // getproperties reads the selected entries and has to come first; setproperties then gives
        // the texts and colours for the controls, and setvalues writes them back.
        p.getproperties();
        EXPECT_EQ(p.selected(), (std::vector<int32_t>{4, 5}));
        const tgraphvalues v = p.setproperties();
        EXPECT_EQ(v.texts[gfheight], k.height);
        EXPECT_EQ(v.texts[gfwidth], k.width);
        EXPECT_EQ(v.texts[gfslant], "45");
        EXPECT_EQ(v.texts[gffont], "2");
        // Thickness has two decimals and is padded to five characters, while height and width have
        // one decimal and no padding.
        EXPECT_EQ(v.texts[gfthickness], " 0,25");
        EXPECT_EQ(v.color, 0x0000FF);
        EXPECT_EQ(p.caption(), "Редакция на параметри на текст"_w);
        EXPECT_EQ(p.label(), "");
    }
}

// With nothing selected the current entry is edited alone; every control
// shows its value and a cleared field keeps the old one, while the scaled
// thickness is worked out again from the map scale.
TEST_F(GraphParams, OneEntryShowsEveryValueAndAClearedFieldKeepsItsValue)
{
    ttexttype &x = tables_->texttypes[6];
    // A stale value that must be gone afterwards, although the thickness field is cleared: 0.25 is
    // kept and 2.5 is worked out from it.
    x.sthickness = 99;
    tgraphparams p(*tables_, 6, nomtextpage, flags(texttypecount, {}));
    p.getproperties();
    EXPECT_EQ(p.selected(), std::vector<int32_t>{6});
    EXPECT_EQ(p.caption(), "Редакция на параметри на текст: Надпис"_w);
    EXPECT_EQ(p.label(), "Надпис"_w);
    tgraphvalues v = p.setproperties();
    EXPECT_EQ(v.texts[gfheight], "2,5");
    EXPECT_EQ(v.texts[gfslant], "45");
    // Blanks alone count as a cleared field.
    v.texts[gfthickness] = "  ";
    v.texts[gfslant] = "30";
    v.texts[gfheight] = "3.5";
    v.color = 0x00FF00;
    std::string message;
    // gffieldcount, one past the last field, means that nothing was refused.
    ASSERT_EQ(p.validate(v, message), gffieldcount) << message;
    p.setvalues(v);
    EXPECT_FLOAT_EQ(x.thickness, 0.25f);
    EXPECT_FLOAT_EQ(x.sthickness, 2.5f);
    // 30 degrees are 0.5236 radians.
    EXPECT_NEAR(x.style.slant, 0.5236f, 1e-4);
    EXPECT_FLOAT_EQ(x.style.height, 3.5f);
    EXPECT_EQ(x.color, 0x00FF00);
    EXPECT_EQ(x.style.color, 0x00FF00);
    EXPECT_EQ(x.plotcolor, 0x000080);
    EXPECT_EQ(tables_->texttypes[5].style.height, 2.5f);
}

// A value shown rounded and left alone keeps the entry's own precision.
TEST_F(GraphParams, AShownValueLeftAsItWasIsNotRoundedIntoTheEntry)
{
    ttexttype &x = tables_->texttypes[4];
    // The field shows 2,6, and reading that back would change the height to 2.6. The slant is
    // likewise a little over 30 degrees, about 30.006.
    x.style.height = 2.56f;
    x.style.slant = 0.5237f;
    x.thickness = 0.333f;
    tgraphparams p(*tables_, 4, nomtextpage, flags(texttypecount, {}));
    p.getproperties();
    const tgraphvalues v = p.setproperties();
    EXPECT_EQ(v.texts[gfheight], "2,6");
    EXPECT_EQ(v.texts[gfthickness], " 0,33");
    p.setvalues(v);
    EXPECT_FLOAT_EQ(x.style.height, 2.56f);
    EXPECT_FLOAT_EQ(x.style.slant, 0.5237f);
    EXPECT_FLOAT_EQ(x.thickness, 0.333f);
}

TEST_F(GraphParams, ATypedValueGoesToEverySelectedEntry)
{
    // Types 4 and 6 keep 2.5, so the height is not shared and its field starts blank.
    tables_->texttypes[5].style.height = 4.0f;
    tgraphparams p(*tables_, 4, nomtextpage, flags(texttypecount, {4, 5, 6}));
    p.getproperties();
    tgraphvalues v = p.setproperties();
    ASSERT_EQ(v.texts[gfheight], "");
    v.texts[gfheight] = "3,0";
    // The font was shared and shown as 2; replacing a shown value has to reach the whole selection
    // just as filling a blank one does.
    v.texts[gffont] = "4";
    p.setvalues(v);
    for (int i : {4, 5, 6}) {
        EXPECT_FLOAT_EQ(tables_->texttypes[size_t(i)].style.height, 3.0f) << i;
        EXPECT_EQ(tables_->texttypes[size_t(i)].style.font, 4) << i;
    }
    EXPECT_FLOAT_EQ(tables_->texttypes[7].style.height, 0);
}

// The last two cases differ only in the state of the box: a box has no blank state to say that the
// entries differ, so when they do its state must be ignored.
struct tvisiblecase {
    const char *what;
    std::vector<uint8_t> visible; // of line types 1, 2, 3
    bool shared;
    bool checked; // the box at OK
    std::vector<uint8_t> after;
};

TEST_F(GraphParams, TheVisibleFlagIsWrittenOnlyWhenTheLineTypesAgreed)
{
    const std::vector<tvisiblecase> cases{
        {"all visible, box cleared", {1, 1, 1}, true, false, {0, 0, 0}},
        {"all hidden, box checked", {0, 0, 0}, true, true, {1, 1, 1}},
        {"some visible", {1, 0, 1}, false, true, {1, 0, 1}},
        {"some visible, box cleared", {1, 0, 1}, false, false, {1, 0, 1}},
    };
    for (const tvisiblecase &k : cases) {
        SCOPED_TRACE(k.what);
        // Line types are counted from 1 here, hence the shift between the case's index and the
        // table's.
        for (int i = 0; i < 3; ++i)
            tables_->linetypes[size_t(i + 1)].visible = k.visible[size_t(i)];
        tgraphparams p(*tables_, 1, nomlinepage, flags(linetypecount, {1, 2, 3}));
        p.getproperties();
        EXPECT_EQ(p.shared(gfvisible), k.shared);
        EXPECT_EQ(p.caption(), "Редакция на параметри за линии"_w);
        tgraphvalues v = p.setproperties();
        v.visible = k.checked;
        p.setvalues(v);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tables_->linetypes[size_t(i + 1)].visible, k.after[size_t(i)]) << i;
    }
}

struct tfieldcase {
    int kind;
    tgraphfield field;
    const char *typed;
    const char *message; // empty when taken
};

// Every field is checked before anything is written: a text that does not
// convert, or a number outside the entries or items it names, is refused
// with the field and the message.
TEST_F(GraphParams, AFieldThatDoesNotConvertIsRefusedBeforeAnythingIsWritten)
{
    // Whole numbers have limits of their own: fonts 1 to 4, numerator and denominator types 0 to
    // 250, line types 0 to 255. 99999999999 does not fit 32 bits and is reported as not being a
    // whole number, not as out of range.
    const std::vector<tfieldcase> cases{
        {nomtextpage, gfheight, "abc", "'abc' не е правилно число."},
        {nomtextpage, gfheight, "2,5,1", "'2,5,1' не е правилно число."},
        {nomtextpage, gfslant, "1.5e", "'1.5e' не е правилно число."},
        {nomtextpage, gffont, "x", "'x' не е правилно цяло число."},
        {nomtextpage, gffont, "5", "Стойността трябва да е от 1 до 4."},
        {nomtextpage, gffont, "3", ""},
        {nomtextpage, gfthickness, "0.4", ""},
        {nomsignpage, gfsize, "1,x", "'1,x' не е правилно число."},
        {nomsignpage, gfsize, "1,75", ""},
        {nomdrobpage, gfnumtype, "251", "Стойността трябва да е от 0 до 250."},
        {nomdrobpage, gfdentype, "99999999999", "'99999999999' не е правилно цяло число."},
        {nomdrobpage, gflinetype, "256", "Стойността трябва да е от 0 до 255."},
        {nomdrobpage, gflinetype, "255", ""},
        // A field the kind does not show is not looked at.
        {nomdrobpage, gfheight, "abc", ""},
    };
    for (const tfieldcase &k : cases) {
        SCOPED_TRACE(std::string(k.typed) + " " + std::to_string(k.field));
        tables_->drobtypes[1].numtype = 3;
        tables_->signtypes[1].scale = 1;
        // An empty flag vector selects nothing, so entry 1, the current one, is edited.
        tgraphparams p(*tables_, 1, k.kind, {});
        p.getproperties();
        tgraphvalues v = p.setproperties();
        v.texts[k.field] = k.typed;
        std::string message;
        const tgraphfield bad = p.validate(v, message);
        // The expected text is UTF-8 in this source and has to be converted, as the messages are
        // in code page 1251. An empty one means that the field was taken.
        EXPECT_EQ(message, cp1251::fromutf8(k.message));
        EXPECT_EQ(bad, *k.message ? k.field : gffieldcount);
    }
}

TEST_F(GraphParams, FractionAndSignTypesTakeTheirOwnFields)
{
    tdrobtype &d = tables_->drobtypes[2];
    d.name = nomentryname(2, "Дроб"_w);
    d.numtype = 1;
    d.dentype = 2;
    d.linetype = 3;
    d.color = 0x123456;
    // Type 3 is a copy, so the colour is the one thing that differs between the two.
    tables_->drobtypes[3] = d;
    tables_->drobtypes[3].color = 0x654321;
    tgraphparams p(*tables_, 2, nomdrobpage, flags(drobtypecount, {2, 3}));
    p.getproperties();
    tgraphvalues v = p.setproperties();
    // -1 is the colour's counterpart of a blank text: the entries differ, and setvalues leaves
    // their own colours alone as long as it stays.
    EXPECT_EQ(v.color, -1);
    EXPECT_EQ(v.texts[gfnumtype], "1");
    EXPECT_EQ(v.texts[gflinetype], "3");
    v.texts[gfdentype] = "250";
    v.plotcolor = 0x0000FF;
    p.setvalues(v);
    for (int i : {2, 3}) {
        EXPECT_EQ(tables_->drobtypes[size_t(i)].dentype, 250);
        EXPECT_EQ(tables_->drobtypes[size_t(i)].plotcolor, 0x0000FF);
    }
    EXPECT_EQ(tables_->drobtypes[2].color, 0x123456);
    EXPECT_EQ(tables_->drobtypes[3].color, 0x654321);

    tsigntype &s = tables_->signtypes[150];
    s.name = nomentryname(150, "Знак"_w);
    s.scale = 1.25f;
    tgraphparams q(*tables_, 150, nomsignpage, flags(signtypecount, {}));
    q.getproperties();
    EXPECT_EQ(q.caption(), "Редакция на параметри за условен знак: Знак"_w);
    tgraphvalues u = q.setproperties();
    // The size field of a sign stands for its scale and shows two decimals.
    EXPECT_EQ(u.texts[gfsize], "1,25");
    u.texts[gfsize] = "2";
    u.texts[gfthickness] = "0,5";
    q.setvalues(u);
    EXPECT_FLOAT_EQ(s.scale, 2);
    EXPECT_FLOAT_EQ(s.thickness, 0.5f);
    // The typed thickness is scaled in the same step: 0.5 times ten.
    EXPECT_FLOAT_EQ(s.sthickness, 5);
}

TEST_F(GraphParams, AnUnknownKindShowsAndWritesNothing)
{
    // 7 is no known kind, so the selected text type must neither fill the values nor receive them.
    tgraphparams p(*tables_, 4, 7, flags(texttypecount, {}));
    p.getproperties();
    tgraphvalues v = p.setproperties();
    EXPECT_EQ(v.color, -1);
    v.color = 0xFF;
    v.texts[gfthickness] = "3";
    p.setvalues(v);
    EXPECT_EQ(tables_->texttypes[4].color, 0x0000FF);
    EXPECT_FLOAT_EQ(tables_->texttypes[4].thickness, 0.25f);
    // The flags become entry numbers in ascending order.
    EXPECT_EQ(tgraphparams::getselel({false, true, false, true}), (std::vector<int32_t>{1, 3}));
}

} // namespace
