// Raster drawing on a 1024 x 768 bitmap, each beside QPainter drawing the
// same shapes into a QImage of the same size (offscreen, antialiased):
//   2,000 stars of 10-40 px               BM_Stars          vs BM_Peer_QPainterFill
//   one polygon over most of the bitmap   BM_BigPolygon     vs BM_Peer_QPainterBigFill
//   10,000 filled outlined ellipses       BM_DrawEllipse15  vs BM_Peer_QPainterEllipse
//   50,000 lamp circles of radius 4       BM_CacheCircle    vs BM_DirectCircle, BM_Peer_QPainterCircle
//   the labels "1" ... "1024"             BM_TextDatas      vs BM_Peer_QPainterText
//   a 1,000-vertex polyline, 3 px wide    BM_ThickPolyline  vs BM_Peer_QPainterStroke
//     (outline, capture and paint), and   BM_PaintSpans repainting its captured spans
// Items are shapes (or labels) drawn. Run on one core: taskset -c 0 bench_raster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "drawing/show/CachedShapes.h"
#include "drawing/raster/G32_Interface.h"
#include "drawing/raster/GR32_PolygonsEx.h"
#include "drawing/text/OutlineText.h"

using namespace glimora;

namespace {

// Both the TBitmap32 targets and the QImage canvases use this size, and every shape generator
// below places its shapes inside it.
constexpr int W = 1024, H = 768;
// The same value feeds both sides; QColor::fromRgba reads it as 0xAARRGGBB, so the QPainter peers
// paint the colour the raster calls get.
constexpr TColor32 Colour = 0xFFF0C020;

// A fixed seed gives every run, and both BM_Stars and its peer, the same 2,000 stars. Each star
// has 10 vertices, alternating between radius r and 0.4 r, spaced 0.6283 rad (a tenth of a turn)
// apart, which makes five points. For example, a size of 20 gives r = 10 and an inner radius of 4.
// Centres can lie at the very edge, so some stars reach past the bitmap.
TArrayOfArrayOfFloatPoint Stars()
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(0, W), y(0, H), size(10, 40), turn(0, 6.283f);
    TArrayOfArrayOfFloatPoint stars;
    for (int i = 0; i < 2000; ++i) {
        const float cx = x(rng), cy = y(rng), r = size(rng) / 2, a0 = turn(rng);
        TArrayOfFloatPoint s;
        for (int k = 0; k < 10; ++k) {
            const float rr = k % 2 ? r * 0.4f : r, a = a0 + float(k) * 0.6283f;
            s.push_back(TFloatPoint{cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        stars.push_back(s);
    }
    return stars;
}

// There are 64 vertices on an ellipse centred at (512, 384) with radii 500 and 380. That gives x
// from 12 to 1012 and y from 4 to 764, all inside 1024 x 768, so no clipping is timed.
TArrayOfFloatPoint BigPolygon()
{
    TArrayOfFloatPoint p;
    for (int k = 0; k < 64; ++k) {
        const float a = float(k) * 6.2832f / 64;
        p.push_back(TFloatPoint{512 + 500 * std::cos(a), 384 + 380 * std::sin(a)});
    }
    return p;
}

// The vertices are copied one by one, so the Qt peers fill exactly the coordinates the raster side
// gets.
QPolygonF AsQt(const TArrayOfFloatPoint& p)
{
    QPolygonF q;
    for (const auto& v : p)
        q << QPointF(v.X, v.Y);
    return q;
}

// Coordinates are whole pixels times 65536 (16.16 fixed point), which is why the peer divides by
// 65536.0. Width and height are drawn separately, from 4 to 24 px. For example, l = 100 * 65536
// with a width draw of 10 * 65536 gives a right edge at 110 px.
std::vector<TRect> Ellipses()
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> x(0, W * 65536), y(0, H * 65536), size(4 * 65536, 24 * 65536);
    std::vector<TRect> r;
    for (int i = 0; i < 10000; ++i) {
        const int l = x(rng), t = y(rng);
        r.push_back(TRect{l, t, l + size(rng), t + size(rng)});
    }
    return r;
}

// There are 250 columns 4 px apart (x from 8 to 1004) and 200 rows 3.7 px apart. The last row is
// at y = 8 + 199 * 3.7 = 744.3, so y is usually fractional and the direct and QPainter variants
// round it.
std::vector<TFloatPoint> Lamps()
{
    std::vector<TFloatPoint> p;
    for (int i = 0; i < 50000; ++i)
        p.push_back(TFloatPoint{float(8 + (i % 250) * 4), float(8 + (i / 250) * 3.7f)});
    return p;
}

// Times draw() over and over; each run draws items shapes.
template <typename Draw>
void Measure(benchmark::State& state, int64_t items, Draw draw)
{
    // Nothing clears the bitmap between runs, so each run paints over the previous run's result.
    for (auto _ : state) {
        draw();
        // This keeps the compiler from treating the pixel writes as unused and dropping the
        // drawing.
        benchmark::ClobberMemory();
    }
    // Items per second then counts shapes or labels drawn, not runs.
    state.SetItemsProcessed(state.iterations() * items);
}

// Filling with black gives every QPainter peer a defined starting image in a premultiplied ARGB32
// layout.
QImage Canvas()
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    return img;
}

// The stars are built before Measure, so only the fills are timed; pfWindingByte is paired with
// Qt::WindingFill in the peer.
void BM_Stars(benchmark::State& state)
{
    const auto stars = Stars();
    TBitmap32 bmp(W, H);
    Measure(state, int64_t(stars.size()), [&] {
        for (const auto& s : stars)
            PolygonFS(bmp, s, Colour, pfWindingByte);
    });
}

void BM_Peer_QPainterFill(benchmark::State& state)
{
    std::vector<QPolygonF> stars;
    for (const auto& s : Stars())
        stars.push_back(AsQt(s));
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // With no pen, QPainter fills only the interior, as PolygonFS does.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Colour));
    Measure(state, int64_t(stars.size()), [&] {
        for (const auto& s : stars)
            p.drawPolygon(s, Qt::WindingFill);
    });
}

void BM_BigPolygon(benchmark::State& state)
{
    const auto poly = BigPolygon();
    TBitmap32 bmp(W, H);
    Measure(state, 1, [&] {
        PolygonFS(bmp, poly, Colour, pfWindingByte);
    });
}

void BM_Peer_QPainterBigFill(benchmark::State& state)
{
    const QPolygonF poly = AsQt(BigPolygon());
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Colour));
    Measure(state, 1, [&] {
        p.drawPolygon(poly, Qt::WindingFill);
    });
}

