#include "save_game/json_writer.hpp"

#include <charconv>
#include <cmath>

namespace thornmere {

void append_json_f32(std::string& out, float v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The shortest round-trip digits come from to_chars in scientific form ("1.5e+13",
    // "-0e+00"); only their layout is ours.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e_at = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_at))
        if (c != '.') digits += c;
    const std::string_view exp_text = sci.substr(e_at + 1);
    int exp = 0;
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0), exp_text.data() + exp_text.size(), exp);

    if (exp >= -6 && exp <= 12) {
        if (exp >= 0) {
            const auto int_len = static_cast<std::size_t>(exp) + 1;
            if (digits.size() <= int_len) {
                out += digits;
                out.append(int_len - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, int_len);
                out += '.';
                out.append(digits, int_len);
            }
        } else {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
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
    if (had_items) next_line();
    out_ += bracket;
}

}  // namespace thornmere
