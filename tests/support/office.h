// LibreOffice as an independent reader of our documents and workbooks: one
// office for the whole test program (officeconvert.py beside this file keeps
// it), with a profile of the program's own, so that programs run side by side
// never lock each other. Each start of LibreOffice costs seconds of processor
// time; a program that converts twenty files starts it once.
#pragma once

#include "tests/support/tempdir.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kvtest
{

class tofficeservice
{
  public:
    static tofficeservice &instance()
    {
        static tofficeservice service;
        return service;
    }

    // Converts the files into the folder as soffice --convert-to <filter>
    // would; false when a file could not be converted, with the office's
    // words in log.
    bool convert(const std::vector<std::filesystem::path> &files, const std::string &filter,
                 const std::filesystem::path &outdir, std::string *log)
    {
        std::string request = filter + "\t" + outdir.string();
        for (const auto &f : files)
            request += "\t" + f.string();
        request += "\n";
        // A service that died (the office crashed) is started again once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!running() && !start())
                break;
            bool ok = false;
            std::string answer;
            if (exchange(request, ok, answer)) {
                if (log)
                    *log = answer;
                return ok;
            }
            stop();
        }
        if (log)
            *log = "the conversion service did not answer";
        return false;
    }

    ~tofficeservice() { stop(); }
    tofficeservice(const tofficeservice &) = delete;
    tofficeservice &operator=(const tofficeservice &) = delete;

  private:
    tofficeservice() : profile_("lo_profile") {}

    bool running() const { return pid_ > 0; }

    bool start()
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        const std::string script = (std::filesystem::path(__FILE__).parent_path() / "officeconvert.py").string();
        const std::string profile = profile_.path().string();
        std::vector<char *> argv{const_cast<char *>("/usr/bin/python3"), const_cast<char *>(script.c_str()),
                                 const_cast<char *>(profile.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        pid_t pid = -1;
        const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        if (rc != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return false;
        }
        pid_ = pid;
        to_ = in[1];
        from_ = ::fdopen(out[0], "r");
        return from_ != nullptr;
    }

    bool exchange(const std::string &request, bool &ok, std::string &answer)
    {
        // A service gone away must not end the test program.
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &old);
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::write(to_, request.data() + sent, request.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        ::sigaction(SIGPIPE, &old, nullptr);
        if (sent < request.size())
            return false;
        char status[8] = {};
        long length = -1;
        if (std::fscanf(from_, "%7s %ld", status, &length) != 2 || length < 0 || std::fgetc(from_) != '\n')
            return false;
        answer.assign(size_t(length), '\0');
        if (length > 0 && std::fread(answer.data(), 1, size_t(length), from_) != size_t(length))
            return false;
        ok = std::string(status) == "ok";
        return true;
    }

    // Closing the requests' pipe ends the service and its office.
    void stop()
    {
        if (to_ >= 0)
            ::close(to_);
        to_ = -1;
        if (from_)
            std::fclose(from_);
        from_ = nullptr;
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

    ttempdir profile_;
    pid_t pid_ = -1;
    int to_ = -1;
    FILE *from_ = nullptr;
};

} // namespace kvtest
