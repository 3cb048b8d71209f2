#pragma once
// The strict, positioned JSON reader shared by the save file and the network records.
//
// The generic layer (JsonReader) knows JSON and the record conventions: a record is an object
// with its keys in any order or an array of its values in field order, enumerations are
// variant names, and every refusal carries the exact message, line and column a player sees
// inside "Load error: {}". Per-record readers (save_data.cpp, the multiplayer records) are
// written on top of it as a table of field names plus one callback that reads a field.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace thornmere {

struct JsonError {
    std::string message;
    uint64_t line = 1;    // 1 + line feeds before the position
    uint64_t column = 0;  // bytes of that line up to the position

    // "{message} at line {line} column {column}"
    std::string text() const;
};

// A value or the reader's refusal.
template <class T>
struct JsonResult {
    std::optional<T> value;
    JsonError error;

    bool ok() const { return value.has_value(); }
};

// Thrown inside the reader only; the entry points turn it into a JsonResult.
struct JsonFailure {
    JsonError error;
};

// A record's shape: its name ("SaveData") and its keys in declaration order.
struct JsonRecordShape {
    std::string_view name;
    std::span<const std::string_view> fields;
};

class JsonReader {
public:
    // Objects and arrays may nest 127 levels; the one opened at level 128 is refused.
    static constexpr int MAX_DEPTH = 128;

    explicit JsonReader(std::string_view text) : text_(text) {}

    // Typed values. Each skips leading blanks and refuses anything else with the message the
    // reading rules give for it.
    uint32_t read_u32();
    int32_t read_i32();
    uint64_t read_u64();
    float read_f32();
    bool read_bool();
    std::string read_string();
    // A unit enumeration: "Name" or {"Name": null}. Returns the index of the name in `names`.
    std::size_t read_enum(std::span<const std::string_view> names);

    // A record in object or array form; `read_field(i)` reads the value of field i.
    void read_record(const JsonRecordShape& shape, const std::function<void(std::size_t)>& read_field);
    // A list: `read_element()` is called once per element.
    void read_list(const std::function<void()>& read_element);
    // Any well-formed value, thrown away (unknown keys).
    void skip_value();

    // After the root value: only blanks may follow.
    void finish();

    // Runs `read_root` over `text` and checks that nothing but blanks follows the value.
    template <class T, class F>
    static JsonResult<T> read_whole(std::string_view text, F&& read_root) {
        JsonReader reader(text);
        JsonResult<T> result;
        try {
            T value = read_root(reader);
            reader.finish();
            result.value = std::move(value);
        } catch (const JsonFailure& failure) {
            result.error = failure.error;
        }
        return result;
    }

private:
    // A number as the grammar gives it, before the target type looks at it.
    struct Number {
        // Wide: an integer beyond 64 bits, still an integer to the typed reads ("invalid value:
        // integer `...`", nearest f32), kept as its text.
        enum Kind { Unsigned, Signed, Wide, Float } kind = Unsigned;
        uint64_t u = 0;
        int64_t i = 0;
        double f = 0.0;
        bool negative_zero = false;  // "-0": the integer 0, but an f32 keeps its sign
        std::string_view text;       // Wide: the integer as written
    };

    std::optional<unsigned char> skip_blanks();
    std::optional<unsigned char> peek() const;
    unsigned char peek_or_nul() const;
    void eat() { ++pos_; }

    [[noreturn]] void fail_here(std::string message) const;  // position: bytes consumed
    [[noreturn]] void fail_peek(std::string message) const;   // position: including the next byte

    void enter_nesting();  // refuses the 128th level; call before eating the bracket
    void leave_nesting() { ++remaining_depth_; }

    void expect_ident(std::string_view rest);
    Number parse_number(bool positive, bool want_value);
    void parse_string_body(std::string* out);  // after the opening quote; out == nullptr skips
    void parse_escape(std::string* out);
    uint32_t parse_hex4();
    void validate_utf8_sequence(std::string* out);

    // What stands here, for "invalid type: {found}, expected {expected}"; consumes it like the
    // typed read would have.
    [[noreturn]] void fail_invalid_type(std::string_view expected);
    static std::string describe_number(const Number& n);

    bool next_list_element(bool& first);
    bool next_object_key(bool& first, std::string* key);
    void expect_colon();
    void end_list();
    void end_object();
    // A record-level refusal (missing/duplicate field, too few elements) is positioned after
    // the closing bracket the reader was looking at.
    [[noreturn]] void fail_record(std::string message, unsigned char close);

    std::string_view text_;
    std::size_t pos_ = 0;
    int remaining_depth_ = MAX_DEPTH;
};

// Plain decimal text of a double as the refusal messages print it: shortest digits that read
// back the same, never an exponent, ".0" added when there is no point ("4.0", "1e20" ->
// "100000000000000000000.0").
std::string float_message_text(double v);

// The quoted, escaped form of a text inside refusal messages ("string \"abc\"").
std::string quoted_message_text(std::string_view s);

}  // namespace thornmere
