/*
 * Keeps a table of program cursors keyed by id that is filled on first use. Every lookup first
 * runs the one-time load of the base set from resources, and an id with no entry falls back to the
 * arrow.
 */
#include "controls/CursorSets.h"

#include <QPixmap>
#include <map>

namespace glimora {

namespace {

std::map<int, QCursor>& Table()
{
    static std::map<int, QCursor> table;
    return table;
}

// Set before loading, so every later call returns at once, even when no picture was found.
bool BaseLoaded = false;

}  // namespace

void LoadBaseCursors()
{
    if (BaseLoaded)
        return;
    BaseLoaded = true;
    for (const TBaseCursor& c : BaseCursors) {
        QPixmap pic(QStringLiteral(":/cursors/cursor%1.png").arg(c.Id));
        // A missing picture leaves the id without a cursor of its own.
        if (!pic.isNull())
            Table()[c.Id] = QCursor(pic, c.HotX, c.HotY);
    }
}

void LoadCustomCursors() {}

QCursor ProgramCursor(int Id)
{
    LoadBaseCursors();
    auto it = Table().find(Id);
    return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

bool HasProgramCursor(int Id)
{
    LoadBaseCursors();
    return Table().count(Id) != 0;
}

}  // namespace glimora
