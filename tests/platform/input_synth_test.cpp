// The XTest synthesiser against a private X server, read back through the
// server itself: the pointer's place, the keys held, the events a window hears.
#include <gtest/gtest.h>

#include "platform/input_synth.hpp"
#include "support/x_probe.hpp"

namespace qzn {
namespace {

// Commands go in through the synthesiser and their effects come out through a separate probe, both
// attached to one private 1920x1080 screen per test. The tests compare what the server reports
// with what was asked, and held_count with what is still pressed. The screen must outlive both of
// its clients, which is why it is declared first and they are reset in TearDown.
class InputSynthTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, yet TearDown still runs; resetting the empty
        // pointers is harmless.
        ASSERT_TRUE(screen_.started()) << "Xvfb did not start";
        probe_ = std::make_unique<test::XProbe>(screen_.name());
        synth_ = std::make_unique<InputSynth>(screen_.name().c_str());
    }
    void TearDown() override {
        synth_.reset();
        probe_.reset();
    }

    test::PrivateDisplay screen_{"1920x1080x24"};
    std::unique_ptr<test::XProbe> probe_;
    std::unique_ptr<InputSynth> synth_;
};

TEST_F(InputSynthTest, PrimaryDisplayAndAbsoluteMoves) {
    const auto area = synth_->primary_display();
    EXPECT_EQ(area.x, 0);
    EXPECT_EQ(area.y, 0);
    EXPECT_EQ(area.width, 1920);
    EXPECT_EQ(area.height, 1080);
    synth_->move_to(960, 540);
    EXPECT_EQ(probe_->pointer(), std::make_pair(960, 540));
    // Beyond the edge the server keeps the pointer on the screen.
    synth_->move_to(5000, -20);
    // Columns run from 0 to 1919 and rows from 0, so x 5000 becomes 1919 and y -20 becomes 0.
    EXPECT_EQ(probe_->pointer(), std::make_pair(1919, 0));
    synth_->move_to(100, 100);
    // Relative to the 100, 100 just set: 100 + 3 and 100 - 2 give 103, 98.
    synth_->move_by(3, -2);
    EXPECT_EQ(probe_->pointer(), std::make_pair(103, 98));
}

TEST_F(InputSynthTest, KeysAndCharactersOfTheLayout) {
    struct Case {
        KeyChoice key;
        std::string heard;
    };
    const Case cases[] = {
        {NamedKey::Return, "Return"},
        {NamedKey::F12, "F12"},
        {NamedKey::PageDown, "Next"},
        {NamedKey::Meta, "Super_L"},
        {NamedKey::ArrowLeft, "Left"},
        {U'q', "q"},
        // A capital presses the letter's key, without Shift.
        {U'A', "a"},
        {U'/', "slash"},
        {U'7', "7"},
    };
    for (const auto& c : cases) {
        synth_->key(c.key, Press::Down);
        EXPECT_EQ(probe_->keys_down(), std::vector<std::string>{c.heard});
        synth_->key(c.key, Press::Up);
        // The exact match needs heard() to return just this case's press and release, with nothing
        // left over from the case before.
        EXPECT_EQ(probe_->heard(), (std::vector<std::string>{"+" + c.heard, "-" + c.heard}));
    }
    EXPECT_TRUE(probe_->keys_down().empty());
    EXPECT_EQ(synth_->held_count(), 0u);
    // The US layout of the virtual server has no key for é.
    try {
        synth_->character(U'é', Press::Down);
        FAIL() << "é was typed";
    } catch (const InputSynthError& e) {
        EXPECT_STREQ(e.what(), "no key of the keyboard layout types é");
    }
}

TEST_F(InputSynthTest, ButtonsClicksAndTheWheel) {
    synth_->move_to(50, 50);
    synth_->click(MouseButton::Right);
    synth_->scroll(2);
    synth_->scroll(-1);
    synth_->scroll(0);
    // Positive steps press button 5 and negative ones button 4, one press and release per step: 2
    // gives two pairs, -1 gives one, 0 gives none.
    EXPECT_EQ(probe_->heard(), (std::vector<std::string>{"+b3", "-b3", "+b5", "-b5", "+b5", "-b5", "+b4", "-b4"}));
    EXPECT_EQ(synth_->held_count(), 0u);
}

TEST_F(InputSynthTest, ReleaseAllLetsGoOfWhatItHolds) {
    synth_->move_to(10, 10);
    synth_->key(NamedKey::Shift, Press::Down);
    synth_->key(U'w', Press::Down);
    synth_->button(MouseButton::Left, Press::Down);
    synth_->button(MouseButton::Middle, Press::Down);
    EXPECT_EQ(synth_->held_count(), 4u);
    EXPECT_EQ(probe_->keys_down().size(), 2u);
    // Left and Middle are X buttons 1 and 2, hence these two mask bits.
    EXPECT_EQ(probe_->buttons_held(), static_cast<unsigned>(Button1Mask | Button2Mask));
    synth_->release_all();
    EXPECT_TRUE(probe_->keys_down().empty());
    EXPECT_EQ(probe_->buttons_held(), 0u);
    EXPECT_EQ(synth_->held_count(), 0u);
    // Ending the synthesiser lets go too.
    synth_->key(NamedKey::Control, Press::Down);
    // Destroys the synthesiser with Control still down; the probe remains usable to see that the
    // key came up.
    synth_.reset();
    EXPECT_TRUE(probe_->keys_down().empty());
}

TEST(InputSynthWithoutDisplay, CreationFailsWithItsCause) {
    try {
        InputSynth synth(":9999");
        FAIL() << "a display that does not exist was opened";
    } catch (const InputSynthError& e) {
        EXPECT_STREQ(e.what(), "cannot open the X display");
    }
}

}  // namespace
}  // namespace qzn
