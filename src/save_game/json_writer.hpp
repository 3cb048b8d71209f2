#pragma once
// The JSON writer: value texts (shortest round-trip f32, escaped strings) and the pretty
// layout of the save file (two spaces per level, one member per line, no final line feed).
// The compact network form uses the same value texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace thornmere {

// The shortest round-trip digits of a finite value, without the decimal point: the value is
// (negative ? -1 : 1) x 0.d1d2d3... x 10^(exp + 1), i.e. `exp` is the first digit's exponent.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exp = 0;
};
DecimalDigits shortest_digits(float v);
DecimalDigits shortest_digits(double v);

// The digits in plain notation with at least one fraction digit ("30.0", "0.000001"); no sign.
void append_plain_decimal(std::string& out, const DecimalDigits& d);

// The file's number notation for digits of a finite value: plain with at least one fraction
// digit while the first digit's exponent lies in -6..12 (30.0, 0.000001), else d[.ddd]e±x
// (1e-7, 1.5e+13).
void append_f32_notation(std::string& out, const DecimalDigits& d);

// Shortest text in that notation that the reader turns back into the same f32 (see
// f32_text.hpp). NaN and infinities give null.
void append_json_f32(std::string& out, float v);

// A JSON string: quotation mark and backslash escaped, every byte below 0x20 escaped (\b \t \n
// \f \r, else \u00xx); every other byte, non-ASCII included, unchanged.
void append_json_string(std::string& out, std::string_view s);

// Pretty printer over an output text. Members and elements are opened by `key` / `element`,
// which place the separating comma, the line break and the indentation.
class JsonPrettyWriter {
public:
    explicit JsonPrettyWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    std::size_t size() const { return out_.size(); }  // of the whole text so far

    void key(std::string_view name);  // then write the member's value
    void element();                   // then write the element's value

    void value_string(std::string_view s) { append_json_string(out_, s); }
    void value_f32(float v) { append_json_f32(out_, v); }
    void value_u32(uint32_t v) { out_ += std::to_string(v); }
    void value_i32(int32_t v) { out_ += std::to_string(v); }
    void value_bool(bool v) { out_ += v ? "true" : "false"; }

private:
    void open(char bracket);
    void close(char bracket);
    void next_line();

    std::string& out_;
    std::vector<bool> has_items_;  // one per open object or array
};

}  // namespace thornmere
