// The program's entry: the host platform starts up and runs the program on it.
#include "shell/program.h"

namespace kavsol {
int PosixMain(int argc, char** argv, void (*run)());
}

int main(int argc, char** argv) { return kavsol::PosixMain(argc, argv, kavsol::RunProgram); }
