// Linked into a copy of each demo: selects the gdi way of drawing before the demo's own code
// runs, so the unchanged program can be checked in that mode. The setting is made the way a
// program would make it, through the public function before InitEngine.
#include "vaskel.h"

namespace {

const int32_t selected = SetDrawingMethod(DRAWING_METHOD_SOFTWARE_GDI);

}  // namespace
