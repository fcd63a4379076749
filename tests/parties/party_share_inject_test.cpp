// Party input injection through the dispatch, against the real database and
// a private X server: the host check and its 5-second cache, the kill switch,
// the key map, mouse buttons and wheel, order under load, and nothing left
// pressed when input is cut off or the host stops. Gamepads go to the
// recording driver.
#include <gtest/gtest.h>

#include <future>

#include "share_input_support.hpp"

namespace qzn::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNotHost = "Seul l'host de la party peut injecter.";

class PartyInjectTest : public RemoteInputTest {
protected:
    void SetUp() override {
        RemoteInputTest::SetUp();
        host = user("hote");
        guest = user("invite");
        group("G1", host);
        member("G1", guest);
        party_id = party("G1", host, "group", "share");
        join(party_id, guest);
    }

    std::int32_t host = 0;
    std::int32_t guest = 0;
    std::int64_t party_id = 0;
};

TEST_F(PartyInjectTest, OnlyTheHostInjects) {
    struct Case {
        std::string label;
        json arguments;
        std::string error;  // empty: answers null
    };
    const Case cases[] = {
        {"host", args(host, {{"partyId", party_id}, {"payload", key("KeyA", true)}}), ""},
        {"guest", args(guest, {{"partyId", party_id}, {"payload", key("KeyA", true)}}), kNotHost},
        {"no party", args(host, {{"partyId", party_id + 1000}, {"payload", key("KeyA", true)}}), "Party introuvable."},
        {"bad token",
         {{"token", "nope"}, {"partyId", party_id}, {"payload", key("KeyA", true)}},
         "Session expirée, reconnecte-toi"},
        // The bridge refuses malformed payloads before any check.
        {"no down", args(guest, {{"partyId", party_id}, {"payload", {{"kind", "kb"}, {"code", "KeyA"}}}}),
         "invalid args `payload` for command `party_share_inject`: missing field `down`"},
        {"kind", args(guest, {{"partyId", party_id}, {"payload", {{"kind", "joystick"}}}}),
         "invalid args `payload` for command `party_share_inject`: unknown variant `joystick`, expected one of `gp`, "
         "`kb`, `ms`"},
        {"button byte", args(host, {{"partyId", party_id}, {"payload", mouse({{"btn", 256}})}}),
         "invalid args `payload` for command `party_share_inject`: invalid value: integer `256`, expected u8"},
        {"float slot", args(host, {{"partyId", party_id}, {"payload", {{"kind", "gp"}, {"slot", 1.5}}}}),
         "invalid args `payload` for command `party_share_inject`: invalid type: floating point `1.5`, expected i32"},
    };
    for (const auto& c : cases) {
        const auto r = call("party_share_inject", c.arguments);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.label << ": " << r.error();
            EXPECT_EQ(r.value, nullptr) << c.label;
        } else {
            EXPECT_FALSE(r.ok) << c.label;
            EXPECT_EQ(r.error(), c.error) << c.label;
        }
    }
    EXPECT_EQ(probe->keys_down(), std::vector<std::string>{"a"});
    // A keyboard event without `_slot` is fine, one with it too.
    EXPECT_EQ(inject(host, party_id, {{"kind", "kb"}, {"code", "KeyA"}, {"down", false}, {"_slot", 3}}).value, nullptr);
    EXPECT_TRUE(probe->keys_down().empty());
}

TEST_F(PartyInjectTest, TheHostIsCachedFiveSecondsPerParty) {
    const auto down = key("Space", true);
    const auto up = key("Space", false);
    ASSERT_TRUE(inject(host, party_id, down).ok);
    ASSERT_TRUE(inject(host, party_id, up).ok);
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", guest, party_id);
    // Within the 5 seconds the cached host still decides.
    step_clock(4999ms);
    EXPECT_TRUE(inject(host, party_id, down).ok);
    EXPECT_EQ(inject(guest, party_id, up).error(), kNotHost);
    // From 5 whole seconds on, the database does; the former host's machine
    // lets go of what it held for its guests.
    step_clock(1ms);
    EXPECT_EQ(inject(host, party_id, down).error(), kNotHost);
    EXPECT_TRUE(probe->keys_down().empty());
    EXPECT_TRUE(inject(guest, party_id, up).ok);
    // After the cache is cleared the next call reads the database at once.
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", host, party_id);
    EXPECT_EQ(inject(host, party_id, up).error(), kNotHost);
    EXPECT_EQ(ok("party_share_inject_clear_cache", {{"partyId", party_id}}), nullptr);
    EXPECT_TRUE(inject(host, party_id, up).ok);
    // A refused caller refreshes the entry as well: right after it, a change
    // of host is not seen.
    ok("party_share_inject_clear_cache", {{"partyId", party_id}});
    EXPECT_EQ(inject(guest, party_id, up).error(), kNotHost);
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", guest, party_id);
    EXPECT_EQ(inject(guest, party_id, up).error(), kNotHost);
    // Clearing a party that has no entry is no error.
    EXPECT_EQ(ok("party_share_inject_clear_cache", {{"partyId", 987654321}}), nullptr);
}

