// Array placement: copies of the selected block across the layout, and the
// pin sets the pin settings window stores in the wiring model.
#include <algorithm>

#include "layout/editor/LinePoints.h"
#include "layout/dialogs/RGBUnit.h"

namespace glimora {

std::vector<TPoint> ArrayOffsets(int32_t Corner, int32_t Columns, int32_t Rows, int32_t BW, int32_t BH, bool Snake,
                                 bool ByRows)
{
    std::vector<TPoint> offsets;
    if (Columns <= 0 || Rows <= 0)
        return offsets;
    offsets.reserve(size_t(Columns) * size_t(Rows));
    // The corner fixes which way the array grows from the selection: right
    // and down from the top-left, left from the right corners, up from the
    // bottom ones.
    const int32_t sx = (Corner == 1 || Corner == 3) ? -BW : BW;
    const int32_t sy = (Corner == 2 || Corner == 3) ? -BH : BH;
    // The walk itself is the cell fill's over a Columns x Rows rectangle
    // from its own top-left: its first line always starts at the selection,
    // and snaking reverses every second line in visiting order.
    FillCells(TRect{0, 0, Columns, Rows}, 0, Columns, Rows, ByRows, Snake,
              [&](int32_t X, int32_t Y) { offsets.push_back(TPoint{X * sx, Y * sy}); });
    return offsets;
}

int32_t TLineModel::FamilyPortSize() const
{
    switch (FPortPointMode) {
    case 0: return FFamily == 2 ? 512 : 1024;
    case 2: return FFamily == 7 ? 1536 : 2048;
    default: return 1024;
    }
}

bool TLineModel::PortForBlock(int32_t N)
{
    if (N >= FamilyPortSize())
        return false;
    const TComList& ports = FModel->Coms();
    auto current = std::find_if(ports.begin(), ports.end(), [](const TCom* p) { return p->FSelected; });
    size_t i = current == ports.end() ? 0 : size_t(current - ports.begin()) + 1;
    bool appended = false;
    for (;; ++i) {
        if (i >= ports.size()) {
            // Every controller of the family has ports of one size: when a
            // new one's ports cannot take the block, no further one can.
            if (appended)
                return false;
            const size_t before = ports.size();
            AddNewController();
            if (ports.size() <= before || i >= ports.size())
                return false;
            appended = true;
        }
        if (ports[i]->FCapacity > N) {
            SetCurrentPort(ports[i]);
            return true;
        }
    }
}

void TLineModel::StorePinSet(const std::string& PinText, const std::string& Name, uint16_t PixelCount)
{
    // The map comes first: a text that cannot be converted leaves the set
    // as it was, its text, count and map always from one save.
    std::vector<uint8_t> map = FPinData ? FPinData->PinTextToMap(PinText) : TRGBPinData().PinTextToMap(PinText);
    TRGBDatas& sets = FModel->FPinSets;
    TRGBData* set = sets.Find(Name);
    std::unique_ptr<TRGBData> made;
    if (set == nullptr) {
        made = std::make_unique<TRGBData>();
        set = made.get();
    }
    set->PinText = PinText;
    set->Name = Name;
    set->PixelCount = PixelCount;
    set->PinMap = std::move(map);
    if (made)
        sets.Add(std::move(made));
}

void TLinePoints::PlaceArray(int32_t Corner, int32_t Wide, int32_t VSpace, int32_t HSpace, uint8_t Snake,
                             uint8_t ByRows, int32_t High)
{
    const int32_t n = L.FSelection.Count();
    if (n == 0 || n > L.FamilyPortSize())
        return;
    L.PushUndo();
    L.SetEditMode(6);
    L.FEventsEnabled = 0;

    std::vector<TPoint> cells;
    cells.reserve(size_t(n));
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        const TLnfData* p = L.FSelection.Items(i);
        cells.push_back(TPoint{p->FCellX, p->FCellY});
        left = std::min(left, p->FCellX);
        top = std::min(top, p->FCellY);
        right = std::max(right, p->FCellX + 1);
        bottom = std::max(bottom, p->FCellY + 1);
    }
    const int32_t bw = (right - left) + HSpace;
    const int32_t bh = (bottom - top) + VSpace;

    int32_t columns = 0, rows = 0;
    if (bw > 0 && bh > 0) {
        columns = (Corner == 1 || Corner == 3) ? right / bw : (L.FLayoutWidth - left) / bw;
        rows = (Corner == 2 || Corner == 3) ? bottom / bh : (L.FLayoutHeight - top) / bh;
    }
    columns = std::min(columns, Wide);
    rows = std::min(rows, High);
    // A block too wide to repeat sideways still makes a single column (or
    // row) when that is all the user asked for.
    if ((Corner == 1 || Corner == 3) && columns == 0 && Wide == 1 && High >= 2)
        columns = Wide;
    if ((Corner == 2 || Corner == 3) && rows == 0 && High == 1 && Wide >= 2)
        rows = High;

    const std::vector<TPoint> offsets = ArrayOffsets(Corner, columns, rows, bw, bh, Snake != 0, ByRows != 0);
    // The first block visited is the selection itself.
    for (size_t i = 1; i < offsets.size(); ++i) {
        if (L.FOneBlockPerPort != 0)
            L.PortForBlock(n);
        PlacePoints(cells, offsets[i].X, offsets[i].Y, nullptr);
    }

    L.ClearSelection();
    L.RedrawView();
    L.SetCurrentPort(nullptr);
    L.FEventsEnabled = 1;
    L.BuildTree(false);
    L.UpdatePortLabels();
    L.RedrawView();
}

}  // namespace glimora
