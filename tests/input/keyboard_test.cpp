// The key map and CheckKeyDown with and without the buffered keyboard device.
#include "input/keyboard.h"

#include "vaskel.h"

#include "common/engine_fixture.h"

#include <set>

namespace {

// Checks the key map as plain data first, then key reads through a running engine. The first two
// tests walk KEY_MAP from its start to the KEY_MAP_END entry, with a KEY_MAP_GROUP_END entry
// splitting it into two groups. The Keyboard tests run once per parameter value: they hand it to
// SetNoDirectInput before InitEngine, queue events with PushKey, wait 2 ms, read with CheckKeyDown
// and close with EndEngine. The last test ties both halves together by comparing the codes it
// pressed with the codes found in the map.
TEST(KeyMap, HoldsBothGroupsWithTheirTerminators) {
    int group1 = 0, group2 = 0;
    bool inSecond = false;
    std::set<uint16_t> firstGroupKeys;
    const KeyMapEntry* e = KEY_MAP;
    for (; e->virtualKey != KEY_MAP_END; ++e) {
        // The separator is handled before the checks below, so it is neither counted nor tested as
        // a key. Meeting it twice ends the test at once, because the group counts would mean
        // nothing then.
        if (e->virtualKey == KEY_MAP_GROUP_END) {
            ASSERT_FALSE(inSecond) << "two group separators";
            inSecond = true;
            continue;
        }
        // Codes stay within 0 to 255, the same limit that KeysOutsideTheMapNeedTheDevice expects
        // of CheckKeyDown, where 256 reads 0.
        ASSERT_LT(e->keyCode, 256);
        if (inSecond) {
            ++group2;
        } else {
            ++group1;
            // insert() gives false in its second member when the value is already in the set, so a
            // repeated virtual key fails here. Uniqueness holds within the first group alone: 0x0D
            // stands in both groups, with code 0x1C in the first and 0x9C in the second.
            EXPECT_TRUE(firstGroupKeys.insert(e->virtualKey).second)
                << "virtual key twice: " << e->virtualKey;
        }
    }
    // With the assertion inside the loop, this proves exactly one separator.
    EXPECT_TRUE(inSecond);
    // The parts add up as 26 + 10 + 4 + 11 + 6 = 57, which leaves 15 for the pad. Adding or
    // removing a map entry means changing the count of its group.
    EXPECT_EQ(group1, 72);  // letters, digits, arrows, 11 punctuation, 6 editing keys, pad
    EXPECT_EQ(group2, 27);
}

TEST(KeyMap, MapsRepresentativeKeys) {
    struct Case {
        uint16_t virtualKey, keyCode;
        bool secondGroup;
    };
    // 0x0D is listed twice on purpose: a lookup that ignored the group would find 0x1C both times
    // and fail the case that wants 0x9C.
    const Case cases[] = {{0x1B, 0x01, false}, {0x41, 0x1E, false}, {0x5A, 0x2C, false},
                          {0x30, 0x0B, false}, {0x25, 0xCB, false}, {0x0D, 0x1C, false},
                          {0x6F, 0xB5, false}, {0xDC, 0x7D, false}, {0x0D, 0x9C, true},
                          {0xA0, 0x2A, true},  {0x79, 0x44, true},  {0x7B, 0x58, true}};
    for (const Case& c : cases) {
        // Both flags start afresh for each case, because each case walks the map from the
        // beginning.
        bool second = false, found = false;
        for (const KeyMapEntry* e = KEY_MAP; e->virtualKey != KEY_MAP_END; ++e) {
            if (e->virtualKey == KEY_MAP_GROUP_END) {
                second = true;
            } else if (second == c.secondGroup && e->virtualKey == c.virtualKey) {
                // For 0x0D in the second group, the walk passes the first group's 0x0D while
                // second is still false, and compares the code only after the separator.
                EXPECT_EQ(e->keyCode, c.keyCode) << std::hex << c.virtualKey;
                found = true;
                break;
            }
        }
        // Without this check a key absent from the map would pass unnoticed, since the comparison
        // in the loop would never run.
        EXPECT_TRUE(found) << std::hex << c.virtualKey;
    }
}

// The parameter is true for a run without the buffered device and false for a run with it.
class Keyboard : public EngineFixture, public ::testing::WithParamInterface<bool> {};

// With the buffered device and without it, Escape reads as code 1 while held.
TEST_P(Keyboard, EscapeIsDownWhileHeld) {
    bool withoutDevice = GetParam();
    SetNoDirectInput(withoutDevice ? 1 : 0);
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    // Proves that the setting took effect. Otherwise both runs could go through the same input
    // path and still pass.
    EXPECT_EQ(InputUsesDevices(), withoutDevice ? 0 : 1);
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 0);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    SDL_Delay(2);  // the table refreshes at most once per millisecond without a device event
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 1);
    // A second read while the key is held gives 1 again, so reading does not use up the press.
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 1);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    // The release needs the same wait as the press, or the read could still see the table from
    // before it.
    SDL_Delay(2);
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 0);
    // The closing log line is expected below, so the engine has to end before the log is checked.
    // The start line must come before the closing one.
    EndEngine();
    ExpectInOrder(
        {withoutDevice ? "入力関連の初期化をしました"
                       : "DirectInput 関連の初期化は正常に終了しました",
         withoutDevice ? "入力関連の終了処理... 完了" : "DirectInput 関連の終了処理... 完了"});
}

