// Shared by the cadastral exchange import tests: a fresh folder, scripted
// answers, the readers registered, and nomenclature types for the codes the
// generator writes, all put back afterwards.
#pragma once

#include "cadastre/files/afilec.h"
#include "cadastre/import/cadimport.h"
#include "cadastre/import/tincadfile.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/cadsvc.h"
#include "project/tables/dbfile.h"
#include "tests/support/tempdir.h"
#include "tests/tools/cadgen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace cadimporttest
{

namespace fs = std::filesystem;

// The types the generator's codes map to.
inline constexpr int linetype = 10, texttype = 5, signtype = 20, pointtype = 3;

// Binary mode keeps line ends and code page bytes as they are. A file that cannot be opened gives
// an empty string, not an error.
inline std::string readbytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writebytes(const fs::path &p, std::string_view bytes)
{
    // The stream is a temporary, closed at the end of the statement, so the bytes are written out
    // before a reader opens the file. Existing content is replaced; the folder must exist, and a
    // failure goes unreported.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Accepts both LF and CRLF by dropping one trailing CR. Empty lines are kept, a final line end
// adds none, and a missing file gives an empty list.
inline std::vector<std::string> readlines(const fs::path &p)
{
    std::vector<std::string> lines;
    std::istringstream in(readbytes(p));
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The importer keeps its readers, options, log opener and table readers in process-wide
// registries, and the type tables are global too. The constructor saves them and sets up test
// values, and TearDown writes them back, so a test may change any of these freely.
class cadimporttest : public ::testing::Test
{
  protected:
    cadimporttest()
        : dir(kvtest::uniquetempdir("kv_cadimport")), formats(cadfiles::cadformats()), readers(cadreaders()),
          options(cadimport::cadreaderoptions()), opener(cadimport::cadlogopener()),
          tables(cadimport::cadtablereaders(true)),
          zemtables(cadimport::cadtablereaders(false)), codes{linetypes()[linetype].exchangecode,
                                                              texttypes()[texttype].exchangecode,
                                                              signtypes()[signtype].exchangecode,
                                                              pnttypes()[pointtype].exchangecode,
                                                              linetypes()[2].exchangecode}
    {
        // The member initializers have already copied the old state; registering earlier would
        // save the test's own readers instead.
        cadimport::registercadimport();
        // With no opener set, imports do not show their log; a test that wants to see the call
        // installs its own.
        cadimport::cadlogopener() = {};
        linetypes()[linetype].exchangecode = cadgen::linecode;
        texttypes()[texttype].exchangecode = cadgen::textcode;
        signtypes()[signtype].exchangecode = cadgen::signcode;
        pnttypes()[pointtype].exchangecode = cadgen::pointkind;
        // Type 2 gives up its code for the duration of the test; the old one is the fifth saved
        // value.
        linetypes()[2].exchangecode = 0;
        fs::create_directories(dir / "map");
        fs::create_directories(dir / "src");
    }
    void TearDown() override
    {
        cadfiles::cadformats() = formats;
        cadreaders() = readers;
        cadimport::cadreaderoptions() = options;
        cadimport::cadlogopener() = opener;
        cadimport::cadtablereaders(true) = tables;
        cadimport::cadtablereaders(false) = zemtables;
        linetypes()[linetype].exchangecode = codes[0];
        texttypes()[texttype].exchangecode = codes[1];
        signtypes()[signtype].exchangecode = codes[2];
        pnttypes()[pointtype].exchangecode = codes[3];
        linetypes()[2].exchangecode = codes[4];
        // The tables lie in the folder removed next, so they are finished with first.
        opentables().done();
        fs::remove_all(dir);
    }

    std::unique_ptr<cadfiles::tafilec> newfile()
    {
        return std::make_unique<cadfiles::tafilec>(nullptr, tfloatrect{0, 0, 1000, 1000});
    }
    // The messages shown so far, one text each.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto &r : asker.asked())
            texts.push_back(r.text);
        return texts;
    }
    // The reading log without its first line.
    static std::vector<std::string> logbody(const fs::path &log)
    {
        // The first line is dropped because the tests compare only what follows it; a missing or
        // empty log gives an empty list.
        std::vector<std::string> lines = readlines(log);
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }

    // Reads the text as a CAD (or ZEM) file into the map file m.a of the map
    // folder; the result of the reading.
    bool readtext(cadfiles::tafilec &file, std::string_view text, bool cad = true)
    {
        // The source is written straight into the map folder, so the reading needs no copy.
        const fs::path source = dir / "map" / (cad ? "in.cad" : "in.zem");
        writebytes(source, text);
        // The log takes its name from the map file here, not from in.cad, so textlog() looks for
        // m.txt.
        file.setfilename((dir / "map" / "m.a").string());
        std::unique_ptr<cadimport::TinCadfile> reader;
        // Both readers are driven through the CAD type, but their constructors take the file and
        // the source in opposite order.
        if (cad)
            reader = std::make_unique<cadimport::TinCadfile>(source.string(), true, nullptr, &file);
        else
            reader = std::make_unique<cadimport::TinZemfile>(&file, nullptr, source.string());
        reader->openlog = false;
        EXPECT_TRUE(reader->countlines());
        // The result is kept so that the file is closed whether or not the reading succeeded.
        const bool ok = reader->read();
        reader->closefile();
        return ok;
    }
    std::vector<std::string> textlog() const { return logbody(dir / "map" / "m.txt"); }

    fs::path dir;
    tscriptedasker asker;
    // Declared after the asker it points to, so it is destroyed first and never outlives it.
    taskerscope scope{&asker};

  private:
    cadfiles::tcadformats formats;
    tcadreaders readers;
    cadimport::tcadreaderoptions options;
    cadimport::tlogopener opener;
    std::map<std::string, cadimport::ttablefactory, std::less<>> tables, zemtables;
    // In order: line, text, sign and point type, then line type 2; TearDown relies on the same
    // order.
    std::array<int32_t, 5> codes;
};

// A header for small files: version, district, reference 0 0.
inline std::string smallheader(std::string_view version = "4.03")
{
    // The text ends with a line end, so a test can append its blocks directly.
    return "HEADER\nVERSION " + std::string(version) + "\nEKATTE 54321\nEND_HEADER\n";
}

} // namespace cadimporttest
