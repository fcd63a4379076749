// Screen stills without a display: the size rule, the choice of the monitor
// and the JPEG made from a picture.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "platform/monitor_still.hpp"
#include "support/jpeg_data_url.hpp"

namespace qzn {
namespace {

TEST(MonitorStill, Sizes) {
    struct Case {
        int width, height;
        std::uint32_t max_width;
        int still_width, still_height;
    };
    const Case cases[] = {
        {2560, 1440, 1280, 1280, 720},
        {2560, 1440, 3000, 1920, 1080},
        {2560, 1440, 0, 160, 90},
        {2560, 1440, 100, 160, 90},
        {2560, 1440, 5000, 1920, 1080},
        {2560, 1440, 4294967295u, 1920, 1080},
        {1366, 768, 1280, 1280, 720},
        {3840, 1080, 160, 160, 45},
        // 281.25 rounds down to 281; the width then follows the height.
        {3840, 1080, 1000, 999, 281},
        {161, 100, 0, 159, 99},
        // Never enlarged.
        {1280, 1024, 1920, 1280, 1024},
        {1280, 720, 1920, 1280, 720},
        {160, 100, 0, 160, 100},
        {100, 50, 5000, 100, 50},
        // A height that rounds to nothing keeps one pixel.
        {100000, 10, 1920, 1920, 1},
        {1000, 3, 200, 200, 1},
    };
    for (const auto& c : cases) {
        const auto size = still_size(c.width, c.height, c.max_width);
        EXPECT_EQ(size.width, c.still_width) << c.width << "x" << c.height << " at " << c.max_width;
        EXPECT_EQ(size.height, c.still_height) << c.width << "x" << c.height << " at " << c.max_width;
    }
}

TEST(MonitorStill, ChoiceOfTheMonitor) {
    const std::vector<Monitor> two_with_primary = {{0, 0, 1920, 1080, false}, {1920, 0, 2560, 1440, true}};
    const std::vector<Monitor> two_without = {{0, 0, 1920, 1080, false}, {1920, 0, 2560, 1440, false}};
    struct Case {
        const std::vector<Monitor>* monitors;
        std::optional<std::uint32_t> index;
        int chosen;  // position in the list, -1 for none
    };
    const std::vector<Monitor> none;
    const Case cases[] = {
        {&two_with_primary, 0, 0}, {&two_with_primary, 1, 1},           {&two_with_primary, 2, 1},
        {&two_with_primary, 7, 1}, {&two_with_primary, 4294967295u, 1}, {&two_with_primary, std::nullopt, 1},
        {&two_without, 7, 0},      {&two_without, std::nullopt, 0},     {&none, 0, -1},
        {&none, std::nullopt, -1},
    };
    for (const auto& c : cases) {
        const Monitor* chosen = choose_monitor(*c.monitors, c.index);
        const int at = chosen ? static_cast<int>(chosen - c.monitors->data()) : -1;
        EXPECT_EQ(at, c.chosen) << (c.index ? std::to_string(*c.index) : "no index");
    }
}

TEST(MonitorStill, JpegOfAPicture) {
    // Left half red, right half blue, fully transparent: the alpha channel is
    // dropped, never blended into the colours.
    Image picture{400, 200, 4, std::vector<std::uint8_t>(400 * 200 * 4)};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            auto* p = &picture.pixels[(static_cast<std::size_t>(y) * 400 + x) * 4];
            p[0] = x < 200 ? 255 : 0;
            p[2] = x < 200 ? 0 : 255;
            p[3] = 0;
        }
    }
    const auto still = test::decode_jpeg_data_url(still_data_url(picture, 100));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width, 160);
    EXPECT_EQ(still->height, 80);
    const auto left = test::pixel_at(*still, 20, 40), right = test::pixel_at(*still, 140, 40);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 60);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 60);

    // Fewer pixels than the size announces; more are left out.
    Image short_buffer = picture;
    short_buffer.pixels.pop_back();
    try {
        still_data_url(short_buffer, 1920);
        ADD_FAILURE() << "a short buffer was encoded";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "buffer_size_mismatch");
    }
    Image long_buffer = picture;
    long_buffer.pixels.resize(long_buffer.pixels.size() + 4096, 255);
    const auto kept = test::decode_jpeg_data_url(still_data_url(long_buffer, 1920));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width, 400);
    EXPECT_EQ(kept->height, 200);
}

}  // namespace
}  // namespace qzn
