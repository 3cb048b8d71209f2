/*
 * Pins the exact refusal text of read_save_data, message plus line and column, for syntax faults,
 * wrong types, out-of-range integers, overflowing f32 values and nesting depth. It also checks
 * what the reader accepts: object or array record forms, unknown keys, variant objects, minus zero
 * and f32 rounding. Small builders splice test values into one fixed compact save, so each column
 * in an expectation can be counted from that text, and refusal turns any result into one
 * comparable string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "save_game/save_data.hpp"

namespace thornmere {
namespace {

// A valid compact save; cases below splice bad values into its fields.
std::string save_text(const std::string& day = "1", const std::string& resources = "[1,2,3,4,5,6,7,8,9,10]",
                      const std::string& buildings = "[]", const std::string& villagers = "[]",
                      const std::string& kingdoms = "[]") {
    // With default arguments the text is 129 bytes on one line. Values start at column 30 for day,
    // 63 for resources, 97 for kingdoms, 112 for buildings and 127 for villagers, and a longer
    // value shifts every later column by its extra length.
    return R"({"settlement_name":"A","day":)" + day + R"(,"time_of_day":10.5,"resources":)" + resources +
           R"(,"kingdoms":)" + kingdoms + R"(,"buildings":)" + buildings + R"(,"villagers":)" + villagers + "}";
}

// One building in object form whose kind is spliced in as raw JSON, so a bad kind or complete
// value lands at a known column: the kind starts at 121 and, with a six-byte kind, the complete
// value starts at 153.
std::string building(const std::string& kind, const std::string& complete = "true") {
    return R"([{"kind":)" + kind + R"(,"ox":1,"oz":2,"complete":)" + complete + "}]";
}

// Replaces the first 10.5, which is time_of_day since the default resources hold no such text; the
// value starts at column 46, so 1e39 ends at 49.
std::string save_text_at(const std::string& time_of_day) {
    std::string text = save_text();
    return text.replace(text.find("10.5"), 4, time_of_day);
}

// A single kingdom in array form whose eighth element, tribute_timer, is the given text.
std::string kingdom_with_timer(const std::string& timer) {
    return save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", "[]", R"([[4,"N","R","T","War",-3,45,)" + timer + "]]");
}

// A single villager in array form with x and z as its sixth and seventh elements.
std::string villager_at(const std::string& x, const std::string& z) {
    return save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", R"([["a","b",1,2,"Free",)" + x + "," + z + "]]");
}

// 2^128 - 2^103: halfway between the largest f32 and 2^128, where rounding reaches infinity.
const std::string F32_OVERFLOW_INTEGER = "340282356779733661637539395458142568448";

// Yields accepted for a successful read, otherwise the error text with its line and column.
std::string refusal(const std::string& text) {
    const JsonResult<SaveData> r = read_save_data(text);
    return r.ok() ? std::string("accepted") : r.error.text();
}

// The whole message tail for an unknown building kind; the reader's list must match it byte for
// byte.
const std::string ALL_KINDS =
    "one of `Campfire`, `Cottage`, `Storage`, `Well`, `Woodcutter`, `Farm`, `Smithy`, `Wall`, `Watchtower`, "
    "`Manor`, `Road`, `Sawmill`, `Windmill`, `Bakery`, `Weaver`, `Market`, `Apothecary`, `Outpost`";

struct Case {
    std::string input;
    std::string expected;
};

TEST(SaveReader, RefusesWithExactMessageAndPosition) {
    // `{"settlement_name":"A","day":` is 29 bytes: a day value starts at column 30.
    const std::vector<Case> cases = {
        // Syntax and end of text.
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n  ", "EOF while parsing a value at line 2 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {R"({"settlement_name":tru})", "expected ident at line 1 column 23"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":1 "b"})", "expected `,` or `}` at line 1 column 8"},
        {R"({"a":[1 2]})", "expected `,` or `]` at line 1 column 9"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":[1,]})", "trailing comma at line 1 column 9"},
        {R"({"a":[1)", "EOF while parsing a list at line 1 column 7"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {R"({"a)", "EOF while parsing a string at line 1 column 3"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {R"({"a\x":1})", "invalid escape at line 1 column 5"},
        {R"({"\u12G4":1})", "unexpected end of hex escape at line 1 column 7"},
        {R"({"\u12)", "EOF while parsing a string at line 1 column 6"},
        {R"({"\u1"})", "unexpected end of hex escape at line 1 column 6"},
        {R"({"a":"\uD800\u1"})", "unexpected end of hex escape at line 1 column 16"},
        {R"({"\uD800x":1})", "lone leading surrogate in hex escape at line 1 column 9"},
        {R"({"\uD800\u0041":1})", "lone leading surrogate in hex escape at line 1 column 14"},
        {R"({"\uDC00":1})", "invalid unicode code point at line 1 column 8"},
        {"{\"a\tb\":1}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"{\"a\nb\":1}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{\"\xC3\":1}", "invalid unicode code point at line 1 column 3"},
        {R"({"a":01})", "invalid number at line 1 column 7"},
        {R"({"a":-})", "invalid number at line 1 column 7"},
        {R"({"a":1.})", "invalid number at line 1 column 8"},
        {R"({"a":1.)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1e)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":+1})", "expected value at line 1 column 6"},
        {save_text() + "}", "trailing characters at line 1 column 130"},
        {save_text() + " x", "trailing characters at line 1 column 131"},
        // Records: wrong kinds, lengths, missing and repeated fields.
        {"5", "invalid type: integer `5`, expected struct SaveData at line 1 column 1"},
        {"\"s\"", "invalid type: string \"s\", expected struct SaveData at line 1 column 3"},
        {"[]", "invalid length 0, expected struct SaveData with 7 elements at line 1 column 2"},
        {"{}", "missing field `settlement_name` at line 1 column 2"},
        {"{\n  \"day\": 1\n}", "missing field `settlement_name` at line 3 column 1"},
        {R"({"day":1,"day":1})", "duplicate field `day` at line 1 column 14"},
        {save_text("1", "5"), "invalid type: integer `5`, expected struct Resources at line 1 column 63"},
        {save_text("1", "[1,2]"), "invalid length 2, expected struct Resources with 10 elements at line 1 column 67"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10,11]"), "trailing characters at line 1 column 85"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10,]"), "trailing comma at line 1 column 85"},
        {save_text("1", "{}"), "missing field `wood` at line 1 column 64"},
        {save_text("1", R"({"wood":1,"wood":2})"), "duplicate field `wood` at line 1 column 78"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "{}"),
         "invalid type: map, expected a sequence at line 1 column 111"},
        // Integers.
        {save_text("4294967296"), "invalid value: integer `4294967296`, expected u32 at line 1 column 39"},
        {save_text("-1"), "invalid value: integer `-1`, expected u32 at line 1 column 31"},
        {save_text("4.0"), "invalid type: floating point `4.0`, expected u32 at line 1 column 32"},
        {save_text("1e2"), "invalid type: floating point `100.0`, expected u32 at line 1 column 32"},
        {save_text("-0.0"), "invalid type: floating point `-0.0`, expected u32 at line 1 column 33"},
        // Integers stay integers however large: out of range, not floating point.
        {save_text("18446744073709551616"),
         "invalid value: integer `18446744073709551616`, expected u32 at line 1 column 49"},
        {save_text("1", "[-9223372036854775809,2,3,4,5,6,7,8,9,10]"),
         "invalid value: integer `-9223372036854775809`, expected i32 at line 1 column 83"},
        {R"({"settlement_name":-0})", "invalid type: integer `0`, expected a string at line 1 column 21"},
        {R"({"settlement_name":123456789012345678901234})",
         "invalid type: integer `123456789012345678901234`, expected a string at line 1 column 43"},
        {save_text("1" + std::string(400, '0')), "number out of range at line 1 column 430"},
        {save_text("\"4\""), "invalid type: string \"4\", expected u32 at line 1 column 32"},
        {save_text("null"), "invalid type: unit value, expected u32 at line 1 column 33"},
        {save_text("true"), "invalid type: boolean `true`, expected u32 at line 1 column 33"},
        {save_text("[1]"), "invalid type: sequence, expected u32 at line 1 column 29"},
        {save_text("1e400"), "number out of range at line 1 column 34"},
        {save_text("1", "[2147483648,2,3,4,5,6,7,8,9,10]"),
         "invalid value: integer `2147483648`, expected i32 at line 1 column 73"},
        {save_text("1", "[-2147483649,2,3,4,5,6,7,8,9,10]"),
         "invalid value: integer `-2147483649`, expected i32 at line 1 column 74"},
        // Enumerations, booleans, floats, strings.
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", building("\"farm\"")),
         "unknown variant `farm`, expected " + ALL_KINDS + " at line 1 column 126"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", building(R"({"Farm":5})")),
         "invalid type: integer `5`, expected unit at line 1 column 129"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", building("5")), "expected value at line 1 column 121"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", building("null")), "expected value at line 1 column 121"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", building(R"({"Farm":null,"x":1})")),
         "expected value at line 1 column 132"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", building("\"Farm\"", "\"yes\"")),
         "invalid type: string \"yes\", expected a boolean at line 1 column 157"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", R"([["a","b",1,2,"Lumberjack",0,0]])"),
         "unknown variant `Lumberjack`, expected one of `Free`, `Woodcutter`, `Forager`, `Miner`, `Builder`, "
         "`Farmer`, `Guard`, `Archer`, `Knight`, `Captain`, `Healer` at line 1 column 152"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", R"([["a","b",1,2,"Free",null,0]])"),
         "invalid type: unit value, expected f32 at line 1 column 151"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", R"([[5,"b",1,2,"Free",0,0]])"),
         "invalid type: integer `5`, expected a string at line 1 column 129"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", "[[\"a\\u0001\\n\",1]]"),
         "invalid type: integer `1`, expected a string at line 1 column 141"},
        {save_text("1", "[1,2,3,4,5,6,7,8,9,10]", "[]", "[[1,\"a\\u0001\\n\"]]"),
         "invalid type: integer `1`, expected a string at line 1 column 129"},
        {R"({"settlement_name":"a\u0001\n\"","day":"x"})", "invalid type: string \"x\", expected u32 at line 1 column 42"},
        {R"({"day":"a\u0001\n\"\\"})", "invalid type: string \"a\\u{1}\\n\\\"\\\\\", expected u32 at line 1 column 22"},
        // f32 fields beyond the f32 range, in every number form: an infinity could not be saved again.
        {save_text_at("1e39"),
         "invalid value: floating point `1" + std::string(39, '0') + ".0`, expected f32 at line 1 column 49"},
        {save_text_at("-1e39"),
         "invalid value: floating point `-1" + std::string(39, '0') + ".0`, expected f32 at line 1 column 50"},
        {kingdom_with_timer(F32_OVERFLOW_INTEGER + ".0"),
         "invalid value: floating point `34028235677973366" + std::string(22, '0') +
             ".0`, expected f32 at line 1 column 165"},
        {kingdom_with_timer("-3.5e38"),
         "invalid value: floating point `-35" + std::string(37, '0') + ".0`, expected f32 at line 1 column 131"},
        {villager_at(F32_OVERFLOW_INTEGER, "0"),
         "invalid value: integer `" + F32_OVERFLOW_INTEGER + "`, expected f32 at line 1 column 186"},
        {villager_at("0", "-1" + std::string(39, '0')),
         "invalid value: integer `-1" + std::string(39, '0') + "`, expected f32 at line 1 column 190"},
    };
    // For a scalar of the wrong value or type, the column is the value's last byte: 4294967296 as
    // day occupies 30 to 39 and fails at 39. A sequence or map of the wrong type fails one column
    // before its bracket, as [1] at 29 and buildings {} at 111. Each case uses EXPECT and prints
    // its input, so one run reports every mismatch.
    for (const Case& c : cases) EXPECT_EQ(refusal(c.input), c.expected) << "input: " << c.input;
}

// The limit applies to values skipped under unknown keys too. 126 brackets under x make 127 levels
// with the root and pass depth checking, failing only for the missing settlement_name at the final
// byte, column 5 + 126 + 126 + 1 = 258.
TEST(SaveReader, NestingLimitCountsSkippedValues) {
    // The root is level 1: an unknown key may hold 126 more levels, not 127.
    const std::string deepest = R"({"x":)" + std::string(126, '[') + std::string(126, ']') + "}";
    EXPECT_EQ(refusal(deepest), "missing field `settlement_name` at line 1 column 258");
    const std::string too_deep = R"({"x":)" + std::string(127, '[') + std::string(127, ']') + "}";
    // The 127th bracket is the 128th level and is refused at its own column, 5 + 127 = 132, before
    // any closing bracket is read.
    EXPECT_EQ(refusal(too_deep), "recursion limit exceeded at line 1 column 132");
    // An object opening counts as a level too: the brace after 126 brackets sits at column 132 and
    // is refused there, ahead of the end-of-text error this unclosed text would otherwise give.
    EXPECT_EQ(refusal(R"({"x":)" + std::string(126, '[') + "{}"), "recursion limit exceeded at line 1 column 132");
}

// Both texts must decode to the same data. The object form lists keys in reverse order, adds
// unknown keys at any depth (even inside resources), names each resource and writes the job as a
// one-key variant object, and gives f32 fields as integer or exponent literals. The array form is
// positional, with the building still in object form.
TEST(SaveReader, AcceptsBothRecordFormsUnknownKeysAndVariantObjects) {
    const std::string object_form = R"( {
      "villagers": [{"z": 2, "x": 12, "job": {"Healer" : null}, "age": 40, "generation": 2,
                     "family_name": "Ash", "name": "Ana", "extra": {"deep": [1, -2.5e-3, "s\"", null, true]}}],
      "buildings": [["Farm", -5, 7, false]],
      "kingdoms": [{"id": 4, "name": "N", "ruler": "R", "trait_label": "T", "relation": "War",
                    "trust": -3, "military_power": 45, "tribute_timer": 1e1}],
      "resources": {"gold": 10, "tools": 9, "clothes": 8, "water": 7, "food": 6, "flour": 5, "wheat": 4,
                    "stone": 3, "planks": 2, "wood": 1, "unknown": [[{}]]},
      "time_of_day": 7,
      "day": 4294967295,
      "settlement_name": "Br\u00f6ok \ud83d\ude00"
    }
)";
    const std::string array_form =
        R"(["Br\u00f6ok \ud83d\ude00", 4294967295, 7.0, [1,2,3,4,5,6,7,8,9,10],
            [[4, "N", "R", "T", "War", -3, 45, 10]], [{"kind": "Farm", "ox": -5, "oz": 7, "complete": false}],
            [["Ana", "Ash", 2, 40, "Healer", 12, 2]]])";
    for (const std::string& text : {object_form, array_form}) {
        const JsonResult<SaveData> r = read_save_data(text);
        ASSERT_TRUE(r.ok()) << r.error.text();
        const SaveData& d = *r.value;
        // Escapes come back as UTF-8 bytes, and the surrogate pair combines into one four-byte
        // sequence.
        EXPECT_EQ(d.settlement_name, "Br\xC3\xB6ok \xF0\x9F\x98\x80");
        // The largest u32, one below the day value that the refusal cases reject.
        EXPECT_EQ(d.day, 4294967295u);
        EXPECT_EQ(d.time_of_day, 7.0f);
        EXPECT_EQ(d.resources, (Resources{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        ASSERT_EQ(d.kingdoms.size(), 1u);
        EXPECT_EQ(d.kingdoms[0].relation, Relation::War);
        EXPECT_EQ(d.kingdoms[0].trust, -3);
        EXPECT_EQ(d.kingdoms[0].tribute_timer, 10.0f);
        EXPECT_EQ(d.buildings, (std::vector<SaveBuilding>{{BuildingKind::Farm, -5, 7, false}}));
        EXPECT_EQ(d.villagers, (std::vector<SaveVillager>{{"Ana", "Ash", 2, 40, Job::Healer, 12.0f, 2.0f}}));
    }
}

// An integer field takes -0 as plain 0 without a sign error, while the same text for
// settlement_name is reported as integer 0.
TEST(SaveReader, MinusZeroIsTheIntegerZero) {
    const JsonResult<SaveData> r = read_save_data(save_text("-0", "[-0,2,3,4,5,6,7,8,9,10]"));
    ASSERT_TRUE(r.ok()) << r.error.text();
    EXPECT_EQ(r.value->day, 0u);
    EXPECT_EQ(r.value->resources.wood, 0);
}

TEST(SaveReader, F32FieldsRoundToNearestUpToTheLargestFiniteValue) {
    // Reads a villager's x and yields 0 after a failed expectation, so a refusal shows as a test
    // failure instead of a bad access.
    auto x_of = [](const std::string& x) {
        const auto r = read_save_data(villager_at(x, "0"));
        EXPECT_TRUE(r.ok()) << r.error.text();
        return r.ok() ? r.value->villagers[0].x : 0.0f;
    };
    constexpr float max = std::numeric_limits<float>::max();
    // 16777217 lies exactly halfway between the neighbouring f32 values 16777216 and 16777218 and
    // rounds to the even one.
    EXPECT_EQ(x_of("16777217"), 16777216.0f);
    EXPECT_EQ(x_of("-9223372036854775808"), -9223372036854775808.0f);
    EXPECT_EQ(x_of("0.1"), 0.1f);
    // Too small to represent, 1e-400 underflows to zero instead of being refused.
    EXPECT_EQ(x_of("1e-400"), 0.0f);
    // Unlike the integer fields, an f32 field keeps the sign of -0.
    EXPECT_TRUE(std::signbit(x_of("-0")));
    // Integers beyond 64 bits round once, straight to f32: 2^64 + 2^40 + 1 lies above the
    // midpoint to 2^64 + 2^41, though its nearest double is the midpoint itself.
    EXPECT_EQ(x_of("18446745173221179393"), 18446746272732807168.0f);
    EXPECT_EQ(x_of("-18446745173221179393"), -18446746272732807168.0f);
    // An enormous negative exponent still reads as zero, while the same magnitude with a positive
    // exponent in the u32 day is out of range at its last byte, 29 + 12 = 41.
    EXPECT_EQ(x_of("1e-99999999999"), 0.0f);
    EXPECT_EQ(refusal(save_text("1e99999999999")), "number out of range at line 1 column 41");
    // The largest finite f32 and whatever still rounds down to it.
    EXPECT_EQ(x_of("3.4028235e38"), max);
    EXPECT_EQ(x_of("-3.4028235e38"), -max);
    // A decimal above the largest f32 but below the overflow midpoint rounds down to it instead of
    // being refused, and the next checks stop one below F32_OVERFLOW_INTEGER itself.
    EXPECT_EQ(x_of("340282356779733630000000000000000000000.0"), max);
    EXPECT_EQ(x_of("340282356779733661637539395458142568447"), max);
    EXPECT_EQ(x_of("-340282356779733661637539395458142568447"), -max);

    // The writer must print the extremes in a form the reader turns back into exactly the same
    // floats; time_of_day comes out in shortest exponent form.
    SaveData d;
    d.time_of_day = max;
    d.kingdoms.push_back({1, "K", "R", "T", Relation::War, 0, 0, -max});
    d.villagers.push_back({"a", "b", 1, 2, Job::Free, max, -max});
    const std::string text = write_save_data_text(d);
    EXPECT_NE(text.find("\"time_of_day\": 3.4028235e+38,"), std::string::npos);
    const JsonResult<SaveData> back = read_save_data(text);
    ASSERT_TRUE(back.ok()) << back.error.text();
    EXPECT_EQ(back.value->time_of_day, max);
    EXPECT_EQ(back.value->kingdoms.at(0).tribute_timer, -max);
    EXPECT_EQ(back.value->villagers, d.villagers);
}

}  // namespace
}  // namespace thornmere
