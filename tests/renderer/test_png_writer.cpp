#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "renderer/png_writer.hpp"

namespace thornmere {
namespace {

namespace fs = std::filesystem;

TEST(Screenshot, BytesPerRowPadsTo256) {
    EXPECT_EQ(screenshot_bytes_per_row(1280), 5120u);
    EXPECT_EQ(screenshot_bytes_per_row(1000), 4096u);
    EXPECT_EQ(screenshot_bytes_per_row(16), 256u);
    EXPECT_EQ(screenshot_bytes_per_row(65), 512u);
    // No 32-bit wrap for a width near the u32 limit.
    EXPECT_EQ(screenshot_bytes_per_row(4294967295u), 17179869184u);
}

TEST(Screenshot, ReadbackRowsFlipSwapAndOpaque) {
    // 2 x 2 picture in 256-byte padded rows; source row 0 is the picture's bottom.
    const uint64_t pitch = 256;
    std::vector<uint8_t> src(pitch * 2, 0xEE);
    const uint8_t bottom[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t top[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    std::copy(bottom, bottom + 8, src.begin());
    std::copy(top, top + 8, src.begin() + pitch);

    const auto rgba = convert_readback_rows(src.data(), pitch, 2, 2, false, true);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{11, 12, 13, 255, 15, 16, 17, 255, 1, 2, 3, 255, 5, 6, 7, 255}));

    const auto bgra = convert_readback_rows(src.data(), pitch, 2, 2, true, false);
    EXPECT_EQ(bgra, (std::vector<uint8_t>{3, 2, 1, 255, 7, 6, 5, 255, 13, 12, 11, 255, 17, 16, 15, 255}));
}

std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Screenshot, PngRoundTripAndHeader) {
    const fs::path path = fs::temp_directory_path() / "thornmere_png_roundtrip.png";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(100000, 'x');  // an existing, longer file is overwritten from the start
    }
    const uint32_t w = 1280, h = 720;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + i / 5120);
    ASSERT_EQ(write_png_file(path.string(), px.data(), w, h), std::nullopt);

    const auto bytes = read_file(path);
    ASSERT_GT(bytes.size(), 33u);
    const uint8_t ihdr[] = {0, 0, 0x05, 0x00, 0, 0, 0x02, 0xD0, 8, 6, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(ihdr), std::end(ihdr), bytes.begin() + 16));
    const uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_TRUE(std::equal(std::begin(iend), std::end(iend), bytes.end() - 8));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, px);
    fs::remove(path);
}

TEST(Screenshot, FileErrorsAreReported) {
    const uint8_t px[16 * 16 * 4] = {};
    // A folder that does not exist: the system's message and nothing written.
    const auto missing = write_png_file("/nonexistent-dir-thornmere/x.png", px, 16, 16);
    ASSERT_TRUE(missing.has_value());
    EXPECT_NE(missing->find("(os error 2)"), std::string::npos) << *missing;

    // The whole small PNG fits in the write buffer, so a full disk only shows when the file is
    // flushed and closed; that must still be an error, not a saved picture.
    const auto full = write_png_file("/dev/full", px, 16, 16);
    ASSERT_TRUE(full.has_value());
    EXPECT_NE(full->find("(os error 28)"), std::string::npos) << *full;

    // A picture bigger than the buffer fails while encoding.
    std::vector<uint8_t> big(512 * 512 * 4);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const auto full_big = write_png_file("/dev/full", big.data(), 512, 512);
    ASSERT_TRUE(full_big.has_value());
    EXPECT_NE(full_big->find("(os error 28)"), std::string::npos) << *full_big;
}

}  // namespace
}  // namespace thornmere
