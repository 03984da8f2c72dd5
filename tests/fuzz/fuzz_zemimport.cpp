// Arbitrary bytes as an exchange file imported into a project folder as the
// map window imports it: the pre-scan, the copy into the folder of the code
// and year, the reading; then the same file again over the data just read,
// the replacement confirmed. Nothing may come out but the system's own error,
// nothing may be written outside the data folder, and the file there must be
// the one given.
#include "foundation/ask.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/objects.h"
#include "foundation/strokefont.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dbfile.h"
#include "project/enginestart.h"
#include "project/exchange/zemimport.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

using fuzzsupport::check;

// The replacement of old data is confirmed; every other question gets the
// cautious answer.
class treplacingasker : public tasker
{
  public:
    int ask(const tmsgrequest &request) override
    {
        if (request.kind == tmsgrequest::choice)
            return 1;
        if (request.buttons & mbYes)
            return mrYes;
        return mrOk;
    }
};

// The engine on a copy of the program's resources, as the program starts it.
struct tsetup {
    tsetup() : scope(&asker)
    {
        fs::copy(KV_RESOURCES, program.path(), fs::copy_options::recursive);
        setprogramfolder(program.path());
        enginevars().workfolder = enginepath(program.path()) + "/";
        loadfonts();
        startengine();
    }
    ~tsetup() { stopengine(); }
    treplacingasker asker;
    taskerscope scope;
    kvtest::ttempdir program{"kv_fuzz_zemimport_program"};
    kvtest::ttempdir work{"kv_fuzz_zemimport"};
};

std::string readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool import(const std::string &file)
{
    tafile map;
    try {
        return importforestzem(map, file, nullptr);
    } catch (const tgeneralerror &) {
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tsetup setup;
    const fs::path in = setup.work.path() / "in";
    const fs::path datadir = setup.work.path() / "data";
    fs::create_directories(in);
    const std::string content(reinterpret_cast<const char *>(data), size);
    {
        std::ofstream file(in / "F.zem", std::ios::binary | std::ios::trunc);
        file << content;
    }
    shellsettings().datadir = enginepath(datadir) + "/";
    const std::string source = enginepath(in / "F.zem");
    import(source);
    // Over the data of the first reading, when it made a project folder.
    if (fs::exists(datadir))
        import(source);

    check(readfile(in / "F.zem") == content);
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(setup.work.path(), ec))
        check(entry.path() == in || entry.path() == datadir);
    // At most one project folder, holding the file as it was given.
    int folders = 0;
    for (const auto &entry : fs::directory_iterator(datadir, ec)) {
        check(entry.is_directory() && ++folders == 1);
        check(readfile(entry.path() / "F.zem") == content);
    }

    // Each input starts from an empty data folder.
    opentables().done();
    fs::remove_all(datadir, ec);
    return 0;
}
