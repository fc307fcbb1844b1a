// Editable vector shapes: lines, rectangles, polylines, Bezier polylines,
// circles and groups, each with a placement (pivot, position, scale,
// rotation and two matrices), drawn through its own TGR32Graphics, with hit
// tests, bounds, handles, and a colour that can come from a show frame.
//
// Shape coordinates map to bitmap pixels through a view. The view's mapping
// is applied exactly once: inside the transformation when the shape uses
// the view there (FUseView), otherwise when the shape is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/shapes/AffineTransform.h"
#include "drawing/raster/G32_Interface.h"
#include "platform/Classes.h"
#include "platform/Region.h"

namespace glimora {

class TFrameDataLayer;

// Points of a flattened path in whole pixels.
using TPoints = std::vector<TPoint>;

// 16.16 points rounded to whole pixels, optionally without repeats in a row.
TPoints RoundToPixels(const TArrayOfFixedPoint& points, bool dropRepeats = false);

// What a shape needs of the view it is shown in.
class TDxfView {
public:
    virtual ~TDxfView() = default;
    virtual TFloatPoint GetScale() const = 0;
    virtual TFloatPoint GetOffset() const = 0;
};

// Records what is drawn on it as flattened figures in whole pixels.
class TPathCanvas {
public:
    struct TFigure {
        TPoints Points;
        bool Closed = false;
    };

    void MoveTo(const TPoint& p);
    void LineTo(const TPoint& p);
    void Polyline(const TPoints& points, bool closed);
    // 3n + 1 controls in 16.16.
    void PolyBezier(const TArrayOfFixedPoint& controls);
    // The ellipse inscribed in a 16.16 rectangle.
    void Ellipse(const TRect& r);

    const std::vector<TFigure>& Figures() const { return FFigures; }
    TPoints Points() const;
    // Every figure stroked by a pen of the given whole-pixel width.
    TRegion StrokeRegion(int32_t width) const;

private:
    std::vector<TFigure> FFigures;
};

class TCustomDxfGraphic;

// An owning list of shapes (unless told otherwise).
class TCustomDxfGraphicList {
public:
    explicit TCustomDxfGraphicList(bool ownsShapes = true) : FOwnsShapes(ownsShapes) {}
    ~TCustomDxfGraphicList() { Clear(); }
    TCustomDxfGraphicList(const TCustomDxfGraphicList&) = delete;
    TCustomDxfGraphicList& operator=(const TCustomDxfGraphicList&) = delete;

    // Returns the new shape's index; the list takes it over when it owns its shapes.
    int32_t Add(TCustomDxfGraphic* shape);
    int32_t Add(std::unique_ptr<TCustomDxfGraphic> shape) { return Add(shape.release()); }
    // nullptr outside the list.
    TCustomDxfGraphic* Items(int32_t index) const;
    int32_t Count() const { return int32_t(FItems.size()); }
    bool OwnsShapes() const { return FOwnsShapes; }
    void Clear();

private:
    std::vector<TCustomDxfGraphic*> FItems;
    bool FOwnsShapes = true;
};

class TCustomDxfGraphic {
public:
    explicit TCustomDxfGraphic(TDxfView* owner = nullptr);
    virtual ~TCustomDxfGraphic() = default;
    TCustomDxfGraphic(const TCustomDxfGraphic&) = delete;
    TCustomDxfGraphic& operator=(const TCustomDxfGraphic&) = delete;

    bool FDirect = true;
    TGR32Graphics FGraphics;
    TDxfView* FOwner = nullptr;
    bool FUseView = true;
    float FAngle = 0;
    TMatrix3 FExtraMatrix;
    TPoints FPathPoints;
    TFloatPoint FPivot{0, 0};
    TFloatPoint FPosition{0, 0};
    TFloatPoint FScale{1, 1};
    TColor FColor = clRed;
    bool FShowHandles = true;
    bool FFilled = false;
    int32_t FRow = 0;
    int32_t FColumn = 0;
    uint8_t FKind = 0;
    TMatrix3 FBaseMatrix;
    TFloatPoint FShapeSize{0, 0};
    TAffineTransformation FTransformation;
    TRect FBounds;
    int32_t FTag = 0;

