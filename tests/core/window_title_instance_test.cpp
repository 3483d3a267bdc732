// The window's title as the desktop sees it (converted at the boundary from the program's
// strings), and the setting that lets a second copy of the program start.
#include "vaskel.h"

#include "common/engine_fixture.h"

#include "platform/system/process.h"

#include <SDL.h>
#include <string>

namespace {

using WindowTitle = EngineFixture;
using SecondInstance = EngineFixture;

// The title of the engine's one SDL window.
std::string ShownTitle() {
    for (Uint32 id = 1; id < 64; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) return SDL_GetWindowTitle(w);
    }
    return "<no window>";
}

const char kUtf8Title[] = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1";  // "test" in katakana, " 1"
const char kCp932Title[] = "\x83\x65\x83\x58\x83\x67 1";

TEST_F(WindowTitle, SetBeforeAndAfterStartInEitherEncoding) {
    ChangeWindowMode(TRUE);
    ASSERT_EQ(SetWindowTitle(kCp932Title), 0);  // kept for the window made at start-up
    ASSERT_EQ(InitEngine(), 0);
    EXPECT_EQ(ShownTitle(), kUtf8Title);

    ASSERT_EQ(SetUseUtf8Strings(TRUE), 0);
    ASSERT_EQ(SetWindowTitle("\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0"), 0);  // shown at once
    EXPECT_EQ(ShownTitle(), "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0");
    SetUseUtf8Strings(FALSE);
    ASSERT_EQ(SetWindowTitle("plain"), 0);
    EXPECT_EQ(ShownTitle(), "plain");
    EXPECT_EQ(SetWindowTitle(nullptr), -1);

    // Too long: cut to 255 bytes without splitting a two-byte character (odd start: "x").
    std::string longTitle = "x";
    for (int i = 0; i < 200; ++i) longTitle += "\x83\x65";
    ASSERT_EQ(SetWindowTitle(longTitle.c_str()), 0);
    std::string expected = "x";
    for (int i = 0; i < 127; ++i) expected += "\xE3\x83\x86";
    EXPECT_EQ(ShownTitle(), expected);
    EXPECT_EQ(EndEngine(), 0);
}

// Another copy holds the lock: refused by default, allowed with the setting.
TEST_F(SecondInstance, AllowedOnlyWhenAskedFor) {
    PlatformInstanceLock* other = PlatformAcquireInstanceLock(className_.c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(SetAllowSecondInstance(TRUE), 0);
    ChangeWindowMode(TRUE);
    EXPECT_EQ(InitEngine(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(EndEngine(), 0);
    ExpectInOrder({"ソフトの二重起動検査... 二重起動は許可されています"});

    ASSERT_EQ(SetAllowSecondInstance(FALSE), 0);
    EXPECT_EQ(InitEngine(), -1);
    PlatformReleaseInstanceLock(other);
    ExpectInOrder({"ソフトの二重起動検査... 二重起動されています、ソフトを終了します"});
}

}  // namespace
