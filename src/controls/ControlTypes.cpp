/*
 * Builds the dialog font shared by the forms and turns a Qt mouse event into the flat TMouseInfo
 * that their handlers take.
 */
#include "controls/ControlTypes.h"

#include <QMouseEvent>


namespace glimora {

QFont DialogFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(11);
    return f;
}

TMouseInfo MouseInfo(const QMouseEvent* E)
{
    QPoint p = E->position().toPoint();
    return {E->button(), E->buttons(), E->modifiers(), p.x(), p.y()};
}

}  // namespace glimora
