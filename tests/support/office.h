// LibreOffice as an independent reader of our documents and workbooks: one
// office for the whole test program (officeconvert.py beside this file keeps
// it), with a profile of the program's own, so that programs run side by side
// never lock each other. Each start of LibreOffice costs seconds of processor
// time; a program that converts twenty files starts it once. The first office
// that ends well leaves a copy of its profile beside the test programs, and
// later ones start from a copy of it: an office on a fresh profile spends a
// third more time setting it up.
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
                converted_ = converted_ || ok;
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
        seedprofile();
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

    // The profile left by an earlier office, beside the test programs.
    static std::filesystem::path profiletemplate()
    {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : self.parent_path() / "lo_profile_template";
    }

    void seedprofile()
    {
        namespace fs = std::filesystem;
        const fs::path from = profiletemplate();
        std::error_code ec;
        if (from.empty() || !fs::is_directory(from, ec) || !fs::is_empty(profile_.path(), ec))
            return;
        fs::copy(from, profile_.path(), fs::copy_options::recursive, ec);
        if (ec) {
            // A profile half copied is worse than none: the office makes its own.
            for (const auto &entry : fs::directory_iterator(profile_.path(), ec))
                fs::remove_all(entry.path(), ec);
        }
    }

    // Copied aside and renamed, so that a program starting beside this one sees
    // the whole profile or none; the first one renamed stays.
    void keepprofile()
    {
        namespace fs = std::filesystem;
        const fs::path to = profiletemplate();
        std::error_code ec;
        if (to.empty() || fs::exists(to, ec) || fs::is_empty(profile_.path(), ec))
            return;
        const fs::path aside = to.string() + "." + std::to_string(::getpid());
        fs::remove_all(aside, ec);
        fs::copy(profile_.path(), aside, fs::copy_options::recursive, ec);
        if (ec || (fs::rename(aside, to, ec), ec))
            fs::remove_all(aside, ec);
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
            if (converted_ && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                keepprofile();
        }
        pid_ = -1;
        converted_ = false;
    }

    ttempdir profile_;
    pid_t pid_ = -1;
    bool converted_ = false; // the office has converted a file
    int to_ = -1;
    FILE *from_ = nullptr;
};

} // namespace kvtest
