/*
 * Draws a timeline of frame cells and keeps its paging and flag cache. TLayerStripState holds the
 * first visible frame, the column count, the current frame and a bounded per-layer cache of frame
 * flags, and raises OnScroll and OnFrameChange. TLayerDisplay relays those callbacks as its own
 * events and forwards its setters to the strip. UpdateLayout resizes and clears an offscreen
 * bitmap and draws the ruler into it; Paint then fills the rows, so Paint must follow every
 * UpdateLayout. paintEvent only copies the bitmap to the screen.
 */
#include "controls/LayerDisplay.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "data/frames/FrameDataUnit.h"
#include "platform/Bitmap32Qt.h"

namespace glimora {

// ------------------------------------------------------- TLayerStripState

void TLayerStripState::SetWidth(int32_t Width) { FVisibleCount = std::max(Width / ColumnWidth - 1, 0); }

bool TLayerStripState::SetLayerCount(int32_t Value)
{
    // The cache rows are sized to the layer stack, so a new count discards them all.
    if (Value == FLayerCount)
        return false;
    FLayerCount = std::max(Value, 0);
    ClearCache();
    return true;
}

bool TLayerStripState::SetFirstFrame(int32_t Value)
{
    if (Value == FFirstFrame)
        return false;
    FFirstFrame = std::max(Value, 0);
    // OnScroll fires only on a real change of the first frame.
    if (OnScroll)
        OnScroll();
    return true;
}

bool TLayerStripState::SetFrameIndex(int32_t Value)
{
    // The value is clamped before the comparison, so any negative value acts as 0.
    Value = std::max(Value, 0);
    if (Value == FFrameIndex)
        return false;
    FFrameIndex = Value;
    if (OnFrameChange)
        OnFrameChange();
    // Without a column there is no page to turn to.
    if (FVisibleCount > 0 && (Value <= FFirstFrame || Value >= FFirstFrame + FVisibleCount))
        return SetFirstFrame(Value / FVisibleCount * FVisibleCount);
    return false;
}

void TLayerStripState::ClearCache()
{
    // The key lists and the maps mirror each other and are always cleared together.
    FKeyLists.clear();
    FCaches.clear();
}

bool TLayerStripState::LayersMatch() const { return Layers && Layers->Count() == FLayerCount; }

int32_t TLayerStripState::FrameCount(int32_t Layer) const
{
    if (!Layers || Layer < 0 || Layer >= Layers->Count())
        return 0;
    // A layer without a current section counts as holding no frames.
    TSection* s = Layers->GetLayer(Layer)->GetCurrentSection();
    return s ? s->Count() : 0;
}

bool TLayerStripState::IsCached(int32_t Layer, int32_t Frame) const
{
    // Rows exist only after FrameHasContent has sized the vectors, so the bounds test guards
    // against a cache that was never filled.
    return Layer >= 0 && size_t(Layer) < FCaches.size() && FCaches[size_t(Layer)].count(Frame) != 0;
}

std::vector<int32_t> TLayerStripState::CachedFrames(int32_t Layer) const
{
    if (Layer < 0 || size_t(Layer) >= FKeyLists.size())
        return {};
    // Front-to-back deque order is insertion order.
    return {FKeyLists[size_t(Layer)].begin(), FKeyLists[size_t(Layer)].end()};
}

int64_t TLayerStripState::CacheBytes(int64_t Layers, int64_t Entries)
{
    using TKeys = decltype(FKeyLists)::value_type;
    using TCache = decltype(FCaches)::value_type;
    struct TRow {
        TKeys Keys;
        TCache Cache;
    };
    // Function-local statics, so each measure runs once, on the first call. The row cost comes
    // from 64 rows and the entry cost from one row of 256 frames, each divided back down.
    static constexpr int Rows = 64, Frames = 256;
    static const int64_t row = HeapBytesMade(
                                   [] {
                                       auto rows = std::make_shared<std::vector<TRow>>(Rows);
                                       for (TRow& r : *rows) {
                                           // Each row gets one key and one entry, so the row cost
                                           // covers a row in use rather than an empty one.
                                           r.Keys.push_back(0);
                                           r.Cache.emplace(0, false);
                                       }
                                       return std::shared_ptr<void>(rows);
                                   },
                                   Rows * int64_t(sizeof(TRow))) /
                               Rows;
    static const int64_t entry = HeapBytesMade(
                                     [] {
                                         auto r = std::make_shared<TRow>();
                                         for (int32_t i = 0; i < Frames; ++i) {
                                             r->Keys.push_back(i);
                                             r->Cache.emplace(i, false);
                                         }
                                         return std::shared_ptr<void>(r);
                                     },
                                     Frames * 2 * int64_t(sizeof(void*))) /
                                 Frames;
    // A linear estimate: for example, 3 layers and 100 entries give 3 × row + 100 × entry.
    return Layers * row + Entries * entry;
}

void TLayerStripState::Insert(int32_t Layer, int32_t Frame, bool Flag)
{
    // The index is not checked. FrameHasContent has already range-checked Layer and sized both
    // vectors.
    auto& keys = FKeyLists[size_t(Layer)];
    auto& cache = FCaches[size_t(Layer)];
    // The oldest key is evicted before adding once the list exceeds 2 × VisibleCount. With 30
    // columns a row grows to 61 entries, then drops to 60 and refills to 61, so it never holds
    // more.
    if (int64_t(keys.size()) > 2 * int64_t(FVisibleCount)) {
        cache.erase(keys.front());
        keys.pop_front();
    }
    // A key is queued only when the map gained it, keeping deque and map in step.
    if (cache.emplace(Frame, Flag).second)
        keys.push_back(Frame);
}

bool TLayerStripState::FrameHasContent(int32_t Layer, int32_t Frame)
{
    if (!Layers || Layers->Count() == 0 || Layer < 0 || Layer >= Layers->Count())
        return false;
    // Any change in stack size rebuilds every row, dropping all cached flags.
    if (FKeyLists.size() != size_t(Layers->Count())) {
        FKeyLists.assign(size_t(Layers->Count()), {});
        FCaches.assign(size_t(Layers->Count()), {});
    }
    auto& cache = FCaches[size_t(Layer)];
    auto it = cache.find(Frame);
    if (it != cache.end())
        return it->second;
    // A frame's flag is never set, so it is answered without fetching the
    // frame: a fetch would decode on every paint and swap the working frame
    // of a compressed section that the frame generator may be editing.
    bool flag = false;
    // Every cached flag is therefore false, and each cell is painted in EmptyColor.
    Insert(Layer, Frame, flag);
    return flag;
}

void TLayerStripState::ReadAhead()
{
    // Runs only once FrameHasContent has built the rows.
    if (!LayersMatch() || FKeyLists.empty())
        return;
    for (int32_t l = 0; l < FLayerCount; ++l) {
        int32_t count = FrameCount(l);
        if (count == 0)
            continue;
        // Takes the frame one page past the current one, wrapped once round the section. With 50
        // frames, index 40 and 30 columns, 70 becomes 20. A value still past the end, such as 60
        // with 10 frames, is skipped.
        int64_t n = int64_t(FFrameIndex) + FVisibleCount;
        if (n >= count)
            n -= count;
        if (n >= 0 && n < count && !IsCached(l, int32_t(n)))
            FrameHasContent(l, int32_t(n));
    }
}

// ----------------------------------------------------------- TLayerDisplay

TLayerDisplay::TLayerDisplay(QWidget* Parent) : QWidget(Parent)
{
    setFont(DialogFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
    BackgroundColor = FromQColor(palette().color(QPalette::Window));
    // Bridges the strip's callbacks to the widget's events, passing the widget as the sender.
    FStrip.OnScroll = [this] {
        if (OnScroll)
            OnScroll(this);
    };
    FStrip.OnFrameChange = [this] {
        if (OnFrameChange)
            OnFrameChange(this);
    };
}

void TLayerDisplay::SetLayerCount(int32_t Value)
{
    if (!FStrip.SetLayerCount(Value))
        return;
    UpdateLayout();
    Paint();
}

void TLayerDisplay::SetFirstFrame(int32_t Value)
{
    if (!FStrip.SetFirstFrame(Value))
        return;
    UpdateLayout();
    Paint();
}

void TLayerDisplay::SetFrameIndex(int32_t Value)
{
    if (FStrip.SetFrameIndex(Value)) {
        UpdateLayout();
        Paint();
    }
}

void TLayerDisplay::UpdateLayout()
{
    // SetWidth keeps one column fewer than fit: 305 pixels with 10-pixel columns give 29.
    FStrip.SetWidth(width());
    FBuffer.SetSize(width(), height());
    // Clearing wipes the cells too, which is why callers follow with Paint.
    FBuffer.Clear(Color32(BackgroundColor));
    if (FBuffer.Empty())
        return;
    QImage img = AsQImage(FBuffer);
    QPainter p(&img);
    p.setFont(font());
    p.setPen(Qt::black);
    QFontMetrics fm(font());
    const int cw = FStrip.ColumnWidth, rh = FStrip.RulerHeight;
    for (int c = 0; c < FStrip.VisibleCount(); ++c) {
        int n = FStrip.FirstFrame() + c;
        int x = c * cw;
        // Every fifth frame number is labelled with an 8-pixel tick, and the others get 3. The
        // first column's label starts at x 2; others are centred on the tick, so label 5 at x 50
        // and 6 pixels wide starts at 47.
        bool major = n % 5 == 0;
        if (major) {
            QString text = QString::number(n);
            int left = c == 0 ? 2 : x - fm.horizontalAdvance(text) / 2;
            p.drawText(left, fm.ascent(), text);
        }
        int len = major ? 8 : 3;
        FBuffer.FillRectS({x, rh - len, x + 1, rh}, 0xFF000000);
    }
}

void TLayerDisplay::Paint()
{
    // With an empty buffer, as before the first UpdateLayout, nothing is drawn.
    if (FBuffer.Empty())
        return;
    const int cw = FStrip.ColumnWidth, rh = FStrip.RulerHeight, rowh = FStrip.RowHeight;
    const int layers = FStrip.LayerCount(), visible = FStrip.VisibleCount(), first = FStrip.FirstFrame();
    // Rows start 2 pixels below the ruler. Cells begin one pixel further in (rh + 3, x + 1) and
    // are one pixel short, so the grid lines stay visible.
    const int top = rh + 2, bottom = top + layers * rowh;
    const int w = FBuffer.Width();
    auto frameRect = [&](TRect r, TColor32 c) {
        FBuffer.FillRectS({r.Left, r.Top, r.Right, r.Top + 1}, c);
        FBuffer.FillRectS({r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
        FBuffer.FillRectS({r.Left, r.Top, r.Left + 1, r.Bottom}, c);
        FBuffer.FillRectS({r.Right - 1, r.Top, r.Right, r.Bottom}, c);
    };
    auto cell = [&](int l, int c, TColor32 colour) {
        int x = c * cw + 1, y = rh + 3 + l * rowh;
        FBuffer.FillRectS({x, y, x + cw - 1, y + rowh - 1}, colour);
    };
    // Only the row area is cleared; the ruler drawn by UpdateLayout stays.
    FBuffer.FillRectS({0, top, w, bottom}, Color32(BackgroundColor));
    if (layers > 0)
        frameRect({0, top, w, bottom}, Color32(FrameColor));
    if (FStrip.LayersMatch()) {
        for (int l = 0; l < layers; ++l) {
            // Cells run to the section's last frame or the page end, whichever comes first. A
            // negative k, when the page lies past the section, draws none.
            int k = std::min(FStrip.FrameCount(l) - first, visible);
            for (int c = 0; c < k; ++c)
                cell(l, c, Color32(FStrip.FrameHasContent(l, first + c) ? ContentColor : EmptyColor));
        }
        // Read-ahead runs after the visible page has filled its cache entries.
        FStrip.ReadAhead();
    }
    // The current-frame marker covers its column in every row, over the cells.
    if (FStrip.OnOpenPage(FStrip.FrameIndex()))
        for (int l = 0; l < layers; ++l)
            cell(l, FStrip.FrameIndex() - first, CurrentFrameColor);
    TColor32 grid = Color32(GridColor);
    // visible + 1 vertical lines bound the columns, and rows are split by lines between them.
    for (int i = 0; i <= visible && layers > 0; ++i)
        FBuffer.FillRectS({i * cw, top, i * cw + 1, bottom}, grid);
    for (int j = 1; j < layers; ++j)
        FBuffer.FillRectS({0, top + j * rowh, w, top + j * rowh + 1}, grid);
    // update only schedules paintEvent, which copies the buffer.
    update();
}

void TLayerDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (FBuffer.Empty())
        return;
    p.drawImage(0, 0, AsQImage(FBuffer));
}

void TLayerDisplay::resizeEvent(QResizeEvent*)
{
    // Relayout recomputes the column count from the new width before painting.
    UpdateLayout();
    Paint();
}

void TLayerDisplay::mousePressEvent(QMouseEvent* E)
{
    FPressed = true;
    // ColumnAt divides by ColumnWidth and truncates toward zero.
    int c = FStrip.ColumnAt(int(E->position().x()));
    if (c >= 0 && c < FStrip.VisibleCount()) {
        SetFrameIndex(FStrip.FirstFrame() + c);
        // SetFrameIndex repaints only on a page turn, so the marker move needs this Paint.
        Paint();
    }
}

void TLayerDisplay::mouseMoveEvent(QMouseEvent* E)
{
    if (!FPressed)
        return;
    int c = FStrip.ColumnAt(int(E->position().x()));
    // Dragging one column past either edge selects the neighbouring frame and so turns the page.
    // With first 30 and 30 columns, column 30 selects 60 and pages to 60; column −1 selects 29 and
    // pages to 0.
    if (c >= -1 && c <= FStrip.VisibleCount()) {
        SetFrameIndex(FStrip.FirstFrame() + c);
        Paint();
    }
}

void TLayerDisplay::mouseReleaseEvent(QMouseEvent*) { FPressed = false; }

}  // namespace glimora