// A key outside the map (F13) reads 0 without the device, and its scan code with it.
TEST_P(Keyboard, KeysOutsideTheMapNeedTheDevice) {
    bool withoutDevice = GetParam();
    SetNoDirectInput(withoutDevice ? 1 : 0);
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    PushKey(SDL_SCANCODE_F13, true);
    SDL_Delay(2);
    // 0x64 is the code expected for F13. The map has no entry for it, so without the device
    // nothing can set it even though the key is held.
    EXPECT_EQ(CheckKeyDown(0x64), withoutDevice ? 0 : 1);
    // Codes just below and just above the range of 0 to 255 read as not held in both modes.
    EXPECT_EQ(CheckKeyDown(-1), 0);
    EXPECT_EQ(CheckKeyDown(256), 0);
    EndEngine();
}

// Every named key code reads 1 exactly while the physical key it names is held, in both modes
// (without the device only the key map fills the table, so a constant off the map fails here).
TEST_P(Keyboard, NamedKeyCodesReadTheirKeys) {
    // The name serves failure messages only; the code is what CheckKeyDown is asked for and the
    // key is what PushKey presses.
    struct Case {
        const char* name;
        int32_t code;
        SDL_Scancode key;
    };
    // clang-format off
    const Case cases[] = {
        {"A", KEY_INPUT_A, SDL_SCANCODE_A}, {"B", KEY_INPUT_B, SDL_SCANCODE_B},
        {"C", KEY_INPUT_C, SDL_SCANCODE_C}, {"D", KEY_INPUT_D, SDL_SCANCODE_D},
        {"E", KEY_INPUT_E, SDL_SCANCODE_E}, {"F", KEY_INPUT_F, SDL_SCANCODE_F},
        {"G", KEY_INPUT_G, SDL_SCANCODE_G}, {"H", KEY_INPUT_H, SDL_SCANCODE_H},
        {"I", KEY_INPUT_I, SDL_SCANCODE_I}, {"J", KEY_INPUT_J, SDL_SCANCODE_J},
        {"K", KEY_INPUT_K, SDL_SCANCODE_K}, {"L", KEY_INPUT_L, SDL_SCANCODE_L},
        {"M", KEY_INPUT_M, SDL_SCANCODE_M}, {"N", KEY_INPUT_N, SDL_SCANCODE_N},
        {"O", KEY_INPUT_O, SDL_SCANCODE_O}, {"P", KEY_INPUT_P, SDL_SCANCODE_P},
        {"Q", KEY_INPUT_Q, SDL_SCANCODE_Q}, {"R", KEY_INPUT_R, SDL_SCANCODE_R},
        {"S", KEY_INPUT_S, SDL_SCANCODE_S}, {"T", KEY_INPUT_T, SDL_SCANCODE_T},
        {"U", KEY_INPUT_U, SDL_SCANCODE_U}, {"V", KEY_INPUT_V, SDL_SCANCODE_V},
        {"W", KEY_INPUT_W, SDL_SCANCODE_W}, {"X", KEY_INPUT_X, SDL_SCANCODE_X},
        {"Y", KEY_INPUT_Y, SDL_SCANCODE_Y}, {"Z", KEY_INPUT_Z, SDL_SCANCODE_Z},
        {"0", KEY_INPUT_0, SDL_SCANCODE_0}, {"1", KEY_INPUT_1, SDL_SCANCODE_1},
        {"2", KEY_INPUT_2, SDL_SCANCODE_2}, {"3", KEY_INPUT_3, SDL_SCANCODE_3},
        {"4", KEY_INPUT_4, SDL_SCANCODE_4}, {"5", KEY_INPUT_5, SDL_SCANCODE_5},
        {"6", KEY_INPUT_6, SDL_SCANCODE_6}, {"7", KEY_INPUT_7, SDL_SCANCODE_7},
        {"8", KEY_INPUT_8, SDL_SCANCODE_8}, {"9", KEY_INPUT_9, SDL_SCANCODE_9},
        {"F1", KEY_INPUT_F1, SDL_SCANCODE_F1}, {"F2", KEY_INPUT_F2, SDL_SCANCODE_F2},
        {"F3", KEY_INPUT_F3, SDL_SCANCODE_F3}, {"F4", KEY_INPUT_F4, SDL_SCANCODE_F4},
        {"F5", KEY_INPUT_F5, SDL_SCANCODE_F5}, {"F6", KEY_INPUT_F6, SDL_SCANCODE_F6},
        {"F7", KEY_INPUT_F7, SDL_SCANCODE_F7}, {"F8", KEY_INPUT_F8, SDL_SCANCODE_F8},
        {"F9", KEY_INPUT_F9, SDL_SCANCODE_F9}, {"F10", KEY_INPUT_F10, SDL_SCANCODE_F10},
        {"F11", KEY_INPUT_F11, SDL_SCANCODE_F11}, {"F12", KEY_INPUT_F12, SDL_SCANCODE_F12},
        {"LSHIFT", KEY_INPUT_LSHIFT, SDL_SCANCODE_LSHIFT},
        {"RSHIFT", KEY_INPUT_RSHIFT, SDL_SCANCODE_RSHIFT},
        {"LCONTROL", KEY_INPUT_LCONTROL, SDL_SCANCODE_LCTRL},
        {"RCONTROL", KEY_INPUT_RCONTROL, SDL_SCANCODE_RCTRL},
        {"LALT", KEY_INPUT_LALT, SDL_SCANCODE_LALT}, {"RALT", KEY_INPUT_RALT, SDL_SCANCODE_RALT},
        {"CAPSLOCK", KEY_INPUT_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
        {"SCROLL", KEY_INPUT_SCROLL, SDL_SCANCODE_SCROLLLOCK},
        {"PAUSE", KEY_INPUT_PAUSE, SDL_SCANCODE_PAUSE},
        {"ESCAPE", KEY_INPUT_ESCAPE, SDL_SCANCODE_ESCAPE},
        {"RETURN", KEY_INPUT_RETURN, SDL_SCANCODE_RETURN},
        {"SPACE", KEY_INPUT_SPACE, SDL_SCANCODE_SPACE},
        {"BACK", KEY_INPUT_BACK, SDL_SCANCODE_BACKSPACE}, {"TAB", KEY_INPUT_TAB, SDL_SCANCODE_TAB},
        {"INSERT", KEY_INPUT_INSERT, SDL_SCANCODE_INSERT},
        {"DELETE", KEY_INPUT_DELETE, SDL_SCANCODE_DELETE},
        {"HOME", KEY_INPUT_HOME, SDL_SCANCODE_HOME}, {"END", KEY_INPUT_END, SDL_SCANCODE_END},
        {"PGUP", KEY_INPUT_PGUP, SDL_SCANCODE_PAGEUP}, {"PGDN", KEY_INPUT_PGDN, SDL_SCANCODE_PAGEDOWN},
        {"LEFT", KEY_INPUT_LEFT, SDL_SCANCODE_LEFT}, {"UP", KEY_INPUT_UP, SDL_SCANCODE_UP},
        {"RIGHT", KEY_INPUT_RIGHT, SDL_SCANCODE_RIGHT}, {"DOWN", KEY_INPUT_DOWN, SDL_SCANCODE_DOWN},
        {"NUMPAD0", KEY_INPUT_NUMPAD0, SDL_SCANCODE_KP_0}, {"NUMPAD1", KEY_INPUT_NUMPAD1, SDL_SCANCODE_KP_1},
        {"NUMPAD2", KEY_INPUT_NUMPAD2, SDL_SCANCODE_KP_2}, {"NUMPAD3", KEY_INPUT_NUMPAD3, SDL_SCANCODE_KP_3},
        {"NUMPAD4", KEY_INPUT_NUMPAD4, SDL_SCANCODE_KP_4}, {"NUMPAD5", KEY_INPUT_NUMPAD5, SDL_SCANCODE_KP_5},
        {"NUMPAD6", KEY_INPUT_NUMPAD6, SDL_SCANCODE_KP_6}, {"NUMPAD7", KEY_INPUT_NUMPAD7, SDL_SCANCODE_KP_7},
        {"NUMPAD8", KEY_INPUT_NUMPAD8, SDL_SCANCODE_KP_8}, {"NUMPAD9", KEY_INPUT_NUMPAD9, SDL_SCANCODE_KP_9},
        {"MULTIPLY", KEY_INPUT_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
        {"ADD", KEY_INPUT_ADD, SDL_SCANCODE_KP_PLUS},
        {"SUBTRACT", KEY_INPUT_SUBTRACT, SDL_SCANCODE_KP_MINUS},
        {"DECIMAL", KEY_INPUT_DECIMAL, SDL_SCANCODE_KP_PERIOD},
        {"DIVIDE", KEY_INPUT_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
        {"NUMPADENTER", KEY_INPUT_NUMPADENTER, SDL_SCANCODE_KP_ENTER},
        // Punctuation by the Japanese key caps, at the places SDL names after US keys.
        {"MINUS", KEY_INPUT_MINUS, SDL_SCANCODE_MINUS},
        {"AT", KEY_INPUT_AT, SDL_SCANCODE_LEFTBRACKET},
        {"LBRACKET", KEY_INPUT_LBRACKET, SDL_SCANCODE_RIGHTBRACKET},
        {"SEMICOLON", KEY_INPUT_SEMICOLON, SDL_SCANCODE_SEMICOLON},
        {"COLON", KEY_INPUT_COLON, SDL_SCANCODE_APOSTROPHE},
        {"RBRACKET", KEY_INPUT_RBRACKET, SDL_SCANCODE_BACKSLASH},
        {"COMMA", KEY_INPUT_COMMA, SDL_SCANCODE_COMMA},
        {"PERIOD", KEY_INPUT_PERIOD, SDL_SCANCODE_PERIOD},
        {"SLASH", KEY_INPUT_SLASH, SDL_SCANCODE_SLASH},
        {"BACKSLASH", KEY_INPUT_BACKSLASH, SDL_SCANCODE_INTERNATIONAL1},
        {"BACKSLASH (ISO)", KEY_INPUT_BACKSLASH, SDL_SCANCODE_NONUSBACKSLASH},
        {"YEN", KEY_INPUT_YEN, SDL_SCANCODE_INTERNATIONAL3},
    };
    // clang-format on
    bool withoutDevice = GetParam();
    SetNoDirectInput(withoutDevice ? 1 : 0);
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    // A set, because KEY_INPUT_BACKSLASH appears in two cases with different physical keys and
    // must count as one code.
    std::set<int32_t> codes;
    for (const Case& c : cases) {
        codes.insert(c.code);
        // Also shows that the previous case left nothing behind, which matters for the two
        // BACKSLASH cases that share a code.
        EXPECT_EQ(CheckKeyDown(c.code), 0) << c.name << " before the press";
        PushKey(c.key, true);
        SDL_Delay(2);
        EXPECT_EQ(CheckKeyDown(c.code), 1) << c.name;
        // Each key is released before the next case, so a 1 can come only from the key under test.
        PushKey(c.key, false);
        SDL_Delay(2);
        EXPECT_EQ(CheckKeyDown(c.code), 0) << c.name << " after the release";
    }
    EndEngine();
    // One constant per code of the key map: the table above names every key it knows.
    std::set<int32_t> mapCodes;
    // Codes of both groups go into one set. The separator is left out because it is no key.
    for (const KeyMapEntry* e = KEY_MAP; e->virtualKey != KEY_MAP_END; ++e)
        if (e->virtualKey != KEY_MAP_GROUP_END) mapCodes.insert(e->keyCode);
    // Equality works in both directions: it fails for a constant whose code is not in the map, and
    // for a map code that no case names. Return and the pad's Enter need separate constants, for
    // 0x1C and 0x9C.
    EXPECT_EQ(codes, mapCodes);
}

// Bool() supplies false and true, and the lambda turns them into readable suffixes for the test
// names.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, Keyboard, ::testing::Bool(), [](const auto& info) {
    return info.param ? "WindowSystemState" : "BufferedDevice";
});

}  // namespace
