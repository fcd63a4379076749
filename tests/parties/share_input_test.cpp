// The remote viewer's input through the dispatch, replayed into a private
// X server of 1920 x 1080 and read back from it.
#include <gtest/gtest.h>

#include "share_input_support.hpp"

namespace qzn::test {
namespace {

class ShareInputTest : public RemoteInputTest {
protected:
    CallResult send(json event) { return call("share_input_inject", {{"event", std::move(event)}}); }
    static json pointer(double x, double y, const std::string& action, json extra = json::object()) {
        extra["kind"] = "PointerEvent";
        extra["x"] = x;
        extra["y"] = y;
        extra["action"] = action;
        return extra;
    }
    static json key_event(const std::string& action, const std::string& code, const std::string& key,
                          json extra = json::object()) {
        extra["kind"] = "KeyEvent";
        extra["action"] = action;
        extra["code"] = code;
        extra["key"] = key;
        return extra;
    }
    void enable(bool on) { ok("share_input_set_enabled", {{"enabled", on}}); }
};

TEST_F(ShareInputTest, OffAtStartAndThenEverythingIsDropped) {
    EXPECT_EQ(ok("share_input_is_enabled"), false);
    const auto before = probe->pointer();
    for (const auto& event : {pointer(0.1, 0.1, "click"), pointer(0.5, 0.5, "dance"), key_event("down", "KeyA", "a"),
                              key_event("sideways", "KeyA", "a")}) {
        EXPECT_EQ(send(event).value, nullptr) << event.dump();
    }
    EXPECT_EQ(probe->pointer(), before);
    EXPECT_TRUE(probe->heard().empty());
    // Malformed events are refused by the bridge, whatever the switch says.
    EXPECT_EQ(send({{"kind", "TouchEvent"}}).error(),
              "invalid args `event` for command `share_input_inject`: unknown variant `TouchEvent`, expected "
              "`PointerEvent` or `KeyEvent`");
    EXPECT_EQ(send({{"kind", "PointerEvent"}, {"x", 0.5}, {"action", "move"}}).error(),
              "invalid args `event` for command `share_input_inject`: missing field `y`");
    enable(true);
    EXPECT_EQ(ok("share_input_is_enabled"), true);
    enable(true);
    EXPECT_EQ(ok("share_input_is_enabled"), true);
}

TEST_F(ShareInputTest, PointerPositionsOnThePrimaryDisplay) {
    enable(true);
    struct Case {
        double x, y;
        std::pair<int, int> at;
    };
    const Case cases[] = {
        {0.5, 0.5, {960, 540}},
        {0.25, 0.75, {480, 810}},
        {-0.5, 0.0, {0, 0}},
        // x = 1 is the display's width; the server keeps the pointer on it.
        {2.0, 1.0, {1919, 1079}},
        {0.0003, 0.0004, {1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(pointer(c.x, c.y, "move")).value, nullptr);
        EXPECT_EQ(probe->pointer(), c.at) << c.x << "," << c.y;
    }
}

TEST_F(ShareInputTest, ButtonsAndTheWheel) {
    enable(true);
    struct Case {
        json event;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {pointer(0.5, 0.5, "click"), {"+b1", "-b1"}},
        {pointer(0.5, 0.5, "click", {{"button", 2}}), {"+b3", "-b3"}},
        {pointer(0.5, 0.5, "down", {{"button", 1}}), {"+b2"}},
        {pointer(0.5, 0.5, "up", {{"button", 1}}), {"-b2"}},
        // Any other button number is the left one.
        {pointer(0.5, 0.5, "down", {{"button", 3}}), {"+b1"}},
        {pointer(0.5, 0.5, "up", {{"button", nullptr}}), {"-b1"}},
        {pointer(0.5, 0.5, "wheel", {{"deltaY", 0.4}}), {}},
        {pointer(0.5, 0.5, "wheel", {{"deltaY", -0.5}}), {"+b4", "-b4"}},
        {pointer(0.5, 0.5, "wheel"), {}},
        {pointer(0.5, 0.5, "wheel", {{"deltaY", 35}}),
         {"+b5", "-b5", "+b5", "-b5", "+b5", "-b5", "+b5", "-b5", "+b5", "-b5",
          "+b5", "-b5", "+b5", "-b5", "+b5", "-b5", "+b5", "-b5", "+b5", "-b5"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.event).value, nullptr) << c.event.dump();
        EXPECT_EQ(probe->heard(), c.heard) << c.event.dump();
    }
    EXPECT_EQ(send(pointer(0.5, 0.5, "hover")).error(), "action pointer inconnue: hover");
    EXPECT_EQ(send(pointer(0.5, 0.5, "down", {{"button", 300}})).error(),
              "invalid args `event` for command `share_input_inject`: invalid value: integer `300`, expected u8");
}

TEST_F(ShareInputTest, KeyRules) {
    enable(true);
    struct Case {
        json event;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        // Shift goes round the key; the key of "a" is sent, not "A".
        {key_event("down", "KeyA", "A", {{"shift", true}}), {"+Shift_L", "+a", "-Shift_L"}},
        {key_event("up", "KeyA", "A", {{"shift", true}}), {"+Shift_L", "-a", "-Shift_L"}},
        {key_event("down", "KeyB", "b", {{"ctrl", true}, {"alt", true}, {"meta", true}}),
         {"+Control_L", "+Alt_L", "+Super_L", "+b", "-Super_L", "-Alt_L", "-Control_L"}},
        {key_event("up", "KeyB", "b"), {"-b"}},
        {key_event("down", "F5", "x"), {"+F5"}},
        {key_event("up", "F5", "x"), {"-F5"}},
        // F13 is no named key: the character decides.
        {key_event("down", "F13", "z"), {"+z"}},
        {key_event("up", "F13", "z"), {"-z"}},
        {key_event("down", "Numpad7", "7"), {"+7"}},
        {key_event("up", "Numpad7", "7"), {"-7"}},
        {key_event("down", "Slash", "/"), {"+slash"}},
        {key_event("up", "Slash", "/"), {"-slash"}},
        {key_event("down", "NumpadEnter", "Enter"), {"+Return"}},
        {key_event("up", "NumpadEnter", "Enter"), {"-Return"}},
        // Ignored entirely, modifiers included.
        {key_event("down", "ControlLeft", "Control", {{"ctrl", true}}), {}},
        {key_event("down", "ShiftLeft", "Shift", {{"shift", true}}), {}},
        {key_event("down", "Numpad7", ""), {}},
        {key_event("down", "Unidentified", "\x07"), {}},
        {key_event("down", "Unidentified", "\xc2\x85"), {}},
        {key_event("down", "Unidentified", "ab"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.event).value, nullptr) << c.event.dump();
        EXPECT_EQ(probe->heard(), c.heard) << c.event.dump();
    }
    EXPECT_TRUE(probe->keys_down().empty());
    EXPECT_EQ(send(key_event("press", "KeyA", "a")).error(), "action key inconnue: press");
    // A character the layout has no key for.
    EXPECT_EQ(send(key_event("down", "Unidentified", "é")).error(), "key: no key of the keyboard layout types é");
}

// Switching remote input off lets go of what the viewer still holds: the
// releases that follow would be dropped.
TEST_F(ShareInputTest, SwitchingOffLetsGoOfHeldKeysAndButtons) {
    enable(true);
    ASSERT_TRUE(send(key_event("down", "KeyW", "w")).ok);
    ASSERT_TRUE(send(pointer(0.5, 0.5, "down", {{"button", 2}})).ok);
    ASSERT_EQ(probe->keys_down(), std::vector<std::string>{"w"});
    ASSERT_EQ(probe->buttons_held(), static_cast<unsigned>(Button3Mask));
    enable(false);
    EXPECT_TRUE(probe->keys_down().empty());
    EXPECT_EQ(probe->buttons_held(), 0u);
    EXPECT_EQ(send(key_event("up", "KeyW", "w")).value, nullptr);
}

}  // namespace
}  // namespace qzn::test
