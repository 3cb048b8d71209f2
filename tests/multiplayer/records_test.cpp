#include <gtest/gtest.h>

#include <string>

#include "multiplayer/records.hpp"

namespace thornmere {
namespace {

// Checks the exact compact text for a default SessionSnapshot, with keys in fixed order and no
// blanks, then reads it back. The writer's key order is only an output rule, since the reader
// takes keys in any order.
TEST(MpRecords, StartSnapshotIsTheExactCompactText) {
    const std::string text = write_session_snapshot_json(SessionSnapshot{});
    EXPECT_EQ(text,
              R"({"session_id":"LOCAL-01","settlement_name":"Brookside Camp","day":1,"population":2,"wood":22,)"
              R"("stone":14,"food":18,"gold":25,"connected_players":["LordPlayer"],"last_msg_id":0})");
    EXPECT_EQ(text.size(), 175u);
    EXPECT_EQ(read_session_snapshot(text), SessionSnapshot{});
}

TEST(MpRecords, CommandTextAndEscapes) {
    EXPECT_EQ(write_net_command_json(1, "LordPlayer", "build_catapult"),
              R"({"msg_id":1,"sender":"LordPlayer","action":"build_catapult"})");
    EXPECT_EQ(write_net_command_json(18446744073709551615ull, "", ""),
              R"({"msg_id":18446744073709551615,"sender":"","action":""})");

    SessionSnapshot s;
    s.settlement_name = "a\"b\\c\td\x01/\xC3\xA9\x7F\b\n\f\r\x1f";
    s.connected_players.clear();
    s.wood = -2147483647 - 1;
    const std::string text = write_session_snapshot_json(s);
    EXPECT_NE(text.find(R"("settlement_name":"a\"b\\c\td\u0001/)" "\xC3\xA9\x7F" R"(\b\n\f\r\u001f")"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("connected_players":[])"), std::string::npos);
    EXPECT_NE(text.find(R"("wood":-2147483648,)"), std::string::npos);
    EXPECT_EQ(read_session_snapshot(text), s);
}

TEST(MpRecords, ArrayFormExtraKeysAndBlanks) {
    NetCommand expected{7, "anna", "chat:hi"};
    EXPECT_EQ(read_net_command(R"([7,"anna","chat:hi"])"), expected);
    EXPECT_EQ(read_net_command(" \t\r\n{\"action\":\"chat:hi\",\"x\":{\"y\":[1,null,true,-2.5e3]},\"msg_id\":7,"
                               "\"sender\":\"anna\",\"z\":\"q\"} \n"),
              expected);
    EXPECT_EQ(read_net_command(R"({"msg_id":7,"sender":"\u0061nna","\u0061ction":"chat:hi"})"), expected);
    EXPECT_EQ(read_session_snapshot(R"(["S","N",3,4,5,6,7,8,["a","b"],9])"),
              (SessionSnapshot{"S", "N", 3, 4, 5, 6, 7, 8, {"a", "b"}, 9}));
    // day takes the full uint32 range and population the full uint64 range, and an extra key is
    // ignored.
    EXPECT_EQ(read_session_snapshot(
                  R"({"session_id":"S","settlement_name":"N","day":4294967295,"population":18446744073709551615,)"
                  R"("wood":2147483647,"stone":-1,"food":0,"gold":1,"connected_players":[],"last_msg_id":0,"extra":1})"),
              (SessionSnapshot{"S", "N", 4294967295u, 18446744073709551615ull, 2147483647, -1, 0, 1, {}, 0}));
}

// Each text must fail as a whole rather than yield a partly read command. The causes are a wrong
// array length, a missing or duplicate key, a msg_id that is negative, fractional, in exponent
// form, overflowing, null, quoted or zero-led, trailing text or commas, a raw tab in a string, an
// invalid UTF-8 byte, a lone surrogate escape, a key in the wrong case, and a top level that is
// not an object or array.
TEST(MpRecords, RejectedTexts) {
    const char* commands[] = {
        R"([7,"anna"])",
        R"([7,"anna","a","b"])",
        R"({"msg_id":1,"action":"a"})",
        R"({"msg_id":1,"sender":"a","sender":"b","action":"a"})",
        R"({"msg_id":-1,"sender":"a","action":"a"})",
        R"({"msg_id":1.5,"sender":"a","action":"a"})",
        R"({"msg_id":1e3,"sender":"a","action":"a"})",
        R"({"msg_id":18446744073709551616,"sender":"a","action":"a"})",
        R"({"msg_id":null,"sender":"a","action":"a"})",
        R"({"msg_id":"1","sender":"a","action":"a"})",
        R"({"msg_id":01,"sender":"a","action":"a"})",
        R"({"msg_id":1,"sender":"a","action":"a"}x)",
        R"({"msg_id":1,"sender":"a","action":"a"},)",
        "{\"msg_id\":1,\"sender\":\"a\tb\",\"action\":\"a\"}",
        "{\"msg_id\":1,\"sender\":\"\xFF\",\"action\":\"a\"}",
        R"({"msg_id":1,"sender":"\ud800","action":"a"})",
        R"({"msg_id":1,"sender":"a","action":"a",})",
        R"({"msg_id":1,"sender":"a","Action":"a"})",
        R"("text")",
        "7",
        "",
        "   ",
        "null",
    };
    for (const char* text : commands) EXPECT_FALSE(read_net_command(text).has_value()) << text;

    const std::string wood_too_big =
        R"({"session_id":"S","settlement_name":"N","day":1,"population":1,"wood":2147483648,"stone":1,)"
        R"("food":1,"gold":1,"connected_players":[],"last_msg_id":0})";
    // Snapshots fail if wood is one past the int32 maximum, if the player list is not an array, if
    // day is negative, or if all keys are missing.
    EXPECT_FALSE(read_session_snapshot(wood_too_big).has_value());
    EXPECT_FALSE(read_session_snapshot(R"(["S","N",3,4,5,6,7,8,"a",9])").has_value());
    EXPECT_FALSE(read_session_snapshot(R"(["S","N",-3,4,5,6,7,8,[],9])").has_value());
    EXPECT_FALSE(read_session_snapshot("{}").has_value());
}

// The record object counts as depth 1, so nested(127) reaches depth 127 through an unknown key and
// is accepted, while depth 128 fails. The limit holds even for values that are only skipped, so
// very deep input is rejected as well.
TEST(MpRecords, NestingLimitCountsSkippedValues) {
    // For example, nested(3) gives "x":[[]], which is two array levels plus the record.
    auto nested = [](int levels) {  // the record itself is the first level
        return R"({"msg_id":1,"sender":"a","action":"a","x":)" + std::string(levels - 1, '[') +
               std::string(levels - 1, ']') + "}";
    };
    EXPECT_TRUE(read_net_command(nested(127)).has_value());
    EXPECT_FALSE(read_net_command(nested(128)).has_value());
    EXPECT_FALSE(read_net_command(nested(100000)).has_value());
}

}  // namespace
}  // namespace thornmere
