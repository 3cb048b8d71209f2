/*
 * Mutates a valid save text at random and feeds it to read_save_data. Each refusal must carry a
 * message and a line, and each accepted text must write out, read back and write out to identical
 * text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "save_game/save_data.hpp"

namespace thornmere {
namespace {

// Seed with each record list non-empty and edge values: escaped characters in the name, a tiny
// float, negatives, the i32 maximum and a negative zero.
std::string seed_text() {
    SaveData d;
    d.settlement_name = "Fuzz \"town\" \xC3\xA9\t";
    d.day = 12;
    d.time_of_day = 0.000123f;
    d.resources = {1, -2, 3, 4, 5, 6, 7, 8, 9, 2147483647};
    d.kingdoms.push_back({1, "A", "B", "C", Relation::Vassal, -4, 99, 1.5e13f});
    d.buildings.push_back({BuildingKind::Windmill, -3, 400, false});
    d.villagers.push_back({"Ana", "Ash", 1, 30, Job::Miner, 12.5f, -0.0f});
    return write_save_data_text(d);
}

// Mutated save texts and random bytes: the reader must never crash, and any text it accepts
// must survive a write-read cycle unchanged.
TEST(SaveReaderFuzz, MutatedTextsNeverCrashAndAcceptedOnesRoundTrip) {
    const std::string seed = seed_text();
    // Mutation characters are JSON punctuation, digits, letters of the literals, escape fragments
    // and a few raw bytes outside printable ASCII.
    const std::string alphabet = "{}[]:,\"\\ \n\t-+.0123456789eEtrufalsenul\xC3\xA9\xFF\x01uD800";
    std::mt19937 rng(12345);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int accepted = 0;
    for (int iter = 0; iter < 200000 && std::chrono::steady_clock::now() < deadline; ++iter) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(pick(4));
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = pick(text.size());
            // There are five edits: overwrite a byte, insert one, erase 1 to 8 bytes, cut the text
            // at the index, or copy a slice of up to 39 bytes from elsewhere to the index; erase
            // and substr clamp at the end.
            switch (pick(5)) {
                case 0: text[at] = alphabet[pick(alphabet.size())]; break;
                case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
                case 2: text.erase(at, 1 + pick(8)); break;
                case 3: text.resize(at); break;
                default: text.insert(at, text.substr(pick(text.size()), pick(40))); break;
            }
        }
        // Every tenth iteration swaps in 0 to 63 alphabet characters, empty text included.
        if (iter % 10 == 0) {
            text.clear();
            for (std::size_t n = pick(64); n > 0; --n) text += alphabet[pick(alphabet.size())];
        }
        const JsonResult<SaveData> r = read_save_data(text);
        if (!r.ok()) {
            ASSERT_FALSE(r.error.message.empty());
            ASSERT_GE(r.error.line, 1u);
            continue;
        }
        ++accepted;
        const std::string written = write_save_data_text(*r.value);
        // Every accepted record is finite, so whatever is written from it loads again.
        const JsonResult<SaveData> again = read_save_data(written);
        ASSERT_TRUE(again.ok()) << again.error.text() << "\n" << text;
        ASSERT_EQ(write_save_data_text(*again.value), written) << text;
    }
    // Fails if mutations were so harsh that the round-trip branch never ran.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace thornmere
