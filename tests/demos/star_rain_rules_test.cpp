// star_rain's rules: reading a level file, and what one turn does.
#include "star_rain/rules.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace star_rain;

TEST(StarRainLevel, ReadsRowsAndRefusesAnythingElse) {
    struct Case {
        const char* name;
        std::string text;
        int rows;  // -1: refused
    };
    const Case cases[] = {
        {"two rows", "..*....\n.o...x.\n", 2},
        {"CR LF and blank lines", "..*....\r\n\r\n.o...x.", 2},
        {"short row", "..*...\n", -1},
        {"long row", "..*.....\n", -1},
        {"unknown item", "..*..?.\n", -1},
        {"zero byte inside", std::string("..*\0...\n", 8), -1},
        {"empty", "", -1},
        {"only blank lines", "\n\r\n\n", -1},
        {"too many rows",
         [] {
             std::string s;
             for (int i = 0; i <= MAX_LEVEL_ROWS; ++i) s += ".......\n";
             return s;
         }(),
         -1},
    };
    for (const Case& c : cases) {
        std::vector<Row> level;
        const bool ok = ParseLevel(c.text.data(), c.text.size(), &level);
        EXPECT_EQ(ok, c.rows >= 0) << c.name;
        if (ok) {
            EXPECT_EQ(static_cast<int>(level.size()), c.rows) << c.name;
        }
    }
}

// Items reach the basket's row seven turns after they come in; what lands in the basket's cell
// is caught, the rest falls off; the basket stops at the walls; the game ends once the level has
// fallen through, or with the last life.
TEST(StarRainTurns, CatchesScoresAndEnds) {
    Game game;
    const std::string text = "*o.x..x\nxxxxxxx\n";
    ASSERT_TRUE(ParseLevel(text.data(), text.size(), &game.level));
    game.Restart();
    for (int i = 0; i < ROWS - 1; ++i) {
        EXPECT_EQ(game.Turn(-1), Catch::NOTHING) << i;  // to the left wall and against it
    }
    EXPECT_EQ(game.column, 0);
    EXPECT_EQ(game.Turn(0), Catch::STAR);  // first row lands: '*' at column 0
    EXPECT_EQ(game.score, 10);
    EXPECT_FALSE(game.Over());
    EXPECT_EQ(game.Turn(1), Catch::ROCK);  // second row: rocks everywhere
    EXPECT_EQ(game.lives, START_LIVES - 1);
    EXPECT_FALSE(game.Over());  // the uncaught rocks are still on the board
    EXPECT_EQ(game.Turn(0), Catch::NOTHING);
    EXPECT_TRUE(game.Over());
    EXPECT_EQ(game.turns, ROWS + 2);

    game.Restart();
    game.level.assign(START_LIVES, Row{ROCK, ROCK, ROCK, ROCK, ROCK, ROCK, ROCK});
    for (int i = 0; i < ROWS - 1; ++i) game.Turn(0);
    for (int i = 0; i < START_LIVES; ++i) EXPECT_EQ(game.Turn(1), Catch::ROCK);
    EXPECT_EQ(game.lives, 0);
    EXPECT_EQ(game.column, COLUMNS - 1);
    EXPECT_TRUE(game.Over());
}

}  // namespace
