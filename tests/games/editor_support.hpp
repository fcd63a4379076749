/*
 * Runs editor commands against a fresh back end whose data folder lies in a scratch home, and
 * turns each reply into a plain value or error text. XDG_DATA_HOME is set before the back end is
 * created. The path helpers spell out the same folder tree, so tests can plant and inspect files
 * without going through a command.
 */
#pragma once
// The editor's commands on a back end of their own, with the application data
// folder moved into a scratch home per test. They use no database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/startup.hpp"
#include "support/call.hpp"

namespace qzn::test {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart. The name lacks the suite, so a leftover folder
        // is removed first.
        home_ = std::filesystem::path("/tmp") / ("qzn-editor-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        backend_.reset();
        std::filesystem::remove_all(home_);
    }

    // A failed expectation does not stop the test; the value is returned regardless.
    json ok(const std::string& name, json args = json::object()) {
        auto r = call(*backend_, name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name, json args = json::object()) {
        auto r = call(*backend_, name, std::move(args));
        EXPECT_FALSE(r.ok) << name;
        return r.error();
    }

    std::filesystem::path editor_dir() const { return home_ / "data" / "com.quenzo.app" / "editor"; }
    std::filesystem::path project(const std::string& id) const { return editor_dir() / "projects" / id; }

    // A new project through the dispatcher; its id.
    std::string create(const std::string& name = "Jeu", const std::string& kind = "web") {
        return ok("editor_project_create", {{"name", name}, {"kind", kind}})["id"].get<std::string>();
    }
    static void put(const std::filesystem::path& path, const std::string& bytes) {
        // Missing parent folders are created, and an existing file is replaced.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path home_;
    std::unique_ptr<Backend> backend_;
};

}  // namespace qzn::test
