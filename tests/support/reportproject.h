// The fixture of the report tests: the engine started once per test program,
// a generated exchange file imported as the program imports it into a
// folder of its own, the project data module over its tables, and a report
// module over the map; and the ways a test reads a report back: as PDF, as
// its text through pdftotext and its page count through pdfinfo.
#pragma once

#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/report/render.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "reports/rvrpts.h"
#include "tests/support/tempdir.h"
#include "tests/tools/zemgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace reporttest
{

namespace fs = std::filesystem;

// Started on first use, stopped when the program ends.
inline void startengineonce()
{
    struct tengine {
        tengine()
        {
            if (std::string missing = loadfonts(); !missing.empty())
                throw std::runtime_error("fonts missing beside the program");
            startengine();
        }
        ~tengine() { stopengine(); }
    };
    static tengine engine;
}

class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 0; }
};

// A generated project imported into a temporary folder, with the map, the
// project data module and the nomenclature module over it.
class tproject
{
  public:
    explicit tproject(tzemgenoptions options = defaultoptions()) : dir_("kvreport")
    {
        startengineonce();
        const fs::path path = dir_.path() / "les.zem";
        fs::create_directories(dir_.path() / "data");
        std::ofstream(path, std::ios::binary) << generatezem(options).text;
        shellsettings().datadir = enginepath(dir_.path() / "data") + "/";
        tquietasker asker;
        setasker(&asker);
        const bool imported = importforestzem(map, enginepath(path), nullptr);
        setasker(nullptr);
        if (!imported)
            throw std::runtime_error("the generated project was not imported");
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        folder_ = folder;
        data = std::make_unique<T_DMData>(folder, map.gs().code());
        if (!_dmNom())
            createdmnom();
    }

    static tzemgenoptions defaultoptions()
    {
        tzemgenoptions options;
        options.totalsubcompartments = 60;
        options.compartments = 3;
        return options;
    }

    // The project's folder, with a trailing separator, where its tables are.
    const std::string &folder() const { return folder_; }
    // The file of a component of the project data module ("tpo" ...).
    fs::path tablefile(std::string_view component) const
    {
        // The file as it lies on disk, whatever the case of its name.
        return findpath(fs::path(data->tablefolder(component)) / data->tablename(component));
    }
    const fs::path &scratch() const { return dir_.path(); }

    tafile map;
    std::unique_ptr<T_DMData> data;

  private:
    kvtest::ttempdir dir_;
    std::string folder_;
};

// The report module of a number over the project.
inline std::unique_ptr<reports::TfRVRPTS> module(tproject &project, uint8_t number)
{
    return std::make_unique<reports::TfRVRPTS>(number, project.map, *project.data, _dmNom());
}

// The registered system of a name run on the module, without set-up or preview.
inline report::Document runsystem(reports::TfRVRPTS &module, std::string_view name)
{
    const reports::tsystemfactory *factory = reports::reportsystemfactory(name);
    if (!factory)
        throw std::runtime_error("no report system " + std::string(name));
    std::unique_ptr<reports::treportsystem> system = (*factory)(module);
    return module.generate(*system);
}

inline std::string runcommand(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The document written as PDF into the folder, read back by pdftotext
// (-layout, UTF-8) and pdfinfo.
struct tpdf {
    fs::path file;
    std::string text;
    int pages = 0;
};
inline tpdf writeandread(const report::Document &document, const fs::path &folder, const std::string &name)
{
    tpdf pdf;
    pdf.file = folder / (name + ".pdf");
    report::writepdf(document, pdf.file);
    pdf.text = runcommand("pdftotext -layout -enc UTF-8 '" + pdf.file.string() + "' -");
    const std::string info = runcommand("pdfinfo '" + pdf.file.string() + "'");
    if (size_t at = info.find("Pages:"); at != std::string::npos)
        pdf.pages = std::atoi(info.c_str() + at + 6);
    return pdf;
}

} // namespace reporttest
