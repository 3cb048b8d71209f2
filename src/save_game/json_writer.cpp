/*
 * Turns values into JSON text: finite floats become their shortest round-trip digits laid out in
 * the file's notation, strings are escaped byte by byte, and JsonPrettyWriter places commas, line
 * breaks and indentation around them. Number text goes from to_chars through split_scientific into
 * DecimalDigits, which one of the two layouts then writes. The writer keeps one flag per open
 * object or array in has_items_, so every key or element must come between a begin and its
 * matching end.
 */
#include "save_game/json_writer.hpp"
#include "save_game/f32_text.hpp"

#include <charconv>
#include <cmath>

namespace thornmere {

namespace {

// to_chars in scientific form gives the shortest round-trip digits ("1.5e+13", "-0e+00");
// only their layout is ours.
DecimalDigits split_scientific(std::string_view sci) {
    DecimalDigits d;
    if (!sci.empty() && sci.front() == '-') {
        d.negative = true;
        sci.remove_prefix(1);
    }
    const std::size_t e_at = sci.find('e');
    // Every character before the exponent except the point is a digit, so "1.5e+13" gives "15";
    // with no 'e' the whole text is taken.
    for (char c : sci.substr(0, e_at))
        if (c != '.') d.digits += c;
    if (e_at != std::string_view::npos) {
        const std::string_view exp_text = sci.substr(e_at + 1);
        // from_chars accepts a minus sign but not a plus, so "+13" is read from its second
        // character.
        const std::size_t skip = (!exp_text.empty() && exp_text.front() == '+') ? 1 : 0;
        std::from_chars(exp_text.data() + skip, exp_text.data() + exp_text.size(), d.exp);
    }
    return d;
}

template <typename T>
DecimalDigits shortest_digits_of(T v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return split_scientific(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

}  // namespace

DecimalDigits shortest_digits(float v) { return shortest_digits_of(v); }
DecimalDigits shortest_digits(double v) { return shortest_digits_of(v); }

void append_plain_decimal(std::string& out, const DecimalDigits& d) {
    if (d.exp >= 0) {
        // int_len digits stand before the point: digits "3" with exp 1 give int_len 2 and are
        // padded to "30.0"; digits "15" with exp 0 split into "1.5".
        const auto int_len = static_cast<std::size_t>(d.exp) + 1;
        if (d.digits.size() <= int_len) {
            out += d.digits;
            out.append(int_len - d.digits.size(), '0');
            out += ".0";
        } else {
            out.append(d.digits, 0, int_len);
            out += '.';
            out.append(d.digits, int_len);
        }
    } else {
        out += "0.";
        // A negative exp puts -exp-1 zeros after the point: exp -6 with digits "1" gives
        // "0.000001".
        out.append(static_cast<std::size_t>(-d.exp - 1), '0');
        out += d.digits;
    }
}

void append_f32_notation(std::string& out, const DecimalDigits& d) {
    if (d.negative) out += '-';
    if (d.exp >= -6 && d.exp <= 12) {
        append_plain_decimal(out, d);
        return;
    }
    // Exponent form: digits "15" with exp 13 give "1.5e+13"; a single digit "1" with exp -7 gives
    // "1e-7".
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += d.exp < 0 ? "e-" : "e+";
    out += std::to_string(d.exp < 0 ? -d.exp : d.exp);
}

void append_json_f32(std::string& out, float v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    append_f32_notation(out, shortest_f32_digits(v));
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Ordinary bytes are only skipped; run marks where the next copy of them starts, so "a\nb"
        // copies "a", writes \n and leaves "b" for the final append.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case 0x08: out += "\\b"; break;
            case 0x09: out += "\\t"; break;
            case 0x0A: out += "\\n"; break;
            case 0x0C: out += "\\f"; break;
            case 0x0D: out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(s, run);
    out += '"';
}

void JsonPrettyWriter::next_line() {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
}

void JsonPrettyWriter::key(std::string_view name) {
    element();
    append_json_string(out_, name);
    out_ += ": ";
}

void JsonPrettyWriter::element() {
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    next_line();
}

void JsonPrettyWriter::open(char bracket) {
    out_ += bracket;
    has_items_.push_back(false);
}

void JsonPrettyWriter::close(char bracket) {
    const bool had_items = has_items_.back();
    has_items_.pop_back();
    // The level is popped before the line break, so the closing bracket lines up with its parent's
    // members; an empty container stays "{}" or "[]".
    if (had_items) next_line();
    out_ += bracket;
}

}  // namespace thornmere
