// Lamp points and the ordered chains of them that ports are made of.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Classes.h"
#include "platform/Types.h"

namespace glimora {

// One lamp of the layout: the grid cell it sits in, its exact position in cell
// units, where the layout editor draws it, and its own output code.
class TLnfData {
public:
    TLnfData() = default;
    virtual ~TLnfData() = default;
    TLnfData(const TLnfData&) = default;
    TLnfData& operator=(const TLnfData&) = default;

    bool FSelected = false;  // never stored
    int32_t FCellX = 0;
    int32_t FCellY = 0;
    float FExactX = 0;
    float FExactY = 0;
    float FDisplayX = 0;
    float FDisplayY = 0;
    int32_t FCode = -1;  // -1: the port's colour order decides
    int32_t FUseCount = 1;

    // Copies selection and positions; code and use count stay.
    void Assign(const TLnfData& Source);
    // Same selection and positions, a fresh code (-1) and use count.
    std::unique_ptr<TLnfData> Clone() const;
    bool IsAt(int32_t X, int32_t Y) const { return FCellX == X && FCellY == Y; }
    void GetCell(bool PlusOne, TPoint& Cell) const;
    void SetPosition(float X, float Y, bool Exact);
    void SnapToGrid(float SpacingX, float SpacingY);
    void Offset(int32_t DX, int32_t DY);
    void Zoom(float Factor);

    void SaveToStream(TStream& Stream) const;
    // A blob that is longer than the fields known here is skipped past; a
    // shorter one leaves the missing fields at the rules below.
    void LoadFromStream(TStream& Stream);
};

// An ordered chain of lamp points. An owning list frees a point when it is
// deleted or cleared out, never when it is extracted.
class TLnfDataList : public TList {
public:
    TLnfDataList() = default;
    explicit TLnfDataList(bool Owns) : FOwnsPoints(Owns) {}
    ~TLnfDataList() override;

    static std::unique_ptr<TLnfDataList> CreateOwns(bool Owns) { return std::make_unique<TLnfDataList>(Owns); }

    bool FOwnsPoints = true;
    bool FSelected = false;
    bool FShown = false;

    TLnfData* Items(int Index) const { return static_cast<TLnfData*>(Get(Index)); }
    void SetItem(int Index, TLnfData* Point) { Put(Index, Point); }
    int Add(TLnfData* Point) { return TList::Add(Point); }
    void AddList(const TLnfDataList& Source, bool Clone);
    void Assign(const TLnfDataList* Source);
    std::unique_ptr<TLnfDataList> Clone() const;
    TRect BoundsRect() const;
    void GetBounds(TRect& Rect) const { Rect = BoundsRect(); }
    void Offset(int32_t DX, int32_t DY);
    void Zoom(float Factor);
    void Reverse();

    void SaveToStream(TStream& Stream) const;
    // Appends the stored points; on a damaged stream nothing is appended.
    void LoadFromStream(TStream& Stream);

protected:
    void Notify(void* Item, TListNotification Action) override;
};

}  // namespace glimora
