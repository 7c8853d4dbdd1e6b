// The program's entry: the host platform starts up and runs the program on it.
#include "platform/posix_platform.h"
#include "shell/program.h"

int main(int argc, char** argv) { return kavsol::PosixMain(argc, argv, kavsol::RunProgram); }
