/*
 * Parses JSON text by hand from a string_view, moving a byte cursor and spending a nesting budget,
 * and throws a JsonFailure with message, line and column at the first refusal. Typed reads skip
 * blanks, dispatch on the first byte and pass numbers to parse_number, which sorts them into kinds
 * before the target type checks the range. A value of the wrong kind goes to fail_invalid_type,
 * which consumes it so the position lands after it. read_record, read_list and skip_value drive
 * the comma and bracket helpers, and each pairs enter_nesting with leave_nesting before end_list
 * or end_object.
 */
#include "save_game/json_reader.hpp"
#include "save_game/json_writer.hpp"
#include "save_game/f32_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "save_game/utf8.hpp"

namespace thornmere {

namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is not a hex digit, which parse_hex4 turns into a refusal.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Chooses 1 to 4 UTF-8 bytes by range; e.g. 0xE9 gives 0xC3 then 0xA9. Its only caller,
// parse_escape, passes at most 0x10FFFF after pairing surrogates, so the four-byte branch gets at
// most 21 bits.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The wording depends on how many names are known: none, one, two, or three and more. E.g. "Foo"
// against A, B, C gives: unknown variant `Foo`, expected one of `A`, `B`, `C`.
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names) {
    std::string m = "unknown variant `";
    m += name;
    if (names.empty()) return m + "`, there are no variants";
    m += "`, expected ";
    if (names.size() == 1) return m + "`" + std::string(names[0]) + "`";
    if (names.size() == 2) return m + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    m += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) m += ", ";
        m += '`';
        m += names[i];
        m += '`';
    }
    return m;
}

}  // namespace

std::string JsonError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// NaN and the infinities are spelled out before the digit path, which handles finite values only;
// the digits carry the sign as a flag, so it is prefixed here.
std::string float_message_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    const DecimalDigits d = shortest_digits(v);
    std::string out = d.negative ? "-" : "";
    append_plain_decimal(out, d);
    return out;
}

std::string quoted_message_text(std::string_view s) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        char hex[16];
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(hex, sizeof hex, "\\u{%x}", c);
                    out += hex;
                } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
                    // U+0080..U+009F: control characters are shown escaped.
                    std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
                    out += hex;
                    ++i;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------------------------
// Positions

std::optional<unsigned char> JsonReader::peek() const {
    // An empty optional marks the end of text, which lets callers tell EOF apart from a byte.
    if (pos_ >= text_.size()) return std::nullopt;
    return static_cast<unsigned char>(text_[pos_]);
}

// Maps the end of text to 0, so digit and punctuation tests fail there without a separate EOF
// check.
unsigned char JsonReader::peek_or_nul() const { return peek().value_or(0); }

// Only space, tab, LF and CR count as blanks; returns the byte now under the cursor, or nothing at
// the end of text.
std::optional<unsigned char> JsonReader::skip_blanks() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
        ++pos_;
    }
    return peek();
}

namespace {
JsonError positioned(std::string_view text, std::size_t at, std::string message) {
    at = std::min(at, text.size());
    JsonError e;
    e.message = std::move(message);
    const std::string_view before = text.substr(0, at);
    e.line = 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_lf = before.rfind('\n');
    e.column = last_lf == std::string_view::npos ? at : at - last_lf - 1;
    return e;
}
}  // namespace

// The position counts only the bytes already consumed.
void JsonReader::fail_here(std::string message) const {
    throw JsonFailure{positioned(text_, pos_, std::move(message))};
}

// The position also counts the byte about to be read, so a refusal about that byte points just
// past it.
void JsonReader::fail_peek(std::string message) const {
    throw JsonFailure{positioned(text_, pos_ + 1, std::move(message))};
}

// The budget starts at MAX_DEPTH, so 127 levels leave 1 and the 128th reaches 0 and is refused.
// Callers enter before eating the bracket, so fail_peek's extra byte puts the position just after
// it.
void JsonReader::enter_nesting() {
    --remaining_depth_;
    if (remaining_depth_ <= 0) fail_peek("recursion limit exceeded");
}

// ---------------------------------------------------------------------------------------------
// Tokens

void JsonReader::expect_ident(std::string_view rest) {
    // Matches the rest of a keyword after the caller ate its first letter; each byte is consumed
    // before it is compared, so "nulx" is refused after the x and "nul" at the end of text as EOF.
    for (char expected : rest) {
        if (pos_ >= text_.size()) fail_here("EOF while parsing a value");
        const char c = text_[pos_++];
        if (c != expected) fail_here("expected ident");
    }
}

