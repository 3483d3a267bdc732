// The input method through the engine's window: SDL's text editing and text input events
// become compositions with their cursor and clauses, results in the character buffer as CP932
// bytes, and the open status; keys give their characters.
#include "vaskel.h"

#include "common/engine_fixture.h"
#include "input/char_buffer.h"
#include "input/char_input.h"

#include "platform/window/ime_context.h"

#include <SDL.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Ime : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ChangeWindowMode(TRUE);
        ASSERT_EQ(InitEngine(), 0);
        ASSERT_EQ(SetImeEnabled(TRUE), 0);
        Pump();
    }
    void TearDown() override {
        EndEngine();
        EngineFixture::TearDown();
    }

    static void Pump() {
        SDL_Delay(2);  // the event pump asks the window system at most once per millisecond
        for (int i = 0; i < 3; ++i) ProcessMessage();
    }

    // A composition as the input method reports it (UTF-8, selection in characters).
    static void Editing(const char* utf8, int32_t start, int32_t length) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING_EXT;
        e.editExt.windowID = Core().window->sdlId;
        e.editExt.text = SDL_strdup(utf8);
        e.editExt.start = start;
        e.editExt.length = length;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    static void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = Core().window->sdlId;
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", utf8);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    static void Key(SDL_Scancode scancode, uint16_t mod) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
            e.key.keysym.mod = mod;
            e.key.windowID = Core().window->sdlId;
            SDL_PushEvent(&e);
        }
    }

    static std::string Composition() {
        char buffer[1100];
        int32_t n = GetImeCompositionString(buffer, sizeof(buffer));
        return n < 0 ? "<error>" : std::string(buffer, n);
    }

    static std::vector<uint32_t> Clauses() {
        std::vector<uint32_t> offsets(ImeClauseCount());
        std::memcpy(offsets.data(), ImeClauses(), offsets.size() * 4);
        return offsets;
    }

    // Every byte in the character buffer.
    static std::string Buffered() {
        std::string bytes;
        while (int32_t c = GetInputChar(1)) {
            if (c > 0xFF) bytes += static_cast<char>(c >> 8);
            bytes += static_cast<char>(c & 0xFF);
        }
        return bytes;
    }
};

// "にほん" composed with the cursor at the end, converted to "日本" with the first clause
// selected, and committed.
TEST_F(Ime, ComposesConvertsAndCommitsInCp932) {
    EXPECT_EQ(CheckImeComposing(), 0);
    Editing("に", 1, 0);
    Editing("にほ", 2, 0);
    Editing("にほん", 3, 0);
    Pump();
    EXPECT_EQ(CheckImeComposing(), 1);
    EXPECT_EQ(Composition(), "\x82\xC9\x82\xD9\x82\xF1");
    EXPECT_EQ(GetImeCursorPosition(), 3);
    EXPECT_EQ(Clauses(), (std::vector<uint32_t>{0, 6}));
    char utf8[64];
    ASSERT_EQ(GetImeCompositionStringUtf8(utf8, sizeof(utf8)), 9);
    EXPECT_STREQ(utf8, "にほん");

    Editing("日本語", 0, 2);  // the clause 日本 is selected
    Pump();
    EXPECT_EQ(Composition(), "\x93\xFA\x96\x7B\x8C\xEA");
    EXPECT_EQ(GetImeCursorPosition(), 0);
    EXPECT_EQ(Clauses(), (std::vector<uint32_t>{0, 4, 6}));
    Editing("日本語", 2, 1);
    Pump();
    EXPECT_EQ(GetImeCursorPosition(), 2);
    EXPECT_EQ(Clauses(), (std::vector<uint32_t>{0, 4, 6}));

    Text("日本語");
    Editing("", 0, 0);
    Pump();
    EXPECT_EQ(CheckImeComposing(), 0);
    EXPECT_EQ(Composition(), "");
    EXPECT_EQ(Buffered(), "\x93\xFA\x96\x7B\x8C\xEA");
}

