// The process snapshot read from /proc: command lines split into the
// executable's name and its arguments, and a real process found by its pid.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "platform/process_list.hpp"
#include "support/named_process.hpp"

namespace qzn {
namespace {

using namespace std::string_literals;

TEST(ProcessList, CommandLines) {
    struct Case {
        std::string cmdline;
        bool listed;
        std::string name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {""s, false, "", {}},
        {"sleep\0"s, true, "sleep", {}},
        {"/usr/bin/sleep\0"
         "60\0"s,
         true,
         "sleep",
         {"60"}},
        {"C:\\Games\\Rocket League\\RocketLeague.exe\0-nomovie\0"s, true, "RocketLeague.exe", {"-nomovie"}},
        {"Z:/games/mixed\\path/cs2.exe\0"s, true, "cs2.exe", {}},
        {"League of Legends.exe\0--locale=fr_FR\0\0last\0"s,
         true,
         "League of Legends.exe",
         {"--locale=fr_FR", "", "last"}},
        // A program that rewrote its command line without the final NUL.
        {"postgres: checkpointer"s, true, "postgres: checkpointer", {}},
        {"/opt/game/\0x\0"s, true, "", {"x"}},
    };
    for (const auto& c : cases) {
        ProcessEntry entry;
        EXPECT_EQ(parse_cmdline(c.cmdline, entry), c.listed) << c.cmdline;
        if (!c.listed) continue;
        EXPECT_EQ(entry.executable_name, c.name) << c.cmdline;
        EXPECT_EQ(entry.arguments, c.arguments) << c.cmdline;
    }
}

TEST(ProcessList, FindsARunningProcessByItsFullName) {
    // Longer than the 15 characters the kernel keeps in /proc/PID/comm.
    const std::string name = "Qzn Process List Probe-Win64-Shipping.exe";
    test::NamedProcess probe("/bin/sleep", {"D:\\Probe\\" + name, "60"});
    const auto processes = list_processes();
    const auto found =
        std::find_if(processes.begin(), processes.end(), [&](const ProcessEntry& p) { return p.pid == probe.pid(); });
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->executable_name, name);
    EXPECT_EQ(found->arguments, std::vector<std::string>{"60"});
    // This test's own process is listed too.
    EXPECT_TRUE(
        std::any_of(processes.begin(), processes.end(), [](const ProcessEntry& p) { return p.pid == ::getpid(); }));
    EXPECT_TRUE(list_processes("/nonexistent-proc").empty());
}

}  // namespace
}  // namespace qzn
