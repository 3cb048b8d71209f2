// Runs every finite f32 through the save writer and the save reader, on all cores. Too slow
// for the test run (minutes); run by hand after touching the number writer or reader.
// Checks for each value: the text reads back bit for bit through the reader, and no text with
// one significant digit fewer would have (so none shorter would: the texts that read back
// form one run of decimals around the value). Exit status 0 when every value passes.
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "save_game/json_reader.hpp"
#include "save_game/json_writer.hpp"

namespace thornmere {
namespace {

bool reads_back(const std::string& text, float v) {
    JsonReader reader(text);
    try {
        const float back = reader.read_f32();
        reader.finish();
        return std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(v);
    } catch (const JsonFailure&) {
        return false;
    }
}

// Significant digits of a number text in the file's notation ("0.00125" -> 3, "1.5e+13" -> 2).
int significant_digits(const std::string& text) {
    int count = 0, pending_zeros = 0;
    bool started = false;
    for (char c : text) {
        if (c == 'e') break;
        if (c < '0' || c > '9') continue;
        if (c == '0') {
            if (started) ++pending_zeros;
            continue;
        }
        started = true;
        count += pending_zeros + 1;
        pending_zeros = 0;
    }
    return count == 0 ? 1 : count;
}

// Whether any decimal of `k` significant digits reads back as `v`: the correctly rounded one
// and its two neighbours cover both decimals that bracket the value.
bool shorter_text_reads_back(float v, int k) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(std::fabs(v)), std::chars_format::scientific, k - 1);
    const std::string sci(buf, res.ptr);
    uint64_t mantissa = 0;
    std::size_t e_at = sci.find('e');
    for (std::size_t i = 0; i < e_at; ++i)
        if (sci[i] != '.') mantissa = mantissa * 10 + static_cast<uint64_t>(sci[i] - '0');
    const int exp = std::stoi(sci.substr(e_at + 1)) - (k - 1);
    for (int64_t delta : {-1, 0, 1}) {
        const int64_t m = static_cast<int64_t>(mantissa) + delta;
        if (m <= 0) continue;
        std::string text = v < 0 ? "-" : "";
        text += std::to_string(m);
        text += 'e';
        text += std::to_string(exp);
        if (reads_back(text, v)) return true;
    }
    return false;
}

struct Tally {
    uint64_t values = 0, failures = 0, not_shortest = 0, differs_from_float_shortest = 0, longer = 0;
};

}  // namespace
}  // namespace thornmere

// Optional arguments: the first bit pattern and how many to check (hexadecimal), for a quick
// partial run; by default all 2^32 patterns.
int main(int argc, char** argv) {
    using namespace thornmere;
    const uint64_t range_first = argc > 2 ? std::strtoull(argv[1], nullptr, 16) : 0;
    const uint64_t range_end = argc > 2 ? std::min<uint64_t>(range_first + std::strtoull(argv[2], nullptr, 16), uint64_t{1} << 32)
                                        : uint64_t{1} << 32;
    const auto start = std::chrono::steady_clock::now();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr uint64_t BLOCK = 1u << 20;
    std::atomic<uint64_t> next_block{range_first};
    std::mutex report_lock;
    Tally total;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            Tally mine;
            std::string text, plain;
            for (;;) {
                const uint64_t first = next_block.fetch_add(BLOCK);
                if (first >= range_end) break;
                for (uint64_t bits = first; bits < std::min(first + BLOCK, range_end); ++bits) {
                    const float v = std::bit_cast<float>(static_cast<uint32_t>(bits));
                    if (!std::isfinite(v)) continue;
                    ++mine.values;
                    text.clear();
                    append_json_f32(text, v);
                    const bool ok = reads_back(text, v);
                    const int k = significant_digits(text);
                    const bool shortest = v == 0.0f || k == 1 || !shorter_text_reads_back(v, k - 1);
                    plain.clear();
                    append_f32_notation(plain, shortest_digits(v));
                    if (plain != text) ++mine.differs_from_float_shortest;
                    if (text.size() > plain.size()) ++mine.longer;
                    if (!ok) ++mine.failures;
                    if (!shortest) ++mine.not_shortest;
                    if (!ok || !shortest || plain != text) {
                        std::lock_guard<std::mutex> lock(report_lock);
                        std::printf("0x%08" PRIx64 " -> %s (plain shortest %s): %s\n", bits, text.c_str(), plain.c_str(),
                                    !ok ? "does not read back" : !shortest ? "a shorter text reads back" : "ok");
                    }
                }
            }
            std::lock_guard<std::mutex> lock(report_lock);
            total.values += mine.values;
            total.failures += mine.failures;
            total.not_shortest += mine.not_shortest;
            total.differs_from_float_shortest += mine.differs_from_float_shortest;
            total.longer += mine.longer;
        });
    }
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("finite f32 values: %" PRIu64 "\nnot read back: %" PRIu64 "\nnot shortest: %" PRIu64
                "\ntext differs from the plain float shortest: %" PRIu64 " (longer: %" PRIu64 ")\nthreads: %u, %.1f s\n",
                total.values, total.failures, total.not_shortest, total.differs_from_float_shortest, total.longer,
                threads, seconds);
    return total.failures == 0 && total.not_shortest == 0 ? 0 : 1;
}