void BM_DrawEllipse15(benchmark::State& state)
{
    const auto rects = Ellipses();
    TBitmap32 bmp(W, H);
    Measure(state, int64_t(rects.size()), [&] {
        for (const TRect& r : rects)
            DrawEllipse(bmp, r, Colour, 15);
    });
}

// This peer sets both a brush and a 1 px pen, so each ellipse is filled and outlined.
void BM_Peer_QPainterEllipse(benchmark::State& state)
{
    std::vector<QRectF> rects;
    for (const TRect& r : Ellipses())
        rects.push_back(QRectF(QPointF(r.Left / 65536.0, r.Top / 65536.0), QPointF(r.Right / 65536.0, r.Bottom / 65536.0)));
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(Colour), 1));
    p.setBrush(QColor::fromRgba(Colour));
    Measure(state, int64_t(rects.size()), [&] {
        for (const QRectF& r : rects)
            p.drawEllipse(r);
    });
}

void BM_CacheCircle(benchmark::State& state)
{
    const auto lamps = Lamps();
    TBitmap32 bmp(W, H);
    // One TCacheCircle serves all 50,000 calls, so whatever it keeps between Draw calls is reused
    // across the whole run.
    TCacheCircle circle;
    circle.Color = 0x00FFFFFF;
    Measure(state, int64_t(lamps.size()), [&] {
        for (const TFloatPoint& c : lamps)
            circle.Draw(bmp, c, 4);
    });
}

void BM_DirectCircle(benchmark::State& state)
{
    const auto lamps = Lamps();
    TBitmap32 bmp(W, H);
    Measure(state, int64_t(lamps.size()), [&] {
        for (const TFloatPoint& c : lamps) {
            // The centre is rounded to a whole pixel and scaled to 16.16. For example, the lamp
            // (8, 11.7) gives the rectangle from (4, 8) to (12, 16) in pixels, a radius of 4.
            const int32_t x = int32_t(std::lround(c.X)) * 65536, y = int32_t(std::lround(c.Y)) * 65536, r = 4 * 65536;
            DrawEllipse(bmp, TRect{x - r, y - r, x + r, y + r}, 0xFFFFFFFF, 3);
        }
    });
}

void BM_Peer_QPainterCircle(benchmark::State& state)
{
    const auto lamps = Lamps();
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    Measure(state, int64_t(lamps.size()), [&] {
        for (const TFloatPoint& c : lamps)
            p.drawEllipse(QPointF(std::round(c.X), std::round(c.Y)), 4.0, 4.0);
    });
}

// Labels 12 px high on a grid.
constexpr float LabelHeight = 12;
// Labels sit in 32 columns 31 px apart (x from 20 to 981) and 32 rows 23 px apart (y from 12 to
// 725). Label i shows the number i + 1.
TFloatPoint LabelAt(int i) { return TFloatPoint{float(20 + (i % 32) * 31), float(12 + (i / 32) * 23)}; }

