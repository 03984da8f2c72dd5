// The command-line driver run as a separate process, as the integration
// tests use it: its standard output kept, and its standard error kept and
// passed on to the test's log.
#pragma once

#include "tests/support/tempdir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

struct tresult {
    int status = -1;
    std::string out;
    std::string err; // the messages, UTF-8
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
    tresult r;
    std::string errfile = (std::filesystem::temp_directory_path() / "kv_kvtool_XXXXXX").string();
    const int fd = ::mkstemp(errfile.data());
    if (fd < 0)
        return r;
    ::close(fd);
    std::string command = "'" + kvtoolpath() + "'";
    for (const std::string &a : args)
        command += " '" + a + "'";
    command += " 2>'" + errfile + "'";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe) {
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            r.out.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream in(errfile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    std::cerr << r.err;
    ::unlink(errfile.c_str());
    return r;
}
