/*
 * Tests the command-line reading. They cover which arguments turn on the demo and screenshot
 * modes, how the screenshot path and sizes are taken, the unsigned reader the sizes go through,
 * the UTF-8 check, and the two screenshot cameras.
 */
#include <gtest/gtest.h>

#include "main/app_main.hpp"
#include "main/command_line.hpp"

namespace thornmere {
namespace {

// Each size parse_u32 rejects falls back to its own default, 1280 wide or 720 high. "abc" and "-5"
// give 1280 x 720, while "4294967296" (one past the 32-bit maximum) gives width 1280 and keeps
// height 600. A leading "+" or leading zeros still read, and 0 is taken as a height.
TEST(CommandLine, ModesPathsAndSizes) {
    struct Case {
        std::vector<std::string> args;
        bool demo;
        std::optional<ShotRequest> shot;
    };
    // Every argument is scanned, the first one included, as the last case shows.
    const Case cases[] = {
        {{"game"}, false, std::nullopt},
        {{"game", "--shot"}, false, ShotRequest{"preview.png", 1280, 720}},
        {{"game", "--shot", "out.png", "800"}, false, ShotRequest{"out.png", 800, 720}},
        {{"game", "--shot", "out.png", "abc", "-5"}, false, ShotRequest{"out.png", 1280, 720}},
        {{"game", "--shot", "out.png", "+640", "+480"}, false, ShotRequest{"out.png", 640, 480}},
        {{"game", "--shot", "out.png", "4294967296", "600"}, false, ShotRequest{"out.png", 1280, 600}},
        {{"game", "--shot", "out.png", "007", "9"}, false, ShotRequest{"out.png", 7, 9}},
        {{"game", "--shot", "out.png", "4294967295", "0"}, false, ShotRequest{"out.png", 4294967295u, 0}},
        // The path is taken whatever it holds, and still counts as the demo option.
        {{"game", "--shot", "--quorvane"}, true, ShotRequest{"--quorvane", 1280, 720}},
        {{"game", "--quorvane", "--shot", "a.png", "10", "20"}, true, ShotRequest{"a.png", 10, 20}},
        {{"game", "--shot", "a.png", "10", "20", "--quorvane"}, true, ShotRequest{"a.png", 10, 20}},
        // Only the first "--shot" counts.
        {{"game", "--shot", "a.png", "--shot", "b.png"}, false, ShotRequest{"a.png", 1280, 720}},
        // Whole, case-sensitive matches only.
        {{"game", "--SHOT", "a.png"}, false, std::nullopt},
        {{"game", "--shot=a.png"}, false, std::nullopt},
        {{"game", "--quorvane"}, true, std::nullopt},
        {{"--shot", "x.png"}, false, ShotRequest{"x.png", 1280, 720}},  // the program path takes part too
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse_command_line(c.args);
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(cl.demo, c.demo) << where;
        // Checked with ASSERT so that *cl.shot below is never read when no request was made.
        ASSERT_EQ(cl.shot.has_value(), c.shot.has_value()) << where;
        if (c.shot) {
            EXPECT_EQ(*cl.shot, *c.shot) << where;
        }
    }
}

// Only an optional single "+" followed by decimal digits is read. Spaces, other characters, a hex
// prefix and values above 4294967295 are refused. Leading zeros do not count toward overflow.
TEST(CommandLine, UnsignedReading) {
    for (const char* bad : {"", "+", "-5", "++5", " 5", "5 ", "5x", "0x10", "4294967296", "99999999999999999999"}) {
        EXPECT_EQ(parse_u32(bad), std::nullopt) << '"' << bad << '"';
    }
    EXPECT_EQ(parse_u32("0"), 0u);
    EXPECT_EQ(parse_u32("+0"), 0u);
    EXPECT_EQ(parse_u32("0004294967295"), 4294967295u);
}

TEST(CommandLine, Utf8Validity) {
    EXPECT_TRUE(is_valid_utf8("plain.png"));
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8C\xB2"));
    // Each of these byte sequences is one that the UTF-8 standard forbids.
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(is_valid_utf8(bad));
    }
}

// Both cameras look at the same target. The flag changes only yaw, pitch and distance, pulling the
// camera back from 82 to 152.
TEST(CommandLine, ScreenshotCameras) {
    EXPECT_EQ(screenshot_camera(false), (OrbitCamera{{192.0f, 17.0f, 188.0f}, 0.72f, 0.68f, 82.0f, 32.0f}));
    EXPECT_EQ(screenshot_camera(true), (OrbitCamera{{192.0f, 17.0f, 188.0f}, 0.68f, 0.74f, 152.0f, 32.0f}));
}

}  // namespace
}  // namespace thornmere
