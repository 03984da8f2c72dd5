// The command-line driver run as a separate process, as the integration
// tests use it: its standard output kept, its standard error in the test's log.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

struct tresult {
    int status = -1;
    std::string out;
};

inline tresult kvtool(const std::vector<std::string> &args)
{
    std::string command = std::string("'") + KV_BIN + "/kvtool'";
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
