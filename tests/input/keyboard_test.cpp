// The key map and CheckKeyDown with and without the buffered keyboard device.
#include "input/keyboard.h"

#include "vaskel.h"

#include "common/engine_fixture.h"

#include <set>

namespace {

TEST(KeyMap, HoldsBothGroupsWithTheirTerminators) {
    int group1 = 0, group2 = 0;
    bool inSecond = false;
    std::set<uint16_t> firstGroupKeys;
    const KeyMapEntry* e = KEY_MAP;
    for (; e->virtualKey != KEY_MAP_END; ++e) {
        if (e->virtualKey == KEY_MAP_GROUP_END) {
            ASSERT_FALSE(inSecond) << "two group separators";
            inSecond = true;
            continue;
        }
        ASSERT_LT(e->keyCode, 256);
        if (inSecond) {
            ++group2;
        } else {
            ++group1;
            EXPECT_TRUE(firstGroupKeys.insert(e->virtualKey).second)
                << "virtual key twice: " << e->virtualKey;
        }
    }
    EXPECT_TRUE(inSecond);
    EXPECT_EQ(group1, 72);  // letters, digits, arrows, 11 punctuation, 6 editing keys, pad
    EXPECT_EQ(group2, 27);
}

TEST(KeyMap, MapsRepresentativeKeys) {
    struct Case {
        uint16_t virtualKey, keyCode;
        bool secondGroup;
    };
    const Case cases[] = {{0x1B, 0x01, false}, {0x41, 0x1E, false}, {0x5A, 0x2C, false},
                          {0x30, 0x0B, false}, {0x25, 0xCB, false}, {0x0D, 0x1C, false},
                          {0x6F, 0xB5, false}, {0xDC, 0x7D, false}, {0x0D, 0x9C, true},
                          {0xA0, 0x2A, true},  {0x79, 0x44, true},  {0x7B, 0x58, true}};
    for (const Case& c : cases) {
        bool second = false, found = false;
        for (const KeyMapEntry* e = KEY_MAP; e->virtualKey != KEY_MAP_END; ++e) {
            if (e->virtualKey == KEY_MAP_GROUP_END) {
                second = true;
            } else if (second == c.secondGroup && e->virtualKey == c.virtualKey) {
                EXPECT_EQ(e->keyCode, c.keyCode) << std::hex << c.virtualKey;
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << std::hex << c.virtualKey;
    }
}

class Keyboard : public EngineFixture, public ::testing::WithParamInterface<bool> {};

// With the buffered device and without it, Escape reads as code 1 while held.
TEST_P(Keyboard, EscapeIsDownWhileHeld) {
    bool withoutDevice = GetParam();
    SetNoDirectInput(withoutDevice ? 1 : 0);
    ChangeWindowMode(TRUE);
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(InputUsesDevices(), withoutDevice ? 0 : 1);
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 0);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    SDL_Delay(2);  // the table refreshes at most once per millisecond without a device event
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 1);
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 1);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    SDL_Delay(2);
    EXPECT_EQ(CheckKeyDown(KEY_INPUT_ESCAPE), 0);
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
    EXPECT_EQ(CheckKeyDown(0x64), withoutDevice ? 0 : 1);
    EXPECT_EQ(CheckKeyDown(-1), 0);
    EXPECT_EQ(CheckKeyDown(256), 0);
    EndEngine();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutDevice, Keyboard, ::testing::Bool(), [](const auto& info) {
    return info.param ? "WindowSystemState" : "BufferedDevice";
});

}  // namespace
