// star_rain: a small complete game on Vaskel, written as a game would be, against vaskel.h
// alone. Stars, gems and rocks fall down a board of seven columns; each move of the basket is one
// turn, and everything falls one row per turn. Catch stars and gems, avoid rocks; the best score
// is kept in the player's data folder.
//
// Controls: Left / Right move, Space or Down stays a turn; a mouse click left or right of the
// basket moves it that way (on it: stay); a pad's stick or d-pad moves, its first button stays.
// Space, Return, a click or the pad's first button start a game and leave the game-over screen;
// Escape quits.
//
// The assets (pictures, sounds, music and the level) are packed into star_rain.vka beside the
// program at build time; the engine reads "star_rain/…" from inside that archive.
//
// For scripted play it prints one line per event on stdout: "ready" on the title screen,
// "start", "turn N move M column C score S lives L" after every turn, and
// "gameover score S high H" when a game ends.
#include "vaskel.h"

#include "star_rain/rules.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace star_rain;

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int CELL = 48;
constexpr int BOARD_X = (SCREEN_WIDTH - COLUMNS * CELL) / 2;
constexpr int BOARD_Y = 64;
constexpr int TWINKLES = 40;
constexpr int EFFECT_FRAMES = 24;  // how long a catch's burst or a hit's flash lasts
constexpr float PI = 3.14159265f;

struct Assets {
    Handle sky = -1, star = -1, gem = -1, rock = -1, basket = -1, glow = -1;
    Handle catchSound = -1, gemSound = -1, hitSound = -1, moveSound = -1;
    Handle music = -1;
    Handle bigFont = -1, smallFont = -1;
};

enum class Screen { TITLE, PLAY, OVER };

struct Twinkle {
    int x, y, phase;
};

struct Effect {
    int frames = 0;  // frames left
    int column = 0;
    Catch what = Catch::NOTHING;
};

// What the player asked for in one frame: moves in the order they are played, and whether a
// start/confirm or quit came.
struct FrameInput {
    std::vector<int> moves;
    bool confirm = false;
    bool quit = false;
};

std::string folder;  // where the program and its archive are, ending in '/'

std::string AssetPath(const char* name) { return folder + "star_rain/" + name; }

bool LoadAssets(Assets& a, std::vector<Row>* level) {
    a.sky = LoadImageToGraph(AssetPath("sky.png").c_str(), 0);
    a.star = LoadImageToGraph(AssetPath("star.png").c_str(), 0);
    a.gem = LoadImageToGraph(AssetPath("gem.png").c_str(), 0);
    a.rock = LoadImageToGraph(AssetPath("rock.png").c_str(), 0);
    a.basket = LoadImageToGraph(AssetPath("basket.png").c_str(), 0);
    a.glow = LoadImageToGraph(AssetPath("glow.png").c_str(), 0);
    for (Handle g : {a.sky, a.star, a.gem, a.rock, a.basket, a.glow}) {
        if (g == -1) return false;
    }
    // Without a sound device these stay -1 and playing them does nothing: the game goes on.
    a.catchSound = LoadSound(AssetPath("catch.wav").c_str(), SOUND_LOAD_MEMORY);
    a.gemSound = LoadSound(AssetPath("gem.wav").c_str(), SOUND_LOAD_MEMORY);
    a.hitSound = LoadSound(AssetPath("hit.wav").c_str(), SOUND_LOAD_MEMORY);
    a.moveSound = LoadSound(AssetPath("move.wav").c_str(), SOUND_LOAD_MEMORY);
    a.music = LoadMusic(AssetPath("music.mid").c_str());
    a.bigFont = CreateFontToHandle(nullptr, 30, 6, FONT_TYPE_ANTIALIASING_EDGE, 2, FALSE);
    a.smallFont = CreateFontToHandle(nullptr, 16, 3, FONT_TYPE_ANTIALIASING_EDGE, 1, FALSE);
    if (a.bigFont == -1 || a.smallFont == -1) return false;

    void* text = nullptr;
    const int32_t size = LoadFileToMemory(AssetPath("level.txt").c_str(), &text);
    if (size < 0) return false;
    const bool parsed =
        ParseLevel(static_cast<const char*>(text), static_cast<size_t>(size), level);
    FreeFileMemory(text);
    return parsed;
}

// The best score so far, from the player's data folder; 0 when there is none yet.
std::string HighScorePath() {
    char path[4096];
    if (GetUserDataFolder(path, sizeof(path), TRUE) < 0) return {};
    return std::string(path) + "/highscore.txt";
}

int ReadHighScore() {
    const std::string path = HighScorePath();
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    char text[16] = {};
    const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    text[n] = '\0';
    const long value = std::strtol(text, nullptr, 10);
    return value < 0 || value > 99999999 ? 0 : static_cast<int>(value);
}

