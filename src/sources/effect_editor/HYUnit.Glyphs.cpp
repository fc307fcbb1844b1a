// The pictures on the effect editor's direction and kind buttons, drawn here
// so that they follow the screen's scale.
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "sources/effect_editor/HYUnit.h"

namespace glimora {

namespace {

// The ink colour is every glyph's default pen, set in Draw; the accent colour marks only the
// mirror line of indices 8 to 11 and the centre dot of 19 to 21.
const QColor kInk(0x36, 0x2E, 0x2B);
const QColor kAccent(0xD0, 0x40, 0x30);

// An arrow from From to To, its head at To; Head is the head's length.
void ArrowAt(QPainter& P, QPointF From, QPointF To, double Head = 0.35)
{
    // From and To must differ, since the length divides the direction into a unit vector.
    const QPointF d = To - From;
    const double len = std::hypot(d.x(), d.y());
    const double ux = d.x() / len, uy = d.y() / len;
    const double w = Head * 0.65;
    // The shaft stops short of the tip, so the round-capped pen does not poke through the point of
    // the filled head.
    P.drawLine(From, To - QPointF(ux * Head * 0.45, uy * Head * 0.45));
    QPainterPath head;
    head.moveTo(To);
    // Each back corner steps Head back along the direction and w sideways; for To (1,0) heading
    // right with Head 0.35, the corners are (0.65, -0.2275) and (0.65, 0.2275).
    head.lineTo(To - QPointF(ux * Head - uy * w, uy * Head + ux * w));
    head.lineTo(To - QPointF(ux * Head + uy * w, uy * Head - ux * w));
    head.closeSubpath();
    // The head is filled in the pen's colour, so it matches the shaft whatever pen the caller has
    // set.
    P.fillPath(head, P.pen().color());
}

// An arrow through the centre towards (DX, DY), in a box of -1..1.
void Arrow(QPainter& P, double DX, double DY, double Length = 0.8)
{
    const double len = std::hypot(DX, DY);
    // Normalising first gives diagonals the same length as straight arrows: the arrow runs from
    // -tip to tip, 1.6 units in all with the default length.
    const QPointF tip(DX / len * Length, DY / len * Length);
    ArrowAt(P, -tip, tip, 0.45);
}

// Draws three nested outlines at radii 0.25, 0.55 and 0.85: Kind 0 gives circles, 1 gives squares,
// and any other value gives diamonds.
void Rings(QPainter& P, int Kind)
{
    for (double r : {0.25, 0.55, 0.85}) {
        switch (Kind) {
        case 0:
            P.drawEllipse(QPointF(0, 0), r, r);
            break;
        case 1:
            P.drawRect(QRectF(-r, -r, 2 * r, 2 * r));
            break;
        default: {
            const QPointF d[4] = {{0, -r}, {r, 0}, {0, r}, {-r, 0}};
            P.drawPolygon(d, 4);
            break;
        }
        }
    }
}

void Spiral(QPainter& P, bool Clockwise, bool Tight)
{
    QPainterPath path;
    // A tight spiral makes two turns with its radius growing from 0.15 to 0.8; a loose one is a
    // 0.7 circle cut off after five sixths of a turn, leaving room for the head.
    const int turns = Tight ? 2 : 1;
    const int steps = 48 * turns;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Angles start at the top (-π/2); because Qt's y axis points down, a growing angle turns
        // clockwise on screen.
        const double a = (Clockwise ? 1 : -1) * t * turns * 2 * M_PI - M_PI / 2;
        const double r = Tight ? 0.15 + 0.65 * t : 0.7;
        const QPointF p(r * std::cos(a), r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else if (!Tight && i > steps * 5 / 6)
            break;
        else
            path.lineTo(p);
    }
    P.drawPath(path);
    const QPointF end = path.currentPosition();
    // Adding a quarter turn to the end point's angle gives the direction of travel, so the
    // arrowhead follows the curve.
    const double a = std::atan2(end.y(), end.x()) + (Clockwise ? M_PI / 2 : -M_PI / 2);
    ArrowAt(P, end - QPointF(std::cos(a) * 0.3, std::sin(a) * 0.3), end + QPointF(std::cos(a) * 0.15, std::sin(a) * 0.15));
}

// Paints in a box of -1..1 on both axes.
template <class F>
QPixmap Draw(int Size, F Paint)
{
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(Size / 2.0, Size / 2.0);
    // The -1..1 box fills 2/2.4 of the pixmap, leaving a margin for pen width and arrowheads; at
    // Size 24 the scale is 10 and the box spans pixels 2 to 22.
    p.scale(Size / 2.4, Size / 2.4);
    QPen pen(kInk, 0.16);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    Paint(p);
    return pm;
}

}  // namespace

QPixmap DirectionGlyph(int Index, int Size)
{
    return Draw(Size, [Index](QPainter& p) {
        static const double dirs[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        if (Index >= 0 && Index < 8) {
            Arrow(p, dirs[Index][0], dirs[Index][1]);
        } else if (Index >= 8 && Index <= 11) {
            // Mirrored moves: both halves outwards or inwards.
            const bool horizontal = Index < 10, outwards = Index % 2 == 0;
            // Index 8 points horizontally outwards, 9 horizontally inwards, 10 vertically outwards
            // and 11 vertically inwards.
            const QPointF a = horizontal ? QPointF(0.25, 0) : QPointF(0, 0.25);
            const QPointF b = horizontal ? QPointF(0.95, 0) : QPointF(0, 0.95);
            if (outwards) {
                ArrowAt(p, a, b);
                ArrowAt(p, -a, -b);
            } else {
                ArrowAt(p, b, a);
                ArrowAt(p, -b, -a);
            }
            p.setPen(QPen(kAccent, 0.1));
            if (horizontal)
                p.drawLine(QPointF(0, -0.7), QPointF(0, 0.7));
            else
                p.drawLine(QPointF(-0.7, 0), QPointF(0.7, 0));
        } else if (Index == 14 || Index == 15) {
            // Interleaved rows or columns, running against each other.
            const bool rows = Index == 14;
            for (int i = 0; i < 3; ++i) {
                const double c = -0.6 + 0.6 * i;
                // The three lanes sit at -0.6, 0 and 0.6, and the middle one runs the other way.
                const double s = i % 2 == 0 ? 1 : -1;
                if (rows)
                    ArrowAt(p, QPointF(-0.8 * s, c), QPointF(0.8 * s, c));
                else
                    ArrowAt(p, QPointF(c, -0.8 * s), QPointF(c, 0.8 * s));
            }
        } else if (Index >= 16 && Index <= 21) {
            // Indices 16 and 19 give circles, 17 and 20 squares, 18 and 21 diamonds.
            Rings(p, (Index - 16) % 3);
            if (Index >= 19) {
                p.setPen(QPen(kAccent, 0.16));
                p.drawPoint(QPointF(0, 0));
            }
        } else if (Index >= 22 && Index <= 25) {
            // Index 22 is a loose clockwise spiral, 23 loose anticlockwise, 24 tight clockwise and
            // 25 tight anticlockwise.
            Spiral(p, Index == 22 || Index == 24, Index >= 24);
        } else {
            p.drawEllipse(QPointF(0, 0), 0.2, 0.2);
        }
    });
}

QPixmap ToyBrickGlyph(int Index, int Size)
{
    return Draw(Size, [Index](QPainter& p) {
        p.setPen(QPen(kInk, 0.08));
        const QColor fill[4] = {QColor(0xE0, 0x50, 0x40), QColor(0x40, 0xA0, 0x50), QColor(0x40, 0x70, 0xD0),
                                QColor(0xE0, 0xB0, 0x30)};
        auto brick = [&](double x, double y, int c) {
            p.setBrush(fill[c % 4]);
            p.drawRect(QRectF(x, y, 0.6, 0.35));
        };
        switch (Index) {
        case 0:  // a wall
            // Odd rows shift half a brick (0.3) to stagger the joints, and each row sits 0.35
            // higher.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    brick(-0.9 + c * 0.6 + (r % 2) * 0.3 - 0.15, 0.55 - r * 0.35, r + c);
            break;
        case 1:  // columns
            // Column c holds c+1 bricks, forming a staircase.
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r <= c; ++r)
                    brick(-0.9 + c * 0.6, 0.55 - r * 0.35, c);
            break;
        case 2:  // a falling brick over a row
            for (int c = 0; c < 3; ++c)
                brick(-0.9 + c * 0.6, 0.55, c);
            brick(-0.3, -0.8, 3);
            ArrowAt(p, QPointF(0, -0.35), QPointF(0, 0.3));
            break;
        default:  // bouncing
            for (int c = 0; c < 3; ++c)
                brick(-0.9 + c * 0.6, 0.55, c + 1);
            brick(-0.3, -0.6, 0);
            // Angles are in sixteenths of a degree: the arc starts at 20° and sweeps 140° over the
            // row.
            p.drawArc(QRectF(-0.7, -0.3, 1.4, 0.9), 20 * 16, 140 * 16);
            break;
        }
    });
}

}  // namespace glimora
