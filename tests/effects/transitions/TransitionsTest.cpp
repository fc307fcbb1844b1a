// The transition procedures against plain references: the from-picture is
// one colour and every to-picture pixel carries its own x and y, so a frame
// shows exactly which pixel came from where.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include <zlib.h>

#include "effects/transitions/PSEffect.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// The from-picture's one colour; every display starts filled with it.
constexpr TColor32 From = 0xFF000001;

// Each to-picture pixel carries its own x and y, one byte each, so a shown pixel tells where it
// came from; the sizes here stay below 256, so no two pixels share a code.
TColor32 Coded(int x, int y) { return Color32(uint8_t(x), uint8_t(y), 0x80); }

TBitmap32 Display(int w, int h)
{
    TBitmap32 b(w, h);
    b.Clear(From);
    return b;
}

TBitmap32 Image(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Pixel(x, y) = Coded(x, y);
    return b;
}

// The frame rule: the longer side advances with progress.
void Prog(int w, int h, int p, int n, int& x, int& y)
{
    if (w >= h) {
        x = MulDiv(w, p, n);
        y = MulDiv(x, h, w);
    } else {
        y = MulDiv(h, p, n);
        x = MulDiv(y, w, h);
    }
}

// Runs one procedure on a fresh From display and the coded picture at the given progress; the
// number must be in the catalogue, since the procedure found is called directly.
TBitmap32 Transit(int number, int w, int h, int x, int y, int p, int n)
{
    TBitmap32 d = Display(w, h);
    const TBitmap32 img = Image(w, h);
    FindTransitionProcedure(number)(d, img, w, h, x, y, p, TransitionContext(n));
    return d;
}

// Pixels of a frame that do not show what Want says; the first few, named.
std::string Mismatches(const TBitmap32& got, const std::function<TColor32(int, int)>& want)
{
    std::string s;
    int n = 0;
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x)
            if (got.Pixel(x, y) != want(x, y) && n++ < 4)
                s += Format("(%d,%d) has %x, not %x; ", {x, y, int64_t(got.Pixel(x, y)), int64_t(want(x, y))});
    return n ? Format("%d pixels: ", {n}) + s : std::string();
}

uint32_t Crc(const TBitmap32& b)
{
    // zlib's crc32 over width * height * 4 bytes from Bits(), so one number covers a whole frame
    // and a run of frames compares as one vector.
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.Bits()), uInt(b.Width() * b.Height() * 4)));
}

}  // namespace

TEST(Transitions, CatalogueNumbersAndNames)
{
    // 46 entries with distinct numbers, each found again by FindTransitionProcedure; 1 and 117 are
    // not in the catalogue and give nullptr.
    const auto& t = TransitionProcedures();
    ASSERT_EQ(t.size(), 46u);
    std::set<int> numbers;
    for (const auto& p : t) {
        numbers.insert(p.Number);
        EXPECT_EQ(FindTransitionProcedure(p.Number), p.Proc);
    }
    EXPECT_EQ(numbers.size(), 46u);
    EXPECT_EQ(FindTransitionProcedure(1), nullptr);
    EXPECT_EQ(FindTransitionProcedure(117), nullptr);
    EXPECT_STREQ(t.back().Name, "逆时针180度");
    EXPECT_STREQ(t[10].Name, "Reveal from middle (horiz)");
}