// Written beside and renamed over the old file, so a crash never leaves half a score.
void WriteHighScore(int score) {
    const std::string path = HighScorePath();
    if (path.empty()) return;
    const std::string temporary = path + ".new";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return;
    const bool written = std::fprintf(f, "%d\n", score) > 0;
    if (std::fclose(f) == 0 && written) std::rename(temporary.c_str(), path.c_str());
}

// Reads this frame's input. Within a frame the keys' moves come first (left, right, stay; each
// press counted, so quick taps are all played), then mouse clicks, then the pad.
FrameInput ReadInput(Screen screen, int column, int* lastPad) {
    FrameInput in;
    in.quit = GetKeyPressCount(KEY_INPUT_ESCAPE) > 0 || CheckKeyDown(KEY_INPUT_ESCAPE) != 0;
    const int left = GetKeyPressCount(KEY_INPUT_LEFT);
    const int right = GetKeyPressCount(KEY_INPUT_RIGHT);
    const int stay = GetKeyPressCount(KEY_INPUT_SPACE) + GetKeyPressCount(KEY_INPUT_DOWN);
    const int confirm = GetKeyPressCount(KEY_INPUT_SPACE) + GetKeyPressCount(KEY_INPUT_RETURN);
    const int clicks = GetMousePressCount(MOUSE_INPUT_LEFT);
    const int pad = GetJoypadInputState(0);
    const int padPressed = pad & ~*lastPad;
    *lastPad = pad;
    const int padButton = 1 << PAD_INPUT_BUTTON_SHIFT;

    if (screen != Screen::PLAY) {
        in.confirm = confirm > 0 || clicks > 0 || (padPressed & padButton) != 0;
        return in;
    }
    in.moves.insert(in.moves.end(), left, -1);
    in.moves.insert(in.moves.end(), right, 1);
    in.moves.insert(in.moves.end(), stay, 0);
    if (clicks > 0) {
        int x = 0, y = 0;
        GetMousePoint(&x, &y);
        const int basketX = BOARD_X + column * CELL;
        const int move = x < basketX ? -1 : x >= basketX + CELL ? 1 : 0;
        in.moves.insert(in.moves.end(), clicks, move);
    }
    if (padPressed & PAD_INPUT_LEFT) in.moves.push_back(-1);
    if (padPressed & PAD_INPUT_RIGHT) in.moves.push_back(1);
    if (padPressed & padButton) in.moves.push_back(0);
    return in;
}

// Draws a graph turned by angle (radians, clockwise on screen) and scaled about its centre,
// which lands on (cx, cy).
void DrawTurned(float cx, float cy, float scale, float angle, Handle graph) {
    DrawImageRotated(static_cast<int32_t>(std::lround(cx)), static_cast<int32_t>(std::lround(cy)),
                     scale, angle, graph, TRUE);
}

void DrawBackground(const Assets& a, const std::vector<Twinkle>& twinkles, int frame) {
    SetDrawBlendMode(BLEND_NONE, 0);
    DrawImage(0, 0, a.sky, FALSE);
    // Twinkling background stars: added light that swells and fades.
    for (const Twinkle& t : twinkles) {
        const int level = static_cast<int>(120 + 120 * std::sin((frame + t.phase) * 0.07f));
        if (level <= 0) continue;
        SetDrawBlendMode(BLEND_ADD, level);
        DrawFilledBox(t.x, t.y, t.x + 2, t.y + 2, GetScreenColour(255, 255, 230));
    }
    SetDrawBlendMode(BLEND_NONE, 0);
}

