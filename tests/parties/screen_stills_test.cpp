// Screen stills through the dispatch, on private virtual X servers of the
// sizes players have, with RandR monitors declared on them.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "app/startup.hpp"
#include "platform/x_display.hpp"
#include "support/call.hpp"
#include "support/jpeg_data_url.hpp"
#include "support/xvfb.hpp"

// Last: Xlib's macros (None, Status, True ...) would clash with the names of
// the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace qzn {
namespace {

// One Xvfb screen, the process's display while it lives, with a connection
// of its own to paint the screen and declare monitors.
class VirtualScreen {
public:
    explicit VirtualScreen(const std::string& size) {
        std::tie(pid_, number_) = test::start_xvfb(size + "x24");
        if (pid_ <= 0) return;
        ::setenv("DISPLAY", (":" + number_).c_str(), 1);
        display_ = open_x_display();
    }
    ~VirtualScreen() {
        const auto extensions = lock_x_extensions();
        if (display_) XCloseDisplay(display_);
        test::stop_xvfb(pid_);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool ready() const { return display_ != nullptr; }

    void paint(int x, int y, int width, int height, unsigned long rgb) {
        const Window root = DefaultRootWindow(display_);
        GC gc = XCreateGC(display_, root, 0, nullptr);
        XSetForeground(display_, gc, rgb);
        XFillRectangle(display_, root, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(display_, gc);
        XSync(display_, False);
    }

    // A RandR monitor; `on_output` gives it the screen's one output, which
    // takes the place of the monitor the server made for that output.
    void add_monitor(const char* name, int x, int y, int width, int height, bool primary, bool on_output = false) {
        const auto extensions = lock_x_extensions();
        const Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResources(display_, root);
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, on_output ? 1 : 0);
        monitor->name = XInternAtom(display_, name, False);
        monitor->primary = primary;
        monitor->x = x;
        monitor->y = y;
        monitor->width = width;
        monitor->height = height;
        monitor->mwidth = width / 4;
        monitor->mheight = height / 4;
        if (on_output) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(display_, root, monitor);
        XSync(display_, False);
        XRRFreeMonitors(monitor);
        XRRFreeScreenResources(resources);
    }

private:
    pid_t pid_ = -1;
    std::string number_;
    Display* display_ = nullptr;
};

constexpr unsigned long kRed = 0xff0000;
constexpr unsigned long kBlue = 0x0000ff;

class ScreenStillsTest : public ::testing::Test {
protected:
    void SetUp() override { backend_ = std::make_unique<Backend>(); }
    void TearDown() override { backend_.reset(); }

    test::CallResult still(json monitor_index, json max_width) {
        return test::call(*backend_, "capture_monitor_jpeg",
                          {{"monitorIndex", monitor_index}, {"maxWidth", max_width}});
    }
    // The decoded still of a call that must succeed.
    Image ok_still(json monitor_index, json max_width) {
        const auto r = still(monitor_index, max_width);
        EXPECT_TRUE(r.ok) << r.error();
        if (!r.ok || !r.value.is_string()) return {};
        return test::decode_jpeg_data_url(r.value.get<std::string>()).value_or(Image{});
    }

