// The command-line driver run as a separate process, as the integration
// tests use it: its standard output kept, its standard error in the test's log.
#pragma once

#include "tests/support/tempdir.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <vector>

struct tresult {
    int status = -1;
    std::string out;
};

// The driver writes into its program folder when the engine starts (the
// register tables): each test process runs it from a program folder of its
// own, the program's resources beside a link to the built driver, so that two
// runs of the suite at once never share one.
inline const std::string &kvtoolpath()
{
    namespace fs = std::filesystem;
    static const kvtest::ttempdir folder("kv_kvtool");
    static const std::string path = [] {
        fs::copy(KV_RESOURCES, folder.path(), fs::copy_options::recursive);
        const fs::path driver = folder.path() / "kvtool";
        std::error_code ec;
        fs::create_hard_link(fs::path(KV_BIN) / "kvtool", driver, ec);
        if (ec)
            fs::copy_file(fs::path(KV_BIN) / "kvtool", driver);
        return driver.string();
    }();
    return path;
}

inline tresult kvtool(const std::vector<std::string> &args)
{
    std::string command = "'" + kvtoolpath() + "'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    tresult r;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