void DrawBoard(const Assets& a, const Game& game, const Effect& effect, int frame) {
    // The board: a dim glass panel over the sky.
    SetDrawBlendMode(BLEND_ALPHA, 90);
    DrawFilledBox(BOARD_X, BOARD_Y, BOARD_X + COLUMNS * CELL, BOARD_Y + ROWS * CELL,
                  GetScreenColour(0, 0, 0));
    SetDrawBlendMode(BLEND_ALPHA, 40);
    for (int c = 1; c < COLUMNS; ++c) {
        DrawFilledBox(BOARD_X + c * CELL, BOARD_Y, BOARD_X + c * CELL + 1, BOARD_Y + ROWS * CELL,
                      GetScreenColour(255, 255, 255));
    }
    for (int r = 0; r < ROWS; ++r) {
        for (int c = 0; c < COLUMNS; ++c) {
            const char item = game.cells[r][c];
            if (item == EMPTY) continue;
            const float cx = BOARD_X + c * CELL + CELL / 2.0f;
            const float cy = BOARD_Y + r * CELL + CELL / 2.0f;
            if (item == ROCK) {
                SetDrawBlendMode(BLEND_NONE, 0);
                DrawImage(static_cast<int>(cx) - 16, static_cast<int>(cy) - 16, a.rock, TRUE);
                continue;
            }
            // A soft added glow behind stars and gems.
            SetDrawBlendMode(BLEND_ADD, item == GEM ? 110 : 80);
            DrawImage(static_cast<int>(cx) - 32, static_cast<int>(cy) - 32, a.glow, FALSE);
            SetDrawBlendMode(BLEND_NONE, 0);
            if (item == STAR) {
                DrawTurned(cx, cy, 1.0f, (frame * 2 + c * 37 + r * 11) * PI / 180, a.star);
            } else {
                DrawTurned(cx, cy, 1.0f + 0.12f * std::sin(frame * 0.15f), 0, a.gem);
            }
        }
    }
    // The basket; red while a rock's hit shows.
    const bool hit = effect.frames > 0 && effect.what == Catch::ROCK;
    if (hit) SetDrawBright(255, 90, 90);
    SetDrawBlendMode(BLEND_NONE, 0);
    DrawImage(BOARD_X + game.column * CELL - 4, BOARD_Y + (ROWS - 1) * CELL + 14, a.basket, TRUE);
    SetDrawBright(255, 255, 255);

    if (effect.frames > 0) {
        const float t = 1.0f - effect.frames / static_cast<float>(EFFECT_FRAMES);
        const float cx = BOARD_X + effect.column * CELL + CELL / 2.0f;
        const float cy = BOARD_Y + (ROWS - 1) * CELL + CELL / 2.0f;
        if (hit) {
            SetDrawBlendMode(BLEND_ALPHA, static_cast<int>(120 * (1 - t)));
            DrawFilledBox(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GetScreenColour(200, 0, 0));
        } else {
            // A burst that grows, turns and fades.
            SetDrawBlendMode(BLEND_ADD, static_cast<int>(255 * (1 - t)));
            DrawTurned(cx, cy, 1.0f + 3.0f * t, t * PI, a.glow);
            DrawTurned(cx, cy - 40 * t, 1.0f - 0.5f * t, t * 4 * PI,
                       effect.what == Catch::GEM ? a.gem : a.star);
        }
        SetDrawBlendMode(BLEND_NONE, 0);
    }
}

void DrawHud(const Assets& a, const Game& game, int high) {
    const uint32_t white = GetColor(255, 255, 255), edge = GetColor(20, 20, 60);
    char line[128];
    std::snprintf(line, sizeof(line), "スコア SCORE %d", game.score);
    DrawStringToHandle(BOARD_X, 20, line, white, a.smallFont, edge);
    std::snprintf(line, sizeof(line), "ハイスコア HIGH %d", high);
    DrawStringToHandle(BOARD_X + 180, 20, line, GetColor(255, 230, 120), a.smallFont, edge);
    DrawStringToHandle(16, 100, "ライフ LIVES", white, a.smallFont, edge);
    for (int i = 0; i < game.lives; ++i) {
        DrawImageExtended(20 + i * 34, 126, 20 + i * 34 + 28, 126 + 15, a.basket, TRUE);
    }
    DrawStringToHandle(16, 200, "★ 10", GetColor(255, 220, 60), a.smallFont, edge);
    DrawStringToHandle(16, 224, "◆ 50", GetColor(90, 230, 255), a.smallFont, edge);
    DrawStringToHandle(16, 248, "● ライフ -1", GetColor(200, 180, 170), a.smallFont, edge);
    DrawStringToHandle(504, 100, "← → 移動", white, a.smallFont, edge);
    DrawStringToHandle(504, 124, "Move", white, a.smallFont, edge);
    DrawStringToHandle(504, 160, "Space 待つ", white, a.smallFont, edge);
    DrawStringToHandle(504, 184, "Wait", white, a.smallFont, edge);
}

void DrawCentred(int y, const char* text, uint32_t colour, Handle font) {
    const int width = GetDrawStringWidthToHandle(text, -1, font);
    DrawStringToHandle((SCREEN_WIDTH - width) / 2, y, text, colour, font, GetColor(20, 20, 60));
}

void DrawTitle(const Assets& a, int high, int frame) {
    DrawTurned(SCREEN_WIDTH / 2.0f, 120, 2.5f, frame * PI / 90, a.star);
    DrawCentred(180, "星の雨", GetColor(255, 230, 120), a.bigFont);
    DrawCentred(220, "STAR RAIN", GetColor(255, 255, 255), a.bigFont);
    DrawCentred(290, "スペース・クリック・Aボタンでスタート", GetColor(255, 255, 255), a.smallFont);
    DrawCentred(314, "Press Space, click or pad A to start", GetColor(255, 255, 255), a.smallFont);
    char line[64];
    std::snprintf(line, sizeof(line), "ハイスコア HIGH SCORE %d", high);
    DrawCentred(370, line, GetColor(255, 230, 120), a.smallFont);
}

