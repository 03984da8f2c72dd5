// The land district: its code, table names, layers, title and the upkeep
// of its tables.
#include "cadastre/files/zeml.h"
#include "cadastre/register/zemltables.h"
#include "foundation/progress.h"
#include "tests/cadastre/files/cadfilefixture.h"

using namespace cadfiletest;

namespace
{

// Each test makes its own tzeml on the stack from a district code and the fixture's map file, then
// checks names, bindings or table contents. The tables land in the fixture's temporary folder
// because m.a is the file handed over, so a test can also look for them on disk.
class ZemlTest : public cadfiletest
{
  protected:
    // The tests pass this to tzeml as a raw pointer; as a fixture member it outlives the tzeml
    // locals of a test body.
    std::unique_ptr<cadfiles::tafilec> file = newfile("m.a");
};

TEST_F(ZemlTest, AShortCodeIsPaddedForTablesAndLayers)
{
    // Three digits get two zeros in front, so "345" becomes "00345" in the code, the layer names
    // and the table names alike.
    cadfiles::tzeml z("345", file.get());
    EXPECT_EQ(z.ekatte(), "00345");
    EXPECT_EQ(z.firstlayername(), "00345KE");
    const char *names[] = {"00345KE", "00345RG", "00345PM", "00345PK", "00345SK", "00345LE"};
    // Layers are numbered from 1, hence names[i - 1]; the array order is the layer order.
    for (int32_t i = 1; i <= 6; ++i)
        EXPECT_EQ(z.layer(i).name(), names[i - 1]);
    ASSERT_NE(z.tables(), nullptr);
    EXPECT_EQ(z.tables()->ke.ekatte(), "00345");
    z.tables()->ke.setarea("5000300", 10);
    // Either case of the extension will do, since the two are different names on a case-sensitive
    // file system.
    EXPECT_TRUE(fs::exists(dir / "00345KE.DBF") || fs::exists(dir / "00345KE.dbf"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(ZemlTest, LayersAreBoundToTheirPropertyTables)
{
    cadfiles::tzeml z("12345", file.get());
    struct tcase {
        int32_t index;
        const char *suffix;
        uint16_t mask;
        int32_t value;
    };
    // Layers 1 and 3 share the mask 0x0E, so a mask alone does not tell the layer. Layer 4 is the
    // odd one: no property table, and 4 rather than 0 as its value.
    const tcase cases[] = {{1, "KE", 0x0E, 0},      {2, "RG", 0x70, 0},  {3, "PM", 0x0E, 0},
                           {4, nullptr, 0xFC00, 4}, {5, "SK", 0x100, 0}, {6, "LE", 0x80, 0}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.index);
        const cadfiles::tzemllayer &l = z.layer(c.index);
        EXPECT_EQ(l.kind(), c.index);
        EXPECT_EQ(cadfiles::zemllayerkind(c.index).rolemask, c.mask);
        EXPECT_EQ(l.value(), c.value);
        if (!c.suffix) {
            EXPECT_EQ(l.propertytable(), nullptr);
            continue;
        }
        // propertytable() gives only the base type; the cast reaches the register table behind it.
        // It yields null for a missing table too, so the assertion stops the test before the
        // suffix is read.
        auto *adapter = dynamic_cast<cadfiles::timotadapter *>(l.propertytable());
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->table().suffix(), c.suffix);
    }
}

TEST_F(ZemlTest, ReopeningTheSameDistrictMakesNothingAgain)
{
    cadfiles::tzeml z("12345", file.get());
    const cadreg::tzemltables *tables = z.tables();
    const ::timotdbfile *bound = z.layer(1).propertytable();
    // Both calls name the folder and code already in use. Whoever holds pointers to the tables or
    // a layer's property table depends on their surviving this.
    z.reopen(file->name());
    z.open("12345", file->name());
    EXPECT_EQ(z.tables(), tables);
    EXPECT_EQ(z.layer(1).propertytable(), bound);
    // Another folder opens the tables there.
    fs::create_directory(dir / "other");
    // The earlier pointers are not used after this call, because the tables may have been
    // replaced.
    z.reopen(path("other/m.a"));
    ASSERT_NE(z.tables(), nullptr);
    EXPECT_EQ(z.folder(), path("other/m.a"));
    EXPECT_NE(z.layer(1).propertytable(), nullptr);
    EXPECT_EQ(dynamic_cast<cadfiles::timotadapter *>(z.layer(1).propertytable())->table().folder(),
              (dir / "other").string() + "/");
}

TEST_F(ZemlTest, ACodeThatIsNotFiveDigitsNamesNoTable)
{
    // One code is too long, the other two have five characters but not five digits. Only short
    // codes are padded; none of these is repaired.
    for (const char *code : {"123456", "12a45", "1 345"}) {
        SCOPED_TRACE(code);
        // Messages gather over the whole test, so they are cleared to count one for each code.
        asker.clear();
        cadfiles::tzeml z(code, file.get());
        EXPECT_EQ(z.tables(), nullptr);
        EXPECT_EQ(z.layer(1).propertytable(), nullptr);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].rfind(std::string("Грешка при инициализация на землище "_w), 0), 0u);
        // Without tables these calls must still return quietly, and test() must accept a null
        // progress.
        z.test(nullptr);
        z.zap();
        EXPECT_TRUE(z.isempty());
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ZemlTest, LayerIndexOfAnUnknownNameIsTheFirst)
{
    cadfiles::tzeml z("12345", file.get());
    // An index of 1 may mean "not found": "54321LE" has a known suffix but another district's
    // code, so it gives 1 and not 6.
    const std::pair<const char *, int32_t> cases[] = {{"12345KE", 1}, {"12345PK", 4}, {"12345LE", 6},
                                                      {"12345XX", 1}, {"", 1},        {"54321LE", 1}};
    for (const auto &[name, index] : cases)
        EXPECT_EQ(z.layerindex(name), index) << name;
}

TEST_F(ZemlTest, TheTitleShowsTheCodeWithoutNomenclatureData)
{
    cadfiles::tzeml z("99999", file.get());
    // Empty names leave their separators standing, so the title begins with a comma.
    EXPECT_EQ(z.title(), std::string(", ЕКАТТЕ 99999, община , област "_w));
    z.name = std::string("Село"_w);
    z.obsname = std::string("Община"_w);
    z.oblname = std::string("Област"_w);
    EXPECT_EQ(z.title(), std::string("Село, ЕКАТТЕ 99999, община Община, област Област"_w));
}

TEST_F(ZemlTest, ZapEmptiesEveryTable)
{
    cadfiles::tzeml z("12345", file.get());
    EXPECT_TRUE(z.isempty());
    z.tables()->ke.setarea("5000300", 10);
    // A second table is filled so that emptying ke alone would not make the district empty.
    z.tables()->le.setarea("5000300", 10);
    EXPECT_FALSE(z.isempty());
    z.zap();
    EXPECT_TRUE(z.isempty());
    EXPECT_EQ(z.tables()->ke.recordcount(), 0);
    EXPECT_FALSE(z.isreadonly());
}

class captions : public tprogress
{
  public:
    void setrange(int64_t) override {}
    // The view is copied into a string, as its text need not outlive the call.
    void setcaption(std::string_view c) override { said.emplace_back(c); }
    void stepit() override {}
    std::vector<std::string> said;
};

TEST_F(ZemlTest, TestingSaysItsStepsOnTheCaption)
{
    cadfiles::tzeml z("12345", file.get());
    captions c;
    z.test(&c);
    // Two captions are the least the indexing below needs; further steps may follow them.
    ASSERT_GE(c.said.size(), 2u);
    EXPECT_EQ(c.said[0], std::string("Пакетиране"_w));
    EXPECT_EQ(c.said[1], std::string("Индексиране"_w));
}

} // namespace
