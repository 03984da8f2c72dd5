// The report dispatcher over a generated project with report systems the
// tests register: which numbers run what, the data module pointed at the
// map's project, Cancel and errors producing nothing, the messages of
// reports 1 and 16, the kind choice of reports 4 and 5, the temporary names
// and files of the module.
#include "foundation/cp1251.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/report/plaintext.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"
#include "tests/support/dbfplain.h"
#include "tests/support/reportproject.h"
#include "tests/tools/reportstandin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using reports::treportresult;

// An output that answers as a script says and records what the run asked.
class tscriptedoutput : public reports::treportoutput
{
  public:
    bool confirm = true;    // the output set-up's answer
    int cancelatpage = 0;   // the status window's cancel before this page (0: never)
    bool kindchosen = true; // reports 4 and 5
    int32_t kind = 1;
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    report::Document delivered;

    bool setup(reports::TfRVRPTS &module, reports::treportsystem &system) override
    {
        calls.push_back("setup " + system.name);
        // The run has to clear setuppending before it asks for the set-up, and this call is the
        // moment at which the test can see it.
        EXPECT_FALSE(module.setuppending);
        return confirm;
    }
    void progress(reports::treportsystem &, int page) override
    {
        // Zero switches the cancel off. With 2, a call for page 1 returns and a call for page 2 or
        // a later one throws, so the run is left from the middle of its pages.
        if (cancelatpage && page >= cancelatpage)
            throw reports::treportcancelled();
    }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &system,
                 const report::Document &document) override
    {
        calls.push_back("deliver " + system.name);
        // The document comes by reference, so it is copied for the test to read once the run is
        // over.
        delivered = document;
    }
    bool choosekind(bool territory, int32_t &code) override
    {
        calls.push_back(territory ? "territory" : "ownership");
        // The code is written even when the answer below is no, so a run that ignored the answer
        // would go on with a usable kind and be noticed.
        code = kind;
        return kindchosen;
    }
    // Messages arrive in the Windows code page and are kept as UTF-8, so that they compare with
    // the literals of this source.
    void message(const std::string &text) override { messages.push_back(cp1251::toutf8(text)); }
};

// A system that records its events, prints a page per row asked and may fail.
struct tprobe {
    // The three events add "before ", "pages " and "after", so a complete run reads "before pages
    // after" and a skipped or misplaced step changes the string.
    std::string events;
    int pages = 2;
    bool fail = false;

    // The factory and the events it sets keep a pointer to this probe, so the probe has to outlive
    // every run made under the name.
    void install(const std::string &name)
    {
        reports::registerreportsystem(name, [this, name](reports::TfRVRPTS &) {
            auto system = std::make_unique<reports::treportsystem>();
            system->name = name;
            system->beforeprint = [this] { events += "before "; };
            system->generate = [this](report::Builder &b) {
                events += "pages ";
                for (int i = 0; i < pages; ++i) {
                    b.newpage();
                    b.printcentered("page " + std::to_string(i + 1));
                    // The failure comes after the first page is printed, so the run has to drop a
                    // document that is already partly built.
                    if (fail && i == 0)
                        throw std::runtime_error("the table cannot be read");
                }
            };
            system->afterprint = [this] { events += "after"; };
            return system;
        });
    }
};

// Takes a system's registration out for a test and puts it back after it.
class tunregistered
{
  public:
    explicit tunregistered(std::string name) : name_(std::move(name))
    {
        // The lookup gives a pointer, so the factory itself is copied before the next call
        // replaces the registration. A name without a factory leaves saved_ empty, and the
        // destructor then registers an empty one again.
        if (const reports::tsystemfactory *f = reports::reportsystemfactory(name_))
            saved_ = *f;
        reports::registerreportsystem(name_, {});
    }
    ~tunregistered() { reports::registerreportsystem(name_, saved_); }
    // A copy would put the saved factory back a second time, possibly over a registration made in
    // between.
    tunregistered(const tunregistered &) = delete;
    tunregistered &operator=(const tunregistered &) = delete;

  private:
    std::string name_;
    reports::tsystemfactory saved_;
};

