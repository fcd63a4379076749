#pragma once
// A real process started under a name of the test's choosing: `program` runs
// with `argv` as its command line, argv[0] included ("exec -a"), so /proc
// shows the name a game's executable would have. It leads a process group of
// its own, ended whole (with any child it started) and reaped on
// destruction.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace qzn::test {

class NamedProcess {
public:
    NamedProcess(const std::string& program, const std::vector<std::string>& argv) {
        std::vector<char*> raw;
        for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        // posix_spawn returns once the child has run exec, so /proc already
        // holds its command line.
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        const int error = ::posix_spawn(&pid_, program.c_str(), nullptr, &attributes, raw.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
        if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + program);
    }
    ~NamedProcess() {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace qzn::test
