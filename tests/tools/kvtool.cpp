// Command-line driver of the engine for integration tests and benchmarks:
// imports an exchange file, runs the checks and prints tables, findings and
// map contents; imports a cadastral exchange file. Texts are printed in
// UTF-8; messages go to standard error.
#include "cadastre/files/afilec.h"
#include "cadastre/import/cadimport.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "geodesy/transtable.h"
#include "layers/natura.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/nomenclature/cadnom.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadsvc.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/checks/checkstartup.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "project/exchange/zemwriter.h"
#include "project/findings/errdbfile.h"
#include "project/findings/errmarkerfile.h"
#include "project/findings/errornames.h"
#include "project/findings/errors.h"
#include "project/tables/dbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "project/tables/gsstore.h"
#include "project/tables/tablelayer.h"
#include "reports/registerreports.h"
#include "reports/rvrpts.h"
#include "platform/report/renderers.h"
#include "shell/reportsvc.h"
#include "tests/tools/kvexport_shp.h"
#include "tests/tools/kvexports.h"
#include "tests/tools/reportstandin.h"

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using cp1251::toutf8;

namespace
{

// Returns 2, the exit status for a wrong command line, so commands can end with it directly. The
// text goes to standard error, which keeps standard output for results.
int usage()
{
    std::fputs("usage: kvtool import FILE.zem DATADIR [--replace|--keep]\n"
               "       kvtool check MAP.A [--full]\n"
               "       kvtool errors MAP.A\n"
               "       kvtool dbf FILE.dbf\n"
               "       kvtool map MAP.A\n"
               "       kvtool export MAP.A OUT.zem [--version 2.00|2.10|2.11|2.12]\n"
               "       kvtool export MAP.A OUT.kml\n"
               "       kvtool export MAP.A OUT.csv [--codes|--zem]   (names; codes; the five files from ZEM)\n"
               "       kvtool export MAP.A OUT.xls [--ogf1|--protocol]\n"
               "       kvtool export MAP.A OUT.shp [--geographic] (OUT + pod|nas|texts|sings|lines)\n"
               "       kvtool export MAP.A OUT.mif [--geographic]\n"
               "       kvtool cadimport FILE.cad|FILE.zem DISTRICTFOLDER\n"
               "       kvtool report NUMBER MAP.A OUT.pdf|OUT.txt [--kind CODE] [--compartment OTDEL]\n",
               stderr);
    return 2;
}

// Expects text that is already UTF-8 and prints it unchanged, so engine strings have to go through
// toutf8 before they are joined into the message. Returns 1, the exit status of a failed command.
int fail(const std::string &message)
{
    std::fprintf(stderr, "kvtool: %s\n", message.c_str());
    return 1;
}

// Prints every message; a replace question is answered by the command line,
// every other question gets the cautious answer.
class tconsoleasker : public tasker
{
  public:
    // Only the import command can pass true here; the other commands pass false and so never agree
    // to replace anything.
    explicit tconsoleasker(bool replace) : replace_(replace) {}
    int ask(const tmsgrequest &request) override
    {
        std::fprintf(stderr, "%s\n", toutf8(request.text).c_str());
        // A choice is answered 1 for replace and 0 for keep. Choosing replace also arms
        // confirming_, because a follow-up question may ask for confirmation.
        if (request.kind == tmsgrequest::choice) {
            confirming_ = replace_;
            return replace_ ? 1 : 0;
        }
        // The armed answer serves one question only. With --replace, a choice gets 1, the next
        // question offering Yes gets mrYes, and a further one falls through to the cautious
        // answers. A question without a Yes button leaves the flag armed.
        if (confirming_ && (request.buttons & mbYes)) {
            confirming_ = false;
            return mrYes;
        }
        // The order makes the answer cautious: a question with Yes, No and Cancel gets mrCancel,
        // one with Yes and No gets mrNo, and mrOk is left for those offering neither Cancel nor
        // No.
        if (request.buttons & mbCancel)
            return mrCancel;
        if (request.buttons & mbNo)
            return mrNo;
        return mrOk;
    }