// The project is shared by the tests of this fixture, so a test that changes a field of its map
// has to put the old value back. The output is a plain member and starts fresh with each test.
class Dispatcher : public ::testing::Test
{
  protected:
    // The dispatcher is tested with the stand-in list, whatever list the
    // program's reports registered.
    void SetUp() override
    {
        reallist_ = std::make_unique<tunregistered>(std::string(reportstandin::systemname));
        reportstandin::registerlist();
    }
    // Destroying the holder is what registers the saved factory again.
    void TearDown() override { reallist_.reset(); }
    std::unique_ptr<tunregistered> reallist_;

    reports::treportresult run(uint8_t number)
    {
        return reports::runreport(number, project.map, *project.data, _dmNom(), output);
    }

    // One project for the suite, made once the application object exists.
    static reporttest::tproject &shared()
    {
        // A local static is built on the first call, whereas one at namespace scope would be built
        // before main has started.
        static reporttest::tproject one;
        return one;
    }
    reporttest::tproject &project = shared();
    tscriptedoutput output;
};

TEST_F(Dispatcher, NumbersWithoutAReportDoNothingButPointTheDataModuleAtTheProject)
{
    struct tcase {
        uint8_t number;
        treportresult result;
    };
    // The two results are kept apart: 0, 2, 7, 18 and 255 come back as nothing, while 10, 13 and
    // 17 are answered with the lack of a system.
    const tcase cases[] = {
        {0, treportresult::nothing},   {2, treportresult::nothing},   {7, treportresult::nothing},
        {18, treportresult::nothing},  {255, treportresult::nothing}, {13, treportresult::nosystem},
        {10, treportresult::nosystem}, {17, treportresult::nosystem},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(int(c.number));
        // The module looks at no project first.
        T_DMData data("", "");
        // A new output for each number, so calls or messages left by one cannot be taken for those
        // of the next.
        tscriptedoutput out;
        EXPECT_EQ(reports::runreport(c.number, project.map, data, _dmNom(), out), c.result);
        EXPECT_TRUE(out.calls.empty());
        EXPECT_TRUE(out.messages.empty());
        // The data module was made with empty arguments, so matching the map's code and folder
        // here shows that runreport moved it, although no report ran.
        EXPECT_EQ(data.code(), project.map.gs().code());
        EXPECT_EQ(fs::path(data.tablefolder("tpo")), fs::path(project.folder()));
    }
}

TEST_F(Dispatcher, AReportRunsThroughSetUpGenerationAndDeliveryWithItsCells)
{
    // Asserted, not just expected, because the checks below read the delivered document.
    ASSERT_EQ(run(reportstandin::number), treportresult::done);
    EXPECT_EQ(output.calls, (std::vector<std::string>{"setup rptSpisAll", "deliver rptSpisAll"}));
    // The cells are read after the run, so they must keep the number and the map once the report
    // is delivered.
    EXPECT_EQ(reports::reportcells().reportnumber, 3);
    EXPECT_EQ(reports::reportcells().mapfile, &project.map);
    // The printed total is the sum of the table's areas.
    char total[32];
    // The areas are summed by the plain .DBF reader and not through the data module, so an error
    // of the module cannot hide in both figures. The sum is worded with one decimal, as the list
    // prints it.
    std::snprintf(total, sizeof total, "%.1f", dbfplain::read(project.tablefile("tpo")).sum("LAREA"));
    const std::string text = cp1251::toutf8(report::plaintext(output.delivered));
    EXPECT_NE(text.find("Пълен списък на подотделите"), std::string::npos) << text;
    EXPECT_NE(text.find(total), std::string::npos) << total << "\n" << text;
    const reporttest::tpdf pdf = reporttest::writeandread(output.delivered, project.scratch(), "standin");
    EXPECT_EQ(pdf.pages, int(output.delivered.pages.size()));
    // The page count has to be filled in on the first page already, so it cannot be a running
    // number. The pattern allows any run of blanks, since text taken out of a PDF does not keep
    // the spacing exactly.
    EXPECT_TRUE(std::regex_search(pdf.text, std::regex("Стр: 1\\s+от\\s+" + std::to_string(pdf.pages))))
        << pdf.text;
}