TEST(Transitions, EdgeCasesAsExactPixelSets)
{
    // 100 x 50 at X 30, Y 15.
    struct Case {
        int Number;
        std::function<TColor32(int, int)> Want;
    } cases[] = {
        {2, [](int x, int y) { return x >= 70 ? Coded(x - 70, y) : From; }},
        {19, [](int x, int y) { return y >= 35 ? Coded(x, y - 35) : From; }},
        {10, [](int x, int y) { return x >= 35 && x < 65 ? Coded(x, y) : From; }},
        {53, [](int x, int y) { return x >= 15 && x < 85 && y >= 7 && y < 43 ? From : Coded(x, y); }},
    };
    // At X 30, Y 15 of 100 x 50: row 2 shows the picture from column 100 - 30 = 70, starting at
    // its own column 0; row 19 does the same from row 35; row 10 shows a centred band 35..64; row
    // 53 keeps From only in the rectangle inset by X / 2 = 15 and Y / 2 = 7.
    for (const Case& c : cases)
        EXPECT_EQ(Mismatches(Transit(c.Number, 100, 50, 30, 15, 60, 200), c.Want), "") << "row " << c.Number;

    // Slats 2 pixels wide centred on x = 3, 9, ..., 99.
    EXPECT_EQ(Mismatches(Transit(136, 100, 50, 30, 15, 60, 200),
                         [](int x, int y) { return (x + 1) % 6 >= 3 && (x + 1) % 6 <= 4 ? Coded(x, y) : From; }),
              "");

    // At X 90 the half-turn fans have run 35 pixels down the right edge and
    // up the left one.
    const TBitmap32 half = Transit(173, 100, 50, 90, 45, 180, 200);
    // Row 173 at X 90: m = 150 * 90 / 100 = 135 runs past the width, and the extra 35 goes down
    // the right edge to y 35 and up the left edge to y 15, so (99, 33) and (0, 17) show the
    // picture while (99, 37) and (0, 13) do not.
    EXPECT_NE(half.Pixel(99, 33), From);
    EXPECT_EQ(half.Pixel(99, 37), From);
    EXPECT_NE(half.Pixel(0, 17), From);
    EXPECT_EQ(half.Pixel(0, 13), From);
    EXPECT_NE(half.Pixel(60, 0), From);

    // The sweep at progress 0 draws nothing.
    EXPECT_EQ(Mismatches(Transit(143, 100, 50, 0, 0, 0, 200), [](int, int) { return From; }), "");
}

TEST(Transitions, FadeMovesTheColourBytesAndRoundsDown)
{
    struct Case {
        uint8_t d, s;
        int p;
        uint8_t want;
    } cases[] = {{250, 10, 1, 249}, {10, 250, 1, 10}, {250, 10, 100, 130}, {10, 250, 100, 130}, {0, 255, 199, 254}};
    for (const Case& c : cases) {
        // A wider display than the pictures walks each by its own rows.
        TBitmap32 d(5, 2), s(3, 2);
        d.Clear(Color32(c.d, c.d, c.d, 0x40));
        s.Clear(Color32(c.s, c.s, c.s, 0xFF));
        // Row 118 moves only the colour bytes: the display's alpha 0x40 stays, and column 3,
        // outside the 3-wide picture, is left alone. The cases fix the rounding: one step in 200
        // takes 250 to 249 but leaves 10 at 10, halfway both meet at 130, and 199 steps take 0 to
        // 254.
        FindTransitionProcedure(118)(d, s, 3, 2, 0, 0, c.p, TransitionContext(200));
        EXPECT_EQ(d.Pixel(2, 1), Color32(c.want, c.want, c.want, 0x40)) << int(c.d) << " " << int(c.s);
        EXPECT_EQ(d.Pixel(3, 1), Color32(c.d, c.d, c.d, 0x40));
    }
}

// ------------------------------------------------------------ references