    virtual void Assign(const TCustomDxfGraphic& source);
    virtual void SetAngle(float value);
    virtual void SetColumn(int32_t value) { FColumn = value; }
    virtual void SetRow(int32_t value) { FRow = value; }
    virtual void SetTag(int32_t value) { FTag = value; }
    virtual void SetDirect(bool value) { FDirect = value; }
    virtual void SetFilled(bool value) { FFilled = value; }
    virtual void SetExtraMatrix(const TMatrix3& value) { FExtraMatrix = value; }
    virtual void SetColor(TColor value) { FColor = value; }
    virtual void SetPivot(const TFloatPoint& value) { FPivot = value; }
    virtual void SetPosition(const TFloatPoint& value) { FPosition = value; }
    virtual void SetUseView(bool value) { FUseView = value; }
    virtual void SetScale(const TFloatPoint& value) { FScale = value; }
    // P in 16.16, in the space of the screen points.
    virtual bool HitTest(const TFixedPoint& p);
    virtual void SetShowHandles(bool value) { FShowHandles = value; }
    virtual void SetCacheValid(bool value) { FGraphics.FCacheValid = value; }
    virtual void SetGraphicsTarget(TBitmap32* bitmap, TColor color);
    virtual TCustomDxfGraphic* GetShape() { return this; }
    // A new shape of the same class assigned from this one; nullptr for the base.
    virtual std::unique_ptr<TCustomDxfGraphic> Clone() const { return nullptr; }
    virtual void DrawOnCanvas(TPathCanvas& canvas);
    virtual void UpdateAndDrawOnCanvas(TPathCanvas& canvas);
    virtual void DrawInto(TGR32Graphics& target, float scale);
    virtual void DrawOnBitmap(TBitmap32& bitmap, TColor color);
    virtual TArrayOfFixedPoint GetScreenPoints();
    virtual TPoints GetCanvasPath();
    virtual TRect GetBounds();
    virtual TRect GetRegionBounds();
    virtual TRegion GetRegion();
    // Every shape answers 0 here; its kind byte is FKind.
    virtual uint8_t GetKind() const { return 0; }
    virtual void Paint(TBitmap32& bitmap);
    // r in whole pixels.
    virtual bool IsInsideRect(const TRect& r);
    virtual void MirrorHorizontal();
    virtual TCustomDxfGraphic* GetOwnerShape() { return this; }
    virtual void AppendToPolygon(TPolygon32& polygon);
    virtual void MoveBy(float dx, float dy);
    virtual void BakePlacement();
    virtual void RotateBy(float delta) { SetAngle(FAngle + delta); }
    virtual void SetTargetBitmap(TBitmap32* bitmap) { FGraphics.FBitmap = bitmap; }
    virtual void ScaleBy(float sx, float sy);
    virtual void SaveToStream(TStream& stream);
    virtual void UpdateTransformation();
    virtual void MirrorVertical();
    virtual bool IsInsideRegion(const TRegion& region);
    virtual void ColorFromFrame(TFrameDataLayer& layer, int32_t index);
    // The pieces of this shape that a stroke, grown by distance (16.16),
    // does not cover, as new polylines with this shape's placement;
    // nullptr when the shape does not split.
    virtual std::unique_ptr<TCustomDxfGraphicList> SplitAlongStroke(const TArrayOfFixedPoint& stroke,
                                                                     TFixed distance);
    virtual void UpdateBounds() { FBounds = GetBounds(); }
    virtual TArrayOfFloatPoint GetFloatPoints();
    virtual TArrayOfFixedPoint GetOutline() { return {}; }