TEST_F(Dispatcher, CancelAndErrorsProduceNothing)
{
    tprobe probe;
    probe.install("rptSpisDS"); // report 6
    struct tcase {
        const char *what;
        bool confirm;
        int cancelatpage;
        bool fail;
        treportresult result;
        std::string events; // of the system
        size_t messages;
    };
    // A refused set-up stops before beforeprint, so no event is recorded. The cancel at page 2 and
    // the failure after page 1 both strike while pages are made, and afterprint must still run.
    // Only the failure leaves a message; a cancel is silent.
    const tcase cases[] = {
        {"set-up cancelled", false, 0, false, treportresult::cancelled, "", 0},
        {"status window cancelled", true, 2, false, treportresult::cancelled, "before pages after", 0},
        {"the report fails", true, 0, true, treportresult::failed, "before pages after", 1},
        {"the report runs", true, 0, false, treportresult::done, "before pages after", 0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // One probe serves all the cases, so its record is emptied or the events of the earlier
        // runs would stand in front.
        probe.events.clear();
        probe.fail = c.fail;
        tscriptedoutput out;
        out.confirm = c.confirm;
        out.cancelatpage = c.cancelatpage;
        EXPECT_EQ(reports::runreport(6, project.map, *project.data, _dmNom(), out), c.result);
        EXPECT_EQ(probe.events, c.events);
        // The call list is tested for emptiness first, because back() on an empty vector is
        // undefined.
        const bool delivered = !out.calls.empty() && out.calls.back() == "deliver rptSpisDS";
        EXPECT_EQ(delivered, c.result == treportresult::done);
        // An assertion, since front() below needs a message to be there.
        ASSERT_EQ(out.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(out.messages.front(), "the table cannot be read");
        }
    }
}

TEST_F(Dispatcher, TheProtocolNeedsTheErrorTableTheChecksWrite)
{
    tprobe probe;
    probe.install("rptProtFirm");
    // The map belongs to the shared project, so its exchange file name is kept here and restored
    // after the loop.
    const std::string saved = project.map.exchangefile;
    struct tcase {
        std::string exchange; // the exchange file's name in the map
        std::string table;    // the error table made beside the map, or none
        bool runs;
    };
    // The table's name is the exchange name without its last extension, followed by "er.dbf". So
    // gora.v2.zem asks for gora.v2er.dbf, and goraer.dbf, cut at the first dot, does not count. A
    // name without an extension is used whole: plain gives plainer.dbf.
    const tcase cases[] = {
        {"gora.v2.zem", "", false},
        {"gora.v2.zem", "goraer.dbf", false},
        {"gora.v2.zem", "gora.v2er.dbf", true},
        {"plain", "plainer.dbf", true},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.exchange + " " + c.table);
        project.map.exchangefile = c.exchange;
        // With no table name this path is the project folder itself, which is why both the writing
        // and the removal below are skipped for an empty name.
        const fs::path table = fs::path(project.folder()) / c.table;
        if (!c.table.empty())
            std::ofstream(table) << "x";
        tscriptedoutput out;
        EXPECT_EQ(reports::runreport(1, project.map, *project.data, _dmNom(), out),
                  c.runs ? treportresult::done : treportresult::nothing);
        // A missing table is told to the user in exactly one message, and the result is nothing
        // rather than failed.
        const std::vector<std::string> missing = {
            "Липсва файлът с грешки от теста на \"ZEM\" файла, пуснете нов тест."};
        EXPECT_EQ(out.messages, c.runs ? std::vector<std::string>{} : missing);
        if (!c.table.empty())
            fs::remove(table);
    }
    project.map.exchangefile = saved;
}

TEST_F(Dispatcher, TheGroundsProtocolNeedsARegisteredProject)
{
    int written = 0;
    // Report 16 runs a routine and not a report system, so a counter is enough to show whether it
    // was reached.
    reports::registerreportroutine(16, [&](reports::TfRVRPTS &) { ++written; });
    const int32_t saved = project.map.projid;
    // Zero and negative numbers both count as no project chosen; 7 stands for a registered one.
    for (int32_t id : {0, -3, 7}) {
        SCOPED_TRACE(id);
        project.map.projid = id;
        tscriptedoutput out;
        const treportresult result = reports::runreport(16, project.map, *project.data, _dmNom(), out);
        EXPECT_EQ(result, id > 0 ? treportresult::done : treportresult::nothing);
        EXPECT_EQ(out.messages,
                  id > 0 ? std::vector<std::string>{} : std::vector<std::string>{"Моля изберете проект!"});
    }
    // Only the run with 7 reached the routine; 0 and -3 were stopped before it.
    EXPECT_EQ(written, 1);
    project.map.projid = saved;
    // The routine refers to the local counter, so it is taken out before the counter goes. A null
    // routine also makes the report unavailable again.
    reports::registerreportroutine(16, nullptr);
    EXPECT_FALSE(reports::reportavailable(16));
}

