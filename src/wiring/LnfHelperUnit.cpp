/*
 * Holds a layout's lamp points and their stream records. A TLnfData keeps an integer grid cell,
 * the exact position it was placed at and a display position. It writes them as a 28-byte record
 * with a size prefix; reading accepts shorter or longer records, filling what is missing from
 * defaults and skipping what is extra. TLnfDataList is a pointer list that deletes its points on
 * removal when it owns them, and passes offset, zoom and stream calls on to every point.
 */
#include "wiring/LnfHelperUnit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

namespace {

constexpr int32_t PointBlobSize = 28;

// Takes the bytes of one field from a blob the way a memory stream hands
// them out: as many as are left, so a field cut short keeps its tail.
class TBlobCursor {
public:
    TBlobCursor(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    size_t Left() const { return FSize - FPos; }
    size_t Take(void* Field, size_t Bytes)
    {
        size_t n = std::min(Bytes, Left());
        std::memcpy(Field, FData + FPos, n);
        FPos += n;
        return n;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// The display position of a cell when no exact one is known: cell 4 gives 50.
float DefaultDisplay(int32_t Cell) { return float((double(Cell) + 1) * 10); }

// A position that is no number or lies beyond any grid (a zero spacing, a
// damaged file) leaves the cell where it was instead of overflowing it.
int32_t RoundCell(double Value, int32_t Current)
{
    // Written as a negated range test so that NaN, which fails every comparison, also keeps the
    // current cell.
    if (!(Value > -2147483648.0 && Value < 2147483647.0))
        return Current;
    return int32_t(Round(Value));
}

}  // namespace

// ------------------------------------------------------------------ TLnfData

void TLnfData::Assign(const TLnfData& Source)
{
    FSelected = Source.FSelected;
    FCellX = Source.FCellX;
    FCellY = Source.FCellY;
    FExactX = Source.FExactX;
    FExactY = Source.FExactY;
    FDisplayX = Source.FDisplayX;
    FDisplayY = Source.FDisplayY;
}

std::unique_ptr<TLnfData> TLnfData::Clone() const
{
    auto p = std::make_unique<TLnfData>();
    p->Assign(*this);
    return p;
}

void TLnfData::GetCell(bool PlusOne, TPoint& Cell) const
{
    Cell = TPoint{FCellX, FCellY};
    if (PlusOne) {
        ++Cell.X;
        ++Cell.Y;
    }
}

void TLnfData::SetPosition(float X, float Y, bool Exact)
{
    FCellX = RoundCell(X, FCellX);
    FCellY = RoundCell(Y, FCellY);
    FExactX = X;
    FExactY = Y;
    if (Exact) {
        // With X = 2.4 the cell becomes 2; Exact gives a display of 34, otherwise the cell's 30.
        FDisplayX = float((double(X) + 1) * 10);
        FDisplayY = float((double(Y) + 1) * 10);
    } else {
        FDisplayX = DefaultDisplay(FCellX);
        FDisplayY = DefaultDisplay(FCellY);
    }
}

void TLnfData::SnapToGrid(float SpacingX, float SpacingY)
{
    // Exact 7.5 over spacing 2.5 gives cell 3; the exact position itself is not changed.
    FCellX = RoundCell(double(FExactX) / double(SpacingX), FCellX);
    FCellY = RoundCell(double(FExactY) / double(SpacingY), FCellY);
}

void TLnfData::Offset(int32_t DX, int32_t DY)
{
    FCellX += DX;
    FCellY += DY;
}

void TLnfData::Zoom(float Factor)
{
    // Unlike SetPosition, there is no +1 here: cell 4 at factor 10 shows at 40.
    FDisplayX = float(double(FCellX) * Factor);
    FDisplayY = float(double(FCellY) * Factor);
}

void TLnfData::SaveToStream(TStream& Stream) const
{
    // Size prefix followed by cell X, cell Y, exact X and Y, display X and Y, and code, 4 bytes
    // each.
    uint8_t blob[4 + PointBlobSize];
    int32_t size = PointBlobSize;
    std::memcpy(blob, &size, 4);
    std::memcpy(blob + 4, &FCellX, 4);
    std::memcpy(blob + 8, &FCellY, 4);
    std::memcpy(blob + 12, &FExactX, 4);
    std::memcpy(blob + 16, &FExactY, 4);
    std::memcpy(blob + 20, &FDisplayX, 4);
    std::memcpy(blob + 24, &FDisplayY, 4);
    std::memcpy(blob + 28, &FCode, 4);
    Stream.WriteBuffer(blob, sizeof blob);
}

void TLnfData::LoadFromStream(TStream& Stream)
{
    int32_t n = Stream.ReadInt32();
    if (n < 0 || n > Stream.Remaining())
        throw EReadError(Format("Lamp point record of %d bytes runs past the end of the stream", {n}));
    // An empty record leaves every field, FCode included, as it was.
    if (n == 0)
        return;
    uint8_t blob[PointBlobSize];
    size_t known = size_t(std::min(n, PointBlobSize));
    Stream.ReadBuffer(blob, int64_t(known));
    // Bytes past the 28 known ones are skipped, so a longer record still leaves the stream at the
    // next point.
    if (n > PointBlobSize)
        Stream.Seek(n - PointBlobSize, soCurrent);

    TBlobCursor c(blob, known);
    c.Take(&FCellX, 4);
    c.Take(&FCellY, 4);
    float exact[2] = {FExactX, FExactY};
    c.Take(exact, 8);
    FExactX = exact[0];
    FExactY = exact[1];
    float display[2] = {FDisplayX, FDisplayY};
    // A 16-byte record reaches only cells and exact positions, so the display is derived from the
    // cells and FCode stays -1.
    if (c.Take(display, 8) == 0) {
        display[0] = DefaultDisplay(FCellX);
        display[1] = DefaultDisplay(FCellY);
    }
    FDisplayX = display[0];
    FDisplayY = display[1];
    FCode = -1;
    // FCode is taken only when all 4 of its bytes are present.
    if (c.Left() >= 4)
        c.Take(&FCode, 4);
}

// -------------------------------------------------------------- TLnfDataList

TLnfDataList::~TLnfDataList()
{
    // The base destructor can no longer reach our Notify, so owned points go here.
    Clear();
}

void TLnfDataList::Notify(void* Item, TListNotification Action)
{
    // Only owning lists free their points; a list that does not own them just drops the pointers.
    if (Action == TListNotification::lnDeleted && FOwnsPoints)
        delete static_cast<TLnfData*>(Item);
    TList::Notify(Item, Action);
}

void TLnfDataList::AddList(const TLnfDataList& Source, bool Clone)
{
    int n = Source.Count();
    SetCapacity(std::max(Capacity(), Count() + n));
    for (int i = 0; i < n; ++i) {
        // Without Clone the same point objects are added, so both lists then hold them.
        if (Clone)
            Add(Source.Items(i)->Clone().release());
        else
            Add(Source.Items(i));
    }
}

void TLnfDataList::Assign(const TLnfDataList* Source)
{
    // Assigning a list to itself would clear its own source first, so that case is skipped along
    // with null.
    if (Source == nullptr || Source == this)
        return;
    Clear();
    FSelected = Source->FSelected;
    FShown = Source->FShown;
    AddList(*Source, true);
}

std::unique_ptr<TLnfDataList> TLnfDataList::Clone() const
{
    auto list = std::make_unique<TLnfDataList>();
    list->Assign(this);
    return list;
}

TRect TLnfDataList::BoundsRect() const
{
    if (Count() == 0)
        return TRect{};
    // Starts inverted so the first point sets every side. Right and Bottom then become exclusive:
    // points at (2,3) and (5,1) give {2, 1, 6, 4}.
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < Count(); ++i) {
        const TLnfData* p = Items(i);
        r.Left = std::min(r.Left, p->FCellX);
        r.Top = std::min(r.Top, p->FCellY);
        r.Right = std::max(r.Right, p->FCellX);
        r.Bottom = std::max(r.Bottom, p->FCellY);
    }
    ++r.Right;
    ++r.Bottom;
    return r;
}

void TLnfDataList::Offset(int32_t DX, int32_t DY)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Offset(DX, DY);
}

void TLnfDataList::Zoom(float Factor)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Zoom(Factor);
}

void TLnfDataList::Reverse()
{
    // Swaps ends inward, so the middle point of an odd count stays in place.
    for (int a = 0, b = Count() - 1; a < b; ++a, --b)
        Exchange(a, b);
}

void TLnfDataList::SaveToStream(TStream& Stream) const
{
    Stream.WriteInt32(Count());
    for (int i = 0; i < Count(); ++i)
        Items(i)->SaveToStream(Stream);
}

void TLnfDataList::LoadFromStream(TStream& Stream)
{
    int32_t n = Stream.ReadInt32();
    // No writer writes a negative count; every point takes at least its
    // 4-byte size, which bounds a damaged count.
    if (n < 0 || int64_t(n) * 4 > Stream.Remaining())
        throw EReadError(Format("Lamp point count %d runs past the end of the stream", {n}));
    // Points are built aside first, so a record that throws part way leaves the list unchanged.
    // Loaded points are appended to any already held.
    std::vector<std::unique_ptr<TLnfData>> points;
    points.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        auto p = std::make_unique<TLnfData>();
        p->LoadFromStream(Stream);
        points.push_back(std::move(p));
    }
    SetCapacity(std::max(Capacity(), Count() + n));
    for (auto& p : points)
        Add(p.release());
}

}  // namespace glimora
