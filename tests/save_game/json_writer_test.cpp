/*
 * Checks the save writer's JSON text against the save reader. An f32 must come out short, yet read
 * back to the same bits through the reader. Strings escape only what JSON needs, a small game has
 * an exact pretty layout, and a written save reads back field for field and rewrites to the same
 * bytes. The helpers f32_text and read_back wrap append_json_f32 and JsonReader so a test can
 * round-trip one number. A length limit given to write_save_data_text stops the layout early, and
 * non-finite floats are written as null, which the reader refuses.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "save_game/json_reader.hpp"
#include "save_game/json_writer.hpp"
#include "save_game/save_data.hpp"

namespace thornmere {
namespace {

std::string f32_text(float v) {
    std::string s;
    // append_json_f32 appends to the string it is given, so starting from an empty string yields
    // the text of exactly one number.
    append_json_f32(s, v);
    return s;
}

TEST(SaveWriter, F32TextIsShortestWithTheFileNotation) {
    const float inf = std::numeric_limits<float>::infinity();
    // Integral values keep a trailing ".0" and negative zero keeps its sign. Here 1e-6 and 1e12
    // stay in plain notation while 1e-7 becomes "1e-7" and 1e13 becomes "1e+13", with a signed
    // exponent only when positive. NaN and both infinities become null.
    const std::vector<std::pair<float, std::string>> cases = {
        {30.0f, "30.0"},          {10.5f, "10.5"},        {189.25f, "189.25"},   {0.0f, "0.0"},
        {-0.0f, "-0.0"},          {1e-6f, "0.000001"},    {1e-7f, "1e-7"},       {1.5e13f, "1.5e+13"},
        {1e13f, "1e+13"},         {1e12f, "1000000000000.0"}, {0.1f, "0.1"},    {-2.5e-3f, "-0.0025"},
        {16777216.0f, "16777216.0"}, {3.4028235e38f, "3.4028235e+38"},          {1e-45f, "1e-45"},
        {1.234e-7f, "1.234e-7"},  {std::nanf(""), "null"}, {inf, "null"},       {-inf, "null"},
    };
    // Streaming v into the failure message shows which case differs.
    for (const auto& [v, text] : cases) EXPECT_EQ(f32_text(v), text) << v;
}

// What the save reader makes of a number text in an f32 field.
float read_back(const std::string& text) {
    JsonReader reader(text);
    const float v = reader.read_f32();
    reader.finish();
    return v;
}

// Comparing bit patterns rather than float values tells -0.0 from 0.0 and fails on a one-step
// difference that == on close values would still catch but not name.
uint32_t bits_of(float v) { return std::bit_cast<uint32_t>(v); }

TEST(SaveWriter, F32TextSurvivesTheReadersDoubleRounding) {
    // The plain shortest digits of these read back one step away through the reader's double:
    // "7.038531e-26" lies within a double's rounding of the midpoint to the next float.
    for (const auto& [bits, text] : std::vector<std::pair<uint32_t, std::string>>{
             {0x15ae43fdu, "7.0385307e-26"}, {0x95ae43fdu, "-7.0385307e-26"}}) {
        const float v = std::bit_cast<float>(bits);
        // Read back, the plain shortest digits give the neighbouring bit pattern rather than the
        // original, so the writer must emit one digit more for these values.
        EXPECT_EQ(bits_of(read_back("7.038531e-26")), 0x15ae43feu);
        EXPECT_EQ(f32_text(v), text);
        // The longer text must read back to the exact original bits, for the negative pattern as
        // well.
        EXPECT_EQ(bits_of(read_back(f32_text(v))), bits);
    }
    // A sample of every magnitude: the exhaustive run over all finite floats is a separate tool.
    std::mt19937 rng(7);
    // Drawing raw 32-bit patterns rather than values gives every exponent field the same share of
    // samples, subnormals included, and the fixed seed makes the 200000 samples the same on each
    // run.
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = rng();
        const float v = std::bit_cast<float>(bits);
        // Patterns with an all-ones exponent are infinities or NaN, which are written as null and
        // cannot read back as a float.
        if (!std::isfinite(v)) continue;
        const std::string text = f32_text(v);
        // ASSERT stops the loop at the first pattern that fails instead of reporting thousands.
        ASSERT_EQ(bits_of(read_back(text)), bits) << text;
        // Never longer than needed: one digit more than the plain shortest at most, and equal
        // to it whenever that reads back.
        std::string plain;
        // plain is the shortest decimal digits in the writer's notation, without the reader-aware
        // extra digit, and serves as the length bound.
        append_f32_notation(plain, shortest_digits(v));
        if (bits_of(read_back(plain)) == bits) {
            ASSERT_LE(text.size(), plain.size()) << text;
        }
        // When plain reads back exactly, text may be no longer than it; otherwise text may be one
        // character longer, as with 7.0385307e-26 above.
        ASSERT_LE(text.size(), plain.size() + 1) << text;
    }
}

TEST(SaveWriter, StringEscapesOnlyQuoteBackslashAndControlBytes) {
    std::string out;
    append_json_string(out, std::string("q\"b\\/\x08\x09\x0A\x0C\x0D\x01\x1F\x7F\xC3\xA9", 15));
    EXPECT_EQ(out, "\"q\\\"b\\\\/\\b\\t\\n\\f\\r\\u0001\\u001f\x7F\xC3\xA9\"");
}

SaveData small_save() {
    SaveData d;
    // The name mixes a quote, a tab, a backslash and bytes above 0x7F, so the layout test also
    // checks escaping inside an object.
    d.settlement_name = "Camp \"Q\"\t\\ \xC3\xA9";
    d.day = 4;
    d.time_of_day = 10.5f;
    // Resources initialise positionally, in the same order the layout prints them: wood 24 through
    // gold 30.
    d.resources = {24, 6, 16, 6, 2, 18, 16, 4, 2, 30};
    d.kingdoms.push_back({1, "Valdren", "Queen Ysolde", "Proud", Relation::Neutral, 20, 45, 30.0f});
    d.buildings.push_back({BuildingKind::Campfire, 189, 189, true});
    return d;
}

TEST(SaveWriter, PrettyLayoutOfASmallGame) {
    // Two spaces of indent per level, a space after each colon, enums written by name, f32 fields
    // with a decimal point even when integral, an empty list as [], and no line feed after the
    // closing brace.
    const std::string expected = R"({
  "settlement_name": "Camp \"Q\"\t\\ é",
  "day": 4,
  "time_of_day": 10.5,
  "resources": {
    "wood": 24,
    "planks": 6,
    "stone": 16,
    "wheat": 6,
    "flour": 2,
    "food": 18,
    "water": 16,
    "clothes": 4,
    "tools": 2,
    "gold": 30
  },
  "kingdoms": [
    {
      "id": 1,
      "name": "Valdren",
      "ruler": "Queen Ysolde",
      "trait_label": "Proud",
      "relation": "Neutral",
      "trust": 20,
      "military_power": 45,
      "tribute_timer": 30.0
    }
  ],
  "buildings": [
    {
      "kind": "Campfire",
      "ox": 189,
      "oz": 189,
      "complete": true
    }
  ],
  "villagers": []
})";
    EXPECT_EQ(write_save_data_text(small_save()), expected);
}

TEST(SaveWriter, WrittenTextReadsBackEqual) {
    SaveData d = small_save();
    // Each field takes an edge of its type. INT32_MIN is spelled -2147483647 - 1 because
    // 2147483648 does not fit an int. The edges also include empty and control-byte strings, bytes
    // above 0x7F, -0.0f, the largest float and a tiny negative float.
    d.day = 4294967295u;
    d.time_of_day = 1e-7f;
    d.resources.gold = -2147483647 - 1;
    d.kingdoms.push_back({3, "", "\x01\x7F", "\xF0\x9F\x98\x80", Relation::War, -5, 2147483647, -0.0f});
    d.buildings.push_back({BuildingKind::Outpost, -2147483647 - 1, 2147483647, false});
    d.villagers.push_back({"Ana", "Ash\n", 0, 40, Job::Captain, 3.4028235e38f, -1.5e-30f});
    d.villagers.push_back({"Bo", "Reed", 2, 16, Job::Healer, 12.0f, 0.1f});

    const std::string text = write_save_data_text(d);
    const JsonResult<SaveData> r = read_save_data(text);
    ASSERT_TRUE(r.ok()) << r.error.text();
    const SaveData& back = *r.value;
    EXPECT_EQ(back.settlement_name, d.settlement_name);
    EXPECT_EQ(back.day, d.day);
    EXPECT_EQ(back.time_of_day, d.time_of_day);
    EXPECT_EQ(back.resources, d.resources);
    ASSERT_EQ(back.kingdoms.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.kingdoms[i].id, d.kingdoms[i].id);
        EXPECT_EQ(back.kingdoms[i].name, d.kingdoms[i].name);
        EXPECT_EQ(back.kingdoms[i].ruler, d.kingdoms[i].ruler);
        EXPECT_EQ(back.kingdoms[i].trait_label, d.kingdoms[i].trait_label);
        EXPECT_EQ(back.kingdoms[i].relation, d.kingdoms[i].relation);
        EXPECT_EQ(back.kingdoms[i].trust, d.kingdoms[i].trust);
        EXPECT_EQ(back.kingdoms[i].military_power, d.kingdoms[i].military_power);
        // == treats -0.0 and 0.0 as equal, so the second kingdom's -0.0f timer needs its sign
        // checked separately.
        EXPECT_EQ(std::signbit(back.kingdoms[i].tribute_timer), std::signbit(d.kingdoms[i].tribute_timer));
        EXPECT_EQ(back.kingdoms[i].tribute_timer, d.kingdoms[i].tribute_timer);
    }
    EXPECT_EQ(back.buildings, d.buildings);
    EXPECT_EQ(back.villagers, d.villagers);
    // Writing what was read gives the same bytes; a final line feed is accepted on reading.
    EXPECT_EQ(write_save_data_text(back), text);
    EXPECT_TRUE(read_save_data(text + "\n").ok());
}

TEST(SaveWriter, LayoutStopsWithinARecordOfTheLimit) {
    SaveData d;
    d.villagers.assign(10000, SaveVillager{"Ana", "Ash", 1, 30, Job::Farmer, 1.5f, 2.5f});
    d.buildings.assign(10, SaveBuilding{BuildingKind::Farm, 1, 2, true});
    // 10000 villagers make the whole text far longer than any limit tried below.
    const std::string whole = write_save_data_text(d);
    // A limit equal to the full length does not cut anything.
    EXPECT_EQ(write_save_data_text(d, whole.size()), whole);
    // For every limit, 0 included, the writer goes past the limit by less than 400 bytes, so it
    // stops within a record after crossing it. What it wrote is an exact prefix of the uncut text.
    for (const uint64_t limit : {uint64_t{0}, uint64_t{1000}, uint64_t{whole.size() / 2}, uint64_t{whole.size() - 1}}) {
        const std::string cut = write_save_data_text(d, limit);
        EXPECT_GT(cut.size(), limit);
        EXPECT_LT(cut.size(), limit + 400) << limit;
        EXPECT_EQ(cut, whole.substr(0, cut.size()));
    }
}

TEST(SaveWriter, NonFiniteTimeIsWrittenAsNullAndRefusedOnReading) {
    SaveData d = small_save();
    d.time_of_day = std::numeric_limits<float>::infinity();
    const std::string text = write_save_data_text(d);
    // JSON has no number for infinity, so the writer puts null in its place.
    EXPECT_NE(text.find("\"time_of_day\": null,"), std::string::npos);
    // The reader refuses null for an f32. The position is the fourth line of the pretty layout,
    // column 21, where the l ending null sits after two spaces, the 13-character key, a colon and
    // a space.
    EXPECT_EQ(read_save_data(text).error.text(), "invalid type: unit value, expected f32 at line 4 column 21");
}

}  // namespace
}  // namespace thornmere