    std::unique_ptr<Backend> backend_;
};

TEST_F(ScreenStillsTest, WidthsOnA2560By1440Screen) {
    VirtualScreen screen("2560x1440");
    ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
    struct Case {
        std::uint32_t monitor_index;
        std::uint32_t max_width;
        int width, height;
    };
    // The server's one monitor is not flagged primary: an index past the
    // list takes the first monitor.
    const Case cases[] = {
        {0, 1280, 1280, 720},  {0, 0, 160, 90},
        {0, 100, 160, 90},     {0, 160, 160, 90},
        {0, 1920, 1920, 1080}, {0, 3000, 1920, 1080},
        {0, 5000, 1920, 1080}, {7, 1280, 1280, 720},
        {1, 640, 640, 360},    {0, 4294967295u, 1920, 1080},
    };
    for (const auto& c : cases) {
        const auto image = ok_still(c.monitor_index, c.max_width);
        EXPECT_EQ(image.width, c.width) << c.monitor_index << " at " << c.max_width;
        EXPECT_EQ(image.height, c.height) << c.monitor_index << " at " << c.max_width;
    }

    // A 1280 x 1024 monitor flagged primary: listed first, taken for an
    // index past the list, and never enlarged.
    screen.add_monitor("SMALL", 0, 0, 1280, 1024, true);
    const Case with_small[] = {
        {7, 1920, 1280, 1024},
        {0, 1920, 1280, 1024},
        {1, 1920, 1920, 1080},
    };
    for (const auto& c : with_small) {
        const auto image = ok_still(c.monitor_index, c.max_width);
        EXPECT_EQ(image.width, c.width) << c.monitor_index << " at " << c.max_width;
        EXPECT_EQ(image.height, c.height) << c.monitor_index << " at " << c.max_width;
    }
}

TEST_F(ScreenStillsTest, TwoMonitorsSideBySideOn3840By1080) {
    struct Setup {
        const char* what;
        bool right_is_primary;
        // Which half an index past the list captures, and what indexes 0
        // and 1 hold (the server lists the primary monitor first).
        unsigned long beyond, first, second;
    };
    const Setup setups[] = {
        {"right monitor primary", true, kBlue, kBlue, kRed},
        {"no monitor primary", false, kRed, kRed, kBlue},
    };
    for (const auto& s : setups) {
        VirtualScreen screen("3840x1080");
        ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
        // The whole wide screen as the server's one monitor first.
        const auto whole = ok_still(0, 160);
        EXPECT_EQ(whole.width, 160) << s.what;
        EXPECT_EQ(whole.height, 45) << s.what;

        screen.paint(0, 0, 1920, 1080, kRed);
        screen.paint(1920, 0, 1920, 1080, kBlue);
        screen.add_monitor("LEFT", 0, 0, 1920, 1080, false, true);
        screen.add_monitor("RIGHT", 1920, 0, 1920, 1080, s.right_is_primary);
        const std::pair<std::uint32_t, unsigned long> cases[] = {{7, s.beyond}, {0, s.first}, {1, s.second}};
        for (const auto& [index, colour] : cases) {
            const auto image = ok_still(index, 1920);
            ASSERT_EQ(image.width, 1920) << s.what << ", index " << index;
            EXPECT_EQ(image.height, 1080);
            const auto centre = test::pixel_at(image, 960, 540);
            const auto wanted = test::Rgb{colour == kRed ? 255 : 0, 0, colour == kBlue ? 255 : 0};
            EXPECT_NEAR(centre.r, wanted.r, 24) << s.what << ", index " << index;
            EXPECT_NEAR(centre.b, wanted.b, 24) << s.what << ", index " << index;
        }
    }
}

TEST_F(ScreenStillsTest, SeveralStillsAtOnce) {
    VirtualScreen screen("1920x1080");
    ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
    std::vector<std::future<test::CallResult>> calls;
    for (int i = 0; i < 6; ++i)
        calls.push_back(std::async(std::launch::async, [&, i] { return still(0, 320 * (i + 1)); }));
    for (int i = 0; i < 6; ++i) {
        const auto r = calls[i].get();
        ASSERT_TRUE(r.ok) << r.error();
        const auto image = test::decode_jpeg_data_url(r.value.get<std::string>());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 320 * (i + 1));
    }
}

TEST_F(ScreenStillsTest, FailuresOfTheScreen) {
    ::setenv("DISPLAY", ":9999", 1);
    EXPECT_EQ(still(0, 1280).error(), "screen_list_failed: cannot open the X display");

    // A monitor declared past the screen's edge: the capture fails, and the
    // client lives on to answer the next call.
    VirtualScreen screen("2560x1440");
    ASSERT_TRUE(screen.ready()) << "Xvfb did not start";
    screen.add_monitor("BEYOND", 2000, 0, 1920, 1080, true);
    EXPECT_EQ(still(0, 1280).error(), "capture_failed: monitor 1920x1080+2000+0 lies outside the 2560x1440 screen");
    EXPECT_EQ(ok_still(1, 1280).width, 1280);
}

TEST_F(ScreenStillsTest, ArgumentsRefusedBeforeAnyCapture) {
    ::setenv("DISPLAY", ":9999", 1);
    struct Case {
        json args;
        std::string error;
    };
    const Case cases[] = {
        {{{"monitorIndex", -1}, {"maxWidth", 1280}},
         "invalid args `monitorIndex` for command `capture_monitor_jpeg`: invalid value: integer `-1`, expected u32"},
        {{{"monitorIndex", 2.5}, {"maxWidth", 1280}},
         "invalid args `monitorIndex` for command `capture_monitor_jpeg`: invalid type: floating point `2.5`, "
         "expected u32"},
        {{{"monitorIndex", 4294967296}, {"maxWidth", 1280}},
         "invalid args `monitorIndex` for command `capture_monitor_jpeg`: invalid value: integer `4294967296`, "
         "expected u32"},
        {{{"monitorIndex", "0"}, {"maxWidth", 1280}},
         "invalid args `monitorIndex` for command `capture_monitor_jpeg`: invalid type: string \"0\", expected u32"},
        {{{"monitorIndex", 0}, {"maxWidth", -5}},
         "invalid args `maxWidth` for command `capture_monitor_jpeg`: invalid value: integer `-5`, expected u32"},
        {{{"monitorIndex", 0}},
         "invalid args `maxWidth` for command `capture_monitor_jpeg`: command capture_monitor_jpeg missing required "
         "key maxWidth"},
        {{{"maxWidth", 1280}},
         "invalid args `monitorIndex` for command `capture_monitor_jpeg`: command capture_monitor_jpeg missing "
         "required key monitorIndex"},
    };
    for (const auto& c : cases) {
        const auto r = test::call(*backend_, "capture_monitor_jpeg", c.args);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_EQ(r.error(), c.error);
    }
}

}  // namespace
}  // namespace qzn
