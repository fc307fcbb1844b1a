// Glimora: designs light shows for addressable LED pixels. An optional
// argument names a project (.zur) or a controller configuration (.cfg).
#include "shell/App.h"

int main(int argc, char** argv) { return glimora::RunProgram(argc, argv); }
