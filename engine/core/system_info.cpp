// system_info.cpp: the system-information stage of start-up: engine version, operating
// system, processor and its speed.
#include "platform/system/system_info.h"

#include "core/core_state.h"
#include "support/log.h"

#include "platform/thread/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// Gathers engine version, operating system and processor details at start-up, logging them as it
// goes and keeping most of them in the core's shared SystemInfo. LogSystemInfo drives the stage:
// the system is described first, then the processor report runs and measures clock speed only when
// a time-stamp counter exists. Many log lines are pieced together from several writes, so the
// order of calls is also the layout of the text.
void DescribeOs(SystemInfo& info) {
    PlatformOsVersion version;
    PlatformGetOsVersion(&version);
    info.osCode = OS_LINUX;
    std::snprintf(info.osDescription, sizeof(info.osDescription), "%s ( Build %d %s )",
                  version.name, version.build, version.detail);
}

// Measures the time-stamp counter against the millisecond clock over at least 100 ms.
void MeasureProcessorSpeed(SystemInfo& info) {
    uint64_t start = PlatformReadTimeStampCounter();
    // The unsigned difference below stays right when the clock wraps: from 0xFFFFFFF0 to 0x54 is
    // still 100 ms.
    uint32_t begin = PlatformMilliseconds();
    while (static_cast<int32_t>(PlatformMilliseconds() - begin) < 100) PlatformSleep(1);
    uint64_t ticks = PlatformReadTimeStampCounter() - start;
    // At 3 GHz, 100 ms gives 300,000,000 ticks, which becomes 3000 MHz. The factor assumes the 100
    // ms wait, so change both together.
    info.cpuMHz = static_cast<int32_t>(static_cast<double>(ticks) * 0.00001);
    LogPrintf("ＣＰＵ動作速度：大体%.2fGHz", static_cast<uint32_t>(info.cpuMHz) * 0.001);
}

void ReportProcessor(SystemInfo& info) {
    info.useMMX = 0;
    if (!PlatformHasCpuid()) {
        LogWrite("ＣＰＵＩＤ命令は使えません\n");
        return;
    }
    uint32_t regs[4];
    PlatformCpuid(0, regs);
    char vendor[3][5] = {};
    std::memcpy(vendor[0], &regs[1], 4);  // the vendor text runs through ebx, edx, ecx
    std::memcpy(vendor[1], &regs[3], 4);
    std::memcpy(vendor[2], &regs[2], 4);
    PlatformCpuid(1, regs);
    info.hasTSC = (regs[3] >> 4) & 1;
    // Taken now because the brand queries below overwrite regs.
    bool mmx = (regs[3] >> 23) & 1;
    char brand[49] = {};
    PlatformCpuid(0x80000000u, regs);
    // Leaf 0x80000000 returns the highest extended leaf. The brand needs three of 16 bytes, which
    // leaves the 49th byte as terminator.
    if (regs[0] >= 0x80000004u) {
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            PlatformCpuid(0x80000002u + leaf, regs);
            std::memcpy(brand + leaf * 16, regs, 16);
        }
    }
    if (info.hasTSC && PlatformHasTimeStampCounter()) MeasureProcessorSpeed(info);
    if (mmx) {
        LogWrite("ＭＭＸ命令を使用します\n");
        info.useMMX = 1;
    } else {
        LogWrite("ＭＭＸは使えません\n");
    }
    LogWrite("ＣＰＵベンダ：");
    for (const char* piece : vendor) LogWrite(piece);
    LogWrite("\n");
    if (brand[0] != '\0') {
        LogPrintf("ＣＰＵ名：%s", brand);
        std::snprintf(info.cpuName, sizeof(info.cpuName), "%s", brand);
    }
}

}  // namespace

int32_t LogSystemInfo() {
    SystemInfo& info = Core().systemInfo;
    LogWrite("システムの情報を出力します\n");
    IncreaseLogIndent();
    char line[64];
    std::snprintf(line, sizeof(line), "Vaskel Ver%s\n", VASKEL_VERSION);
    LogWrite(line);
    LogWrite("ＯＳ  ");
    DescribeOs(info);
    LogPrintf("%s", info.osDescription);
    info.directXVersion = 0x70000;
    ReportProcessor(info);
    DecreaseLogIndent();
    return 0;
}
