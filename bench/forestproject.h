// The imported forest project of the form benchmarks: an exchange file
// generated with the given number of sub-compartments (twenty to a
// compartment), written to a folder of the bench's own and imported as the
// program imports it, with the engine started once for the run.
#pragma once

#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/strokefont.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "tests/tools/zemgen.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace forestbench
{

// Started for the benchmarks' run and stopped after it.
class tengine
{
  public:
    tengine()
    {
        if (std::string missing = loadfonts(); !missing.empty())
            throw std::runtime_error("fonts missing beside the program");
        startengine();
    }
    ~tengine() { stopengine(); }
    tengine(const tengine &) = delete;
    tengine &operator=(const tengine &) = delete;
};

// Answers every question with the default, so nothing waits.
class tquietasker : public tasker
{
  public:
    int ask(const tmsgrequest &) override { return 0; }
};

// "<temp>/<bench>_<pid>": the bench removes it when it ends.
inline std::filesystem::path benchfolder(const char *bench)
{
    return std::filesystem::temp_directory_path() / (std::string(bench) + "_" + std::to_string(getpid()));
}

// The project's folder in it, made on first use.
inline std::filesystem::path projectfolder(const char *bench, int64_t subcompartments)
{
    const std::filesystem::path folder = benchfolder(bench) / std::to_string(subcompartments);
    std::filesystem::create_directories(folder / "data");
    return folder;
}

// Generates and imports the project into the map; an empty text, or why not.
inline std::string importgenerated(tafile &map, const char *bench, int64_t subcompartments)
{
    tzemgenoptions options;
    options.totalsubcompartments = int32_t(subcompartments);
    options.compartments = int32_t(subcompartments / 20);
    const std::filesystem::path folder = projectfolder(bench, subcompartments);
    const std::filesystem::path path = folder / "les.zem";
    std::ofstream(path, std::ios::binary) << generatezem(options).text;
    shellsettings().datadir = enginepath(folder / "data") + "/";
    tquietasker asker;
    setasker(&asker);
    const bool imported = importforestzem(map, enginepath(path), nullptr);
    setasker(nullptr);
    return imported ? std::string() : std::string("the file was not imported");
}

} // namespace forestbench
