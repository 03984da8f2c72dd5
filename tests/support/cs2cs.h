// PROJ's cs2cs as the tests' second opinion on coordinates: a list of pairs
// through one cs2cs process.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvtest
{

inline const char *const cs2cspath = "/usr/bin/cs2cs";

struct tcs2cspair {
    double a = 0, b = 0;
};

// The points converted by cs2cs with the arguments; empty on any failure.
inline std::vector<tcs2cspair> cs2cs(const std::string &args, const std::vector<tcs2cspair> &points)
{
    char name[] = "/tmp/kv_cs2cs_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream out(name);
        out.precision(12);
        for (const tcs2cspair &p : points)
            out << std::fixed << p.a << ' ' << p.b << '\n';
    }
    const std::string command = std::string(cs2cspath) + " -f %.10f " + args + " < " + name;
    std::vector<tcs2cspair> result;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            tcs2cspair p;
            if (std::sscanf(line, "%lf %lf", &p.a, &p.b) != 2)
                break;
            result.push_back(p);
        }
        if (pclose(pipe) != 0)
            result.clear();
    }
    std::filesystem::remove(name);
    if (result.size() != points.size())
        result.clear();
    return result;
}

} // namespace kvtest
