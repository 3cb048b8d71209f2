#pragma once
// Screenshot read-back conversion and the PNG encoder. Pure CPU code, no GL.

#include <cstdint>
#include <optional>
#include <string>

#include "voxel_grid/os_error.hpp"
#include <vector>

namespace thornmere {

// Row pitch of the read-back buffer: width * 4 padded up to a multiple of 256 bytes.
// 64-bit so a huge width cannot wrap.
uint64_t screenshot_bytes_per_row(uint32_t width);

// Converts padded read-back rows into tight RGBA rows, top row first.
// `src` holds `height` rows of `bytes_per_row` bytes. With `bottom_up` the source rows run
// from the bottom of the picture (as GL reads them) and are flipped. With `bgra` the source
// pixels are B, G, R, A and red and blue are exchanged. Every alpha byte becomes 255.
std::vector<uint8_t> convert_readback_rows(const uint8_t* src, uint64_t bytes_per_row, uint32_t width,
                                           uint32_t height, bool bgra, bool bottom_up);

// Writes an 8-bit RGBA, non-interlaced PNG (igzip at its fast level, Sub filter on every row)
// through an 8 KiB buffered file. Returns an error text on failure, including a failure to
// flush or close the file after the image data was written.
std::optional<std::string> write_png_file(const std::string& path, const uint8_t* rgba, uint32_t width,
                                          uint32_t height);

}  // namespace thornmere
