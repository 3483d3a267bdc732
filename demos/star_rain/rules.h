// rules.h: star_rain's rules, one turn at a time, apart from drawing and input so that the
// outcome depends only on the level and the moves played.
//
// The board has 7 columns and 8 rows; the basket sits in the bottom row. A turn moves the
// basket one column (or not at all), then everything falls one row, the level's next row comes
// in at the top, and whatever lands in the basket's cell is caught: a star is worth 10, a gem 50,
// a rock costs a life. The game is over with the last life, or once the whole level has fallen
// through and the board is empty.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace star_rain {

constexpr int COLUMNS = 7;
constexpr int ROWS = 8;
constexpr int START_LIVES = 3;
constexpr int MAX_LEVEL_ROWS = 1000;  // a longer level file is refused

constexpr char EMPTY = '.';
constexpr char STAR = '*';
constexpr char GEM = 'o';
constexpr char ROCK = 'x';

using Row = std::array<char, COLUMNS>;

enum class Catch { NOTHING, STAR, GEM, ROCK };

struct Game {
    std::vector<Row> level;  // rows in the order they fall in
    char cells[ROWS][COLUMNS];
    int column = COLUMNS / 2;  // the basket's column
    int score = 0;
    int lives = START_LIVES;
    int turns = 0;
    size_t fed = 0;  // level rows that have come in

    void Restart() {
        std::memset(cells, EMPTY, sizeof(cells));
        column = COLUMNS / 2;
        score = 0;
        lives = START_LIVES;
        turns = 0;
        fed = 0;
    }

    bool BoardEmpty() const {
        for (const auto& row : cells) {
            for (char c : row) {
                if (c != EMPTY) return false;
            }
        }
        return true;
    }

    bool Over() const { return lives <= 0 || (fed == level.size() && BoardEmpty()); }

    // move: -1 left, 0 stay, +1 right (a move into the wall stays). Returns what was caught.
    Catch Turn(int move) {
        column += move < 0 ? -1 : move > 0 ? 1 : 0;
        column = column < 0 ? 0 : column >= COLUMNS ? COLUMNS - 1 : column;
        std::memmove(cells[1], cells[0], sizeof(cells[0]) * (ROWS - 1));
        if (fed < level.size()) {
            std::memcpy(cells[0], level[fed].data(), COLUMNS);
            ++fed;
        } else {
            std::memset(cells[0], EMPTY, COLUMNS);
        }
        ++turns;
        char& landed = cells[ROWS - 1][column];
        const char item = landed;
        landed = EMPTY;
        switch (item) {
            case STAR:
                score += 10;
                return Catch::STAR;
            case GEM:
                score += 50;
                return Catch::GEM;
            case ROCK:
                --lives;
                return Catch::ROCK;
            default:
                return Catch::NOTHING;
        }
    }
};

// Reads a level: one row per line, COLUMNS characters of . * o x each (a CR before the line end
// is allowed). Anything else refuses the whole file.
inline bool ParseLevel(const char* text, size_t size, std::vector<Row>* out) {
    out->clear();
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') ++end;
        size_t length = end - at;
        if (length > 0 && text[at + length - 1] == '\r') --length;
        if (length != 0) {
            if (length != COLUMNS || out->size() >= MAX_LEVEL_ROWS) return false;
            Row row;
            for (int i = 0; i < COLUMNS; ++i) {
                const char c = text[at + i];
                if (c != EMPTY && c != STAR && c != GEM && c != ROCK) return false;
                row[i] = c;
            }
            out->push_back(row);
        }
        at = end + 1;
    }
    return !out->empty();
}

}  // namespace star_rain
