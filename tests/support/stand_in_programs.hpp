#pragma once
// A folder of stand-in programs on PATH for one test: before the machine's
// own programs (`Place::First`), or alone (`Place::Only`, so that the
// machine's programs cannot be found). PATH comes back and the folder goes
// when it ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qzn::test {

class StandInPrograms {
public:
    enum class Place { First, Only };

    explicit StandInPrograms(Place place)
        : folder_(std::filesystem::temp_directory_path() /
                  ("qzn-stand-in-" + std::to_string(::getpid()) + "-" + std::to_string(next_id()))) {
        std::filesystem::create_directories(folder_);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        const std::string ours = folder_.string();
        ::setenv("PATH", (place == Place::Only ? ours : ours + ":" + saved_path_).c_str(), 1);
    }
    ~StandInPrograms() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    StandInPrograms(const StandInPrograms&) = delete;
    StandInPrograms& operator=(const StandInPrograms&) = delete;

    // A program `name` that runs the shell `body` (/bin/sh, whatever PATH is).
    void add(const std::string& name, const std::string& body) const {
        const auto program = folder_ / name;
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    static int next_id() {
        static int id = 0;
        return ++id;
    }
    std::filesystem::path folder_;
    std::string saved_path_;
};

}  // namespace qzn::test
