// TSDFenControl, a sub-controller under a master, and TSDRova18Control, the
// one-port controller.
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

// ------------------------------------------------------------- TSDFenControl

TSDFenControl::~TSDFenControl()
{
    // Freed from outside its master: the master must not keep a dangling entry.
    if (FMaster != nullptr)
        FMaster->DetachSub(this);
}

void TSDFenControl::SetMaster(TMasterControl* Master)
{
    // Setting the same master again returns early, so the sub-controller is not detached and
    // attached again.
    if (Master == FMaster)
        return;
    // It leaves the old master's list before FMaster changes, so DetachSub runs on the master that
    // actually held it.
    if (FMaster != nullptr)
        FMaster->DetachSub(this);
    FMaster = Master;
    if (Master != nullptr)
        Master->AttachSub(this);
}

void TSDFenControl::SetMasterLink(TMasterControl* Master)
{
    // A null master is ignored, so this can link but never unlink.
    if (Master != nullptr && Master != FMaster)
        FMaster = Master;
}

// -1 without a master; otherwise whatever the master's IndexOfSub finds.
int32_t TSDFenControl::IndexInMaster() const { return FMaster != nullptr ? FMaster->IndexOfSub(this) : -1; }

void TSDFenControl::SetChipIndex(int32_t Value)
{
    // The chip index is passed down to every port of the sub-controller.
    TLEDControl::SetChipIndex(Value);
    for (TCom* c : FComs->Ports())
        c->FChipIndex = Value;
}

void TSDFenControl::SetChipKey(int64_t Key)
{
    // The key is stored directly rather than through the base setter and copied to each port; the
    // caption is rebuilt only after the ports change.
    FChipKey = Key;
    for (TCom* c : FComs->Ports())
        c->FChipKey = Key;
    UpdateCaption();
}

// ---------------------------------------------------------- TSDRova18Control

TSDRova18Control::TSDRova18Control() : FExtraBlock(size_t(ExtraBlockSize), 0) {}

void TSDRova18Control::EncodeFrame(const TFrameData& Frame, TStream& Stream)
{
    // Each encoder writes the ports as TSDControl does and then appends FExtraBlock, the
    // ExtraBlockSize zero bytes the constructor fills.
    TSDControl::EncodeFrame(Frame, Stream);
    Stream.WriteBuffer(FExtraBlock.data(), int64_t(FExtraBlock.size()));
}

void TSDRova18Control::EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds,
                                      const TIntegerArray& Extra, TStream& Stream)
{
    TSDControl::EncodeSections(Frames, Kinds, Extra, Stream);
    Stream.WriteBuffer(FExtraBlock.data(), int64_t(FExtraBlock.size()));
}

void TSDRova18Control::EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                                           const TIntegerArray& Extra, TStream& Stream)
{
    TSDControl::EncodeSectionsExact(Bitmaps, Kinds, Extra, Stream);
    Stream.WriteBuffer(FExtraBlock.data(), int64_t(FExtraBlock.size()));
}

}  // namespace glimora