TEST_F(Dispatcher, KindListsAskForTheKindAndStopWhenNoneIsChosen)
{
    // Both lists get a working system, so a run that ends early was ended by the answer to the
    // question and not by a missing system.
    tprobe ownership, territory;
    ownership.install("rptspisVS");
    territory.install("rptSpisVT");
    struct tcase {
        uint8_t number;
        bool chosen;
        const char *asked;
        treportresult result;
    };
    const tcase cases[] = {
        {4, false, "ownership", treportresult::nothing},
        {4, true, "ownership", treportresult::done},
        {5, false, "territory", treportresult::nothing},
        {5, true, "territory", treportresult::done},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(int(c.number));
        tscriptedoutput out;
        out.kindchosen = c.chosen;
        out.kind = 2;
        EXPECT_EQ(reports::runreport(c.number, project.map, *project.data, _dmNom(), out), c.result);
        // Asserted because front() is read next.
        ASSERT_FALSE(out.calls.empty());
        EXPECT_EQ(out.calls.front(), c.asked);
        // A full run makes three calls: the question, the set-up and the delivery. A refusal
        // leaves the question alone, so the set-up is not even shown.
        EXPECT_EQ(out.calls.size(), c.chosen ? 3u : 1u);
    }
}

TEST_F(Dispatcher, ReportsAreAvailableWhenTheirSystemIsRegistered)
{
    // The holder is declared before the probe is installed, so at the end of the test it also
    // replaces the probe's registration with what was there before.
    tunregistered planved("rptPlanVed");
    tprobe probe;
    EXPECT_FALSE(reports::reportavailable(15));
    probe.install("rptPlanVed");
    EXPECT_TRUE(reports::reportavailable(15));
    EXPECT_TRUE(reports::reportavailable(3));
    // Numbers without a report and 13, whose system is not registered, get the same answer here,
    // although runreport tells them apart.
    for (uint8_t n : {0, 2, 7, 13, 18, 200})
        EXPECT_FALSE(reports::reportavailable(n)) << int(n);
}

TEST(ReportModule, HeadingsAreCentredAndCellsAlignedByKind)
{
    report::TablePrinter printer;
    printer.footerlines = 0;
    // Columns set up every which way come out by the rule alone.
    printer.columns = {
        reports::alignedcolumn(report::Column("T", 40, "Text", report::Align::right, report::Align::left),
                               false),
        reports::alignedcolumn(
            report::Column("N", 40, "Number", report::Align::left, report::Align::right, "%.1f"), true),
    };
    // The two headings and the two cells all have different texts, so each printed item can be
    // found by its text alone.
    report::ListRows rows({"T", "N"}, {{"abc", "1.5"}});
    report::Builder b;
    b.beginpage();
    printer.print(b, rows);
    const report::Document document = b.finish();
    struct tcase {
        std::string text;
        report::Align align;
    };
    // Both headings are centred whatever their column was given. The flag decides the cells: false
    // puts abc to the left, true puts 1.5 to the right.
    const tcase cases[] = {
        {"Text", report::Align::center},
        {"Number", report::Align::center},
        {"abc", report::Align::left},
        {"1.5", report::Align::right},
    };
    for (const tcase &c : cases) {
        // Without this flag a text that was never printed would pass, since the alignment is
        // compared only for items that are found.
        bool found = false;
        for (const report::Item &item : document.pages.at(0).items)
            if (item.kind == report::Item::Kind::text && item.text == c.text) {
                found = true;
                EXPECT_EQ(int(item.align), int(c.align)) << c.text;
            }
        EXPECT_TRUE(found) << c.text;
    }
}

