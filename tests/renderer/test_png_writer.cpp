#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "renderer/png_writer.hpp"
#include "slot_files.hpp"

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
    const slot_files::ScratchDir dir("thornmere-png");
    const fs::path path = dir.path / "roundtrip.png";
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
}

uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Splits a PNG file into its chunks, checking the signature and every chunk's CRC-32.
std::vector<PngChunk> split_chunks(const std::vector<uint8_t>& bytes) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(bytes.size() >= 8 && std::equal(signature, signature + 8, bytes.begin()));
    std::vector<PngChunk> chunks;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = be32(bytes.data() + at);
        if (at + 12 + length > bytes.size()) break;
        PngChunk c;
        c.type.assign(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        c.data.assign(bytes.begin() + at + 8, bytes.begin() + at + 8 + length);
        const uLong crc = crc32(0, bytes.data() + at + 4, length + 4);
        EXPECT_EQ(be32(bytes.data() + at + 8 + length), static_cast<uint32_t>(crc)) << c.type;
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    EXPECT_EQ(at, bytes.size()) << "trailing bytes after the last chunk";
    return chunks;
}

// Pictures of several shapes, each written, checked chunk by chunk, and decoded by libpng
// back to the very same bytes: smooth gradients, noise that does not compress (many IDAT
// chunks), a flat picture, and sides that are not multiples of anything.
TEST(Screenshot, PngDecodesToIdenticalPixelsWithSubOnEveryRow) {
    struct Case {
        uint32_t w, h;
        int pattern;  // 0 gradient, 1 noise, 2 flat
    };
    const Case cases[] = {{1, 1, 0}, {17, 3, 1}, {16, 16, 2}, {333, 211, 0}, {1280, 720, 1}, {1366, 800, 0}};
    const slot_files::ScratchDir dir("thornmere-png");
    const fs::path path = dir.path / "cases.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " pattern " + std::to_string(c.pattern));
        std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h * 4);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < px.size(); ++i) {
            const size_t x = i / 4 % c.w, y = i / 4 / c.w;
            if (c.pattern == 0) px[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : x * (i % 4 + 1) + y * 3);
            if (c.pattern == 1) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                px[i] = static_cast<uint8_t>(state >> 32);
            }
            if (c.pattern == 2) px[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 90 + i % 4);
        }
        ASSERT_EQ(write_png_file(path.string(), px.data(), c.w, c.h), std::nullopt);
        const auto bytes = read_file(path);
        const auto chunks = split_chunks(bytes);
        ASSERT_GE(chunks.size(), 3u);
        ASSERT_EQ(chunks.front().type, "IHDR");
        ASSERT_EQ(chunks.front().data.size(), 13u);
        EXPECT_EQ(be32(chunks.front().data.data()), c.w);
        EXPECT_EQ(be32(chunks.front().data.data() + 4), c.h);
        EXPECT_EQ(std::vector<uint8_t>(chunks.front().data.begin() + 8, chunks.front().data.end()),
                  (std::vector<uint8_t>{8, 6, 0, 0, 0}));  // 8-bit RGBA, deflate, filter 0, no interlace
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
        std::vector<uint8_t> zdata;
        for (size_t i = 1; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].type, "IDAT");
            zdata.insert(zdata.end(), chunks[i].data.begin(), chunks[i].data.end());
        }
        // The zlib stream inflates to one filter byte per row, each of them Sub (1).
        const size_t stride = static_cast<size_t>(c.w) * 4 + 1;
        std::vector<uint8_t> raw(stride * c.h + 1);
        uLongf raw_len = raw.size();
        ASSERT_EQ(uncompress(raw.data(), &raw_len, zdata.data(), zdata.size()), Z_OK);
        ASSERT_EQ(raw_len, stride * c.h);
        int not_sub = 0;
        for (uint32_t r = 0; r < c.h; ++r) not_sub += raw[r * stride] != 1;
        EXPECT_EQ(not_sub, 0);

        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
        EXPECT_EQ(image.width, c.w);
        EXPECT_EQ(image.height, c.h);
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
        EXPECT_TRUE(back == px);
    }
}

TEST(Screenshot, InvalidSizeIsRefusedBeforeTheFileIsTouched) {
    const slot_files::ScratchDir dir("thornmere-png");
    const fs::path path = dir.path / "invalid.png";
    const uint8_t px[4] = {};
    for (auto [w, h] : {std::pair{0u, 16u}, std::pair{16u, 0u}, std::pair{0x80000000u, 1u}}) {
        EXPECT_EQ(write_png_file(path.string(), px, w, h), std::optional<std::string>("Invalid IHDR data")) << w << "x" << h;
    }
    EXPECT_FALSE(fs::exists(path));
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
