// A shapefile set from other programs: the input holds the lengths of the
// .shp and the .shx in its first four bytes (two each, low byte first), then
// the .shp, the .shx and the rest as the .dbf. Any bytes must read within
// their buffers or be said to be damaged, and every shape handed on must
// have part starts that run forward within its points.
#include "cadastre/import/shpread.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/tempdir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

void write(const fs::path &path, const uint8_t *data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

class tchecker : public tshpreader
{
  public:
    using tshpreader::tshpreader;

  protected:
    void addpolyline(const tshppolygon &s) override { check(s); }
    void addpolygon(const tshppolygon &s) override { check(s); }

  private:
    static void check(const tshppolygon &s)
    {
        fuzzsupport::check(s.numparts >= 0 && s.parts.size() == size_t(s.numparts) + 1);
        fuzzsupport::check(s.points.size() == size_t(s.numpoints) && s.parts.back() == s.numpoints);
        for (size_t i = 0; i + 1 < s.parts.size(); ++i)
            fuzzsupport::check(s.parts[i] >= 0 && s.parts[i] <= s.parts[i + 1]);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const kvtest::ttempdir dir("kv_fuzz_shapefile");
    static fuzzsupport::tquietasker asker;
    setasker(&asker);
    if (size < 4) {
        setasker(nullptr);
        return 0;
    }
    const size_t shpsize = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 4);
    const size_t shxsize = std::min<size_t>(size_t(data[2]) | size_t(data[3]) << 8, size - 4 - shpsize);
    const uint8_t *p = data + 4;
    write(dir.path() / "s.shp", p, shpsize);
    write(dir.path() / "s.shx", p + shpsize, shxsize);
    write(dir.path() / "s.dbf", p + shpsize + shxsize, size - 4 - shpsize - shxsize);
    {
        tchecker reader((dir.path() / "s.shp").string());
        reader.readall(nullptr);
    }
    std::error_code ec;
    for (const char *ext : {".shp", ".shx", ".dbf", ".txt"})
        fs::remove(dir.path() / (std::string("s") + ext), ec);
    setasker(nullptr);
    return 0;
}
