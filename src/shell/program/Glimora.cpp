// Glimora: designs light shows for addressable LED pixels. An optional
// argument names a project (.zur) or a controller configuration (.cfg).
#include <cstddef>

#include "shell/App.h"
#include "shell/PlayerExe.h"

// The player program, built beside this one and linked in as bytes.
extern "C" const unsigned char glimora_player_program_begin[], glimora_player_program_end[];

int main(int argc, char** argv)
{
    glimora::SetPlayerResource(glimora_player_program_begin,
                               size_t(glimora_player_program_end - glimora_player_program_begin));
    return glimora::RunProgram(argc, argv);
}
