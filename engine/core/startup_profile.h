// startup_profile.h: when each stage of the last InitEngine ended, so start-up time can be
// measured stage by stage (a handful of clock reads; nothing is logged).
#pragma once

#include <cstdint>

constexpr int32_t STARTUP_STAGE_MAX = 24;

struct StartupStage {
    const char* name;  // static text
    uint64_t endNs;    // counter time in nanoseconds since the start of InitEngine
};

void BeginStartupProfile();
void MarkStartupStage(const char* name);
// Number of stages recorded by the last InitEngine; *stages points at them.
int32_t GetStartupProfile(const StartupStage** stages);
