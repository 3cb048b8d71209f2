#include "renderer/png_writer.hpp"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace thornmere {

uint64_t screenshot_bytes_per_row(uint32_t width) {
    return (static_cast<uint64_t>(width) * 4u + 255u) / 256u * 256u;
}

std::vector<uint8_t> convert_readback_rows(const uint8_t* src, uint64_t bytes_per_row, uint32_t width,
                                           uint32_t height, bool bgra, bool bottom_up) {
    const size_t row_bytes = static_cast<size_t>(width) * 4u;
    std::vector<uint8_t> out(row_bytes * height);
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t src_row = bottom_up ? height - 1u - r : r;
        const uint8_t* s = src + static_cast<size_t>(src_row) * bytes_per_row;
        uint8_t* d = out.data() + static_cast<size_t>(r) * row_bytes;
        if (bgra) {
            for (uint32_t x = 0; x < width; ++x) {
                d[4 * x + 0] = s[4 * x + 2];
                d[4 * x + 1] = s[4 * x + 1];
                d[4 * x + 2] = s[4 * x + 0];
                d[4 * x + 3] = 255;
            }
        } else {
            std::memcpy(d, s, row_bytes);
            for (uint32_t x = 0; x < width; ++x) d[4 * x + 3] = 255;
        }
    }
    return out;
}

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

// libpng reports errors by longjmp; everything between setjmp and the jump is plain C data
// so no destructor is skipped.
struct PngErrorState {
    std::jmp_buf jump;
    char message[256];
};

void png_error_to_state(png_structp png, png_const_charp msg) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", msg ? msg : "PNG encoding failed");
    std::longjmp(state->jump, 1);
}

void png_warning_ignored(png_structp, png_const_charp) {}

void png_write_to_file(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length) {
        // png_error jumps away: the message must not live in an object with a destructor.
        const int err = errno != 0 ? errno : EIO;
        char message[200];
        std::snprintf(message, sizeof message, "%s (os error %d)", std::strerror(err), err);
        png_error(png, message);
    }
}

void png_flush_file(png_structp) {
    // Flushing happens once, when the file is closed, where its failure is reported.
}

// Returns false with state.message filled on failure.
bool encode_png(std::FILE* file, const uint8_t* rgba, uint32_t width, uint32_t height, PngErrorState& state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_error_to_state, png_warning_ignored);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory creating the PNG encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(state.message, sizeof state.message, "out of memory creating the PNG encoder");
        return false;
    }
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, png_write_to_file, png_flush_file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, Z_BEST_SPEED);
    // Run-length matching: with the Sub filter a game frame is mostly runs, and this is
    // several times quicker than the default matcher at a similar size.
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    const size_t row_bytes = static_cast<size_t>(width) * 4u;
    for (uint32_t r = 0; r < height; ++r) {
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(r) * row_bytes));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<std::string> write_png_file(const std::string& path, const uint8_t* rgba, uint32_t width,
                                          uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return os_error_text(errno);
    // 8 KiB buffered writer; the buffer must outlive every write to the file.
    static thread_local char buffer[8192];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);

    PngErrorState state{};
    const bool encoded = encode_png(file, rgba, width, height, state);
    // The last buffered bytes reach the file only here: a full disk shows up now, and a
    // picture cut short must not be reported as saved.
    errno = 0;
    const bool flush_failed = std::fflush(file) != 0 || std::ferror(file) != 0;
    const int flush_errno = errno;
    errno = 0;
    const bool close_failed = std::fclose(file) != 0;
    const int close_errno = errno;
    if (!encoded) return std::string(state.message);
    if (flush_failed) return os_error_text(flush_errno != 0 ? flush_errno : EIO);
    if (close_failed) return os_error_text(close_errno != 0 ? close_errno : EIO);
    return std::nullopt;
}

}  // namespace thornmere