// The caller has already eaten a leading '-', so start backs up one byte and the text given to
// from_chars includes the sign. With want_value false (skip_value) only the grammar is checked, so
// huge integers and exponents are not refused there.
JsonReader::Number JsonReader::parse_number(bool positive, bool want_value) {
    const std::size_t start = positive ? pos_ : pos_ - 1;
    const auto first = peek();
    if (!first) fail_here("EOF while parsing a value");
    eat();

    uint64_t significand = 0;
    bool fits_u64 = true;
    bool lead_nonzero = false;  // the integer part starts with 1..9
    int64_t int_len = 0;
    // A leading 0 must stand alone: "01" is refused, while "0.5" and "0e3" go on.
    if (*first == '0') {
        if (is_digit(peek_or_nul())) fail_peek("invalid number");
    } else if (*first >= '1' && *first <= '9') {
        significand = *first - '0';
        lead_nonzero = true;
        int_len = 1;
        while (is_digit(peek_or_nul())) {
            const uint64_t d = peek_or_nul() - '0';
            eat();
            ++int_len;
            // Digits are still consumed after overflow; fits_u64 only stops the sum. Past the
            // prefix max/10, a digit above max%10 (5) overflows u64.
            if (fits_u64) {
                constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
                if (significand > max / 10 || (significand == max / 10 && d > max % 10))
                    fits_u64 = false;
                else
                    significand = significand * 10 + d;
            }
        }
    } else {
        fail_here("invalid number");
    }

    bool is_float = false;
    int64_t frac_lead = -1;  // index of the first non-zero fraction digit
    if (peek_or_nul() == '.') {
        eat();
        is_float = true;
        int64_t frac_len = 0;
        while (is_digit(peek_or_nul())) {
            // For ".0012", frac_lead becomes 2, the index of the '1'.
            if (frac_lead < 0 && peek_or_nul() != '0') frac_lead = frac_len;
            eat();
            ++frac_len;
        }
        // A point with no digits: "1." at the end of text is EOF, "1.x" is an invalid number.
        if (frac_len == 0) {
            if (peek()) fail_peek("invalid number");
            fail_peek("EOF while parsing a value");
        }
    }
    // False only when every digit is zero; it decides whether a huge positive exponent is a
    // certain overflow.
    const bool nonzero_mantissa = lead_nonzero || frac_lead >= 0;

    int64_t exponent = 0;
    bool exponent_overflow = false;
    if (peek_or_nul() == 'e' || peek_or_nul() == 'E') {
        eat();
        is_float = true;
        bool negative_exp = false;
        if (peek_or_nul() == '+') {
            eat();
        } else if (peek_or_nul() == '-') {
            eat();
            negative_exp = true;
        }
        // The first exponent digit is eaten before it is checked, so a refusal is positioned after
        // it.
        const auto d0 = peek();
        if (!d0) fail_here("EOF while parsing a value");
        eat();
        if (!is_digit(*d0)) fail_here("invalid number");
        int32_t e = *d0 - '0';
        while (is_digit(peek_or_nul())) {
            const int32_t d = peek_or_nul() - '0';
            eat();
            if (exponent_overflow) continue;
            constexpr int32_t max = std::numeric_limits<int32_t>::max();
            if (e > max / 10 || (e == max / 10 && d > max % 10)) {
                // An exponent past i32 is a certain overflow unless it shrinks the value.
                if (want_value && nonzero_mantissa && !negative_exp) fail_here("number out of range");
                exponent_overflow = true;
            } else {
                e = e * 10 + d;
            }
        }
        // e stays non-negative, so negating it after widening to int64 cannot overflow.
        exponent = negative_exp ? -static_cast<int64_t>(e) : e;
    }

    Number n;
    if (!want_value) return n;
    if (!is_float && fits_u64) {
        // Zero and positive integers are Unsigned; "-0" is Unsigned 0 with negative_zero set, so
        // an f32 read can still give -0.0.
        if (positive || significand == 0) {
            n.kind = Number::Unsigned;
            n.u = significand;
            n.negative_zero = !positive;
            return n;
        }
        // Negatives down to -2^63 fit int64: for "-9223372036854775808" the significand is 2^63, 0
        // - significand wraps to 2^63 as unsigned, and the cast gives INT64_MIN.
        if (significand <= uint64_t{1} << 63) {
            n.kind = Number::Signed;
            n.i = static_cast<int64_t>(0 - significand);
            return n;
        }
    }
    // Reached by integers above u64 or below -2^63; from_chars into a double refuses only those
    // beyond the double range, e.g. over 309 digits.
    if (!is_float) {
        // An integer without a 64-bit form stays an integer; only its size is checked here.
        n.kind = Number::Wide;
        n.text = text_.substr(start, pos_ - start);
        double value = 0.0;
        if (std::from_chars(n.text.data(), n.text.data() + n.text.size(), value).ec == std::errc::result_out_of_range)
            fail_here("number out of range");
        return n;
    }
    n.kind = Number::Float;
    // With want_value true, only a shrinking exponent or an all-zero mantissa gets here, so the
    // result is a signed zero; e.g. "-5e-99999999999" gives -0.0.
    if (exponent_overflow) {
        n.f = positive ? 0.0 : -0.0;
        return n;
    }
    double value = 0.0;
    const auto res = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit: its sign tells overflow from
        // underflow, and out-of-range results lie hundreds of decades away from zero.
        int64_t magnitude = lead_nonzero ? int_len - 1 : -(frac_lead + 1);
        // E.g. "12.5e400": int_len 2 gives 1, plus 400 is 401 and is refused; "0.000123e-400":
        // frac_lead 3 gives -4, plus -400 is -404 and reads as zero.
        magnitude += exponent;
        if (magnitude > 0) fail_here("number out of range");
        // from_chars leaves value unchanged on this error, so the signed zero is set explicitly.
        value = positive ? 0.0 : -0.0;
    }
    n.f = value;
    return n;
}