TEST_F(PartyInjectTest, OneHostReadPerPartyEveryFiveSeconds) {
    const auto second = party("G1", host, "group", "share");
    const auto before = party_rows_read();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(inject(host, party_id, mouse({{"dx", 0}})).ok);
        ASSERT_TRUE(inject(host, second, mouse({{"dx", 0}})).ok);
        if (i == 99) step_clock(5s);
    }
    // Two parties, two periods of 5 seconds: four reads.
    EXPECT_EQ(party_rows_read() - before, 4);
}

TEST_F(PartyInjectTest, TheKillSwitchDropsEverythingButStillChecksTheCaller) {
    ok("party_share_kill_switch_set_active", {{"active", true}});
    EXPECT_EQ(inject(host, party_id, key("KeyW", true)).value, nullptr);
    EXPECT_EQ(inject(host, party_id, mouse({{"dx", 40}, {"btn", 1}})).value, nullptr);
    EXPECT_EQ(inject(host, party_id, pad(1, {{"btn", 1}})).value, nullptr);
    EXPECT_EQ(inject(guest, party_id, key("KeyW", true)).error(), kNotHost);
    EXPECT_TRUE(probe->keys_down().empty());
    EXPECT_EQ(probe->buttons_held(), 0u);
    EXPECT_TRUE(probe->heard().empty());
    EXPECT_TRUE(pads->records().empty());
}

TEST_F(PartyInjectTest, KeyMapAndBlockedKeys) {
    struct Case {
        std::string code;
        std::string pressed;  // empty: nothing is pressed
    };
    const Case cases[] = {
        {"F11", ""},
        {"Pause", ""},
        {"OSLeft", ""},
        {"MetaRight", ""},
        {"ScrollLock", ""},
        {"ContextMenu", ""},
        {"F10", "F10"},
        {"F12", "F12"},
        {"KeyQ", "q"},
        {"Digit7", "7"},
        {"Enter", "Return"},
        {"NumpadEnter", "Return"},
        {"ShiftRight", "Shift_L"},
        {"ControlLeft", "Control_L"},
        {"AltRight", "Alt_L"},
        {"ArrowUp", "Up"},
        {"PageUp", "Prior"},
        {"Numpad5", ""},
        {"Insert", ""},
        {"Key", ""},
        {"Digit", ""},
        {"", ""},
        {"F13", ""},
        {"Minus", ""},
    };
    for (const auto& c : cases) {
        const auto pressed = inject(host, party_id, key(c.code, true));
        EXPECT_EQ(pressed.value, nullptr) << c.code;
        EXPECT_EQ(probe->keys_down(),
                  c.pressed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.pressed})
            << c.code;
        EXPECT_EQ(inject(host, party_id, key(c.code, false)).value, nullptr) << c.code;
        EXPECT_TRUE(probe->keys_down().empty()) << c.code;
    }
}