namespace {

// One drawing step of the rectangle family: the to-picture's rectangle S
// scaled (nearest) into the display's rectangle D.
struct TCopy {
    // D is in display pixels and S in picture pixels; when their sizes differ the copy stretches
    // by nearest neighbour.
    TRect D, S;
};

// The copies each rectangle row makes at progress X, Y. h halves rounding toward zero, same copies
// a rectangle in place, and at places the whole picture with its top-left at (x, y). Unknown
// numbers give no copies.
std::vector<TCopy> RectangleSteps(int number, int W, int H, int X, int Y)
{
    auto h = [](int v) { return v / 2; };
    auto same = [](TRect r) { return TCopy{r, r}; };
    const TRect all{0, 0, W, H};
    auto at = [&](int x, int y) { return TCopy{Rect(x, y, x + W, y + H), all}; };
    switch (number) {
    // The whole picture slides in from the right, its left edge at W - X.
    case 2: return {{Rect(W - X, 0, 2 * W - X, H), all}};
    case 3: return {{Rect(X - W, 0, X, H), all}};
    case 4: return {same(Rect(0, 0, X, H))};
    case 5: return {same(Rect(W - X, 0, W, H))};
    // A band X wide centred by h: at 100 wide and X 30 it covers columns 35..64.
    case 10: return {same(Rect(h(W - X), 0, h(W - X) + X, H))};
    // Two bands X / 2 wide growing in from both edges.
    case 11: return {same(Rect(0, 0, h(X), H)), same(Rect(W - h(X), 0, W, H))};
    case 19: return {at(0, H - Y)};
    case 20: return {at(0, Y - H)};
    case 21: return {same(Rect(0, 0, W, Y))};
    case 22: return {same(Rect(0, H - Y, W, H))};
    case 27: return {same(Rect(0, h(H - Y), W, h(H - Y) + Y))};
    case 28: return {same(Rect(0, 0, W, h(Y))), same(Rect(0, H - h(Y), W, H))};
    // Whole-picture copies squeezed into a rectangle growing from one corner; row 34 starts at the
    // bottom right.
    case 34: return {{Rect(W - X, H - Y, W, H), all}};
    case 35: return {{Rect(W - X, 0, W, Y), all}};
    case 36: return {{Rect(0, 0, X, Y), all}};
    case 37: return {{Rect(0, H - Y, X, H), all}};
    case 38: return {at(W - X, H - Y)};
    case 39: return {at(W - X, Y - H)};
    case 40: return {at(X - W, Y - H)};
    case 41: return {at(X - W, H - Y)};
    case 42: return {same(Rect(0, 0, X, Y))};
    case 43: return {same(Rect(0, H - Y, X, H))};
    case 44: return {same(Rect(W - X, H - Y, W, H))};
    case 45: return {same(Rect(W - X, 0, W, Y))};
    // Row 51 squeezes the whole picture into the centred X by Y rectangle, while row 52 uncovers
    // the same rectangle in place.
    case 51: return {{Rect(h(W - X), h(H - Y), h(W - X) + X, h(H - Y) + Y), all}};
    case 52: return {same(Rect(h(W - X), h(H - Y), h(W - X) + X, h(H - Y) + Y))};
    case 54:
        // Four h(X) by h(Y) pieces, one growing from each corner.
        return {same(Rect(0, 0, h(X), h(Y))), same(Rect(0, H - h(Y), h(X), H)), same(Rect(W - h(X), H - h(Y), W, H)),
                same(Rect(W - h(X), 0, W, h(Y)))};
    }
    return {};
}

bool In(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

TBitmap32 RectangleReference(int number, int W, int H, int X, int Y, int P, int n)
{
    TBitmap32 d = Display(W, H);
    auto h = [](int v) { return v / 2; };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool shows = false;
            switch (number) {
            // Row 53: the From rectangle shrinks from the edges by X / 2 and Y / 2, and the
            // picture shows around it.
            case 53: shows = !In(Rect(h(X), h(Y), W - h(X), H - h(Y)), x, y); break;
            case 172: {
                // Row 172 is the opposite of row 54: four corner blocks (W - X) / 2 by (H - Y) / 2
                // keep From while the rest shows.
                const int a = h(W - X), b = h(H - Y);
                shows = !(In(Rect(0, 0, a, b), x, y) || In(Rect(0, H - b, a, H), x, y) ||
                          In(Rect(W - a, H - b, W, H), x, y) || In(Rect(W - a, 0, W, b), x, y));
                break;
            }
            case 136:
            case 137: {
                const int len = number == 136 ? W : H, v = number == 136 ? x : y;
                // Slats start every 2s, with s = len / 40 + 1, each 2 * dd wide around at + s; at
                // 100 wide, P 60 of 200, s = 3 and dd = MulDiv(3, 60, 200) = 1, so columns 2, 3,
                // 8, 9 and so on show.
                const int s = len / 40 + 1, dd = MulDiv(s, P, n);
                for (int at = 0; at < len; at += 2 * s)
                    shows = shows || (v >= at + s - dd && v < at + s + dd);
                break;
            }
            default:
                // Later copies overwrite earlier ones. An empty D holds no pixel, so the divisions
                // below never see a zero width.
                for (const TCopy& c : RectangleSteps(number, W, H, X, Y))
                    if (In(c.D, x, y)) {
                        // The nearest source pixel by truncating division, in 64 bits.
                        const int sx = c.S.Left + int(int64_t(x - c.D.Left) * c.S.Width() / c.D.Width());
                        const int sy = c.S.Top + int(int64_t(y - c.D.Top) * c.S.Height() / c.D.Height());
                        d.Pixel(x, y) = Coded(sx, sy);
                    }
                // Skips the shows step, since the copies have already written the pixel.
                continue;
            }
            if (shows)
                d.Pixel(x, y) = Coded(x, y);
        }
    return d;
}

// Point-in-shape tests on doubled coordinates, so the pixel centre
// (x + 0.5, y + 0.5) is the integer point (2x + 1, 2y + 1). A centre on an
// outline belongs when the inside lies to its right.
bool InPolygon(const std::vector<TPoint>& poly, int x, int y)
{
    // Doubled vertex coordinates are even and centre coordinates odd, so no vertex lies on the
    // centre's row and the strict test needs no tie rule for vertices.
    const int64_t px = 2 * x + 1, py = 2 * y + 1;
    int winding = 0;
    // Fewer than 3 points leave the winding at 0, so nothing is inside.
    for (size_t i = 0; i < poly.size() && poly.size() >= 3; ++i) {
        const TPoint a = poly[i], b = poly[(i + 1) % poly.size()];
        const int64_t ax = 2 * int64_t(a.X), ay = 2 * int64_t(a.Y), bx = 2 * int64_t(b.X), by = 2 * int64_t(b.Y);
        if (!((ay < py && py < by) || (by < py && py < ay)))
            continue;
        // The crossing lies at or left of the centre.
        const int64_t lhs = ax * (by - ay) + (py - ay) * (bx - ax), rhs = px * (by - ay);
        // Downward edges add 1 and upward ones subtract 1; any non-zero total counts as inside.
        if (by > ay ? lhs <= rhs : lhs >= rhs)
            winding += by > ay ? 1 : -1;
    }
    return winding != 0;
}

bool InEllipse(int64_t l, int64_t t, int64_t r, int64_t b, int x, int y)
{
    // In doubled coordinates X and Y are twice the offset from the ellipse's centre and A, B its
    // full width and height, so the test is X^2 B^2 + Y^2 A^2 < A^2 B^2; products of four values
    // can pass 64 bits, hence __int128. On the outline, the left half and the top of the middle
    // column belong.
    const int64_t X = 2 * x + 1 - (l + r), Y = 2 * y + 1 - (t + b), A = r - l, B = b - t;
    const __int128 lhs = __int128(X) * X * B * B + __int128(Y) * Y * A * A, rhs = __int128(A) * A * B * B;
    return lhs != rhs ? lhs < rhs : (X < 0 || (X == 0 && Y < 0));
}

bool InRoundRect(int l, int t, int r, int b, int cw, int ch, int x, int y)
{
    // Flipped corners are swapped, so the rectangle may be given in either order.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    if (!In(Rect(l, t, r, b), x, y))
        return false;
    // cw and ch are full corner-ellipse sizes, clamped to the rectangle; zero leaves plain square
    // corners.
    cw = std::min(std::abs(cw), r - l);
    ch = std::min(std::abs(ch), b - t);
    if (cw <= 0 || ch <= 0)
        return true;
    const int y2 = 2 * y + 1, x2 = 2 * x + 1;
    int et, eb;
    // Only rows within ch / 2 of the top or bottom meet a corner; they use the ellipse at that
    // edge, and the rows between are full.
    if (y2 < 2 * t + ch)
        et = t, eb = t + ch;
    else if (y2 > 2 * b - ch)
        et = b - ch, eb = b;
    else
        return true;
    // A corner-row pixel belongs unless it lies in the left cw / 2 columns outside the left
    // ellipse or in the right cw / 2 columns outside the right one.
    return (x2 >= 2 * l + cw || InEllipse(l, et, l + cw, eb, x, y)) &&
           (x2 <= 2 * r - cw || InEllipse(r - cw, et, r, eb, x, y));
}

// The region rows as shapes; the procedure reveals the to-picture inside.
std::function<bool(int, int)> RegionShape(int number, int W, int H, int X, int Y, int P, int n)
{
    // The centre is rounded down; any unions polygons and notIn inverts a shape within the
    // picture. Unknown numbers give an empty std::function.
    const int cx = W / 2, cy = H / 2;
    const TPoint C{cx, cy};
    using Poly = std::vector<TPoint>;
    auto any = [](std::vector<Poly> polys) {
        return [polys](int x, int y) {
            for (const Poly& p : polys)
                if (InPolygon(p, x, y))
                    return true;
            return false;
        };
    };
    auto notIn = [W, H](std::function<bool(int, int)> f) {
        return [W, H, f](int x, int y) { return In(Rect(0, 0, W, H), x, y) != f(x, y); };
    };
    switch (number) {
    case 83:
        // Row 83 grows a round rectangle of half size X by Y from the centre, its corner ellipses
        // 9 / 10 of its width and height.
        return [=](int x, int y) { return InRoundRect(cx - X, cy - Y, cx + X, cy + Y, 9 * X / 5, 9 * Y / 5, x, y); };
    case 84:
        return notIn([=](int x, int y) {
            return InRoundRect(X - cx, Y - cy, 3 * cx - X, 3 * cy - Y, 9 * (W - X) / 5, 9 * (H - Y) / 5, x, y);
        });
    // Rows 109 to 112: a right triangle growing from one corner with legs 2X and 2Y.
    case 109: return any({{{0, 0}, {2 * X, 0}, {0, 2 * Y}}});
    case 110: return any({{{W, 0}, {W - 2 * X, 0}, {W, 2 * Y}}});
    case 111: return any({{{0, H}, {2 * X, H}, {0, H - 2 * Y}}});
    case 112: return any({{{W, H}, {W - 2 * X, H}, {W, H - 2 * Y}}});
    case 115:
        // Rows 115 and 116: four triangles from the centre, each running X or Y along one edge
        // from a corner, the two rows turning in opposite senses.
        return any({{C, {0, 0}, {X, 0}}, {C, {0, H}, {0, H - Y}}, {C, {W, H}, {W - X, H}}, {C, {W, 0}, {W, Y}}});
    case 116:
        return any({{C, {0, 0}, {0, Y}}, {C, {0, H}, {X, H}}, {C, {W, H}, {W, H - Y}}, {C, {W, 0}, {W - X, 0}}});
    // Row 164 grows a diamond with half diagonals X and Y; row 165 shows outside a diamond that
    // starts at twice the picture's size and shrinks.
    case 164: return any({{{cx - X, cy}, {cx, cy - Y}, {cx + X, cy}, {cx, cy + Y}}});
    case 165: return notIn(any({{{X - cx, cy}, {cx, Y - cy}, {3 * cx - X, cy}, {cx, 3 * cy - Y}}}));
    case 143:
    case 144: {
        const double turn = number == 143 ? 1 : -1, top = -std::numbers::pi / 2;
        // A pie from the top that turns by pi for every n / 2 steps of P, a full turn at P = n,
        // clockwise on the screen for row 143; at n 200 and P 50 the end lies a quarter turn on.
        const double end = turn * P * std::numbers::pi / (n / 2) + top;
        // The radius is at least the half-diagonal, so the pie reaches the corners.
        const double R = std::ceil(std::sqrt(double(cx) * cx + double(cy) * cy));
        Poly pie{C};
        // At P = 0 the polygon is only the centre and shows nothing.
        for (int k = 0; k < P; ++k) {
            const double a = top + k * (end - top) / P;
            pie.push_back({cx + int(std::nearbyint(R * std::cos(a))), cy + int(std::nearbyint(R * std::sin(a)))});
        }
        return any({pie});
    }
    case 173: {
        // m is the distance run along the edges, X scaled by (W + H) / W: along the top from (0,
        // 0) and the bottom from (W, H), then past W down the right edge and up the left.
        const int m = MulDiv(W + H, X, W), k = std::min(m, W);
        std::vector<Poly> p{{C, {0, 0}, {k, 0}}, {C, {W, H}, {W - k, H}}};
        if (m > W)
            p.insert(p.end(), {{C, {W, 0}, {W, m - W}}, {C, {0, H}, {0, H - (m - W)}}});
        return any(p);
    }
    case 174: {
        // Row 174 runs the same way on the other edges: down the left from (0, 0) and up the right
        // from (W, H), then along the top from the right and the bottom from the left.
        const int m = MulDiv(W + H, X, W), k = std::min(m, H);
        std::vector<Poly> p{{C, {W, H}, {W, H - k}}, {C, {0, 0}, {0, k}}};
        if (m > H)
            p.insert(p.end(), {{C, {W, 0}, {W + H - m, 0}}, {C, {0, H}, {m - H, H}}});
        return any(p);
    }
    }
    return {};
}

const int kRectangleRows[] = {2,  3,  4,  5,  10, 11, 19, 20, 21, 22, 27, 28, 34, 35,  36,  37, 38,
                              39, 40, 41, 42, 43, 44, 45, 51, 52, 53, 54, 136, 137, 172};
const int kRegionRows[] = {83, 84, 109, 110, 111, 112, 115, 116, 143, 144, 164, 165, 173, 174};
// Sizes include a single pixel, thin strips both ways, odd and even sides and both orientations.
const TPoint kSizes[] = {{1, 1}, {2, 7}, {7, 2}, {5, 5}, {9, 8}, {37, 23}, {23, 37}, {100, 50}};

}  // namespace