// Plain bytes between escapes are appended one chunk at a time, and chunk restarts after each
// escape. A null out only validates the string.
void JsonReader::parse_string_body(std::string* out) {
    std::size_t chunk = pos_;
    for (;;) {
        while (pos_ < text_.size()) {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            // Stops at the closing quote, a backslash or a raw control byte; ASCII bytes advance
            // one at a time.
            if (b == '"' || b == '\\' || b < 0x20) break;
            if (b < 0x80) {
                ++pos_;
                continue;
            }
            // Bytes of 0x80 and above must start a whole UTF-8 sequence; a length of 0 is refused,
            // positioned after the first bad byte.
            const std::size_t len = utf8_sequence_length(text_.substr(pos_));
            if (len == 0) {
                ++pos_;
                fail_here("invalid unicode code point");
            }
            pos_ += len;
        }
        if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            if (out) out->append(text_.substr(chunk, pos_ - chunk));
            ++pos_;
            return;
        }
        if (b == '\\') {
            if (out) out->append(text_.substr(chunk, pos_ - chunk));
            ++pos_;
            parse_escape(out);
            chunk = pos_;
            continue;
        }
        // A raw byte below 0x20 is refused, and the position includes it.
        ++pos_;
        fail_here("control character (\\u0000-\\u001F) found while parsing a string");
    }
}

uint32_t JsonReader::parse_hex4() {
    // Digit by digit: a text that ends here ends inside the string, any other non-digit cuts
    // the escape short.
    uint32_t v = 0;
    // Builds the value high nibble first: "00e9" gives 0xE9.
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
        const int h = hex_value(static_cast<unsigned char>(text_[pos_++]));
        if (h < 0) fail_here("unexpected end of hex escape");
        v = (v << 4) | static_cast<uint32_t>(h);
    }
    return v;
}

void JsonReader::parse_escape(std::string* out) {
    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
    const char c = text_[pos_++];
    char plain = 0;
    switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            uint32_t cp = parse_hex4();
            // A low surrogate cannot start a pair.
            if (cp >= 0xDC00 && cp <= 0xDFFF) fail_here("invalid unicode code point");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                for (char expected : {'\\', 'u'}) {
                    if (pos_ >= text_.size()) fail_here("EOF while parsing a string");
                    if (text_[pos_++] != expected) fail_here("lone leading surrogate in hex escape");
                }
                const uint32_t low = parse_hex4();
                if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out) append_utf8(*out, cp);
            return;
        }
        default: fail_here("invalid escape");
    }
    if (out) *out += plain;
}

// ---------------------------------------------------------------------------------------------
// Refusals of a value of the wrong kind

