#pragma once
// A stand-in `docker` first on PATH for the runner's own cases: it records
// each call's arguments and then runs a shell body of the test's choice.
// And the names of the test engine's containers, removed with the fixture.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "servers/docker_runner.hpp"

namespace qzn::test {

class StubDocker {
public:
    explicit StubDocker(const std::string& body)
        : dir_(std::filesystem::temp_directory_path() /
               ("qzn-stub-docker-" + std::to_string(::getpid()) + "-" + std::to_string(next_id()))) {
        std::filesystem::create_directories(dir_);
        const auto script = dir_ / "docker";
        std::ofstream(script)
            << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\037' \"$a\"; done; printf '\\036'; } >> '"
            << (dir_ / "calls").string() << "'\n"
            << body << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    }
    ~StubDocker() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    StubDocker(const StubDocker&) = delete;
    StubDocker& operator=(const StubDocker&) = delete;

    // The arguments of each call, in order.
    std::vector<std::vector<std::string>> calls() const {
        std::ifstream in(dir_ / "calls", std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::vector<std::string>> out;
        std::string record;
        std::istringstream records(all.str());
        while (std::getline(records, record, '\036')) {
            std::vector<std::string> args;
            std::string arg;
            std::istringstream fields(record);
            while (std::getline(fields, arg, '\037')) args.push_back(arg);
            out.push_back(args);
        }
        return out;
    }

private:
    static int next_id() {
        static int id = 0;
        return ++id;
    }
    std::filesystem::path dir_;
    std::string saved_path_;
};

// Removes the named containers (forced) when the test ends.
struct ContainerSweep {
    std::vector<std::string> names;
    ~ContainerSweep() {
        for (const auto& name : names) run_docker({"rm", "-f", name});
    }
};

// A container name unique to this test process.
inline std::string test_container_name(const std::string& prefix, const std::string& what) {
    return prefix + std::to_string(::getpid()) + "-" + what;
}

}  // namespace qzn::test
