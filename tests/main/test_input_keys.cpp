// Keyboard: the two text lines, their precedence over the hotkeys, the held keys and the
// hotkey table, driven through handle_window_event with the loop's own event shapes.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "voxel_grid/building_kind.hpp"

namespace thornmere {
namespace {

using namespace testing_input;

// One table row: which line is open, its starting text, the events fed in order, and the text the
// line must hold afterwards; name labels the failure.
struct LineCase {
    const char* name;
    TextLine line;
    std::string start;
    std::vector<KeyboardInputEvent> events;
    std::string expected;
};

// The "full" rows show chat holds at most 48 characters and rename at most 18. The "once per
// event" rows show the limit is checked before an event's text is added, not per character: 47
// plus "ab" gives 49, over the limit, and only the next event ("c") is refused.
TEST(InputTextLine, TypingRules) {
    // s47 and s48 sit one below and at the chat limit; s17 and s18 do the same for rename.
    const std::string s47(47, 'x'), s48(48, 'x'), s17(17, 'y'), s18(18, 'y');
    const std::vector<LineCase> cases = {
        {"chat limit tested once per event", TextLine::Chat, s47, {text("ab")}, s47 + "ab"},
        {"chat over the limit refuses the next event", TextLine::Chat, s47, {text("ab"), text("c")}, s47 + "ab"},
        {"chat full", TextLine::Chat, s48, {text("a")}, s48},
        {"rename limit tested once per event", TextLine::Rename, s17, {text("ab")}, s17 + "ab"},
        {"rename full", TextLine::Rename, s18, {text("a")}, s18},
        {"chat keeps codes 32 to 126", TextLine::Chat, "", {text(" "), text("~"), text("!"), text("Az")}, " ~!Az"},
        {"chat drops controls and non-ASCII", TextLine::Chat, "", {text("\t"), text("\x7f"), text("\xC3\xA9")}, ""},
        {"chat filters per character", TextLine::Chat, "", {text("a\tb\xC3\xA9" "c")}, "abc"},
        {"rename keeps letters digits space", TextLine::Rename, "", {text("aZ"), text("09"), text(" ")}, "aZ09 "},
        {"rename drops punctuation", TextLine::Rename, "", {text("-"), text("_"), text("!"), text("\xC3\xA9")}, ""},
        {"backspace", TextLine::Chat, "abc", {key(KeyCode::Backspace, NamedKey::Backspace)}, "ab"},
        {"backspace on empty", TextLine::Rename, "", {key(KeyCode::Backspace, NamedKey::Backspace)}, ""},
        {"backspace removes a whole character", TextLine::Rename, "Camp\xC3\xA9",
         {key(KeyCode::Backspace, NamedKey::Backspace)}, "Camp"},
        {"released keys ignored", TextLine::Chat, "a", {release(KeyCode::Backspace, NamedKey::Backspace),
                                                         [] { auto e = text("b"); e.pressed = false; return e; }()}, "a"},
        {"other named keys ignored", TextLine::Chat, "a",
         {key(KeyCode::F5, NamedKey::F5), key(KeyCode::ArrowUp, NamedKey::ArrowUp), key(KeyCode::Space, NamedKey::Space),
          key(KeyCode::KeyQ, NamedKey::Other)}, "a"},
        {"a key event without text types nothing", TextLine::Chat, "", {key(KeyCode::KeyN), text("n")}, "n"},
        {"any other press types the text it produced", TextLine::Chat, "a",
         {[] { auto e = text("1"); e.named = NamedKey::Other; return e; }()}, "a1"},
        {"backspace types nothing", TextLine::Chat, "ab",
         {[] { auto e = key(KeyCode::Backspace, NamedKey::Backspace); e.text = "x"; return e; }()}, "a"},
    };
    // Each row starts from a fresh flat_app, so nothing carries over between rows.
    for (const LineCase& c : cases) {
        AppState app = flat_app();
        (c.line == TextLine::Chat ? app.chat_line : app.rename_line) = c.start;
        Driver drive(app);
        for (const auto& e : c.events) drive(e);
        // No row sends Enter or Escape, so the line must still be open after its events.
        const auto& line = c.line == TextLine::Chat ? app.chat_line : app.rename_line;
        ASSERT_TRUE(line.has_value()) << c.name;
        EXPECT_EQ(*line, c.expected) << c.name;
    }
}

// Seventeen two-byte characters are 34 bytes, far over 18, yet "a" is still accepted. The limit
// therefore counts characters. That "a" makes 18, so "b" is refused.
TEST(InputTextLine, LimitCountsCharactersNotBytes) {
    // A saved settlement name may hold multi-byte characters: 17 of them leave room for one more.
    AppState app = flat_app();
    std::string name;
    for (int i = 0; i < 17; ++i) name += "\xC3\xA9";
    app.rename_line = name;
    Driver drive(app);
    drive(text("a"));
    EXPECT_EQ(*app.rename_line, name + "a");
    drive(text("b"));
    EXPECT_EQ(*app.rename_line, name + "a");
}

// With no line open, Enter opens the chat line empty. On the second Enter the line closes, the
// outer spaces are trimmed while the inner one stays, and the text is both logged and sent as a
// "chat:" command. next_msg_id moving from 1 to 2 shows the commit used exactly one message
// number.
TEST(InputTextLine, ChatCommitTrimsLogsAndNumbersOneCommand) {
    AppState app = flat_app();
    Driver drive(app);
    drive(key(KeyCode::Enter, NamedKey::Enter));
    ASSERT_EQ(app.chat_line, std::string());
    // Two leading spaces and one trailing space surround "hi there".
    for (const char* t : {" ", " ", "h", "i", " ", "t", "h", "e", "r", "e", " "}) drive(text(t));
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_FALSE(app.chat_line);
    ASSERT_FALSE(app.game.log.empty());
    EXPECT_EQ(app.game.log.back(), "[CHAT] LordPlayer: hi there");
    EXPECT_EQ(drive.effects.commands, std::vector<std::string>{"chat:hi there"});
    EXPECT_EQ(next_msg_id(app), 2u);
}

// Lines holding only spaces close on Enter but leave the name, the log, the commands and the
// message counter as they were.
TEST(InputTextLine, BlankCommitsCommitNothingButClose) {
    AppState app = flat_app();
    Driver drive(app);
    const auto log_before = app.game.log;
    app.chat_line = "   ";
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_FALSE(app.chat_line);
    app.rename_line = "    ";
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_FALSE(app.rename_line);
    EXPECT_EQ(app.game.settlement_name, "Thornmere Camp");
    EXPECT_EQ(app.game.log, log_before);
    EXPECT_TRUE(drive.effects.commands.empty());
    EXPECT_EQ(next_msg_id(app), 1u);  // a blank chat uses no number
}

TEST(InputTextLine, RenameCommitTrimsAndLogs) {
    AppState app = flat_app();
    Driver drive(app);
    drive(key(KeyCode::KeyN));
    ASSERT_EQ(app.rename_line, "Thornmere Camp");
    // "Thornmere Camp" is 14 characters, so 14 backspaces leave the prefilled line empty before
    // the new name is typed.
    for (int i = 0; i < 14; ++i) drive(key(KeyCode::Backspace, NamedKey::Backspace));
    for (const char* t : {" ", " ", "Oak", " ", "Hill", " "}) drive(text(t));
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_FALSE(app.rename_line);
    EXPECT_EQ(app.game.settlement_name, "Oak Hill");
    EXPECT_EQ(app.game.log.back(), "Settlement renamed to Oak Hill!");
    EXPECT_TRUE(drive.effects.commands.empty());  // renaming announces nothing
}

TEST(InputTextLine, CommitTrimsEveryKindOfWhiteSpace) {
    // A loaded settlement name may carry white space the rename keys cannot type.
    AppState app = flat_app();
    Driver drive(app);
    // The tab, CR, LF and the multi-byte sequences at both ends are all stripped. The multi-byte
    // sequence between "Oak " and "Hill" stays, so only the ends are trimmed.
    app.rename_line = "\xC2\xA0\t Oak \xE3\x80\x80Hill\r\n\xE2\x80\x83";
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_EQ(app.game.settlement_name, "Oak \xE3\x80\x80Hill");
    // A line made only of such white space trims to nothing and is not committed, so the earlier
    // name stays.
    app.rename_line = "\xC2\xA0\xE2\x80\xA8 ";
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_EQ(app.game.settlement_name, "Oak \xE3\x80\x80Hill");
}

// Escape on an open line only closes it. The Escape hotkey in HotkeysAndRepeats clears both
// selections, but this one leaves them, and the log stays empty.
TEST(InputTextLine, EscapeCancelsWithoutTouchingTheSelection) {
    AppState app = flat_app();
    Driver drive(app);
    app.selected_building = 7;
    app.selected_tool = 0;
    app.chat_line = "half typed";
    drive(key(KeyCode::Escape, NamedKey::Escape));
    EXPECT_FALSE(app.chat_line);
    EXPECT_EQ(app.selected_building, 7);
    EXPECT_EQ(app.selected_tool, 0);
    EXPECT_TRUE(app.game.log.empty());
}

TEST(InputTextLine, OpenChatTakesEveryKeyBeforeRenameAndHotkeys) {
    AppState app = flat_app();
    // Removing the file first means its absence at the end shows that none of the keys below wrote
    // to the save path.
    app.save_path = ::testing::TempDir() + "/input_keys_never_written.json";
    std::filesystem::remove(app.save_path);
    Driver drive(app);
    app.chat_line = "";
    app.rename_line = "Town";  // both open: the chat line wins
    // N with the chat line open: its key event does nothing, its character arrives once.
    drive(key(KeyCode::KeyN));
    drive(text("n"));
    drive(release(KeyCode::KeyN));
    drive(key(KeyCode::F5, NamedKey::F5));
    drive(key(KeyCode::F9, NamedKey::F9));
    drive(key(KeyCode::Digit2));
    drive(text("2"));
    drive(key(KeyCode::Space));
    drive(text(" "));
    // Only the text events reach the line; the key events for N, Digit2 and Space add nothing, so
    // each character appears once. Speed stays 1, the building stays unselected (255), and
    // held_keys stays empty because the open line keeps these presses out of it.
    EXPECT_EQ(app.chat_line, "n2 ");
    EXPECT_EQ(app.rename_line, "Town");
    EXPECT_EQ(app.selected_building, 255);
    EXPECT_EQ(app.game.game_speed, 1.0f);
    EXPECT_FALSE(app.status_message);
    EXPECT_FALSE(std::filesystem::exists(app.save_path));
    EXPECT_TRUE(app.held_keys.empty());

    // With only the rename line open, it takes the keys.
    app.chat_line.reset();
    // Once chat is closed, rename receives "s", and R no longer selects the Road as it does as a
    // hotkey.
    drive(text("s"));
    drive(key(KeyCode::KeyR));
    EXPECT_EQ(app.rename_line, "Towns");
    EXPECT_EQ(app.selected_building, 255);
}

TEST(InputTextLine, HeldKeysUntouchedWhileALineIsOpen) {
    AppState app = flat_app();
    Driver drive(app);
    drive(key(KeyCode::KeyW));
    drive(key(KeyCode::Enter, NamedKey::Enter));  // opens the chat line
    // The Enter press that opens the line is still recorded as held, along with W from before.
    EXPECT_EQ(app.held_keys, (std::set<KeyCode>{KeyCode::KeyW, KeyCode::Enter}));
    drive(release(KeyCode::KeyW));     // unseen by the game keys
    drive(key(KeyCode::KeyD));         // likewise
    drive(release(KeyCode::Enter, NamedKey::Enter));
    // While the line is open, presses and releases are not recorded, so the W and Enter releases
    // are lost and D is never added.
    EXPECT_EQ(app.held_keys, (std::set<KeyCode>{KeyCode::KeyW, KeyCode::Enter}));
    drive(key(KeyCode::Escape, NamedKey::Escape));
    EXPECT_FALSE(app.chat_line);
    // W still counts as held until it is pressed and released again.
    EXPECT_TRUE(app.held_keys.count(KeyCode::KeyW));
    // Only a new press and release of W removes the stale entry left from before the line opened.
    drive(key(KeyCode::KeyW));
    drive(release(KeyCode::KeyW));
    EXPECT_FALSE(app.held_keys.count(KeyCode::KeyW));
}

// Each building hotkey sets selected_building to the numeric value of its kind, leaves the
// selected tool alone, and records the key as held.
TEST(InputKeys, BuildingKeysSelectOnlyTheBuilding) {
    const std::vector<std::pair<KeyCode, BuildingKind>> table = {
        {KeyCode::Digit1, BuildingKind::Campfire}, {KeyCode::Digit2, BuildingKind::Cottage},
        {KeyCode::Digit3, BuildingKind::Storage},  {KeyCode::Digit4, BuildingKind::Well},
        {KeyCode::Digit5, BuildingKind::Woodcutter}, {KeyCode::Digit6, BuildingKind::Farm},
        {KeyCode::Digit7, BuildingKind::Smithy},   {KeyCode::Digit8, BuildingKind::Wall},
        {KeyCode::Digit9, BuildingKind::Watchtower}, {KeyCode::Digit0, BuildingKind::Manor},
        {KeyCode::KeyR, BuildingKind::Road},       {KeyCode::KeyM, BuildingKind::Sawmill},
        {KeyCode::KeyB, BuildingKind::Bakery},     {KeyCode::KeyV, BuildingKind::Weaver},
        {KeyCode::KeyK, BuildingKind::Market},     {KeyCode::KeyH, BuildingKind::Apothecary},
        {KeyCode::KeyO, BuildingKind::Outpost},
    };
    AppState app = flat_app();
    Driver drive(app);
    for (const auto& [code, kind] : table) {
        app.selected_building = 255;
        app.selected_tool = 0;  // Raise stays selected and keeps acting
        app.held_keys.clear();
        drive(key(code));
        EXPECT_EQ(app.selected_building, static_cast<uint8_t>(kind)) << static_cast<int>(code);
        EXPECT_EQ(app.selected_tool, 0);
        EXPECT_TRUE(app.held_keys.count(code));
    }
    // No key selects the Windmill, and the movement keys have no binding.
    for (int k = 0; k <= static_cast<int>(KeyCode::ArrowRight); ++k) {
        // Every KeyCode value from 0 through ArrowRight is checked, so no binding of any kind in
        // that range selects the Windmill.
        const KeyBinding b = key_binding(static_cast<KeyCode>(k));
        if (b.effect == KeyEffect::SelectBuilding) {
            EXPECT_NE(b.arg, static_cast<uint8_t>(BuildingKind::Windmill));
        }
    }
    for (KeyCode c : {KeyCode::KeyW, KeyCode::KeyA, KeyCode::KeyS, KeyCode::KeyD, KeyCode::KeyQ, KeyCode::KeyE,
                      KeyCode::ArrowUp, KeyCode::ArrowDown, KeyCode::ArrowLeft, KeyCode::ArrowRight})
        EXPECT_EQ(key_binding(c).effect, KeyEffect::None);
}

TEST(InputKeys, HotkeysAndRepeats) {
    AppState app = flat_app();
    Driver drive(app);
    auto repeat = [](KeyCode c) {
        auto e = key(c);
        e.repeat = true;
        return e;
    };
    // Every auto-repeat press acts again.
    drive(key(KeyCode::KeyF));
    // The first press and two repeats make three presses, and the formation ends wherever three
    // presses leave it.
    drive(repeat(KeyCode::KeyF));
    drive(repeat(KeyCode::KeyF));
    EXPECT_EQ(app.game.formation, Formation::Shieldwall);
    drive(key(KeyCode::Space));
    EXPECT_EQ(app.game.game_speed, 0.0f);
    // A repeat of Space unpauses exactly as a fresh press would.
    drive(repeat(KeyCode::Space));
    EXPECT_EQ(app.game.game_speed, 1.0f);
    // Pausing from speed 3 and unpausing returns to 1, so the speed before the pause is not
    // remembered.
    app.game.game_speed = 3.0f;
    drive(key(KeyCode::Space));
    EXPECT_EQ(app.game.game_speed, 0.0f);
    drive(key(KeyCode::Space));
    EXPECT_EQ(app.game.game_speed, 1.0f);  // not the 3 set before the pause

    // The Escape hotkey clears both selections to 255, the "nothing selected" value used
    // throughout.
    app.selected_building = 3;
    app.selected_tool = 1;
    drive(key(KeyCode::Escape, NamedKey::Escape));
    EXPECT_EQ(app.selected_building, 255);
    EXPECT_EQ(app.selected_tool, 255);

    // Enter opens chat empty and N opens rename prefilled with the name. Each line is reset right
    // after, so the next key reaches the hotkeys.
    drive(key(KeyCode::Enter, NamedKey::Enter));
    EXPECT_EQ(app.chat_line, std::string());
    app.chat_line.reset();
    drive(key(KeyCode::KeyN));
    EXPECT_EQ(app.rename_line, "Thornmere Camp");
    app.rename_line.reset();

    drive(key(KeyCode::KeyT));  // no renderer: nothing to toggle, nothing breaks
    // Unknown is never recorded as held. Releasing F removes it, while Space was never released
    // and stays held.
    drive(key(KeyCode::Unknown));
    drive(release(KeyCode::KeyF));
    EXPECT_FALSE(app.held_keys.count(KeyCode::Unknown));
    EXPECT_FALSE(app.held_keys.count(KeyCode::KeyF));
    EXPECT_TRUE(app.held_keys.count(KeyCode::Space));
    EXPECT_TRUE(drive.effects.commands.empty());
}

}  // namespace
}  // namespace thornmere