std::string JsonReader::describe_number(const Number& n) {
    // Integers print exactly; Wide uses the text as written, so a 30-digit integer shows
    // unchanged.
    switch (n.kind) {
        case Number::Unsigned: return "integer `" + std::to_string(n.u) + "`";
        case Number::Signed: return "integer `" + std::to_string(n.i) + "`";
        case Number::Wide: return "integer `" + std::string(n.text) + "`";
        case Number::Float: break;
    }
    return "floating point `" + float_message_text(n.f) + "`";
}

// Consumes a scalar as its typed read would, so the refusal lands after it, e.g. after a string's
// closing quote. For [ and { nothing is eaten and the position stays before the bracket. A broken
// keyword, number or string fails with its own message first.
void JsonReader::fail_invalid_type(std::string_view expected) {
    const unsigned char c = peek_or_nul();
    std::string found;
    if (c == 'n') {
        eat();
        expect_ident("ull");
        found = "unit value";
    } else if (c == 't') {
        eat();
        expect_ident("rue");
        found = "boolean `true`";
    } else if (c == 'f') {
        eat();
        expect_ident("alse");
        found = "boolean `false`";
    } else if (c == '-') {
        eat();
        found = describe_number(parse_number(false, true));
    } else if (is_digit(c)) {
        found = describe_number(parse_number(true, true));
    } else if (c == '"') {
        eat();
        std::string s;
        parse_string_body(&s);
        found = "string " + quoted_message_text(s);
    } else if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        // Any other byte does not start a value at all.
        fail_peek("expected value");
    }
    fail_here("invalid type: " + found + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------------------------------------
// Typed values

namespace {
// The names printed after "expected" in integer refusals; only the three read types are defined.
template <class T>
constexpr const char* type_name();
template <>
constexpr const char* type_name<uint32_t>() { return "u32"; }
template <>
constexpr const char* type_name<int32_t>() { return "i32"; }
template <>
constexpr const char* type_name<uint64_t>() { return "u64"; }
}  // namespace

// The integer reads differ only in their range and name; one body keeps the messages in step.
#define THORNMERE_READ_INTEGER(T)                                                                     \
    {                                                                                                 \
        const auto c = skip_blanks();                                                                 \
        if (!c) fail_peek("EOF while parsing a value");                                               \
        Number n;                                                                                     \
        if (*c == '-') {                                                                              \
            eat();                                                                                    \
            n = parse_number(false, true);                                                            \
        } else if (is_digit(*c)) {                                                                    \
            n = parse_number(true, true);                                                             \
        } else {                                                                                      \
            fail_invalid_type(type_name<T>());                                                        \
        }                                                                                             \
        const std::string tail = std::string(", expected ") + type_name<T>();                         \
        switch (n.kind) {                                                                             \
            case Number::Unsigned:                                                                    \
                if (n.u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n.u); \
                fail_here("invalid value: " + describe_number(n) + tail);                             \
            case Number::Signed:                                                                      \
                if (std::numeric_limits<T>::is_signed &&                                              \
                    n.i >= static_cast<int64_t>(std::numeric_limits<T>::min()))                       \
                    return static_cast<T>(n.i);                                                       \
                fail_here("invalid value: " + describe_number(n) + tail);                             \
            case Number::Wide: fail_here("invalid value: " + describe_number(n) + tail);              \
            case Number::Float: break;                                                                \
        }                                                                                             \
        fail_here("invalid type: " + describe_number(n) + tail);                                      \
    }

// E.g. read_u32: "4294967296" gives invalid value: integer `4294967296`, expected u32; "-1" is an
// invalid value because u32 is unsigned; "3.0" is an invalid type, floating point; "-0" returns 0.
// Wide lies outside every 64-bit range, so it is always an invalid value.
uint32_t JsonReader::read_u32() THORNMERE_READ_INTEGER(uint32_t)
uint64_t JsonReader::read_u64() THORNMERE_READ_INTEGER(uint64_t)
int32_t JsonReader::read_i32() THORNMERE_READ_INTEGER(int32_t)

#undef THORNMERE_READ_INTEGER

float JsonReader::read_f32() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    Number n;
    if (*c == '-') {
        eat();
        n = parse_number(false, true);
    } else if (is_digit(*c)) {
        n = parse_number(true, true);
    } else {
        fail_invalid_type("f32");
    }
    float value = 0.0f;
    switch (n.kind) {
        // "-0" keeps its sign as an f32; other integers are converted to float.
        case Number::Unsigned: return n.negative_zero ? -0.0f : static_cast<float>(n.u);
        case Number::Signed: return static_cast<float>(n.i);
        case Number::Wide:
            // Straight to the nearest f32: going through a double could round twice.
            if (std::from_chars(n.text.data(), n.text.data() + n.text.size(), value).ec == std::errc::result_out_of_range)
                value = std::numeric_limits<float>::infinity();
            break;
        case Number::Float: value = f64_to_f32(n.f); break;
    }
    // A number beyond the f32 range would load as an infinity, which the writer can only
    // store as null, and the next save could no longer be loaded: such a file is refused.
    if (!std::isfinite(value)) fail_here("invalid value: " + describe_number(n) + ", expected f32");
    return value;
}

