#pragma once
// Shared pieces of the streaming tests: an environment variable set for one
// test, and a private data folder (XDG_DATA_HOME) so that the tool folder a
// test fills is its own.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/stand_in_programs.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {

// Sets (or, with nothing, removes) one variable; the old value comes back.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// A fresh XDG_DATA_HOME for one test, removed when it ends.
class PrivateDataHome {
public:
    PrivateDataHome()
        : root_(std::filesystem::temp_directory_path() /
                ("qzn-data-" + std::to_string(::getpid()) + "-" + std::to_string(next_id()))),
          env_("XDG_DATA_HOME", root_.string()) {
        std::filesystem::create_directories(root_);
    }
    ~PrivateDataHome() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PrivateDataHome(const PrivateDataHome&) = delete;
    PrivateDataHome& operator=(const PrivateDataHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    static int next_id() {
        static int id = 0;
        return ++id;
    }
    std::filesystem::path root_;
    ScopedEnv env_;
};

// A stand-in `ffmpeg` first on PATH that writes the arguments it was started
// with to a file, then waits to be stopped (or, given an exit code, ends at
// once with it). Real ffmpeg stays reachable for the rest of the test.
class RecordingEncoder {
public:
    explicit RecordingEncoder(std::optional<int> exit_code = std::nullopt) : file_(programs_.folder() / "args") {
        const std::string out = file_.string();
        programs_.add("ffmpeg", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out + ".part'\nmv '" + out +
                                    ".part' '" + out + "'\n" +
                                    (exit_code ? "exit " + std::to_string(*exit_code) : std::string("exec sleep 60")));
    }

    // Whether an encoder was started since the last forget().
    bool started() const { return std::filesystem::exists(file_); }
    // The arguments of the last start (after "ffmpeg"), waiting for them
    // for up to 10 s on a quiet machine; empty when nothing was started.
    std::vector<std::string> args() const {
        qzn::test::poll_until([&] { return started(); }, std::chrono::seconds(10), std::chrono::milliseconds(25));
        std::ifstream in(file_, std::ios::binary);
        const std::string raw(std::istreambuf_iterator<char>(in), {});
        std::vector<std::string> out;
        std::string item;
        for (char c : raw) {
            if (c == '\0') {
                out.push_back(item);
                item.clear();
            } else {
                item += c;
            }
        }
        return out;
    }
    void forget() const {
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }

private:
    StandInPrograms programs_{StandInPrograms::Place::First};
    std::filesystem::path file_;
};

}  // namespace qzn::test
