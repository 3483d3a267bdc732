// vka: packs directory trees into archives, lists them and extracts them.
#include "vka_commands.h"

int main(int argc, char** argv) { return RunVka(argc, argv, stdout, stderr); }
