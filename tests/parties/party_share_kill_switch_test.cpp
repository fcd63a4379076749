// The kill switch through the dispatch, its global shortcut pressed with
// xdotool on a private X server, and the elevation commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "share_input_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {
namespace {

using namespace std::chrono_literals;

class KillSwitchTest : public RemoteInputTest {
protected:
    json status(bool active, json shortcut) { return {{"active", active}, {"shortcut", std::move(shortcut)}}; }
    json set_shortcut(json shortcut) {
        return ok("party_share_kill_switch_set_shortcut", {{"shortcut", std::move(shortcut)}});
    }
    // Presses the keys on the private server as a keyboard would.
    void press(const std::string& keys) {
        const std::string command = "DISPLAY=" + screen_.name() + " xdotool key " + keys;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Waits (at most 5 s on a quiet machine) for the switch to show `active`.
    bool becomes(bool active) {
        return qzn::test::poll_until([&] { return ok("party_share_kill_switch_status")["active"] == active; }, 5s,
                                     50ms);
    }
};

TEST_F(KillSwitchTest, StatusAndSwitching) {
    const auto start = ok("party_share_kill_switch_status");
    EXPECT_EQ(start, status(false, nullptr));
    EXPECT_EQ(keys_of(start), (std::vector<std::string>{"active", "shortcut"}));
    EXPECT_EQ(ok("party_share_kill_switch_set_active", {{"active", true}}), status(true, nullptr));
    EXPECT_EQ(ok("party_share_kill_switch_set_active", {{"active", true}}), status(true, nullptr));
    EXPECT_EQ(ok("party_share_kill_switch_set_active", {{"active", false}}), status(false, nullptr));
    EXPECT_EQ(err("party_share_kill_switch_set_active"),
              "invalid args `active` for command `party_share_kill_switch_set_active`: command "
              "party_share_kill_switch_set_active missing required key active");
}

TEST_F(KillSwitchTest, Shortcuts) {
    struct Case {
        json shortcut;
        json answer;  // the shortcut answered, or the error text
        bool fails = false;
    };
    const Case cases[] = {
        {"  CommandOrControl+Shift+K  ", "CommandOrControl+Shift+K"},
        // The same one again is released and grabbed anew.
        {"CommandOrControl+Shift+K", "CommandOrControl+Shift+K"},
        {"   ", nullptr},
        {"Alt+F9", "Alt+F9"},
        {nullptr, nullptr},
        {"Ctrl+Nope", "register shortcut: unknown key NOPE in shortcut Ctrl+Nope", true},
        {"Hyper+K", "register shortcut: unknown modifier HYPER in shortcut Hyper+K", true},
    };
    for (const auto& c : cases) {
        const auto r = call("party_share_kill_switch_set_shortcut", {{"shortcut", c.shortcut}});
        if (c.fails) {
            EXPECT_EQ(r.error(), c.answer) << c.shortcut.dump();
            // No shortcut remains after a refusal.
            EXPECT_EQ(ok("party_share_kill_switch_status"), status(false, nullptr));
        } else {
            EXPECT_EQ(r.value, status(false, c.answer)) << c.shortcut.dump();
        }
    }
    EXPECT_EQ(ok("party_share_kill_switch_set_shortcut"), status(false, nullptr));
}

TEST_F(KillSwitchTest, TheShortcutFlipsTheSwitchWhateverHasTheFocus) {
    EXPECT_EQ(set_shortcut("CommandOrControl+Shift+K"), status(false, "CommandOrControl+Shift+K"));
    testing::internal::CaptureStderr();
    press("ctrl+shift+k");
    const bool on = becomes(true);
    press("ctrl+shift+k");
    const bool off = becomes(false);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(on);
    EXPECT_TRUE(off);
    EXPECT_NE(log.find("[kill-switch] toggled via shortcut: false -> true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[kill-switch] toggled via shortcut: true -> false\n"), std::string::npos) << log;
    // Another combination does nothing; once cleared, neither does this one.
    press("ctrl+k");
    set_shortcut(nullptr);
    press("ctrl+shift+k");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ok("party_share_kill_switch_status"), status(false, nullptr));
    // A refused new shortcut leaves none: the old one no longer works.
    set_shortcut("Alt+F9");
    EXPECT_FALSE(call("party_share_kill_switch_set_shortcut", {{"shortcut", "Ctrl+Nope"}}).ok);
    press("alt+F9");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ok("party_share_kill_switch_status"), status(false, nullptr));
}

TEST_F(KillSwitchTest, ElevationHasNothingToDoOnX11) {
    EXPECT_EQ(ok("party_share_inject_is_elevated"), true);
    EXPECT_EQ(err("party_share_inject_relaunch_elevated"), "Relance en administrateur inutile sous Linux.");
    EXPECT_EQ(ok("party_share_kill_switch_status"), status(false, nullptr));
}

}  // namespace
}  // namespace qzn::test