TEST_F(PartyInjectTest, MouseMovesButtonsAndWheel) {
    ASSERT_TRUE(inject(host, party_id, mouse({{"dx", 0}})).ok);
    const auto start = probe->pointer();
    ASSERT_TRUE(inject(host, party_id, mouse({{"dx", 3}, {"dy", -2}})).ok);
    EXPECT_EQ(probe->pointer(), std::make_pair(start.first + 3, start.second - 2));
    probe->drain();
    struct Case {
        json fields;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        // Nothing moved, nothing changed: nothing is sent.
        {{{"dx", 0}, {"dy", 0}, {"btn", 0}, {"wheel", nullptr}}, {}},
        {{{"btn", 1}}, {"+b1"}},
        // 3 after 1: only the middle button changes.
        {{{"btn", 3}}, {"+b2"}},
        {{{"btn", 3}}, {}},
        {{{"btn", 0}}, {"-b1", "-b2"}},
        // A fourth button is stored but never pressed.
        {{{"btn", 8}}, {}},
        {{{"btn", 4}}, {"+b3"}},
        {{{"btn", 0}}, {"-b3"}},
        {{{"wheel", 250}}, {"+b5", "-b5", "+b5", "-b5", "+b5", "-b5"}},
        {{{"wheel", 40}}, {}},
        {{{"wheel", -1000}}, {"+b4", "-b4", "+b4", "-b4", "+b4", "-b4", "+b4", "-b4", "+b4", "-b4"}},
        // Each slot keeps its own byte.
        {{{"slot", 2}, {"btn", 1}}, {"+b1"}},
        {{{"slot", 3}, {"btn", 0}}, {}},
        {{{"slot", 2}, {"btn", 0}}, {"-b1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inject(host, party_id, mouse(c.fields)).value, nullptr) << c.fields.dump();
        EXPECT_EQ(probe->heard(), c.heard) << c.fields.dump();
    }
    EXPECT_EQ(inject_state().mouse_buttons(0), 0);
    EXPECT_EQ(probe->buttons_held(), 0u);
}

TEST_F(PartyInjectTest, AThousandKeyPairsSentAtOnceLeaveNoKeyDown) {
    const std::vector<std::string> codes = {"KeyA", "KeyS", "KeyD", "KeyW", "Space", "ShiftLeft", "Digit1", "Enter"};
    std::vector<std::future<Reply>> answers;
    for (int i = 0; i < 1000; ++i) {
        for (const bool down : {true, false}) {
            auto promise = std::make_shared<std::promise<Reply>>();
            answers.push_back(promise->get_future());
            const auto& code = codes[static_cast<std::size_t>(i) % codes.size()];
            backend_->dispatcher.invoke_handler(
                {"party_share_inject",
                 Payload::from_json(args(host, {{"partyId", party_id}, {"payload", key(code, down)}})),
                 [promise](Reply r) { promise->set_value(std::move(r)); }});
        }
    }
    for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
    EXPECT_TRUE(probe->keys_down().empty());
    const auto heard = probe->heard();
    ASSERT_EQ(heard.size(), 2000u);
    for (std::size_t i = 0; i < heard.size(); i += 2) ASSERT_EQ(heard[i][0], '+') << i;
}

// What injection holds is let go of whenever guests' input stops: the kill
// switch going on, the cache cleared, the host leaving the party.
TEST_F(PartyInjectTest, NothingStaysPressedWhenInputStops) {
    const auto hold_everything = [&] {
        ASSERT_TRUE(inject(host, party_id, key("KeyW", true)).ok);
        ASSERT_TRUE(inject(host, party_id, key("ShiftLeft", true)).ok);
        ASSERT_TRUE(inject(host, party_id, mouse({{"btn", 5}})).ok);
        ASSERT_EQ(probe->keys_down().size(), 2u);
        ASSERT_EQ(probe->buttons_held(), static_cast<unsigned>(Button1Mask | Button3Mask));
    };
    const auto nothing_held = [&](const std::string& label) {
        EXPECT_TRUE(probe->keys_down().empty()) << label;
        EXPECT_EQ(probe->buttons_held(), 0u) << label;
        EXPECT_EQ(inject_state().mouse_buttons(0), 0) << label;
    };

    hold_everything();
    ASSERT_TRUE(inject(host, party_id, pad(1, {{"btn", 1}})).ok);
    ok("party_share_kill_switch_set_active", {{"active", true}});
    nothing_held("kill switch");
    // The pad stays plugged in, showing nothing pressed.
    EXPECT_EQ(pads->pads().at(1), PadReport{});
    ok("party_share_kill_switch_set_active", {{"active", false}});

    hold_everything();
    ASSERT_TRUE(inject(host, party_id, pad(1, {{"btn", 1}})).ok);
    ok("party_share_inject_clear_cache", {{"partyId", party_id}});
    nothing_held("clear cache");
    // Shown at rest, then unplugged.
    const auto records = pads->records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].kind, RecordingPadDriver::Kind::Report);
    EXPECT_EQ(records[records.size() - 2].report, PadReport{});
    EXPECT_EQ(records.back().kind, RecordingPadDriver::Kind::Unplug);
    EXPECT_TRUE(pads->pads().empty());

    hold_everything();
    EXPECT_EQ(ok("group_party_leave", args(host, {{"partyId", party_id}})), nullptr);
    nothing_held("host left");
}

