/*
 * TKVObjectList wraps an inner list made by the global ObjectListFactory. Without a factory, most
 * calls do nothing, and Add and Insert delete the item they were given. InsertList links the two
 * lists as sharers, and each side records the other. Before items are destroyed (destructor,
 * FreeAll, Delete, DeleteRange with FreeItems), DropSharedItems nulls slots held elsewhere.
 * AfterChange resyncs FCount and ends all sharing once the list is empty.
 */
#include <algorithm>
#include <unordered_set>

#include "data/frames/FrameDataUnit.h"

namespace glimora {

// Lists constructed while this is null never get an inner list, even if a factory is set later.
TObjectListFactory ObjectListFactory = nullptr;

TKVObjectList::TKVObjectList()
{
    if (ObjectListFactory == nullptr)
        return;
    FInnerList = ObjectListFactory();
    if (FInnerList != nullptr)
        FInnerList->OnNotify = [this](TObject*) { FCount = FInnerList->Count(); };
}

TKVObjectList::~TKVObjectList()
{
    if (FInnerList != nullptr) {
        // Slots whose items a sharer still holds are nulled first, so destroying this list leaves
        // those items to the sharer.
        DropSharedItems(0, FInnerList->Count());
        FInnerList->OnNotify = nullptr;
        delete FInnerList;
        FInnerList = nullptr;
    }
    // Removes this list from every sharer's FSharers, so no sharer keeps a dangling pointer to it.
    ForgetSharing();
}

void TKVObjectList::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TKVObjectList::SyncCount() { FCount = FInnerList ? FInnerList->Count() : 0; }

void TKVObjectList::AfterChange()
{
    SyncCount();
    // A list that holds nothing shares nothing any more.
    if (FCount == 0)
        ForgetSharing();
}

void TKVObjectList::ShareItemsWith(TKVObjectList* Other)
{
    if (Other == nullptr)
        return;
    if (Other == this) {
        // A list inserted into itself holds duplicates of its own items; the flag makes
        // DropSharedItems look for them.
        FSelfShared = true;
        return;
    }
    // The link is recorded on both sides and only once, which ForgetSharing relies on when
    // unlinking.
    if (std::find(FSharers.begin(), FSharers.end(), Other) == FSharers.end()) {
        FSharers.push_back(Other);
        Other->FSharers.push_back(this);
    }
}

void TKVObjectList::ForgetSharing()
{
    for (TKVObjectList* other : FSharers)
        std::erase(other->FSharers, this);
    FSharers.clear();
    FSelfShared = false;
}

// Before items of [Index, Index + N) are destroyed: every one that another
// sharing list, another slot of this list or an earlier slot of the range
// still references is taken out of its slot, so it is destroyed by whichever
// list holds it last and never twice.
void TKVObjectList::DropSharedItems(int Index, int N)
{
    if (FInnerList == nullptr || (FSharers.empty() && !FSelfShared))
        return;
    const int count = FInnerList->Count();
    const int first = std::clamp(Index, 0, count);
    // With count 10, Index 8 and N 5, first is 8 and last is 10. A negative N gives last equal to
    // first. The 64-bit sum keeps Index near INT_MAX from overflowing.
    const int last = int(std::clamp<int64_t>(int64_t(Index) + std::max(N, 0), first, count));
    if (first == last)
        return;
    std::unordered_set<void*> elsewhere;
    for (TKVObjectList* other : FSharers)
        if (other->FInnerList != nullptr)
            elsewhere.insert(other->FInnerList->List(), other->FInnerList->List() + other->FInnerList->Count());
    void** items = FInnerList->List();
    // Slots of this list outside the range count as elsewhere too.
    elsewhere.insert(items, items + first);
    elsewhere.insert(items + last, items + count);
    std::unordered_set<void*> seen;
    for (int i = first; i < last; ++i) {
        if (items[i] == nullptr)
            continue;
        // The seen set keeps the first copy of a pointer repeated inside the range and nulls later
        // copies.
        if (elsewhere.count(items[i]) != 0 || !seen.insert(items[i]).second)
            items[i] = nullptr;
    }
}

int TKVObjectList::Add(TObject* Item)
{
    if (FInnerList == nullptr) {
        delete Item;
        return 0;
    }
    return FInnerList->AddItem(Item);
}

void TKVObjectList::Insert(int Index, TObject* Item)
{
    if (FInnerList == nullptr) {
        delete Item;
        return;
    }
    FInnerList->InsertItem(Index, Item);
}

TObject* TKVObjectList::Get(int Index) const { return FInnerList ? FInnerList->GetItem(Index) : nullptr; }

void TKVObjectList::Put(int Index, TObject* Item)
{
    if (FInnerList != nullptr)
        FInnerList->PutItem(Index, Item);
}

void TKVObjectList::Clear()
{
    if (FInnerList != nullptr) {
        FInnerList->Clear();
        AfterChange();
    }
    DoChange();
}

void TKVObjectList::FreeAll()
{
    if (FInnerList != nullptr) {
        DropSharedItems(0, FInnerList->Count());
        FInnerList->FreeAll();
        AfterChange();
    }
    DoChange();
}

void TKVObjectList::DeleteRange(int Index, int Count, bool FreeItems)
{
    if (FInnerList != nullptr) {
        const int count = FInnerList->Count();
        // Shared slots are only dropped for a valid range. An invalid request goes to the inner
        // DeleteRange untouched.
        const bool fits = Index >= 0 && Index < count && Count >= 0 && int64_t(Index) + Count <= count;
        if (FreeItems && fits)
            DropSharedItems(Index, Count);
        FInnerList->DeleteRange(Index, Count, FreeItems);
        AfterChange();
    }
    DoChange();
}

void TKVObjectList::Delete(int Index)
{
    if (FInnerList != nullptr) {
        if (Index >= 0 && Index < FInnerList->Count())
            DropSharedItems(Index, 1);
        FInnerList->DeleteAndFree(Index);
        AfterChange();
    }
    DoChange();
}

void TKVObjectList::Exchange(int I, int J)
{
    if (FInnerList != nullptr)
        FInnerList->Exchange(I, J);
}

void** TKVObjectList::List() const { return FInnerList ? FInnerList->List() : nullptr; }

void TKVObjectList::InsertList(int Index, TKVObjectList* Source)
{
    if (FInnerList == nullptr || Source == nullptr)
        return;
    FInnerList->InsertList(Index, Source->FInnerList);
    SyncCount();
    // An empty source adds no items, so there is nothing to share.
    if (Source->FCount > 0)
        ShareItemsWith(Source);
}

void TKVObjectList::InsertListAfter(int Index, TKVObjectList* Source)
{
    if (FInnerList == nullptr)
        return;
    // With Count 3, Index 2 inserts at 3, while Index 3 also inserts at 3. The 64-bit add keeps
    // INT_MAX from wrapping.
    if (int64_t(Index) + 1 <= FInnerList->Count())
        InsertList(Index + 1, Source);
    else
        InsertList(Index, Source);
}

void TKVObjectList::Reverse()
{
    if (FInnerList == nullptr)
        return;
    void** items = FInnerList->List();
    // Slots are reversed in place, with no AfterChange or DoChange, since the count is unchanged.
    std::reverse(items, items + FInnerList->Count());
}

void TKVObjectList::SetCount(int32_t N)
{
    if (FInnerList == nullptr)
        return;
    FInnerList->SetCount(N);
    AfterChange();
}

bool IsEmptyList(const TKVObjectList* List) { return List == nullptr || List->Count() == 0; }

}  // namespace glimora
