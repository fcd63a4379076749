#pragma once
// The streaming commands' fixture: a back end with its own data and
// temporary folders (so its recordings folder is private to the test), the
// call helpers, and what the tests read back from ffmpeg runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "support/call.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {

namespace fs = std::filesystem;

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::path("/tmp") / ("qzn-stream-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "tmp");
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        const char* display = std::getenv("DISPLAY");
        saved_display_ = display ? display : "";
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        backend_.reset();
        if (saved_display_.empty()) {
            ::unsetenv("DISPLAY");
        } else {
            ::setenv("DISPLAY", saved_display_.c_str(), 1);
        }
        ::unsetenv("TMPDIR");
        fs::remove_all(home_);
    }

    json ok(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name, json args = json::object()) {
        auto r = test::call(*backend_, name, std::move(args));
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }

    fs::path recordings() const { return home_ / "tmp" / "qu3nzo"; }
    fs::path data_dir() const { return home_ / "data" / "com.quenzo.app"; }
    // The names in the recordings folder that start with `prefix`.
    std::vector<std::string> recorded(const std::string& prefix) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(recordings(), ec)) {
            const auto name = e.path().filename().string();
            if (name.starts_with(prefix)) names.push_back(name);
        }
        return names;
    }

    fs::path home_;
    std::string saved_display_;
    std::unique_ptr<Backend> backend_;
};

// Waits until `done` holds, for at most `limit` on a quiet machine.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + qzn::test::scaled(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The codec names of a media file's streams, as ffprobe reads them.
inline std::vector<std::string> probe_codecs(const fs::path& file) {
    const auto r =
        run_program({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file.string()},
                    std::chrono::seconds(30));
    std::vector<std::string> codecs;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) codecs.push_back(line);
    }
    return codecs;
}

// A media file's duration in seconds (0 when ffprobe cannot read it).
inline double probe_duration(const fs::path& file) {
    const auto r =
        run_program({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()},
                    std::chrono::seconds(30));
    try {
        return std::stod(r.output);
    } catch (const std::exception&) {
        return 0;
    }
}

// A short H.264 test clip (`seconds` long, a key frame every second).
inline void make_clip(const fs::path& file, int seconds) {
    fs::create_directories(file.parent_path());
    const auto r =
        run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t",
                     std::to_string(seconds), "-c:v", "libx264", "-g", "10", "-pix_fmt", "yuv420p", file.string()},
                    std::chrono::seconds(60));
    ASSERT_EQ(r.exit_code, 0) << r.error_output;
}

}  // namespace qzn::test