TEST(ReportModule, TemporaryNamesArePairwiseDifferentEvenWhenTheGeneratorRepeats)
{
    reporttest::tproject project;
    auto module = reporttest::module(project, 3);
    const std::regex form("sql[0-9]{1,10}\\.sql");
    for (const std::string &name : module->sqlfiles) {
        EXPECT_TRUE(std::regex_match(name, form)) << name;
        // Dropping the first three letters leaves the digits, and stoull stops at the dot:
        // sql123.sql gives 123.
        EXPECT_LT(std::stoull(name.substr(3)), 1110000000ull);
    }
    struct tcase {
        std::vector<std::string> draws;
    };
    // The first list yields 1, 1, 2, 1, 2 and then 3, so repeats must be drawn again until the
    // names differ. The last generator gives sql9.sql for ever, so the drawing also has to end,
    // with different names, when new draws do not help.
    const tcase cases[] = {
        {{"sql1.sql", "sql1.sql", "sql2.sql", "sql1.sql", "sql2.sql", "sql3.sql"}},
        {{"sql5.sql", "sql6.sql", "sql7.sql"}},
        {{"sql9.sql"}}, // a generator that never changes
    };
    for (const tcase &c : cases) {
        size_t at = 0;
        // Once the list is used up the index stays on its last entry, so a generator can be asked
        // any number of times.
        module->drawsqlfiles([&] { return c.draws[std::min(at++, c.draws.size() - 1)]; });
        const std::set<std::string> names(module->sqlfiles.begin(), module->sqlfiles.end());
        EXPECT_EQ(names.size(), 3u);
    }
    EXPECT_EQ(reports::randomfilename(1109999999u), "sql1109999999.sql");
    EXPECT_EQ(reports::randomfilename(0u), "sql0.sql");
}

TEST(ReportModule, TheModuleFreesOnlyTheTemporaryTablesThatExistAndItsOwnFolder)
{
    reporttest::tproject project;
    tscriptedoutput out;
    fs::path folder;
    {
        reports::TfRVRPTS module(9, project.map, *project.data, _dmNom(), &out);
        // The path is copied because it is checked again after the module is gone.
        folder = module.programfolder;
        ASSERT_TRUE(fs::is_directory(folder));
        // The folder disappears together with the module, so it must never be the program's own.
        EXPECT_NE(folder, programfolder());
        // Nothing made yet: nothing deleted, nothing said.
        module.FormDestroy();
        EXPECT_TRUE(out.messages.empty());
        // Contents do not matter here: one letter is enough to make the file exist, and existence
        // decides what is deleted.
        std::ofstream(folder / "BalGF.dbf") << "x";
        std::ofstream(folder / "balogf1.dbf") << "x";
        reports::createsqlfiles(folder / module.sqlfiles[0], "SELECT OTDEL FROM \"x.dbf\"");
        std::ifstream in(folder / module.sqlfiles[0]);
        std::string line;
        std::getline(in, line);
        // getline takes the line feed off, and the carriage return that remains shows that the
        // lines end with CR LF.
        EXPECT_EQ(line, "SELECT OTDEL FROM \"x.dbf\"\r");
        module.FormDestroy();
        EXPECT_FALSE(fs::exists(folder / "BalGF.dbf"));
        EXPECT_FALSE(fs::exists(folder / "balogf1.dbf"));
        // FormDestroy clears the temporary tables but leaves the query files, which go with the
        // folder when the module is destroyed.
        EXPECT_TRUE(fs::exists(folder / module.sqlfiles[0]));
        EXPECT_TRUE(out.messages.empty());
    }
    // The folder still held a query file, so its contents have to be removed with it.
    EXPECT_FALSE(fs::exists(folder));
}

TEST(ReportModule, TheUnitKindComesFromTheEnterpriseNomenclature)
{
    reporttest::tproject project;
    auto module = reporttest::module(project, 3);
    // The generated project is enterprise 11, a forestry.
    EXPECT_EQ(module->unitkindname, std::string("Държавно горско стопаанство"_w));
    EXPECT_EQ(module->unitkindabbreviation, std::string("ДГС"_w));
    struct tcase {
        std::string code;
        std::string name, abbreviation;
    };
    const tcase cases[] = {
        {"22", "държавна дивечовъдна станция", "ДДС"},
        {"12", "Държавно горско стопаанство", "ДГС"},
        {"99", "", ""},
        {"  ", "", ""},
    };
    for (const tcase &c : cases) {
        // Both strings start with a value, so the unknown code 99 and the blank code show that
        // unitkind empties them and does not just leave them alone.
        std::string name = "old", abbreviation = "old";
        reports::TfRVRPTS::unitkind(_dmNom(), c.code, name, abbreviation);
        EXPECT_EQ(cp1251::toutf8(name), c.name) << c.code;
        EXPECT_EQ(cp1251::toutf8(abbreviation), c.abbreviation) << c.code;
    }
}

} // namespace
