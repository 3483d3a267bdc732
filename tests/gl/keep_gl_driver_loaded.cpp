// Keeps Mesa's software GL driver loaded until the process ends. The GL loader unloads the
// driver when the last context goes, and the blocks that the driver's own globals still point to
// then look leaked to LeakSanitizer, with no module left to name them by. Held resident, those
// blocks stay reachable and the leak check at exit sees only what the engine really lost.
#include <dlfcn.h>

#include <initializer_list>

namespace {

const bool kDriverKept = [] {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so"}) {
        if (dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr) return true;
    }
    return false;
}();

}  // namespace