bool JsonReader::read_bool() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c == 't') {
        eat();
        expect_ident("rue");
        return true;
    }
    if (*c == 'f') {
        eat();
        expect_ident("alse");
        return false;
    }
    // Any other value is consumed and refused as an invalid type.
    fail_invalid_type("a boolean");
}

std::string JsonReader::read_string() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c != '"') fail_invalid_type("a string");
    eat();
    std::string s;
    parse_string_body(&s);
    return s;
}

// The string form and the one-key object form give the same index. variant throws on an unknown
// name, positioned after the name's closing quote.
std::size_t JsonReader::read_enum(std::span<const std::string_view> names) {
    auto variant = [&](const std::string& name) -> std::size_t {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        fail_here(unknown_variant_message(name, names));
    };
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c == '"') {
        eat();
        std::string name;
        parse_string_body(&name);
        return variant(name);
    }
    // Neither a string nor an object: refused without naming what was found.
    if (*c != '{') fail_peek("expected value");

    enter_nesting();
    eat();
    const auto k = skip_blanks();
    if (!k) fail_peek("EOF while parsing a value");
    if (*k != '"') fail_invalid_type("variant identifier");
    eat();
    std::string name;
    parse_string_body(&name);
    const std::size_t index = variant(name);
    expect_colon();
    const auto v = skip_blanks();
    if (!v) fail_peek("EOF while parsing a value");
    // The object's value must be null, since only unit variants are read here.
    if (*v != 'n') fail_invalid_type("unit");
    eat();
    expect_ident("ull");
    // Depth is restored before the closing brace is checked. The object holds exactly one key, so
    // a comma here is refused as expected value.
    leave_nesting();
    const auto close = skip_blanks();
    if (!close) fail_here("EOF while parsing an object");
    if (*close != '}') fail_here("expected value");
    eat();
    return index;
}

// ---------------------------------------------------------------------------------------------
// Arrays, objects and records

bool JsonReader::next_list_element(bool& first) {
    // first is true until an element is found; every later element needs a comma before it. E.g.
    // "[]" returns false at once, "[1 2" is refused at the 2, and "[1,]" is a trailing comma. A
    // ']' is left uneaten for end_list.
    auto c = skip_blanks();
    if (c && *c == ']') return false;
    if (c && *c == ',' && !first) {
        eat();
        c = skip_blanks();
    } else if (c) {
        if (!first) fail_peek("expected `,` or `]`");
        first = false;
    } else {
        fail_peek("EOF while parsing a list");
    }
    if (!c) fail_peek("EOF while parsing a value");
    if (*c == ']') fail_peek("trailing comma");
    return true;
}

// The key is cleared before parsing so a previous key does not stay in it; the cursor is left
// before the colon. A null key only validates the string.
bool JsonReader::next_object_key(bool& first, std::string* key) {
    auto c = skip_blanks();
    if (c && *c == '}') return false;
    if (c && *c == ',' && !first) {
        eat();
        c = skip_blanks();
    } else if (c) {
        if (!first) fail_peek("expected `,` or `}`");
        first = false;
    } else {
        fail_peek("EOF while parsing an object");
    }
    if (!c) fail_peek("EOF while parsing a value");
    if (*c == '"') {
        eat();
        if (key) key->clear();
        parse_string_body(key);
        return true;
    }
    if (*c == '}') fail_peek("trailing comma");
    fail_peek("key must be a string");
}

void JsonReader::expect_colon() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing an object");
    if (*c != ':') fail_peek("expected `:`");
    eat();
}

// A ']' closes the list. Anything else means more elements than the caller read: a comma followed
// by ']' is a trailing comma, and everything else is trailing characters.
void JsonReader::end_list() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a list");
    if (*c == ']') {
        eat();
        return;
    }
    if (*c == ',') {
        eat();
        const auto next = skip_blanks();
        if (next && *next == ']') fail_peek("trailing comma");
    }
    fail_peek("trailing characters");
}