    // The view's scale and offset as drawing uses them: false (nothing
    // drawn, nothing hit) when the scale is 0 or not finite.
    bool ViewMapping(TFloatPoint& scale, TFloatPoint& offset) const;
    // True when the transformation already holds the view's mapping.
    bool ViewInTransformation() const { return FUseView && FOwner; }
    // Screen points mapped to bitmap pixels (16.16); false when the view is
    // unusable or a point leaves what 16.16 holds.
    bool MapToView(const TArrayOfFixedPoint& points, TArrayOfFixedPoint& mapped) const;

protected:
    // The model points the shape is made of, in 16.16.
    virtual TArrayOfFixedPoint ModelPoints() const { return {}; }
    virtual void SetModelPoints(const TArrayOfFixedPoint&) {}
    void AssignPlacement(const TCustomDxfGraphic& source);
    // Placement steps: −pivot, scale, rotation, +pivot (the turn), then the position.
    void AppendTurn(TAffineTransformation& t) const;
    void AppendPlacement(TAffineTransformation& t) const;
    void ResetTurn();
    TArrayOfFixedPoint Transformed(const TArrayOfFixedPoint& model) const;
    TRect PointBounds(const TArrayOfFixedPoint& screen) const;
    // Screen points back to model points through the inverse transformation.
    bool Untransform(const TArrayOfFixedPoint& screen, TArrayOfFixedPoint& model) const;
    std::unique_ptr<TCustomDxfGraphicList> PiecesAsPolylines(const TArrayOfArrayOfFixedPoint& pieces) const;
    void PaintHandles(TBitmap32& bitmap);
};

// Model points and their screen points after the owner's transformation.
class TInterPoints {
public:
    explicit TInterPoints(TCustomDxfGraphic* owner, size_t count = 0) : FModelPoints(count), FOwner(owner) {}
    virtual ~TInterPoints() = default;
    TArrayOfFixedPoint FModelPoints;
    TCustomDxfGraphic* FOwner = nullptr;
    TArrayOfFixedPoint FScreenPoints;
};

// An open run of points (Bezier controls).
class TMetaPoly : public TInterPoints {
public:
    using TInterPoints::TInterPoints;
};

// A polygon's corners.
class TMetaPolygon : public TInterPoints {
public:
    using TInterPoints::TInterPoints;
};

// The shapes whose geometry is a list of points.
class TPointShape : public TCustomDxfGraphic {
public:
    using TCustomDxfGraphic::TCustomDxfGraphic;
    void Assign(const TCustomDxfGraphic& source) override;
    TArrayOfFixedPoint GetScreenPoints() override;
    TRect GetBounds() override;
    bool IsInsideRegion(const TRegion& region) override;
    void SaveToStream(TStream& stream) override;
    void DrawInto(TGR32Graphics& target, float scale) override;
    void AppendToPolygon(TPolygon32& polygon) override;
    TArrayOfFloatPoint GetFloatPoints() override;
    TArrayOfFixedPoint GetOutline() override;
    // Lines, polylines and rectangles are cut where the grown stroke covers them.
    std::unique_ptr<TCustomDxfGraphicList> SplitAlongStroke(const TArrayOfFixedPoint& stroke, TFixed distance) override;
    // 16.16 model points.
    void SetPoints(const TArrayOfFixedPoint& points) { SetModelPoints(points); }

protected:
    virtual TInterPoints& Points() = 0;
    const TInterPoints& Points() const { return const_cast<TPointShape*>(this)->Points(); }
    TArrayOfFixedPoint ModelPoints() const override { return Points().FModelPoints; }
    void SetModelPoints(const TArrayOfFixedPoint& points) override { Points().FModelPoints = points; }
    // Whether the outline runs back to its first point.
    virtual bool ClosedOutline() const { return false; }
};

class TDxfLine : public TPointShape {
public:
    explicit TDxfLine(TDxfView* owner = nullptr);
    TPoints FScreenPath;
    TInterPoints FPoints{this, 2};

    bool HitTest(const TFixedPoint& p) override;
    std::unique_ptr<TCustomDxfGraphic> Clone() const override;
    void DrawOnCanvas(TPathCanvas& canvas) override;
    void DrawOnBitmap(TBitmap32& bitmap, TColor color) override;
    void Paint(TBitmap32& bitmap) override;
    void BakePlacement() override;

protected:
    TInterPoints& Points() override { return FPoints; }
};

class TDxfPolyLine : public TPointShape {
public:
    explicit TDxfPolyLine(TDxfView* owner = nullptr);
    TMetaPolygon FPolygon{this};

    bool HitTest(const TFixedPoint& p) override;
    std::unique_ptr<TCustomDxfGraphic> Clone() const override;
    void DrawOnCanvas(TPathCanvas& canvas) override;
    void DrawOnBitmap(TBitmap32& bitmap, TColor color) override;

protected:
    TInterPoints& Points() override { return FPolygon; }
};

class TRectangle : public TDxfPolyLine {
public:
    explicit TRectangle(TDxfView* owner = nullptr);
    // The four corners of a 16.16 rectangle, running back to the first.
    void SetRect(const TRect& r);
    std::unique_ptr<TCustomDxfGraphic> Clone() const override;
};

class TDxfPolyBezier : public TPointShape {
public:
    explicit TDxfPolyBezier(TDxfView* owner = nullptr);
    TMetaPoly FControls{this};