void DrawGameOver(const Assets& a, const Game& game, int high, bool record) {
    SetDrawBlendMode(BLEND_ALPHA, 160);
    DrawFilledBox(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GetScreenColour(0, 0, 0));
    SetDrawBlendMode(BLEND_NONE, 0);
    DrawFilledBox(120, 150, 520, 230, GetScreenColour(200, 40, 70));
    DrawCentred(156, "ゲームオーバー", GetColor(255, 255, 255), a.bigFont);
    DrawCentred(192, "GAME OVER", GetColor(255, 255, 255), a.bigFont);
    char line[64];
    std::snprintf(line, sizeof(line), "スコア SCORE %d", game.score);
    DrawCentred(260, line, GetColor(255, 255, 255), a.smallFont);
    std::snprintf(line, sizeof(line), "ハイスコア HIGH SCORE %d", high);
    DrawCentred(286, line, GetColor(255, 230, 120), a.smallFont);
    if (record) DrawCentred(316, "新記録！ NEW RECORD!", GetColor(120, 255, 160), a.smallFont);
    DrawCentred(360, "スペースでタイトルへ  Space: title", GetColor(200, 200, 220), a.smallFont);
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

}  // namespace

int main() {
    SetUseUtf8Strings(TRUE);
    SetGameName("star_rain");
    SetWindowTitle("Star Rain 星の雨");
    ChangeWindowMode(TRUE);
    SetScreenMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, 60);
    if (InitEngine() != 0) return -1;

    char programFolder[4096];
    if (GetProgramFolder(programFolder, sizeof(programFolder)) < 0) {
        EndEngine();
        return 1;
    }
    folder = programFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';

    Assets assets;
    Game game;
    if (!LoadAssets(assets, &game.level)) {
        std::fprintf(stderr, "star_rain: cannot load %s (see Log.txt)\n",
                     (folder + "star_rain.vka").c_str());
        EndEngine();
        return 1;
    }
    // The twinkles only decorate; a fixed seed gives every run the same sky.
    SeedRandomNumber(2026);
    std::vector<Twinkle> twinkles;
    for (int i = 0; i < TWINKLES; ++i) {
        twinkles.push_back(
            {GetRandomNumber(SCREEN_WIDTH), GetRandomNumber(SCREEN_HEIGHT), GetRandomNumber(90)});
    }

    int high = ReadHighScore();
    bool record = false;
    Screen screen = Screen::TITLE;
    Effect effect;
    int lastPad = 0;
    bool announced = false;
    game.Restart();

    SelectDrawTarget(DRAW_SCREEN_BACK);
    for (int frame = 0;; ++frame) {
        if (ProcessMessage() != 0) break;
        const FrameInput in = ReadInput(screen, game.column, &lastPad);
        if (in.quit) break;

        if (screen == Screen::TITLE && in.confirm) {
            game.Restart();
            effect = Effect{};
            screen = Screen::PLAY;
            PlayMusic(assets.music, SOUND_PLAY_LOOP);
            Say("start\n");
        } else if (screen == Screen::OVER && in.confirm) {
            screen = Screen::TITLE;
        } else if (screen == Screen::PLAY) {
            for (int move : in.moves) {
                const Catch caught = game.Turn(move);
                PlaySound(assets.moveSound, SOUND_PLAY_NORMAL, TRUE);
                if (caught != Catch::NOTHING) effect = Effect{EFFECT_FRAMES, game.column, caught};
                if (caught == Catch::STAR) PlaySound(assets.catchSound, SOUND_PLAY_NORMAL, TRUE);
                if (caught == Catch::GEM) PlaySound(assets.gemSound, SOUND_PLAY_NORMAL, TRUE);
                if (caught == Catch::ROCK) {
                    PlaySound(assets.hitSound, SOUND_PLAY_NORMAL, TRUE);
                    StartJoypadVibration(0, 600, 200);
                }
                Say("turn %d move %d column %d score %d lives %d\n", game.turns, move, game.column,
                    game.score, game.lives);
                if (game.Over()) {
                    record = game.score > high;
                    if (record) {
                        high = game.score;
                        WriteHighScore(high);
                    }
                    StopMusic(assets.music);
                    screen = Screen::OVER;
                    Say("gameover score %d high %d\n", game.score, high);
                    break;  // moves after the end of a game are not played
                }
            }
        }

        ClearScreen();
        DrawBackground(assets, twinkles, frame);
        if (screen == Screen::TITLE) {
            DrawTitle(assets, high, frame);
        } else {
            DrawBoard(assets, game, effect, frame);
            DrawHud(assets, game, high);
            if (screen == Screen::OVER) DrawGameOver(assets, game, high, record);
        }
        if (effect.frames > 0) --effect.frames;
        FlipScreen();
        if (!announced) {
            Say("ready\n");
            announced = true;
        }
    }

    EndEngine();
    return 0;
}