TEST(Transitions, RectangleRowsEqualThePlainTable)
{
    // Every progress from 0 to n inclusive; ASSERT stops at the first frame that differs, so the
    // report names it.
    const int n = 20;
    for (int number : kRectangleRows)
        for (TPoint s : kSizes)
            for (int p = 0; p <= n; ++p) {
                int x, y;
                Prog(s.X, s.Y, p, n, x, y);
                const TBitmap32 ref = RectangleReference(number, s.X, s.Y, x, y, p, n);
                const std::string bad =
                    Mismatches(Transit(number, s.X, s.Y, x, y, p, n), [&](int px, int py) { return ref.Pixel(px, py); });
                ASSERT_EQ(bad, "") << "row " << number << " at " << s.X << "x" << s.Y << " P " << p;
            }
}

TEST(Transitions, RegionRowsEqualThePointInShapeRule)
{
    const int n = 20;
    for (int number : kRegionRows)
        for (TPoint s : kSizes) {
            std::vector<uint32_t> got, want;
            for (int p = 0; p <= n; ++p) {
                int x, y;
                Prog(s.X, s.Y, p, n, x, y);
                // Frames compare by CRC; a difference names the row and size but not the pixel.
                got.push_back(Crc(Transit(number, s.X, s.Y, x, y, p, n)));
                const auto inside = RegionShape(number, s.X, s.Y, x, y, p, n);
                TBitmap32 ref = Display(s.X, s.Y);
                for (int py = 0; py < s.Y; ++py)
                    for (int px = 0; px < s.X; ++px)
                        if (inside(px, py))
                            ref.Pixel(px, py) = Coded(px, py);
                want.push_back(Crc(ref));
            }
            EXPECT_EQ(got, want) << "row " << number << " at " << s.X << "x" << s.Y;
        }
    // The round rectangle of row 84 at 100 x 50, X 30, Y 15 reaches past the
    // picture: (-20, -10, 120, 60) with corners 126 x 63, which still hold
    // the picture's corners; at X 90 the corners have come in.
    const auto shape = RegionShape(84, 100, 50, 30, 15, 60, 200);
    EXPECT_EQ(Mismatches(Transit(84, 100, 50, 30, 15, 60, 200),
                         [&](int x, int y) { return shape(x, y) ? Coded(x, y) : From; }),
              "");
    // At X 30 the corner (0, 0) is still inside the round rectangle, so it keeps From.
    EXPECT_FALSE(shape(0, 0));
    // At X 90 the rectangle is (40, 20, 60, 30) with 18 x 9 corners: the picture's corner now
    // shows and its centre keeps From.
    const TBitmap32 late = Transit(84, 100, 50, 90, 45, 180, 200);
    EXPECT_EQ(late.Pixel(0, 0), Coded(0, 0));
    EXPECT_EQ(late.Pixel(50, 25), From);
}

