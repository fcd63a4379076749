// Steps that need a descriptor, with none left to the process: each answers
// in French, and none ends the process (the keyring's library would abort it
// for want of a pipe).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/credentials.hpp"
#include "platform/descriptors.hpp"
#include "platform/file_read.hpp"
#include "support/no_descriptor_left.hpp"

namespace qzn::platform {
namespace {

namespace fs = std::filesystem;

// Each step runs while a NoDescriptorLeft guard is alive, and the text it answers is compared once
// the guard has gone. Throwing steps and the reader that reports a fault are first brought to one
// form, a function returning text. The second test lowers the soft limit, raises it again through
// the platform code and puts the saved limits back.
TEST(Descriptors, StepsShortOfDescriptorsAnswerInFrench) {
    const fs::path file = fs::temp_directory_path() / ("qzn-descriptors-" + std::to_string(getpid()));
    std::ofstream(file) << "gg";
    const std::string keyring_text = "Trousseau du système indisponible : trop de fichiers ouverts";
    struct Case {
        const char* what;
        std::function<std::string()> step;  // the text the step answers
        std::string text;
    };
    // A step that returns normally yields "no failure", which matches no expected text, so an
    // unexpected success fails the case.
    const auto refusal = [](auto step) {
        return [step]() -> std::string {
            try {
                step();
            } catch (const std::exception& e) {
                return e.what();
            }
            return "no failure";
        };
    };
    const Case cases[] = {
        {"keyring read", refusal([] { get_secret("com.quenzo.desktop", "descriptors.test"); }), keyring_text},
        {"keyring write", refusal([] { set_secret("com.quenzo.desktop", "descriptors.test", "pw"); }), keyring_text},
        {"file read",
         [&] {
             const auto read = read_regular_file<std::string>(file, 1024);
             return read.fault == FileFault::Open ? error_text(read.error) : std::string("read");
         },
         std::string(kNoDescriptorLeft)},
    };
    for (const auto& c : cases) {
        std::string answer;
        {
            const test::NoDescriptorLeft none;
            // Proves the shortage is real before the step runs, so its answer cannot come from
            // some other cause.
            EXPECT_FALSE(descriptors_free(1)) << c.what;
            answer = c.step();
        }
        EXPECT_EQ(answer, c.text) << c.what;
    }
    EXPECT_TRUE(descriptors_free(8));
    fs::remove(file);
}

TEST(Descriptors, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The hard limit is passed unchanged because an ordinary process cannot raise it again; the
    // minimum keeps the soft one from exceeding it.
    const rlimit lowered{std::min<rlim_t>(saved.rlim_max, 512), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    raise_descriptor_limit();
    EXPECT_EQ(descriptor_limit(), saved.rlim_max == RLIM_INFINITY ? std::size_t{1} << 20 : saved.rlim_max);
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace qzn::platform
