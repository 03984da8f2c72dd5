// What the programs load when they start: GDAL and the libraries it pulls in
// (a hundred, seconds of processor time over a day of kvtool runs) come with
// the raster module only when an image is opened.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace
{

std::string loadedby(const std::string &program)
{
    std::string out;
    FILE *pipe = ::popen(("ldd '" + std::string(KV_BIN) + "/" + program + "' 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

TEST(Startup, TheProgramsLoadGdalOnlyWithTheRasterModule)
{
    for (const char *program : {"kvtool", "kvellorn"}) {
        SCOPED_TRACE(program);
        const std::string libraries = loadedby(program);
        ASSERT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find("libgdal"), std::string::npos) << libraries;
    }
    const std::string module = loadedby("kvgdal.so");
    EXPECT_NE(module.find("libgdal"), std::string::npos) << module;
}

} // namespace