TEST(Transitions, SmallPicturesAreNeverWrittenOutside)
{
    // Under the sanitizer build a write past a row or the bitmap fails here.
    const int n = 8;
    // Every procedure, sizes 1 to 9 each way, both stretch filters, and a blended picture on odd
    // steps.
    for (const auto& t : TransitionProcedures())
        for (int w = 1; w <= 9; ++w)
            for (int h = 1; h <= 9; ++h)
                for (int p = 0; p <= n; ++p) {
                    int x, y;
                    Prog(w, h, p, n, x, y);
                    for (TStretchFilter f : {TStretchFilter::sfNearest, TStretchFilter::sfLinear}) {
                        TBitmap32 d = Display(w, h);
                        TBitmap32 img = Image(w, h);
                        img.DrawMode = p % 2 ? TDrawMode::dmBlend : TDrawMode::dmOpaque;
                        t.Proc(d, img, w, h, x, y, p, TransitionContext(n, f));
                        // Each pixel must be the untouched From or have a low byte other than 1.
                        for (int py = 0; py < h; ++py)
                            for (int px = 0; px < w; ++px)
                                ASSERT_TRUE(d.Pixel(px, py) == From || (d.Pixel(px, py) & 0xFF) != 1)
                                    << t.Number << " " << w << "x" << h << " P " << p;
                    }
                }
}

