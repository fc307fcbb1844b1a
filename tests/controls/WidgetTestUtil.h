// Small helpers for the widget tests: solid pictures, pixel reads of a grab
// and mouse events with the buttons a real drag would carry.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

inline QPixmap Solid(int W, int H, QColor C)
{
    // With an alpha channel, so a panel keeps it whole.
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(C);
    return QPixmap::fromImage(img);
}

inline QRgb PixelAt(QWidget& W, int X, int Y) { return W.grab().toImage().pixel(X, Y) & 0xFFFFFFu; }

inline void SendMouse(QWidget* W, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    QPointF global = W->mapToGlobal(QPointF(Pos));
    QMouseEvent e(Type, QPointF(Pos), global, Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
}

inline void Press(QWidget* W, QPoint Pos, Qt::MouseButton B = Qt::LeftButton)
{
    SendMouse(W, QEvent::MouseButtonPress, Pos, B, B);
}
inline void Release(QWidget* W, QPoint Pos, Qt::MouseButton B = Qt::LeftButton)
{
    SendMouse(W, QEvent::MouseButtonRelease, Pos, B, Qt::NoButton);
}
inline void MoveTo(QWidget* W, QPoint Pos, Qt::MouseButtons Held = Qt::NoButton)
{
    SendMouse(W, QEvent::MouseMove, Pos, Qt::NoButton, Held);
}