// Results that come quickly one after another each reach the buffer, in order.
TEST_F(Ime, QueuedResultsAreAllKept) {
    for (const char* word : {"あ", "い", "う"}) {
        Editing(word, 1, 0);
        Text(word);
    }
    Pump();
    EXPECT_EQ(Buffered(), "\x82\xA0\x82\xA2\x82\xA4");
}

TEST_F(Ime, PlainTextWithoutCompositionArrivesAsCharacters) {
    Text("ab");
    Text("ｱ");  // half-width katakana: one CP932 byte
    Pump();
    EXPECT_EQ(CheckImeComposing(), 0);
    EXPECT_EQ(Buffered(), "ab\xB1");
}

// Characters CP932 cannot hold and broken UTF-8 are left out; the log says so once.
TEST_F(Ime, UnrepresentableAndInvalidTextIsDropped) {
    Editing("a😀b", 3, 0);
    Pump();
    EXPECT_EQ(Composition(), "ab");
    EXPECT_EQ(GetImeCursorPosition(), 2);
    Text("x😀y");
    Editing("\xE3\x81z\xFF\xC0\x80", 1, 0);  // truncated, invalid and overlong sequences
    Text("\xE3\x81z\xFF");
    Editing("", 0, 0);
    Pump();
    EXPECT_EQ(Buffered(), "xyz");
    EndEngine();
    EXPECT_EQ(CountLines("ＩＭＥの変換結果に使用できない文字が含まれていたため取り除きました"), 1);
    InitEngine();  // TearDown ends it again
}

// A composition far longer than the 1024-byte field is cut at a whole character.
TEST_F(Ime, LongCompositionIsCutAtAWholeCharacter) {
    std::string utf8;
    for (int i = 0; i < 700; ++i) utf8 += "あ";  // 1400 CP932 bytes
    Editing(utf8.c_str(), 700, 0);
    Pump();
    std::string composition = Composition();
    EXPECT_EQ(composition.size(), 1022u);
    EXPECT_EQ(std::strlen(ImeComposition()), 1022u);
    EXPECT_EQ(GetImeCursorPosition(), 511);
    char small[6];
    EXPECT_EQ(GetImeCompositionString(small, sizeof(small)), 4);  // two whole characters
    EXPECT_EQ(GetImeCompositionString(nullptr, 10), -1);
    EXPECT_EQ(GetImeCompositionString(small, 0), -1);
    char utf8Small[8];
    EXPECT_EQ(GetImeCompositionStringUtf8(utf8Small, sizeof(utf8Small)), 6);
    EXPECT_STREQ(utf8Small, "ああ");
}

TEST_F(Ime, KeysGiveTheirControlCharacters) {
    Key(SDL_SCANCODE_BACKSPACE, KMOD_NONE);
    Key(SDL_SCANCODE_RETURN, KMOD_NONE);
    Key(SDL_SCANCODE_A, KMOD_LCTRL);  // Ctrl+A: dropped
    Key(SDL_SCANCODE_DELETE, KMOD_NONE);
    Key(SDL_SCANCODE_LEFT, KMOD_NONE);
    Key(SDL_SCANCODE_B, KMOD_NONE);  // the input method makes its text: no character here
    Pump();
    EXPECT_EQ(Buffered(), std::string("\x08\x0D\x10\x1D"));
}

