// The timeline strip of the frame generator: a ruler of frame numbers over one
// row per layer and one column per frame, a page of frames at a time.
#pragma once

#include <QWidget>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "controls/ControlTypes.h"
#include "platform/Bitmap32.h"

namespace glimora {

class TFrameDataLayers;

// Paging, the per-layer flag cache and the read-ahead, apart from any widget.
class TLayerStripState {
public:
    int32_t ColumnWidth = 10;
    int32_t RulerHeight = 20;
    int32_t RowHeight = 20;
    TFrameDataLayers* Layers = nullptr;

    int32_t FirstFrame() const { return FFirstFrame; }
    int32_t LayerCount() const { return FLayerCount; }
    int32_t FrameIndex() const { return FFrameIndex; }
    int32_t VisibleCount() const { return FVisibleCount; }
    void SetWidth(int32_t Width);

    // Each returns whether the strip must be laid out and painted again.
    bool SetLayerCount(int32_t Value);
    bool SetFirstFrame(int32_t Value);
    bool SetFrameIndex(int32_t Value);

    std::function<void()> OnScroll;
    std::function<void()> OnFrameChange;

    void ClearCache();
    bool FrameHasContent(int32_t Layer, int32_t Frame);
    bool IsCached(int32_t Layer, int32_t Frame) const;
    // The frames cached for a layer, oldest first.
    std::vector<int32_t> CachedFrames(int32_t Layer) const;
    // Asks one frame per layer a page ahead of the current one.
    void ReadAhead();
    // Cells are drawn only while the layer count matches the stack.
    bool LayersMatch() const;
    // The frames a layer's current section holds.
    int32_t FrameCount(int32_t Layer) const;
    bool OnOpenPage(int32_t Frame) const { return Frame >= FFirstFrame && Frame < FFirstFrame + FVisibleCount; }
    // Mouse column: X div ColumnWidth, truncated toward zero.
    int32_t ColumnAt(int32_t X) const { return X / ColumnWidth; }
    // What the strip holds for a stack of Layers layers once it has asked
    // about Entries frames in all (at most 2 x VisibleCount + 1 a layer):
    // its row of every layer and an entry for each frame, as measured.
    static int64_t CacheBytes(int64_t Layers, int64_t Entries);

private:
    void Insert(int32_t Layer, int32_t Frame, bool Flag);

    int32_t FFirstFrame = 0;
    int32_t FLayerCount = 0;
    int32_t FFrameIndex = 0;
    int32_t FVisibleCount = 0;
    std::vector<std::deque<int32_t>> FKeyLists;
    std::vector<std::unordered_map<int32_t, bool>> FCaches;
};

class TLayerDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TLayerDisplay(QWidget* Parent = nullptr);

    TLayerStripState& Strip() { return FStrip; }
    TBitmap32& Buffer() { return FBuffer; }

    int32_t FirstFrame() const { return FStrip.FirstFrame(); }
    int32_t LayerCount() const { return FStrip.LayerCount(); }
    int32_t FrameIndex() const { return FStrip.FrameIndex(); }
    int32_t VisibleCount() const { return FStrip.VisibleCount(); }
    void SetLayers(TFrameDataLayers* Value) { FStrip.Layers = Value; }
    TFrameDataLayers* Layers() const { return FStrip.Layers; }

    void ClearCache() { FStrip.ClearCache(); }
    void SetLayerCount(int32_t Value);
    void SetFrameIndex(int32_t Value);
    void SetFirstFrame(int32_t Value);
    void UpdateLayout();
    bool FrameHasContent(int32_t Layer, int32_t Frame) { return FStrip.FrameHasContent(Layer, Frame); }
    // Draws rows, cells, marker and grid into the buffer and shows it.
    void Paint();

    TColor32 CurrentFrameColor = 0xFFFF0000;
    TColor EmptyColor = 16711680;
    TColor ContentColor = 0;
    TColor ExtraColor = clWhite;
    TColor GridColor = 16777215;
    TColor FrameColor = 0;
    TColor BackgroundColor;

    TControlEvent OnScroll;
    TControlEvent OnFrameChange;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;

private:
    TLayerStripState FStrip;
    TBitmap32 FBuffer;
    bool FPressed = false;
};

}  // namespace glimora