TEST_F(PartyInjectTest, GamepadsThroughTheRecordingDriver) {
    // The first event of slot 3: a pad plugged in, sticks centred, triggers
    // half way.
    EXPECT_EQ(inject(host, party_id, pad(3)).value, nullptr);
    auto records = pads->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, RecordingPadDriver::Kind::PlugIn);
    EXPECT_EQ(records[0].serial, 1u);
    EXPECT_EQ(records[0].identity.vendor, 0x045E);
    EXPECT_EQ(records[0].identity.product, 0x028E);
    EXPECT_EQ(records[1].report, (PadReport{0, 127, 127, 0, 0, 0, 0}));
    // A second slot gets the next serial.
    EXPECT_EQ(inject(host, party_id, pad(5, {{"btn", 0xF000}})).value, nullptr);
    EXPECT_EQ(pads->pads().at(2), (PadReport{0x000F, 127, 127, 0, 0, 0, 0}));
    EXPECT_EQ(inject(host, party_id, pad(3, {{"axes", {0, 127, 0, -127, -127, 127}}})).value, nullptr);
    EXPECT_EQ(pads->pads().at(1), (PadReport{0, 0, 255, 0, -32767, 0, 32767}));
    // The driver has room for four pads.
    EXPECT_TRUE(inject(host, party_id, pad(6)).ok);
    EXPECT_TRUE(inject(host, party_id, pad(7)).ok);
    EXPECT_EQ(inject(host, party_id, pad(8)).error(), "ViGEm plugin: NoFreeSlot");
    EXPECT_EQ(pads->connections(), 1);
    // After a reset a known slot plugs in a new pad on a new connection.
    ok("party_share_inject_clear_cache", {{"partyId", party_id}});
    EXPECT_TRUE(inject(host, party_id, pad(3)).ok);
    EXPECT_EQ(pads->connections(), 2);
    EXPECT_EQ(pads->pads().size(), 1u);
}

TEST_F(PartyInjectTest, GamepadsWithoutUinput) {
    backend_->runtime.states.find<VigemBackend>()->use_driver(std::make_shared<UinputPadDriver>("/nonexistent/uinput"));
    EXPECT_EQ(inject(host, party_id, pad(1)).error(), "ViGEmBus indisponible : ViGEm connect: BusNotFound");
    // Keyboard and mouse do not depend on it.
    EXPECT_TRUE(inject(host, party_id, key("KeyA", true)).ok);
    EXPECT_TRUE(inject(host, party_id, key("KeyA", false)).ok);
    EXPECT_EQ(ok("party_share_vigem_probe"), false);
    const auto help = ok("party_share_vigem_install_auto");
    EXPECT_EQ(keys_of(help), (std::vector<std::string>{"success", "message", "log", "manual_download_url"}));
    EXPECT_EQ(help["success"], false);
    EXPECT_EQ(help["message"],
              "Charge le module uinput (sudo modprobe uinput) et donne l'accès à /dev/uinput, puis clique « "
              "Re-vérifier ».");
    EXPECT_EQ(help["log"], "");
    EXPECT_EQ(help["manual_download_url"], kDefaultGamepadDriverUrl);
    // With a bus that answers, nothing is to be done.
    backend_->runtime.states.find<VigemBackend>()->use_driver(pads);
    EXPECT_EQ(ok("party_share_vigem_probe"), true);
    EXPECT_EQ(ok("party_share_vigem_install_auto"), (json{{"success", true},
                                                          {"message", "ViGEmBus est déjà installé sur ce système."},
                                                          {"log", ""},
                                                          {"manual_download_url", nullptr}}));
}

TEST(GamepadReport, FromTheBrowserLayout) {
    struct Case {
        std::uint32_t buttons;
        std::vector<std::int32_t> axes;
        PadReport report;
    };
    const Case cases[] = {
        {0, {}, {0, 127, 127, 0, 0, 0, 0}},
        {0, {0, 127, 0, -127, -127, 127}, {0, 0, 255, 0, -32767, 0, 32767}},
        {0, {500, -500, 64}, {0, 127, 127, 32767, 32767, 16512, 0}},
        // The triggers pressed as buttons set no bit; the d-pad sets four.
        {0x00C0, {}, {0, 127, 127, 0, 0, 0, 0}},
        {0xF000, {}, {0x000F, 127, 127, 0, 0, 0, 0}},
        {0x0F3F, {}, {0xF3F0, 127, 127, 0, 0, 0, 0}},
        // Bits above 15 and axes from index 6 on are not used.
        {0xFFFF0000u, {0, 0, 0, 0, 0, 0, 100, 100}, {0, 127, 127, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gamepad_report(c.buttons, c.axes), c.report) << c.buttons;
    }
}

}  // namespace
}  // namespace qzn::test
