// core_state.cpp: the engine core's module state.
#include "core/core_state.h"

EngineCore& Core() {
    static EngineCore core;
    return core;
}
