/*
 * Gives the owning pointer list its defaults: the virtual item operations do nothing and return
 * empty results (nullptr, 0, -1), and each list notification is passed on to OnNotify. InsertSlots
 * checks its range, has OpenGap grow the storage and shift the tail, then nulls the gap.
 */
#include "data/frames/KVUtil.h"

#include <algorithm>

namespace glimora {

TObject* TCustomObjectList::GetItem(int) const { return nullptr; }
void TCustomObjectList::PutItem(int, TObject*) {}
int TCustomObjectList::AddItem(TObject*) { return 0; }
void TCustomObjectList::AddList(const TList*) {}
void TCustomObjectList::DeleteRange(int, int, bool) {}
int TCustomObjectList::IndexOfItem(const TObject*) const { return -1; }
void TCustomObjectList::InsertItem(int, TObject*) {}
void TCustomObjectList::InsertList(int, const TList*) {}
int TCustomObjectList::RemoveItem(TObject*) { return -1; }

void TCustomObjectList::Notify(void* Item, TListNotification Action)
{
    TList::Notify(Item, Action);
    FireNotify();
}

void TCustomObjectList::FireNotify()
{
    if (OnNotify)
        OnNotify(this);
}

void TCustomObjectList::FreeAll()
{
    for (int i = 0; i < Count(); ++i)
        delete GetItem(i);
    Clear();
}

void TCustomObjectList::DeleteAndFree(int Index)
{
    // The pointer is taken before Delete, which removes the slot it was read from.
    TObject* item = GetItem(Index);
    Delete(Index);
    delete item;
}

void TCustomObjectList::OpenGap(int Index, int n)
{
    const int count = Count();
    // Widening to 64 bits keeps count + n from overflowing before the check.
    if (int64_t(count) + n > INT32_MAX)
        throw EOutOfMemory(SOutOfMemory);
    if (Capacity() < count + n)
        SetCapacity(count + n);
    void** items = List();
    // Moving backward keeps the overlapping tail intact; for count 3, Index 1, n 2, items 1 and 2
    // end up at 3 and 4.
    std::move_backward(items + Index, items + count, items + count + n);
    SetCountRaw(count + n);
}

void TCustomObjectList::InsertSlots(int Index, int Count)
{
    if (Count <= 0)
        return;
    // Index may equal the count, which appends the slots at the end.
    if (Index < 0 || Index > this->Count())
        Error(Index);
    OpenGap(Index, Count);
    std::fill_n(List() + Index, Count, nullptr);
}

}  // namespace glimora
