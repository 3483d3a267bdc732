// graphic_nodes.h: the demos' table of graphic nodes (pictures loaded under the program's own
// ids) and sprite_layout's table of placements, with the calls that fill them. Each failed
// call prints one message on the console (standard output) and leaves the tables as they were.
#pragma once

#include "vaskel.h"

#include <cstdio>

constexpr int GRAPHIC_NODE_COUNT = 3;
constexpr int PLACEMENT_COUNT = 10;

// A loaded picture under the program's own id. id 0 marks a free slot.
struct GraphicNode {
    int32_t id;
    int32_t graphHandle;
};

// Where one picture is drawn. graphId 0 marks a free slot; later slots draw over earlier ones.
struct GraphPlacement {
    int32_t graphId;
    int32_t graphHandle;  // copied from the node when placed
    int32_t x;
    int32_t y;
};

using GraphicNodeTable = GraphicNode[GRAPHIC_NODE_COUNT];
using PlacementTable = GraphPlacement[PLACEMENT_COUNT];
using PictureLoader = Handle (*)(const char* path, int32_t flag);

inline int RegisterGraphicNode(GraphicNodeTable& nodes, int32_t id, const char* path,
                               PictureLoader load = LoadImageToGraph) {
    // Free slots take part in the duplicate test too, so id 0 counts as taken while one is free.
    for (const GraphicNode& node : nodes) {
        if (node.id == id) {
            std::printf("idが重複しています(id %d)\n", id);
            return -1;
        }
    }
    GraphicNode* slot = nullptr;
    for (GraphicNode& node : nodes) {
        if (node.id == 0) {
            slot = &node;
            break;
        }
    }
    if (slot == nullptr) {
        std::printf("グラフィックノードの空きがありません(id %d)\n", id);
        return -1;
    }
    slot->id = id;
    slot->graphHandle = load(path, 0);
    if (slot->graphHandle == -1) {
        std::printf("画像読み込みに失敗しました(id %d)\n", id);
        *slot = GraphicNode{};
        return -1;
    }
    return 0;
}

inline int PlaceGraph(const GraphicNodeTable& nodes, PlacementTable& placements, int32_t nodeId,
                      int32_t graphId, int32_t x, int32_t y) {
    const GraphicNode* source = nullptr;
    for (const GraphicNode& node : nodes) {
        if (node.id == nodeId) {
            source = &node;
            break;
        }
    }
    if (source == nullptr || source->graphHandle == -1) {
        std::printf("ID: %d の画像は登録されていません\n", nodeId);
        return -1;
    }
    for (const GraphPlacement& placement : placements) {
        if (placement.graphId == graphId) {
            std::printf("graph idが重複しています(id %d)\n", graphId);
            return -1;
        }
    }
    for (GraphPlacement& placement : placements) {
        if (placement.graphId == 0) {
            placement = GraphPlacement{graphId, source->graphHandle, x, y};
            return 0;
        }
    }
    std::printf("画面にこれ以上画像を表示できません(id %d)\n", graphId);
    return -1;
}

// The console is the process's standard output; line buffering makes each message appear at
// once even when the output is a pipe.
inline void SetUpConsoleOutput() { std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); }