// Only '}' closes; a comma here is a trailing comma because no further key was read.
void JsonReader::end_object() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing an object");
    if (*c == '}') {
        eat();
        return;
    }
    if (*c == ',') fail_peek("trailing comma");
    fail_peek("trailing characters");
}

void JsonReader::fail_record(std::string message, unsigned char close) {
    // The closing bracket is consumed before the refusal is positioned.
    const auto c = skip_blanks();
    if (c && *c == close) {
        eat();
    } else if (c && *c == ',' && close == ']') {
        eat();
        skip_blanks();
    }
    fail_here(std::move(message));
}

// The array form reads exactly count values in field order. The object form takes keys in any
// order, skips unknown keys with their values, and refuses duplicate or missing known fields. Each
// call to read_field must consume exactly one whole value.
void JsonReader::read_record(const JsonRecordShape& shape, const std::function<void(std::size_t)>& read_field) {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    const std::size_t count = shape.fields.size();
    if (*c == '[') {
        enter_nesting();
        eat();
        bool first = true;
        // Too few elements: e.g. two of three gives invalid length 2, expected struct X with 3
        // elements. Too many fail later in end_list.
        for (std::size_t i = 0; i < count; ++i) {
            if (!next_list_element(first)) {
                fail_record("invalid length " + std::to_string(i) + ", expected struct " + std::string(shape.name) +
                                " with " + std::to_string(count) + (count == 1 ? " element" : " elements"),
                            ']');
            }
            read_field(i);
        }
        leave_nesting();
        end_list();
        return;
    }
    if (*c != '{') fail_invalid_type("struct " + std::string(shape.name));

    enter_nesting();
    eat();
    std::vector<bool> seen(count, false);
    bool first = true;
    std::string key;
    while (next_object_key(first, &key)) {
        // A linear search over the field names; the found position is the index passed to
        // read_field.
        const auto it = std::find(shape.fields.begin(), shape.fields.end(), key);
        if (it == shape.fields.end()) {
            expect_colon();
            skip_value();
            continue;
        }
        const auto index = static_cast<std::size_t>(it - shape.fields.begin());
        // Checked before the colon, so fail_record skips blanks and positions the refusal after
        // the repeated key.
        if (seen[index]) fail_record("duplicate field `" + key + "`", '}');
        expect_colon();
        read_field(index);
        seen[index] = true;
    }
    // Checked only once the object closes; the first missing field in declaration order is named,
    // positioned after the '}'.
    for (std::size_t i = 0; i < count; ++i)
        if (!seen[i]) fail_record("missing field `" + std::string(shape.fields[i]) + "`", '}');
    leave_nesting();
    end_object();
}

// read_element is called once per element until ']' is seen, and it must consume exactly one
// value.
void JsonReader::read_list(const std::function<void()>& read_element) {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c != '[') fail_invalid_type("a sequence");
    enter_nesting();
    eat();
    bool first = true;
    while (next_list_element(first)) read_element();
    leave_nesting();
    end_list();
}

// Validates a value without building it. Nesting is counted in the same way, so deep unknown
// values still reach the depth limit, but numbers skip the range checks.
void JsonReader::skip_value() {
    const auto c = skip_blanks();
    if (!c) fail_peek("EOF while parsing a value");
    switch (*c) {
        case 'n': eat(); expect_ident("ull"); return;
        case 't': eat(); expect_ident("rue"); return;
        case 'f': eat(); expect_ident("alse"); return;
        case '-': eat(); parse_number(false, false); return;
        case '"': eat(); parse_string_body(nullptr); return;
        case '[': {
            enter_nesting();
            eat();
            bool first = true;
            while (next_list_element(first)) skip_value();
            leave_nesting();
            end_list();
            return;
        }
        case '{': {
            enter_nesting();
            eat();
            bool first = true;
            while (next_object_key(first, nullptr)) {
                expect_colon();
                skip_value();
            }
            leave_nesting();
            end_object();
            return;
        }
        default:
            if (is_digit(*c)) {
                parse_number(true, false);
                return;
            }
            fail_peek("expected value");
    }
}

// Any non-blank byte after the root value is refused, positioned to include that byte.
void JsonReader::finish() {
    if (skip_blanks()) fail_peek("trailing characters");
}

}  // namespace thornmere
