// string_encoding.cpp: the program's string encoding setting.
#include "support/string_encoding.h"

#include <atomic>

namespace {

// Read by public functions on any thread; set before or between calls.
std::atomic<int32_t>& Utf8() {
    static std::atomic<int32_t> utf8{0};
    return utf8;
}

}  // namespace

void SetProgramStringsUtf8(int32_t utf8) { Utf8().store(utf8 != 0 ? 1 : 0); }
int32_t ProgramStringsUtf8() { return Utf8().load(); }
