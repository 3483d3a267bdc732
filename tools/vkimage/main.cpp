// vkimage: decodes a picture with the engine's loaders and writes it as raw RGBA8.
#include "vkimage_command.h"

int main(int argc, char** argv) { return RunVkimage(argc, argv, stdout, stderr); }