    bool HitTest(const TFixedPoint& p) override;
    std::unique_ptr<TCustomDxfGraphic> Clone() const override;
    void DrawOnCanvas(TPathCanvas& canvas) override;
    void DrawOnBitmap(TBitmap32& bitmap, TColor color) override;
    TArrayOfFixedPoint GetOutline() override;
    std::unique_ptr<TCustomDxfGraphicList> SplitAlongStroke(const TArrayOfFixedPoint& stroke, TFixed distance) override;

protected:
    TInterPoints& Points() override { return FControls; }
};

class TDxfCircle : public TCustomDxfGraphic {
public:
    explicit TDxfCircle(TDxfView* owner = nullptr);
    TFloatPoint FScreenCenter{0, 0};
    float FModelRadius = 0;
    float FScreenRadius = 0;

    void SetRadius(float radius) { FModelRadius = radius; }
    void Assign(const TCustomDxfGraphic& source) override;
    bool HitTest(const TFixedPoint& p) override;
    std::unique_ptr<TCustomDxfGraphic> Clone() const override;
    void DrawOnCanvas(TPathCanvas& canvas) override;
    void DrawInto(TGR32Graphics& target, float scale) override;
    void DrawOnBitmap(TBitmap32& bitmap, TColor color) override;
    TArrayOfFixedPoint GetScreenPoints() override;
    TRect GetBounds() override;
    void AppendToPolygon(TPolygon32& polygon) override;
    void SaveToStream(TStream& stream) override;
    bool IsInsideRegion(const TRegion& region) override;
    std::unique_ptr<TCustomDxfGraphicList> SplitAlongStroke(const TArrayOfFixedPoint& stroke, TFixed distance) override;
    void UpdateBounds() override;
    TArrayOfFloatPoint GetFloatPoints() override;
    TArrayOfFixedPoint GetOutline() override;

protected:
    // The circle's box, (0, 0)-(2r, 2r).
    TArrayOfFixedPoint ModelPoints() const override;

private:
    // The screen circle as a 16.16 square (centre ± radius); false when it
    // leaves what 16.16 holds.
    bool ScreenSquare(TRect& r);
};

class TGroup : public TCustomDxfGraphic {
public:
    explicit TGroup(TDxfView* owner = nullptr);
    TCustomDxfGraphicList FChildren;

    // The group takes the child over and gives it its view.
    int32_t Add(std::unique_ptr<TCustomDxfGraphic> child);

    void Assign(const TCustomDxfGraphic& source) override;
    void SetTag(int32_t value) override;
    void SetDirect(bool value) override;
    void SetColor(TColor value) override;
    void SetUseView(bool value) override;
    bool HitTest(const TFixedPoint& p) override;
    void SetCacheValid(bool value) override;
    void SetGraphicsTarget(TBitmap32* bitmap, TColor color) override;
    std::unique_ptr<TCustomDxfGraphic> Clone() const override;
    void UpdateAndDrawOnCanvas(TPathCanvas& canvas) override;
    void DrawInto(TGR32Graphics& target, float scale) override;
    void DrawOnBitmap(TBitmap32& bitmap, TColor color) override;
    TRect GetBounds() override;
    TRect GetRegionBounds() override;
    TRegion GetRegion() override;
    void Paint(TBitmap32& bitmap) override;
    bool IsInsideRect(const TRect& r) override;
    void AppendToPolygon(TPolygon32& polygon) override;
    void SetTargetBitmap(TBitmap32* bitmap) override;
    void UpdateTransformation() override;

private:
    template <class Fn>
    void ForEachChild(Fn&& fn) const
    {
        for (int32_t i = 0; i < FChildren.Count(); ++i)
            fn(*FChildren.Items(i));
    }
};

// The shape classes known at start-up, in the order they were registered.
struct TShapeClass {
    const char* Name;
    uint8_t Kind;
    std::function<std::unique_ptr<TCustomDxfGraphic>(TDxfView*)> Create;
};
const std::vector<TShapeClass>& RegisteredShapeClasses();

}  // namespace glimora
