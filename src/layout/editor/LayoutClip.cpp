/*
 * Writes and reads the layout editor's clipboard block in the field order LayoutClip.h gives.
 * Reading fills a local TLayoutClip and checks every count against the bytes left before resizing
 * anything. It also checks the rectangle's sides against MaxLayoutClipSide and every point against
 * the rectangle. Only when every check passes are the parts moved into Clip, so a failed read
 * leaves Clip as it was. TransferPoints moves points from one list to another without the source
 * freeing them.
 */
#include "layout/editor/LayoutClip.h"

#include <cstdlib>

#include "platform/SysUtils.h"

namespace glimora {

namespace {

// A count of items of ItemSize bytes each that the rest of the block can hold.
int32_t ReadCount(TStream& Stream, int64_t ItemSize, const char* What)
{
    // ItemSize is the least number of bytes one item takes. A group needs at least its own Int32
    // count, so groups use 4.
    if (Stream.Remaining() < 4)
        throw ELayoutClipError(Format("The copied layout block ends before its %s count", {What}));
    const int32_t n = Stream.ReadInt32();
    // The product is computed in 64 bits, so even 2^31 items of 8 bytes cannot overflow. Ten
    // groups with 30 bytes left need 40 and are refused.
    if (n < 0 || int64_t(n) * ItemSize > Stream.Remaining())
        throw ELayoutClipError(Format("The copied layout block states %d %s, more than it holds", {n, What}));
    return n;
}

bool SideInRange(int32_t V) { return V >= -MaxLayoutClipSide && V <= MaxLayoutClipSide; }

}  // namespace

void WriteLayoutClip(TStream& Stream, const TRect& Rect, const std::vector<std::vector<TPoint>>& Groups,
                     const std::vector<int32_t>& PortIndex, const TLnfDataList& Points)
{
    Stream.WriteInt32(Rect.Left);
    Stream.WriteInt32(Rect.Top);
    Stream.WriteInt32(Rect.Right);
    Stream.WriteInt32(Rect.Bottom);
    Stream.WriteInt32(int32_t(Groups.size()));
    for (const auto& group : Groups) {
        Stream.WriteInt32(int32_t(group.size()));
        for (const TPoint& p : group) {
            Stream.WriteInt32(p.X);
            Stream.WriteInt32(p.Y);
        }
    }
    Stream.WriteInt32(int32_t(PortIndex.size()));
    for (int32_t index : PortIndex)
        Stream.WriteInt32(index);
    Points.SaveToStream(Stream);
}

void ReadLayoutClip(TStream& Stream, TLayoutClip& Clip)
{
    TLayoutClip read;
    // The rectangle takes four Int32 values, 16 bytes.
    if (Stream.Remaining() < 16)
        throw ELayoutClipError("The copied layout block ends inside its rectangle");
    TRect& r = read.Rect;
    r.Left = Stream.ReadInt32();
    r.Top = Stream.ReadInt32();
    r.Right = Stream.ReadInt32();
    r.Bottom = Stream.ReadInt32();
    // A rectangle of zero width or height passes; only a right side left of the left side, or a
    // bottom above the top, is refused.
    if (!SideInRange(r.Left) || !SideInRange(r.Top) || !SideInRange(r.Right) || !SideInRange(r.Bottom) ||
        r.Right < r.Left || r.Bottom < r.Top)
        throw ELayoutClipError("The copied layout block has an impossible rectangle");

    const int32_t n = ReadCount(Stream, 4, "groups");
    read.Groups.resize(size_t(n));
    for (auto& group : read.Groups) {
        // Each point is an x and a y Int32, 8 bytes.
        const int32_t k = ReadCount(Stream, 8, "group points");
        group.resize(size_t(k));
        for (TPoint& p : group) {
            p.X = Stream.ReadInt32();
            p.Y = Stream.ReadInt32();
        }
    }
    const int32_t m = ReadCount(Stream, 4, "port indices");
    read.PortIndex.resize(size_t(m));
    for (int32_t& index : read.PortIndex)
        index = Stream.ReadInt32();

    try {
        read.Points.LoadFromStream(Stream);
    } catch (const EReadError& e) {
        throw ELayoutClipError(e.what());
    }
    // Placing adds the clicked cell to every point: cells far outside the
    // block's own rectangle would run past any grid.
    for (int i = 0; i < read.Points.Count(); ++i) {
        const TLnfData* p = read.Points.Items(i);
        // Right and Bottom are exclusive: a lamp at cell X must have Left <= X < Right.
        if (p->FCellX < r.Left || p->FCellX >= r.Right || p->FCellY < r.Top || p->FCellY >= r.Bottom)
            throw ELayoutClipError("A copied lamp lies outside the block's rectangle");
    }

    // This is reached only when every check has passed; swapping hands over the read vectors
    // without copying them.
    Clip.Rect = read.Rect;
    Clip.Groups.swap(read.Groups);
    Clip.PortIndex.swap(read.PortIndex);
    TransferPoints(read.Points, Clip.Points);
}

void TransferPoints(TLnfDataList& From, TLnfDataList& To)
{
    // A list handed to itself is left as it is, since clearing To would empty it.
    if (&From == &To)
        return;
    To.Clear();
    // From's ownership flag is turned off while From is cleared, so clearing it does not free the
    // points To now lists; the flag is then put back.
    To.AddList(From, false);
    const bool owns = From.FOwnsPoints;
    From.FOwnsPoints = false;
    From.Clear();
    From.FOwnsPoints = owns;
}

}  // namespace glimora
