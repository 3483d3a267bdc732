// The demos' node and placement tables: the order of their checks, the messages, and that a
// failed call leaves the tables as they were. Pictures come from a stand-in loader so every
// outcome can be chosen.
#include "common/graphic_nodes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Hands out graph handles 100, 101, ... and fails for paths containing "missing".
Handle nextHandle = 100;
Handle StandInLoader(const char* path, int32_t) {
    return std::strstr(path, "missing") ? -1 : nextHandle++;
}

struct Outcome {
    int result;
    std::string printed;
};

Outcome Register(GraphicNodeTable& nodes, int32_t id, const char* path = "a.png") {
    testing::internal::CaptureStdout();
    int result = RegisterGraphicNode(nodes, id, path, StandInLoader);
    return {result, testing::internal::GetCapturedStdout()};
}

Outcome Place(const GraphicNodeTable& nodes, PlacementTable& placements, int32_t node,
              int32_t graph) {
    testing::internal::CaptureStdout();
    int result = PlaceGraph(nodes, placements, node, graph, 1, 2);
    return {result, testing::internal::GetCapturedStdout()};
}

TEST(GraphicNodes, RegistrationChecksDuplicateBeforeFreeSlot) {
    GraphicNodeTable nodes{};
    EXPECT_EQ(Register(nodes, 0).printed, "idが重複しています(id 0)\n");  // free slots hold id 0
    EXPECT_EQ(Register(nodes, 1).result, 0);
    EXPECT_EQ(Register(nodes, 1).printed, "idが重複しています(id 1)\n");
    EXPECT_EQ(Register(nodes, 2).result, 0);
    EXPECT_EQ(Register(nodes, 3).result, 0);
    EXPECT_EQ(Register(nodes, 2).printed,
              "idが重複しています(id 2)\n");  // duplicate wins on a full table
    EXPECT_EQ(Register(nodes, 4).printed, "グラフィックノードの空きがありません(id 4)\n");
    EXPECT_EQ(Register(nodes, 0).printed, "グラフィックノードの空きがありません(id 0)\n");
    EXPECT_EQ(nodes[0].id, 1);
    EXPECT_EQ(nodes[2].id, 3);
}

TEST(GraphicNodes, FailedLoadFreesItsSlot) {
    GraphicNodeTable nodes{};
    Outcome failed = Register(nodes, 5, "missing.png");
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.printed, "画像読み込みに失敗しました(id 5)\n");
    EXPECT_EQ(nodes[0].id, 0);
    EXPECT_EQ(nodes[0].graphHandle, 0);
    EXPECT_EQ(Register(nodes, 5).result, 0);  // the id is free again
    EXPECT_EQ(nodes[0].id, 5);
}

TEST(GraphicNodes, PlacementChecksNodeThenDuplicateThenFreeSlot) {
    GraphicNodeTable nodes{};
    PlacementTable placements{};
    ASSERT_EQ(Register(nodes, 1).result, 0);
    EXPECT_EQ(Place(nodes, placements, 1, 0).printed, "graph idが重複しています(id 0)\n");
    for (int32_t graph = 1; graph <= PLACEMENT_COUNT; ++graph)
        ASSERT_EQ(Place(nodes, placements, 1, graph).result, 0);
    EXPECT_EQ(Place(nodes, placements, 9, 3).printed,
              "ID: 9 の画像は登録されていません\n");  // unknown node first
    EXPECT_EQ(Place(nodes, placements, 9, 11).printed,
              "ID: 9 の画像は登録されていません\n");  // even on a full table
    EXPECT_EQ(Place(nodes, placements, 1, 3).printed, "graph idが重複しています(id 3)\n");
    EXPECT_EQ(Place(nodes, placements, 1, 11).printed,
              "画面にこれ以上画像を表示できません(id 11)\n");
    EXPECT_EQ(placements[9].graphId, 10);
    EXPECT_EQ(placements[9].graphHandle, nodes[0].graphHandle);
}

// sprite_layout's fixed sequence when every picture loads: three messages, ten placements.
TEST(GraphicNodes, LayoutSequenceWithAllPicturesLoaded) {
    GraphicNodeTable nodes{};
    PlacementTable placements{};
    testing::internal::CaptureStdout();
    RegisterGraphicNode(nodes, 1, "kaeru1.png", StandInLoader);
    RegisterGraphicNode(nodes, 2, "kaeru2.png", StandInLoader);
    RegisterGraphicNode(nodes, 3, "kaeru2.png", StandInLoader);
    const int32_t calls[][4] = {
        {1, 1, 10, 10},   {2, 2, 50, 10},    {3, 3, 50, 50},   {1, 3, 10, 10},   {4, 4, 10, 10},
        {1, 4, 100, 50},  {1, 5, 200, 50},   {1, 6, 300, 50},  {1, 7, 100, 200}, {1, 8, 200, 200},
        {1, 9, 300, 200}, {2, 10, 350, 300}, {2, 11, 300, 300}};
    for (const auto& c : calls) PlaceGraph(nodes, placements, c[0], c[1], c[2], c[3]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "graph idが重複しています(id 3)\nID: 4 の画像は登録されていません\n"
              "画面にこれ以上画像を表示できません(id 11)\n");
    EXPECT_NE(nodes[1].graphHandle, nodes[2].graphHandle);  // the same file twice gives two graphs
    EXPECT_EQ(placements[2].graphHandle, nodes[2].graphHandle);
    EXPECT_EQ(placements[9].x, 350);
    EXPECT_EQ(placements[9].y, 300);
}

}  // namespace
