#!/usr/bin/env python3
"""An independent model of star_rain's rules, for its end-to-end test.

Given the level file and the moves played (-1 left, 0 stay, 1 right), prints the lines the game
prints for them: "turn N move M column C score S lives L" after each turn and, when the game
ends, "gameover score S high H" with the best score given on the command line. Moves after the
end are not played.

Usage: star_rain_model.py LEVEL_FILE HIGH_BEFORE MOVE...
"""

import sys

COLUMNS, ROWS, LIVES = 7, 8, 3
WORTH = {"*": 10, "o": 50}


def main():
    level_file, high = sys.argv[1], int(sys.argv[2])
    moves = [int(m) for m in sys.argv[3:]]
    with open(level_file) as f:
        level = [line.rstrip("\r\n") for line in f if line.strip()]
    board = [["."] * COLUMNS for _ in range(ROWS)]
    column, score, lives, fed = COLUMNS // 2, 0, LIVES, 0
    for turn, move in enumerate(moves, start=1):
        column = min(COLUMNS - 1, max(0, column + move))
        board.pop()
        board.insert(0, list(level[fed]) if fed < len(level) else ["."] * COLUMNS)
        fed = min(fed + 1, len(level))
        item = board[-1][column]
        board[-1][column] = "."
        if item == "x":
            lives -= 1
        score += WORTH.get(item, 0)
        print(f"turn {turn} move {move} column {column} score {score} lives {lives}")
        empty = all(c == "." for row in board for c in row)
        if lives <= 0 or (fed == len(level) and empty):
            print(f"gameover score {score} high {max(score, high)}")
            break


if __name__ == "__main__":
    main()