// With the input method off the characters are still the text the keyboard layout typed: a
// key by itself types nothing printable, so a layout's own shift levels, kana and characters
// typed by other programs arrive as they are. Control keys keep their codes.
TEST_F(Ime, WithTheInputMethodOffTheLayoutsTextIsTyped) {
    ASSERT_EQ(SetImeEnabled(FALSE), 0);
    Pump();
    Key(SDL_SCANCODE_2, KMOD_LSHIFT);  // Shift+2 on a Japanese layout
    Text("\"");
    Key(SDL_SCANCODE_SEMICOLON, KMOD_LSHIFT);  // the ;+ key
    Text("+");
    Key(SDL_SCANCODE_3, KMOD_NONE);  // the kana layout's ア key
    Text("ｱ");
    Text("ア");  // typed by another program, without a key of its own
    Text("ソ");
    Key(SDL_SCANCODE_1, KMOD_LCTRL);  // a shortcut types nothing
    Text("1");
    Key(SDL_SCANCODE_H, KMOD_LSHIFT);  // no text came: no character
    Key(SDL_SCANCODE_TAB, KMOD_NONE);
    Key(SDL_SCANCODE_RETURN, KMOD_NONE);
    Pump();
    EXPECT_EQ(Buffered(), "\"+\xB1\x83\x41\x83\x5C\t\r");
}

// A typed character CP932 cannot hold is left out; the log says so once.
TEST_F(Ime, TypedCharactersCp932CannotHoldAreLeftOutOnce) {
    ASSERT_EQ(SetImeEnabled(FALSE), 0);
    Pump();
    Text("aé");
    Text("ß");
    Text("\xFF");
    Text("b");
    Pump();
    EXPECT_EQ(Buffered(), "ab");
    EndEngine();
    EXPECT_EQ(CountLines("入力された文字に使用できない文字が含まれていたため取り除きました"), 1);
    EXPECT_EQ(CountLines("ＩＭＥの変換結果に使用できない文字"), 0);
    InitEngine();  // TearDown ends it again
}

TEST_F(Ime, PeekAndClearThroughThePublicFunctions) {
    Text("aい");
    Pump();
    EXPECT_EQ(GetInputChar(0), 'a');
    EXPECT_EQ(GetInputChar(1), 'a');
    char utf8[8];
    EXPECT_EQ(GetInputCharUtf8(utf8, sizeof(utf8), 0), 3);
    EXPECT_STREQ(utf8, "い");
    EXPECT_EQ(GetInputCharUtf8(utf8, 3, 1), -1);  // does not fit: stays in the buffer
    EXPECT_EQ(GetInputCharUtf8(nullptr, 8, 1), -1);
    EXPECT_EQ(GetInputChar(0), 0x82A2);
    EXPECT_EQ(ClearInputCharBuffer(), 0);
    EXPECT_EQ(GetInputChar(1), 0);
    EXPECT_EQ(GetInputCharUtf8(utf8, sizeof(utf8), 1), 0);
}

// Switching the input method is announced, and the open status read after the guarded pump.
TEST_F(Ime, OpenStatusFollowsSetImeEnabled) {
    EXPECT_EQ(ImeOpenStatus(), 1);
    SetImeEnabled(FALSE);
    Pump();
    EXPECT_EQ(ImeOpenStatus(), 0);
    SetImeEnabled(TRUE);
    Pump();
    EXPECT_EQ(ImeOpenStatus(), 1);
}

// No input method on this platform offers a candidate list; the handling of one still works.
TEST_F(Ime, CandidateListsAreKeptUntilClosed) {
    PlatformWindow* window = Core().window;
    EXPECT_EQ(PlatformSendMessage(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0), 0);
    EXPECT_EQ(ImeCandidateList(), nullptr);
    const uint8_t list[] = {1, 2, 3, 4, 5, 6, 7, 8};
    PlatformImmSetCandidateListForTest(list, sizeof(list));
    PlatformSendMessage(window, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 0);
    ASSERT_NE(ImeCandidateList(), nullptr);
    EXPECT_EQ(std::memcmp(ImeCandidateList(), list, sizeof(list)), 0);
    PlatformSendMessage(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0);
    EXPECT_EQ(ImeCandidateList(), nullptr);
    PlatformSendMessage(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
    PlatformImmSetCandidateListForTest(nullptr, 0);
    EndEngine();  // a list still held at the end shows in the memory dump
    EXPECT_EQ(CountLines("漢字変換候補のデータサイズが０でした"), 1);
    InitEngine();
}

}  // namespace
