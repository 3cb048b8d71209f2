// The chat and rename lines: typing, deleting, cancelling and committing.

#include <optional>
#include <string>
#include <string_view>

#include "main/input_handlers.hpp"

namespace thornmere {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0u) == 0x80u; }

// Characters, not bytes: the rename line opens with the settlement name, which a save file
// may spell with any UTF-8 text.
size_t char_count(std::string_view s) {
    size_t n = 0;
    for (unsigned char b : s) n += is_continuation(b) ? 0 : 1;
    return n;
}

// Removes the whole last character, never half of a multi-byte one.
void pop_char(std::string& s) {
    while (!s.empty()) {
        const auto b = static_cast<unsigned char>(s.back());
        s.pop_back();
        if (!is_continuation(b)) return;
    }
}

bool chat_accepts(unsigned char c) { return c >= 32 && c <= 126; }

bool rename_accepts(unsigned char c) {
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the character starting at byte i (the lines hold valid UTF-8); `len` its byte count.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (i + len > s.size()) {
        len = 1;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    return c;
}

// Leading and trailing white space removed (the Unicode white-space characters).
std::string trim_white_space(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t len = 0;
        if (!is_white_space(decode_at(s, begin, len))) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(s[start]))) --start;
        size_t len = 0;
        if (!is_white_space(decode_at(s, start, len))) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

void commit_chat(AppState& app, const std::string& typed, EffectSink& effects) {
    const std::string text = trim_white_space(typed);
    if (text.empty()) return;
    push_log_owned(app.game, "[CHAT] LordPlayer: " + text);
    effects.send_net_command("chat:" + text);
}

void commit_rename(AppState& app, const std::string& typed) {
    std::string text = trim_white_space(typed);
    if (text.empty()) return;
    app.game.settlement_name = text;
    push_log_owned(app.game, "Settlement renamed to " + text + "!");
}

}  // namespace

void edit_text_line(AppState& app, TextLine which, const KeyboardInputEvent& key, EffectSink& effects) {
    if (!key.pressed) return;
    std::optional<std::string>& line = which == TextLine::Chat ? app.chat_line : app.rename_line;
    if (!line) return;

    switch (key.named) {
        case NamedKey::Backspace:
            pop_char(*line);
            return;
        case NamedKey::Escape:
            line.reset();
            return;
        case NamedKey::Enter: {
            const std::string typed = std::move(*line);
            line.reset();
            if (which == TextLine::Chat)
                commit_chat(app, typed, effects);
            else
                commit_rename(app, typed);
            return;
        }
        default:
            break;
    }
    // Any other press types the text it produced, the keypad's too; hotkeys, arrows and
    // modifiers produce none, so they do not act while typing.
    if (key.text.empty()) return;
    // The limit is tested once, before the event's characters are appended.
    const size_t limit = which == TextLine::Chat ? CHAT_LINE_LIMIT : RENAME_LINE_LIMIT;
    if (char_count(*line) >= limit) return;
    for (unsigned char c : key.text) {
        // Every accepted character is ASCII, so testing bytes drops the whole of any
        // multi-byte character.
        if (which == TextLine::Chat ? chat_accepts(c) : rename_accepts(c)) line->push_back(static_cast<char>(c));
    }
}

}  // namespace thornmere