TEST(Transitions, RegionHelpers)
{
    TComplexRegion list;
    // No rectangles give no region.
    EXPECT_FALSE(list.CreateRegion().has_value());
    list.AddRect(5, 5, 2, 9);  // upside down: kept, covers nothing
    list.AddRect(0, 0, 3, 2);
    list.AddRect(2, 1, 6, 3);
    EXPECT_EQ(list.Count(), 3u);
    // Bounds take in the upside-down rectangle, which sets the bottom to 9, while the region is
    // only the union of the other two.
    EXPECT_EQ(list.Bounds(), Rect(0, 0, 6, 9));
    const auto r = list.CreateRegion();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, TRegion::FromRect(0, 0, 3, 2) | TRegion::FromRect(2, 1, 6, 3));
    // Clear empties the list again.
    list.Clear();
    EXPECT_FALSE(list.CreateRegion().has_value());

    // SweepRegion with these arguments gives an empty region.
    EXPECT_TRUE(SweepRegion(5, 5, 5, 0, 1, 0).IsEmpty());
    // Coordinates come as x, y pairs; the unpaired last value adds no point.
    EXPECT_EQ(MakePolygonRegion({0, 0, 4, 0, 4, 4, 0, 4, 9}), TRegion::FromRect(0, 0, 4, 4));

    // Blended sources are blended, the rest copied; only inside the region,
    // the destination rectangle and the (shifted) source.
    TBitmap32 dst(6, 4), src(3, 3);
    dst.Clear(0xFF000000);
    src.Clear(0x80FFFFFF);
    src.DrawMode = TDrawMode::dmBlend;
    // The destination rectangle starts at (1, 1), and both the region and the source shifted one
    // column stop at x 3, leaving x 1..2 and y 1..3; half-alpha white over black gives 0x80 in
    // each colour byte.
    DrawBitmapRegion(dst, Rect(1, 1, 6, 4), src, 1, 0, TRegion::FromRect(0, 0, 3, 6));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(dst.Pixel(x, y), (x >= 1 && x < 3 && y >= 1) ? 0xFF808080u : 0xFF000000u) << x << "," << y;
}
