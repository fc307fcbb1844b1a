// TComs: the ports of one controller.
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

// FOwnsPorts decides whether Clear deletes the ports it holds.
TComs::TComs(bool OwnsPorts) : FOwnsPorts(OwnsPorts) {}

TComs::~TComs() { Clear(); }

TCom* TComs::Items(int32_t Index) const
{
    // An index out of range goes to TList::Error.
    if (Index < 0 || Index >= Count())
        TList::Error(Index);
    return FItems[size_t(Index)];
}

void TComs::Add(TCom* Port)
{
    if (Port == nullptr)
        return;
    FItems.push_back(Port);
}

void TComs::Clear()
{
    if (FOwnsPorts)
        for (TCom* c : FItems)
            delete c;
    FItems.clear();
}

void TComs::CreatePorts(int32_t Count, int32_t Pixels, TLEDControl* Owner)
{
    // Returns early on a non-positive count, so front() below is never reached on an empty list.
    if (Count <= 0)
        return;
    for (int32_t i = 1; i <= Count; ++i) {
        auto c = std::make_unique<TCom>();
        c->FCapacity = Pixels;
        c->FOwner = Owner;
        c->FShown = true;
        // Ports are numbered from 1 in both names.
        c->FName = LangStr(SPortInfo) + IntToStr(i);
        c->FShortName = Format("p%d", {i});
        FItems.push_back(c.release());
    }
    FPortCount = Count;
    FPixelsPerPort = Pixels;
    // Selects the first port of the whole list, which is an earlier port if the list was not
    // empty.
    FItems.front()->FSelected = true;
}

void TComs::ClearBuffers()
{
    for (TCom* c : FItems)
        c->FreeBuffer();
}

void TComs::EncodeFrame(const TFrameData& Frame)
{
    for (TCom* c : FItems)
        c->EncodeFrame(Frame);
}

void TComs::ClearSelection()
{
    for (TCom* c : FItems)
        c->FSelected = false;
}

void TComs::WriteBuffers(TStream& Stream) const
{
    for (const TCom* c : FItems)
        c->WriteBuffer(Stream);
}

// Only a non-owning list takes in ports; a null or empty list adds nothing.
void TComs::AddRange(const TComList* Other)
{
    if (Other == nullptr || Other->empty())
        return;
    // Two owners of one port would free it twice.
    if (FOwnsPorts)
        throw EInvalidOperation("An owning port list cannot take in another list's ports");
    FItems.reserve(FItems.size() + Other->size());
    FItems.insert(FItems.end(), Other->begin(), Other->end());
}

// A null holder counts as true; any one port above 512 lamps of capacity makes it false.
bool TComs::AllPortsUpTo512(const TComList* Holder)
{
    if (Holder != nullptr)
        for (const TCom* c : *Holder)
            if (c->FCapacity > 512)
                return false;
    return true;
}

}  // namespace glimora