void BM_TextDatas(benchmark::State& state)
{
    TTextDatasFactory factory;
    std::vector<TTextDatas*> labels;
    // The labels are built before timing, so only Draw is measured, not the text outlining.
    for (int i = 1; i <= 1024; ++i)
        labels.push_back(factory.GetText(std::to_string(i), LabelHeight));
    TBitmap32 bmp(W, H);
    Measure(state, 1024, [&] {
        for (int i = 0; i < 1024; ++i)
            labels[size_t(i)]->Draw(bmp, LabelAt(i), Colour, 1);
    });
}

void BM_Peer_QPainterText(benchmark::State& state)
{
    // The same face the labels use, sized so its digits stand as high.
    const TFont face(LabelFontFamily, LabelFontSize);
    const auto files = face.FaceFiles();
    // When the face has no file, or Qt registers none, families comes back empty. The benchmark is
    // then skipped with an error rather than timed with some other font.
    const int id = files.empty() ? -1 : QFontDatabase::addApplicationFont(QString::fromStdString(files.front()));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        state.SkipWithError("no font file for the labels");
        return;
    }
    QFont font(families.front());
    // The loop tries pixel sizes from 8 upward and takes the first whose digits are at least 12 px
    // tall. For example, if 16 px measures 11.6 and 17 px measures 12.3, it stops at 17. If no
    // size up to 39 reaches 12, the font is left at 39.
    for (int px = 8; px < 40; ++px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).tightBoundingRect("0123456789").height() >= LabelHeight)
            break;
    }
    std::vector<QString> texts;
    for (int i = 1; i <= 1024; ++i)
        texts.push_back(QString::number(i));
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(QColor::fromRgba(Colour));
    Measure(state, 1024, [&] {
        for (int i = 0; i < 1024; ++i) {
            const TFloatPoint c = LabelAt(i);
            // A 40 x 20 box centred on the label point, with AlignCenter, puts the text centre
            // where BM_TextDatas places its label.
            p.drawText(QRectF(c.X - 20, c.Y - 10, 40, 20), Qt::AlignCenter, texts[size_t(i)]);
        }
    });
}

// The 1,000 points step about 0.984 px to the right, from x = 20 to about 1003, while y jumps
// randomly between 40 and 728. This gives a dense, steep zigzag in 16.16 fixed point.
TArrayOfFixedPoint Zigzag()
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> y(40, H - 40);
    TArrayOfFixedPoint pts;
    for (int i = 0; i < 1000; ++i)
        pts.push_back(TFixedPoint{TFixed((20 + i * (W - 40) / 1000.0) * 65536), TFixed(y(rng) * 65536)});
    return pts;
}

// The pen is set field by field; 3 * 65536 is 3 px in 16.16. The returned object keeps a pointer
// to bmp, so bmp must outlive it.
TGR32Graphics ThreePixelPen(TBitmap32& bmp)
{
    TGR32Graphics g;
    g.FBitmap = &bmp;
    g.FAntialiased = true;
    g.FPenWidth = 3 * 65536;
    g.FPenColor = g.FBrushColor = Colour;
    return g;
}

void BM_ThickPolyline(benchmark::State& state)
{
    const auto pts = Zigzag();
    TBitmap32 bmp(W, H);
    TGR32Graphics g = ThreePixelPen(bmp);
    Measure(state, 1, [&] { g.ThickPolyline(pts, true); });
}

void BM_PaintSpans(benchmark::State& state)
{
    const auto pts = Zigzag();
    TBitmap32 bmp(W, H);
    TGR32Graphics g = ThreePixelPen(bmp);
    // One untimed ThickPolyline fills FSpanStarts and FSpanCoverage. The timed loop then only
    // repaints those spans, separating painting from outlining and capture.
    g.ThickPolyline(pts, true);
    Measure(state, 1, [&] { g.PaintSpans(g.FSpanStarts, g.FSpanCoverage, Colour); });
}

void BM_Peer_QPainterStroke(benchmark::State& state)
{
    QPolygonF line;
    for (const TFixedPoint& p : Zigzag())
        line << QPointF(p.X / 65536.0, p.Y / 65536.0);
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke uses square caps and miter joins at 3 px.
    p.setPen(QPen(QColor::fromRgba(Colour), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    Measure(state, 1, [&] { p.drawPolyline(line); });
}

}  // namespace

BENCHMARK(BM_Stars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_QPainterFill)->Unit(benchmark::kMillisecond);
// A single big polygon takes far less time than the shape batches, so it is reported in
// microseconds.
BENCHMARK(BM_BigPolygon)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer_QPainterBigFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawEllipse15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_QPainterEllipse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_QPainterCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextDatas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_QPainterText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThickPolyline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSpans)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_QPainterStroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // QPainter's text needs a GUI application; no window is ever shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QPainter text needs a QGuiApplication, and it must exist before any benchmark runs.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // An unrecognized argument ends the run with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