  private:
    bool replace_;
    // Set while a chosen replacement still awaits its confirmation, and cleared again by a choice
    // answered with keep.
    bool confirming_ = false;
};

// What the program sets up at its start, as far as the engine commands need it.
class tengine
{
  public:
    // Missing fonts are fatal and throw; as the object is then not constructed, the destructor
    // does not run and stopengine is not called. A message from startengine is only printed and
    // the command goes on.
    tengine()
    {
        if (std::string missing = loadfonts(); !missing.empty())
            throw std::runtime_error(toutf8(missing));
        if (std::string message = startengine(); !message.empty())
            std::fprintf(stderr, "%s\n", toutf8(message).c_str());
        // The Natura 2000 sites come from the map layers' web service.
        registernaturaservice();
    }
    // Commands declare the engine after the asker scope and before the map. Locals are destroyed
    // in reverse order, so the map goes first, then the engine stops, and the asker is still in
    // place while it does. Keep that order when adding a command.
    ~tengine() { stopengine(); }
    // A copy would stop the engine a second time, so copying is ruled out.
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;
};

// Makes the path absolute and resolves dots by text alone, so it also works for outputs that do
// not exist yet. From /work, "maps/../a.a" becomes /work/a.a before it is turned into an engine
// path.
std::string engineargument(const char *arg)
{
    return enginepath(fs::absolute(fs::path(arg)).lexically_normal());
}

// The map file, read as the map window reads it; null with a message when it cannot be.
std::unique_ptr<tafile> openmap(const char *arg)
{
    // The caller owns the map. Both failures are reported here, so on null a caller just returns 1
    // without printing anything more.
    const std::string name = engineargument(arg);
    if (!fileexist(name)) {
        fail(std::string("no such map file: ") + arg);
        return nullptr;
    }
    auto map = std::make_unique<tafile>();
    if (!map->open(name, nullptr, 0, 0, false)) {
        fail(std::string("cannot read the map file ") + arg);
        return nullptr;
    }
    return map;
}

int import(int argc, char **argv)
{
    if (argc < 4 || argc > 5)
        return usage();
    // Without a flag the import behaves as with --keep.
    bool replace = false;
    if (argc == 5) {
        const std::string_view flag = argv[4];
        if (flag != "--replace" && flag != "--keep")
            return usage();
        replace = flag == "--replace";
    }
    tconsoleasker console(replace);
    taskerscope scope(&console);
    const std::string file = engineargument(argv[2]);
    if (!fileexist(file))
        return fail(std::string("no such exchange file: ") + argv[2]);
    // Set before the engine is constructed, so the folder is already in place during start-up. The
    // slash is added because the setting is held as a folder prefix.
    shellsettings().datadir = engineargument(argv[3]) + "/";
    tengine engine;
    tafile map;
    if (!importforestzem(map, file, nullptr))
        return fail("the file was not imported");
    // The folder printed is taken from the map's name after the import, which tells a script where
    // the project ended up.
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    // Drops one trailing separator of either style, so "/data/x/" prints as "/data/x". The size
    // test keeps a bare root "/" from becoming empty.
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::printf("%s\n", toutf8(folder).c_str());
    return 0;
}

int check(int argc, char **argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::string_view(argv[3]) != "--full"))
        return usage();
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    std::unique_ptr<tafile> map = openmap(argv[2]);
    if (!map)
        return 1;
    // The last argument is true just when --full was given, as the argument count was checked
    // above.
    runchecks(*map, nullptr, argc == 4);
    // Opened after the run, so the number printed is the record count of the table as the checks
    // left it. Findings do not change the exit status, which stays 0.
    Terrdbfile errors(errortableowner(*map));
    std::printf("%d\n", errors.recordcount());
    return 0;
}

