// What every owner-drawn control shares: the event shape forms attach, colour
// conversion at the Qt boundary, the dialog font and picture copies.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <functional>

#include "platform/Types.h"

class QObject;
class QMouseEvent;

namespace glimora {

// A control's event: the control that raised it is the sender.
using TControlEvent = std::function<void(QObject* Sender)>;

// Stores Value in Field; false when Field held it already, so setters
// repaint only on a change.
template <class T, class V>
bool Assign(T& Field, const V& Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

inline QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline TColor FromQColor(const QColor& c) { return RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// The forms' "Tahoma 8 point": 11 pixels, Tahoma where installed, otherwise a
// CJK face so the Chinese captions keep their glyphs.
QFont DialogFont();

}  // namespace glimora

namespace glimora {

// A mouse event as the forms' handlers take it. Button is the button pressed
// or released (none for a move); Buttons those held after the event.
struct TMouseInfo {
    Qt::MouseButton Button = Qt::NoButton;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Shift;
    int X = 0;
    int Y = 0;
};
using TControlMouseEvent = std::function<void(QObject* Sender, const TMouseInfo& Mouse)>;

TMouseInfo MouseInfo(const QMouseEvent* E);

// Key events: a handler that sets Key to 0 keeps the key from going further.
using TControlKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

}  // namespace glimora
