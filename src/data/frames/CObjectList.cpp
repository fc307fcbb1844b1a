/*
 * TCObjectList keeps TObject pointers in the base pointer list and forwards each item call to it.
 * DeleteRange is the one removal path that can free items: it shifts the tail down, nulls the
 * vacated slots, shrinks the count and then notifies. Clear drops every pointer without deleting
 * it.
 */
#include "data/frames/CObjectList.h"

#include <algorithm>
#include <vector>

namespace glimora {

TCObjectList::~TCObjectList() { FreeAll(); }

void TCObjectList::Clear()
{
    DeleteRange(0, Count(), false);
    // With no items left, the slot storage itself is released.
    SetCapacity(0);
}

// Items go into the pointer list as TObject pointers and come back the same
// way, so the cast in both directions is exact.
TObject* TCObjectList::GetItem(int Index) const { return static_cast<TObject*>(Get(Index)); }
void TCObjectList::PutItem(int Index, TObject* Item) { Put(Index, Item); }
int TCObjectList::AddItem(TObject* Item) { return Add(Item); }
int TCObjectList::IndexOfItem(const TObject* Item) const { return IndexOf(Item); }
void TCObjectList::InsertItem(int Index, TObject* Item) { Insert(Index, Item); }
int TCObjectList::RemoveItem(TObject* Item) { return Remove(Item); }

void TCObjectList::AddList(const TList* Source)
{
    InsertList(Count(), Source);
    FireNotify();
}

void TCObjectList::DeleteRange(int Index, int Count, bool FreeItems)
{
    const int count = this->Count();
    // A bad range is ignored, not reported; the 64-bit sum keeps a huge Count from wrapping past
    // the check.
    if (count == 0 || Index < 0 || Index >= count || Count < 0 || int64_t(Index) + Count > count)
        return;
    void** items = List();
    if (FreeItems)
        for (int i = Index; i < Index + Count; ++i)
            delete static_cast<TObject*>(items[i]);
    // Example: with 10 items, Index 2 and Count 3, the tail is 5, items 5..9 move to 2..6, and
    // slots 7..9 become null.
    const int tail = count - Index - Count;
    if (tail > 0) {
        std::copy(items + Index + Count, items + count, items + Index);
        std::fill(items + count - Count, items + count, nullptr);
    } else {
        std::fill(items + Index, items + Index + Count, nullptr);
    }
    // The slots are already cleared, so only the count changes.
    SetCountRaw(count - Count);
    FireNotify();
}

void TCObjectList::InsertList(int Index, const TList* Source)
{
    if (Source == nullptr || Source->Count() == 0)
        return;
    if (Index < 0 || Index > Count())
        Error(Index);
    const int n = Source->Count();
    // Inserting a list into itself would read the slots the gap just moved.
    std::vector<void*> own;
    void* const* from = Source->List();
    if (Source == this) {
        own.assign(from, from + n);
        from = own.data();
    }
    OpenGap(Index, n);
    std::copy(from, from + n, List() + Index);
}

TCustomObjectList* CreateCObjectList() { return new TCObjectList; }

}  // namespace glimora
