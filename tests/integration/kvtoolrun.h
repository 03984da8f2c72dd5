// The command-line driver run as a separate process, as the integration
// tests use it: its standard output kept, and its standard error kept and
// passed on to the test's log.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct tresult {
    int status = -1;
    std::string out;
    std::string err; // the messages, UTF-8
};

inline tresult kvtool(const std::vector<std::string> &args)
{
    tresult r;
    std::string errfile = "/tmp/kv_kvtool_XXXXXX";
    const int fd = ::mkstemp(errfile.data());
    if (fd < 0)
        return r;
    ::close(fd);
    std::string command = std::string("'") + KV_BIN + "/kvtool'";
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
