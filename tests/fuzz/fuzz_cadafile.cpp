// A cadastral A file comes from outside: any bytes must read or be refused
// with a message, never read past what is there, and what was read must save
// and read again.
#include "cadastre/files/afilec.h"
#include "cadastre/files/afileio.h"
#include "foundation/ask.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace
{

namespace fs = std::filesystem;

const fs::path &workdir()
{
    static const kvtest::ttempdir dir("kv_fuzz_cadafile");
    return dir.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzzsupport::tquietasker quiet;
    setasker(&quiet);
    const std::string name = (workdir() / "map.a").string();
    {
        cadfiles::tafilec file(nullptr, floatrect(0, 0, 1000, 1000));
        file.setfilename(name);
        const std::string_view bytes(reinterpret_cast<const char *>(data), size);
        if (cadfiles::readafilebytes(file, bytes, name, nullptr)) {
            // What the writer wrote, the reader must take whole.
            const std::string written = cadfiles::afilebytes(file);
            cadfiles::tafilec again(nullptr, floatrect(0, 0, 1000, 1000));
            again.setfilename(name);
            fuzzsupport::check(cadfiles::readafilebytes(again, written, name, nullptr));
            fuzzsupport::check(again.linecount() == file.linecount());
            fuzzsupport::check(again.contourcount() == file.contourcount());
        }
    }
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(workdir(), ec))
        fs::remove_all(entry.path(), ec);
    setasker(nullptr);
    return 0;
}
