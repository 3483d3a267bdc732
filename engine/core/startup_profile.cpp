// startup_profile.cpp: stage end times of the last InitEngine.
#include "core/startup_profile.h"

#include "platform/thread/clock.h"

namespace {

struct StartupProfile {
    uint64_t start;
    int32_t count;
    StartupStage stages[STARTUP_STAGE_MAX];
};

StartupProfile& Profile() {
    static StartupProfile profile;
    return profile;
}

uint64_t NowNs() {
    // The counter runs at 1 GHz here; scale anyway so another frequency stays correct.
    unsigned __int128 ticks = PlatformCounter();
    return static_cast<uint64_t>(ticks * 1000000000u / PlatformCounterFrequency());
}

}  // namespace

void BeginStartupProfile() {
    Profile().count = 0;
    Profile().start = NowNs();
}

void MarkStartupStage(const char* name) {
    StartupProfile& p = Profile();
    if (p.count >= STARTUP_STAGE_MAX) return;
    p.stages[p.count++] = StartupStage{name, NowNs() - p.start};
}

int32_t GetStartupProfile(const StartupStage** stages) {
    *stages = Profile().stages;
    return Profile().count;
}
