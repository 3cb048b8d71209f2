#include "renderer/png_writer.hpp"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "voxel_grid/vector_state.hpp"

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

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The largest width or height a PNG header can carry.
constexpr uint32_t PNG_MAX_SIDE = 0x7fffffffu;
// Rows filtered per deflate call: large enough that igzip runs in long stretches, small
// enough that the filtered copy stays in cache on its way into the compressor.
constexpr size_t FILTER_BATCH_BYTES = 256 * 1024;
// Compressed bytes per IDAT chunk.
constexpr size_t IDAT_BYTES = 64 * 1024;

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Writes through the 8 KiB buffered file; the first failure is kept and later writes are
// skipped, so the caller reports the system's message for the write that failed.
class ChunkWriter {
public:
    explicit ChunkWriter(std::FILE* file) : file_(file) {}

    void raw(const uint8_t* data, size_t length) {
        if (error_ != 0 || length == 0) return;
        errno = 0;
        if (std::fwrite(data, 1, length, file_) != length) error_ = errno != 0 ? errno : EIO;
    }

    // Length, type, data, CRC-32 over type and data.
    void chunk(const char type[4], const uint8_t* data, size_t length) {
        uint8_t head[8];
        put_be32(head, static_cast<uint32_t>(length));
        std::memcpy(head + 4, type, 4);
        uint32_t crc = crc32_gzip_refl(0, head + 4, 4);
        if (length != 0) crc = crc32_gzip_refl(crc, data, length);
        uint8_t tail[4];
        put_be32(tail, crc);
        raw(head, sizeof head);
        raw(data, length);
        raw(tail, sizeof tail);
    }

    int error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

// Filter type 1 (Sub) on one row: the filter byte, then each byte minus the byte of the
// pixel to its left (4 bytes back), modulo 256.
void sub_filter_row(const uint8_t* row, size_t row_bytes, uint8_t* out) {
    out[0] = 1;
    const size_t head = row_bytes < 4 ? row_bytes : 4;
    std::memcpy(out + 1, row, head);
    for (size_t i = 4; i < row_bytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - row[i - 4]);
}

// Image data: every row Sub-filtered, deflated by igzip at its fast level inside a zlib
// wrapper, cut into IDAT chunks. Returns an error text, or an empty string on success
// (a failed write is left in the writer for the caller).
std::string encode_image_data(ChunkWriter& out, const uint8_t* rgba, uint32_t width, uint32_t height) {
    clear_upper_vector_state();  // the picture was just read back from the GPU
    const size_t row_bytes = static_cast<size_t>(width) * 4u;
    const size_t filtered_bytes = row_bytes + 1;
    const size_t rows_per_batch = std::max<size_t>(1, FILTER_BATCH_BYTES / filtered_bytes);
    // A batch is handed to igzip in one call, whose input length is 32-bit.
    if (filtered_bytes > 0xffffffffu) return "PNG row too large to compress";

    std::vector<uint8_t> level_buf;
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> compressed;
    // The stream keeps its history window inside: too large for a thread's stack.
    std::unique_ptr<isal_zstream> state;
    try {
        state = std::make_unique<isal_zstream>();
        level_buf.resize(ISAL_DEF_LVL1_DEFAULT);
        filtered.resize(rows_per_batch * filtered_bytes);
        compressed.resize(IDAT_BYTES);
    } catch (const std::bad_alloc&) {
        return "out of memory creating the PNG encoder";
    }

    isal_zstream& stream = *state;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = level_buf.data();
    stream.level_buf_size = static_cast<uint32_t>(level_buf.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.flush = NO_FLUSH;
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uint32_t>(compressed.size());

    uint32_t row = 0;
    do {
        const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(rows_per_batch, height - row));
        for (uint32_t r = 0; r < rows; ++r) {
            sub_filter_row(rgba + static_cast<size_t>(row + r) * row_bytes, row_bytes,
                           filtered.data() + static_cast<size_t>(r) * filtered_bytes);
        }
        row += rows;
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uint32_t>(static_cast<size_t>(rows) * filtered_bytes);
        stream.end_of_stream = row == height ? 1 : 0;
        for (;;) {
            const int rc = isal_deflate(&stream);
            if (rc != COMP_OK) return "PNG compression failed (igzip error " + std::to_string(rc) + ")";
            const bool finished = stream.end_of_stream && stream.internal_state.state == ZSTATE_END;
            if (stream.avail_out == 0 || (finished && stream.avail_out != compressed.size())) {
                out.chunk("IDAT", compressed.data(), compressed.size() - stream.avail_out);
                if (out.error() != 0) return {};
                stream.next_out = compressed.data();
                stream.avail_out = static_cast<uint32_t>(compressed.size());
            }
            if (finished) break;
            if (stream.avail_in == 0 && !stream.end_of_stream) break;
        }
    } while (row < height);
    return {};
}

}  // namespace

std::optional<std::string> write_png_file(const std::string& path, const uint8_t* rgba, uint32_t width,
                                          uint32_t height) {
    // Checked before the file is touched, as the header would be invalid.
    if (width == 0 || height == 0 || width > PNG_MAX_SIDE || height > PNG_MAX_SIDE)
        return std::string("Invalid IHDR data");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return os_error_text(errno);
    // 8 KiB buffered writer; the buffer must outlive every write to the file.
    static thread_local char buffer[8192];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);

    ChunkWriter out(file);
    out.raw(PNG_SIGNATURE, sizeof PNG_SIGNATURE);
    // IHDR: width, height, bit depth 8, colour type 6 (RGBA), compression 0, filter 0,
    // interlace 0.
    uint8_t ihdr[13];
    put_be32(ihdr, width);
    put_be32(ihdr + 4, height);
    ihdr[8] = 8;
    ihdr[9] = 6;
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = 0;
    out.chunk("IHDR", ihdr, sizeof ihdr);
    std::string encode_error;
    if (out.error() == 0) encode_error = encode_image_data(out, rgba, width, height);
    if (encode_error.empty()) out.chunk("IEND", nullptr, 0);

    // The last buffered bytes reach the file only here: a full disk shows up now, and a
    // picture cut short must not be reported as saved.
    errno = 0;
    const bool flush_failed = std::fflush(file) != 0 || std::ferror(file) != 0;
    const int flush_errno = errno;
    errno = 0;
    const bool close_failed = std::fclose(file) != 0;
    const int close_errno = errno;
    if (!encode_error.empty()) return encode_error;
    if (out.error() != 0) return os_error_text(out.error());
    if (flush_failed) return os_error_text(flush_errno != 0 ? flush_errno : EIO);
    if (close_failed) return os_error_text(close_errno != 0 ? close_errno : EIO);
    return std::nullopt;
}

}  // namespace thornmere
