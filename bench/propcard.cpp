// The property card opened on a generated land district of 200,000
// properties, 50,000 buildings, 500,000 rights of 100,000 owners and 20,000
// forest contours: the card made on a random property and shown (every page
// filled), the data module already serving the district as the map window
// leaves it. The district is written once per run into a temporary folder.
#include "cadastre/files/afilec.h"
#include "cadastre/register/cadformats.h"
#include "cadastre/register/dmcaddata.h"
#include "cadastre/register/ui/fimoti.h"
#include "foundation/ask.h"
#include "foundation/utils.h"
#include "mapdoc/services/cadids.h"
#include "platform/db/dbf.h"
#include "project/tables/dmnom.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// Times opening a property card for random properties of one shared district. The first call of
// district() has generate() fill the tables, then opens the data module and the map file on them;
// later calls return the same object, so the setup stays outside the timed loop. generate() and
// the random draw use the same two constants, so a drawn key belongs to a property that was
// written. main() creates the QApplication before the benchmarks run, because Qt widgets cannot
// exist without one.
constexpr int regions = 200, perregion = 1000;

struct tdistrict {
    fs::path dir;
    std::unique_ptr<T_dmCadData> data;
    std::unique_ptr<cadfiles::tafilec> file;
    // The data module goes first, then the map file, and only then the folder whose tables they
    // were opened on. The error_code form of remove_all keeps a failed delete from throwing out of
    // the destructor, and dir is empty if district() was never called.
    ~tdistrict()
    {
        data.reset();
        file.reset();
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }
};

// Answers every question with OK, says nothing.
class tquiet : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return mrOk; }
};

void generate(const fs::path &dir)
{
    // Creates a table for each suffix in the list, including ones that stay empty here; the tables
    // opened below must exist by then.
    for (std::string_view suffix : cadreg::zemlsuffixes)
        db::Table::create(dir / ("12345" + std::string(suffix) + ".DBF"), cadreg::cadtabledefinition(suffix),
                          db::Table::Names::asspelled);
    db::Table ke(dir / "12345KE.DBF"), ot(dir / "12345OT.DBF"), so(dir / "12345SO.DBF"), sg(dir / "12345SG.DBF"),
        gi(dir / "12345GI.DBF"), le(dir / "12345LE.DBF");
    // Column numbers are looked up once for the two tables with the most rows, instead of by name
    // on each write.
    const int kenomke = ke.findfield("NOMKE"), keplost = ke.findfield("PLOST"), kentp = ke.findfield("NTP"),
              keimtype = ke.findfield("IMTYPE"), kedatatype = ke.findfield("DATATYPE");
    const int otnomke = ot.findfield("NOMKE"), otegn = ot.findfield("EGN"), otdatatype = ot.findfield("DATATYPE");
    int64_t rights = 0, contours = 0;
    // The remainder folds any n into 100,000 owner numbers, 7000000000 to 7000099999, the same
    // range the SO loop writes, so each right finds its owner.
    const auto egn = [](int64_t n) { return std::to_string(7000000000LL + n % 100000); };
    for (int r = 1; r <= regions; ++r)
        for (int p = 1; p <= perregion; ++p) {
            const int64_t key = makenomke(r, p, 0);
            // A running number from 1 to 200,000: region 2, property 5 gives 1005. The remainders
            // of n below decide what else a property gets.
            const int64_t n = int64_t(r - 1) * perregion + p;
            ke.append();
            ke.setinteger(kenomke, key);
            ke.setfloat(keplost, 1000 + double(n % 5000));
            ke.setstring(kentp, "2000");
            ke.setinteger(keimtype, 2);
            ke.setstring(kedatatype, n % 10 == 0 ? "1" : "");
            ke.post();
            // Two or three rights a property: 500,000 in all.
            for (int k = 0; k < (n % 2 == 0 ? 3 : 2); ++k) {
                ot.append();
                ot.setinteger(otnomke, key);
                // Steps of three keep neighbouring properties on different owners: property 1 gets
                // numbers 3 and 4, property 2 gets 6, 7 and 8. Past 99,999 it wraps, so property
                // 33,333 has owners 99,999 and 0.
                ot.setstring(otegn, egn(n * 3 + k));
                ot.setstring(otdatatype, k == 2 ? "1" : "");
                ot.post();
                ++rights;
            }
            if (n % 4 == 0) {
                ke.append();
                // The building's key is its property's plus one, and its SG row must carry the
                // same key to belong to it.
                ke.setinteger(kenomke, key + 1);
                ke.setinteger(keimtype, 3);
                ke.post();
                sg.append();
                sg.setinteger("NOMKE", key + 1);
                sg.setstring("ETAJ", "2");
                sg.post();
            }
            if (n % 10 == 0) {
                // Counts up from 5,000,000 so that each contour has its own number, which links
                // the GI row to the LE row.
                const int64_t forest = 5000000 + contours++;
                gi.append();
                gi.setinteger("NOMKE", key);
                gi.setinteger("NOMLE", forest);
                gi.setfloat("AREA", 500);
                gi.post();
                le.append();
                le.setinteger("NOMKE", forest);
                le.setstring("VG", "1");
                le.post();
            }
        }
    for (int64_t n = 0; n < 100000; ++n) {
        so.append();
        so.setstring("EGN", egn(n));
        so.setstring("IME", "OWNER " + std::to_string(n));
        so.post();
    }
    (void)rights;
}

tdistrict &district()
{
    static tdistrict d;
    if (d.data)
        return d;
    // The process id keeps two runs at the same time out of each other's folder.
    d.dir = fs::temp_directory_path() / ("kv_bench_propcard_" + std::to_string(getpid()));
    fs::create_directories(d.dir / "prog");
    setprogramfolder(d.dir / "prog");
    createdmnom();
    generate(d.dir);
    d.file = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
    d.file->setfilename((d.dir / "12345.cad").string());
    d.file->setzeml("12345");
    // Made after generate(), so the tables are complete when it opens. A non-null data also marks
    // the district as built for the next call.
    d.data = std::make_unique<T_dmCadData>("", d.dir.string());
    d.data->SetDirEknm(d.dir.string() + "/", "12345");
    return d;
}

void BM_OpenPropertyCard(benchmark::State &state)
{
    tquiet quiet;
    taskerscope scope(&quiet);
    tdistrict &d = district();
    // The fixed seed repeats the same sequence of cards on each run, which keeps timings
    // comparable.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> region(1, regions), property(1, perregion);
    for (auto _ : state) {
        const int64_t key = makenomke(region(random), property(random), 0);
        TfImoti card(nullptr, *d.data, std::to_string(key), d.file.get());
        card.show();
        // Guards the figure: a card that landed on another property would be timed for the wrong
        // work.
        if (card.key() != key) {
            state.SkipWithError("the card shows another property");
            break;
        }
        card.close();
    }
}
BENCHMARK(BM_OpenPropertyCard)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    // The last argument 0 keeps a platform already set by the caller; it has to be set before
    // QApplication reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
