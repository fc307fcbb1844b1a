// The program's own mouse cursors, kept in one table by number as the screen
// keeps its cursors, so a control shows one by its id (206 for panning).
#pragma once

#include <QCursor>
#include <array>

namespace glimora {

struct TBaseCursor {
    int Id;
    int HotX;
    int HotY;
};

// The base set: 32 x 32 pictures carried in the program's resources.
inline constexpr std::array<TBaseCursor, 9> BaseCursors{{
    {201, 0, 0},
    {202, 15, 15},
    {203, 11, 29},
    {205, 0, 0},
    {206, 15, 16},
    {207, 11, 2},
    {208, 1, 14},
    {209, 16, 12},
    {210, 8, 16},
}};

// Fills the table with the base set; needs the application object. Later
// calls do nothing. ProgramCursor loads the set itself when it is first asked.
void LoadBaseCursors();
// The custom set has no pictures of its own; its ids show the default cursor.
void LoadCustomCursors();

// The cursor stored under Id, or the default arrow for an id without one.
QCursor ProgramCursor(int Id);
bool HasProgramCursor(int Id);

}  // namespace glimora