// Output is one record per line with tabs between columns, so line breaks and tabs inside a value
// would split it. Each becomes one space, which keeps the length of the text.
std::string oneline(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

// Lists the findings already stored for the map and does not run the checks itself.
int errors(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    std::unique_ptr<tafile> map = openmap(argv[2]);
    if (!map)
        return 1;
    const std::string owner = errortableowner(*map);
    // Existence is tested before the table object is made, so a map without an error table gets a
    // different message from one whose table will not open.
    if (!fileexist(Terrdbfile::tablefile(owner)))
        return fail("the map has no error table: " + toutf8(Terrdbfile::tablefile(owner)));
    Terrdbfile table(owner);
    if (!table.isactive())
        return fail("cannot open the error table " + toutf8(Terrdbfile::tablefile(owner)));
    db::Table &rows = table.dataset();
    // Each finding becomes six tab-separated columns: code, type, compartment, sub-compartment,
    // line and text. The detail is joined to the error's name with a space, and only when there is
    // one.
    for (rows.first(); !rows.eof(); rows.next()) {
        terror e;
        table.readfields(e);
        std::string text = CheckErrorName(e);
        if (const std::string detail = CheckErrorDetail(e); !detail.empty())
            text += " " + detail;
        std::printf("%d\t%d\t%s\t%s\t%d\t%s\n", e.cod, e.errtype, toutf8(trimblanks(e.otdel)).c_str(),
                    toutf8(trimblanks(e.pod)).c_str(), e.line, toutf8(oneline(trimblanks(text))).c_str());
    }
    return 0;
}

// Works on the table file alone, opened read-only, so it starts no engine and installs no asker.
int dbf(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    const fs::path path = findpath(fs::absolute(fs::path(argv[2])));
    if (!fs::is_regular_file(path))
        return fail(std::string("no such table: ") + argv[2]);
    db::Table table(path, db::Table::Mode::readonly);
    std::string line;
    // The heading line: a tab goes before each name once the line holds something.
    for (const db::Field &f : table.fields())
        line += (line.empty() ? "" : "\t") + f.name;
    std::printf("%s\n", line.c_str());
    for (table.first(); !table.eof(); table.next()) {
        line.clear();
        // The separator depends on the index and not on whether the line is empty, because a first
        // value may be blank. The values "" and "5" must give a tab followed by 5, or the columns
        // would shift.
        for (int i = 0; i < int(table.fields().size()); ++i)
            line.append(i ? "\t" : "").append(toutf8(oneline(table.asstring(i))));
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int mapcontents(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    std::unique_ptr<tafile> map = openmap(argv[2]);
    if (!map)
        return 1;
    // The totals come first, one labelled count per line, followed by one line for each contour.
    std::printf("lines\t%d\ntexts\t%d\nsigns\t%d\ncompartments\t%d\ncontours\t%d\nhunting regions\t%d\n",
                map->linecount(), map->textcount(), map->signcount(), map->otdelcount(), map->contourcount(),
                map->lovrajons().count());
    const totdellist &otdels = map->otdels();
    for (int32_t i = 0; i < otdels.count(); ++i) {
        const totdel *otdel = otdels.at(i);
        // The contours of a compartment form a linked list that ends with null, so a compartment
        // without contours prints nothing. The contour's name passes through miktowin before it
        // can be converted to UTF-8, while the compartment's name needs no such step.
        for (const tcontour *c = otdel->contours; c; c = c->next)
            std::printf("%s\t%s\t%.2f\t%.2f\n", toutf8(trimblanks(otdel->name)).c_str(),
                        toutf8(trimblanks(miktowin(c->name))).c_str(), double(c->area), double(c->netarea));
    }
    return 0;
}

// Writes the map's project back as an exchange file of the version asked for.
int exportzem(int argc, char **argv)
{
    // Accepts either no option or --version with its value; --version alone makes five arguments
    // and is refused.
    if (argc != 4 && !(argc == 6 && std::string_view(argv[4]) == "--version"))
        return usage();
    const std::string_view version = argc == 6 ? argv[5] : "2.12";
    const std::array<std::string_view, 4> versions = {"2.00", "2.10", "2.11", "2.12"};
    const auto it = std::find(versions.begin(), versions.end(), version);
    if (it == versions.end())
        return usage();
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    std::unique_ptr<tafile> map = openmap(argv[2]);
    if (!map)
        return 1;
    // The writer takes the version as a number counted from 2: "2.00" gives 2, "2.10" gives 3,
    // "2.11" gives 4 and "2.12" gives 5. The order of the array is therefore part of the meaning.
    const int32_t choice = int32_t(it - versions.begin()) + 2;
    if (!writeforestzem(*map, engineargument(argv[3]), choice, textstrwidth))
        return fail(std::string("cannot write ") + argv[3]);
    return 0;
}

// Every shapefile layer of the map beside the output.
int shp(tafile &map, const std::string &out, const std::vector<std::string> &options)
{
    if (options.size() > 1 || (options.size() == 1 && options[0] != "--geographic"))
        return 2;
    // Cuts the four characters of ".shp" to get the base of the sets, so /work/a.shp becomes
    // /work/a. This relies on exportcommand, which comes here only for a name with that ending.
    // The writer's true or false becomes 0 or 1.
    return kvexportshp(map, out.substr(0, out.size() - 4), !options.empty()) ? 0 : 1;
}

// A writer of kvexports.cpp on the map file opened as the other commands open it.
template <int (*writer)(tafile &, const std::string &, const std::vector<std::string> &)>
int withmap(int argc, char **argv)
{
    // The writer is a template argument so that each instance is a plain function of argc and argv
    // and fits the table in exportcommand.
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    std::unique_ptr<tafile> map = openmap(argv[2]);
    if (!map)
        return 1;
    // Whatever follows the output name is passed on as options, an empty list when argc is 4. The
    // count was checked by exportcommand, so argv[3] exists.
    const int result = writer(*map, engineargument(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
    // A writer answers 2 for options it does not know, and the usage text is printed here for it.
    // As the writer sees the options only now, a map that cannot be opened is reported first.
    return result == 2 ? usage() : result;
}

// The export's format is chosen by the output's extension; each writer reads
// the rest of the arguments itself.
int exportcommand(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    using twriter = int (*)(int, char **);
    // Each key is lower case with its dot, to match the extension as prepared below. The writers
    // behind shp and mif cut four characters from the name, so their endings must keep that
    // length.
    static const std::array<std::pair<std::string_view, twriter>, 6> writers = {{
        {".zem", exportzem},
        {".kml", withmap<kvexports::kml>},
        {".csv", withmap<kvexports::csv>},
        {".xls", withmap<kvexports::xls>},
        {".shp", withmap<shp>},
        {".mif", withmap<kvexports::mif>},
    }};
    std::string extension = fs::path(argv[3]).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be in a plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto &[ending, writer] : writers)
        if (extension == ending)
            return writer(argc, argv);
    return fail("no export writes " +
                (extension.empty() ? std::string("a file without an extension") : extension));
}

// Imports a cadastral exchange file into a cadastral map file of the folder,
// as the map window's import does: the exchange file copied beside it, the
// reading log and the district's register tables there. Prints the counts of
// what the map file received.
int importcadastre(int argc, char **argv)
{
    if (argc != 4)
        return usage();
    const std::string file = engineargument(argv[2]);
    if (!fileexist(file))
        return fail(std::string("no such exchange file: ") + argv[2]);
    std::string folder, name, extension;
    splitfilename(file, folder, name, extension);
    // Compared in upper case, so file.cad and FILE.CAD are both accepted; the same value picks the
    // reader further down.
    extension = cp1251::uppercase(extension);
    if (extension != ".CAD" && extension != ".ZEM")
        return fail(std::string("not a cadastral exchange file: ") + argv[2]);
    const fs::path district = fs::absolute(fs::path(argv[3])).lexically_normal();
    std::error_code ec;
    // A folder that already exists is no error. The error code form reports a failure through ec
    // instead of throwing, which allows a message naming the argument.
    fs::create_directories(district, ec);
    if (ec)
        return fail(std::string("cannot make the folder ") + argv[3]);
    // A district already in the folder is never replaced from here.
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    // Registration comes before the lookup in cadreaders() below, which supplies the reader for
    // either file type.
    cadimport::registercadimport();
    cadfiles::tafilec map(nullptr, tfloatrect{0, 0, 1000, 1000});
    const auto &slot = extension == ".CAD" ? cadreaders().importcad : cadreaders().importzem;
    // The target name given to the reader is map.a in the district folder. The log's name is
    // afterwards derived from the name the map then holds, with .txt in place of its extension.
    if (!slot(map, file, enginepath(district / "map.a"), nullptr, 0, 0))
        return fail("the file was not imported");
    std::printf("lines\t%d\ntexts\t%d\nsigns\t%d\npoints\t%d\ncontours\t%d\ndistrict\t%s\nlog\t%s\n",
                map.linecount(), map.textcount(), map.signtotal(), map.pointcount(), map.contourcount(),
                map.zemlcode().c_str(),
                toutf8(fs::path(map.name()).replace_extension(".txt").string()).c_str());
    return 0;
}

// The output of a report run without a window: no set-up, the report
// straight into the file, as PDF or (OUT.txt) as plain text.
class tfileoutput : public reports::treportoutput
{
  public:
    // An empty kind means that none was given on the command line, which matters only if the
    // report asks for one.
    tfileoutput(fs::path file, std::optional<int32_t> kind) : file_(std::move(file)), kind_(kind) {}
    bool setup(reports::TfRVRPTS &, reports::treportsystem &system) override
    {
        const std::string extension = cp1251::uppercase(file_.extension().string());
        // Only .txt, in upper or lower case, selects plain text; any other extension selects PDF.
        const std::string wanted = extension == ".TXT" ? ".txt" : ".pdf";
        const auto &list = report::renderers();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].extension() == wanted)
                system.output.renderer = int(i);
        system.output.destination = reports::tdestination::file;
        system.output.outputfile = file_;
        // deliver uses this number as an index into the renderers without checking it, so a
        // negative one must end the run here.
        return system.output.renderer >= 0;
    }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &system,
                 const report::Document &document) override
    {
        report::renderers()[size_t(system.output.renderer)].write(document, system.output.outputfile);
        // Set only after the write has returned, so a write that throws leaves it false.
        delivered = true;
    }
    // Answers from --kind, whichever of the two kinds is asked for; territory only changes the
    // wording of the message. Without a kind it returns false and leaves code untouched.
    bool choosekind(bool territory, int32_t &code) override
    {
        if (!kind_) {
            std::fprintf(stderr, "kvtool: the report asks for %s kind: give --kind CODE\n",
                         territory ? "a territory" : "an ownership");
            return false;
        }
        code = *kind_;
        return true;
    }
    void message(const std::string &text) override { std::fprintf(stderr, "%s\n", toutf8(text).c_str()); }

    bool delivered = false;

  private:
    fs::path file_;
    std::optional<int32_t> kind_;
};

// The taxation description is of the sub-compartment the card shows: without
// a card, the first one of the table, as the card opens without a choice.
void firstsubcompartment(T_DMData &data)
{
    // When the table has no name, no file or no rows, the filter is simply left as it was.
    // Otherwise the OTDEL value of the first row becomes the filter.
    if (data.tablename("tpo").empty())
        return;
    const fs::path file = findpath(fs::path(data.tablefolder("tpo")) / data.tablename("tpo"));
    std::error_code ec;
    if (!fs::exists(file, ec))
        return;
    db::Table table(file, db::Table::Mode::readonly);
    table.first();
    if (!table.empty())
        data.setotdelfilter(table.asstring("OTDEL"));
}

// Runs a numbered report through the dispatcher into a file. With
// KV_REPORT_STANDIN set, a stand-in sub-compartment list takes the list's
// place when no real one is registered (the dispatcher's own tests).
int reportcommand(int argc, char **argv)
{
    // The program, the command and its three arguments make five, and every option adds a pair, so
    // a valid count is odd: 5, 7 or 9. An even count means an option lacks its value.
    if (argc < 5 || argc % 2 == 0)
        return usage();
    char *end = nullptr;
    const long number = std::strtol(argv[2], &end, 10);
    // The whole text must be a number, so "12a" is refused. The range matters because the number
    // is later cast to uint8_t, where 268 would silently become report 12.
    if (!end || *end || number < 0 || number > 255)
        return usage();
    std::optional<int32_t> kind;
    for (int i = 5; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--kind")
            kind = int32_t(std::atoi(argv[i + 1]));
        else if (option == "--compartment")
            // The compartment card names its compartment as the compartment
            // table holds it: right-aligned in five characters.
            cardcompartment() = padleft(cp1251::fromutf8(argv[i + 1]), 5);
        else
            return usage();
    }
    // Fonts and the PDF writer need the application object, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is told of one argument, the program name, so it does not interpret the command's own
    // options. It keeps a reference to this variable, which must therefore outlive the application
    // object.
    int qtargc = 1;
    QGuiApplication app(qtargc, argv);
    tconsoleasker console(false);
    taskerscope scope(&console);
    tengine engine;
    std::unique_ptr<tafile> map = openmap(argv[3]);
    if (!map)
        return 1;
    // The code is needed to open the project's tables below, so a map without one cannot be
    // reported on.
    if (!map->gs().hascode())
        return fail(std::string("the map has no project: ") + argv[3]);
    reports::registerreports();
    if (!qEnvironmentVariableIsEmpty("KV_REPORT_STANDIN"))
        reportstandin::registerlist();
    // Asked only after the registrations above, since a number is available once something has
    // been registered for it.
    if (!reports::reportavailable(uint8_t(number)))
        return fail("no report system for the number " + std::to_string(number));
    std::string folder, name, extension;
    splitfilename(map->name, folder, name, extension);
    T_DMData data(folder, map->gs().code());
    if (!_dmNom())
        createdmnom();
    // Must come before the run, because the report reads the filter from data.
    if (number == 12)
        firstsubcompartment(data);
    tfileoutput output(fs::absolute(fs::path(argv[4])), kind);
    const reports::treportresult result = reports::runreport(uint8_t(number), *map, data, _dmNom(), output);
    // Both are needed: the result says how the run ended, and delivered confirms that a document
    // was actually written to the file.
    if (result != reports::treportresult::done || !output.delivered)
        return fail("the report was not written");
    return 0;
}

} // namespace

// The exit status is 0 when the command did its work, 1 for a reported failure and 2 for a wrong
// command line. An unknown command falls through the whole chain to the usage text.
int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string_view command = argv[1];
    try {
        if (command == "import")
            return import(argc, argv);
        if (command == "check")
            return check(argc, argv);
        if (command == "errors")
            return errors(argc, argv);
        if (command == "dbf")
            return dbf(argc, argv);
        if (command == "map")
            return mapcontents(argc, argv);
        if (command == "export")
            return exportcommand(argc, argv);
        if (command == "cadimport")
            return importcadastre(argc, argv);
        if (command == "report")
            return reportcommand(argc, argv);
    } catch (const std::exception &e) {
        // Catches whatever std::exception a command lets through, such as missing fonts at engine
        // start. The command's locals are already destroyed by then, so a running engine has been
        // stopped before the message is printed.
        return fail(e.what());
    }
    return usage();
}
