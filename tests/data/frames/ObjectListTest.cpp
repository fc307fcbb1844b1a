/*
 * Tests TKVObjectList, a list whose storage is an inner list created through ObjectListFactory,
 * and TCObjectList used on its own. TCounted items count their constructions and destructions, so
 * each test can check who destroyed what. The fixture installs CreateCObjectList and resets the
 * counters before each test, then clears the factory and checks that nothing leaked. The cases
 * cover a list with no inner list, which operations fire OnChange, DeleteRange bounds and slot
 * clearing, releasing versus destroying, insertion bounds, and items held by two lists after
 * InsertList being destroyed exactly once.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"

using namespace glimora;

namespace {

// An item that counts how often objects of its kind are destroyed.
struct TCounted : TObject {
    // Alive rises in the constructor and falls in the destructor, so a nonzero value at TearDown
    // is an item no one destroyed; Destroyed only rises and counts how many items an operation
    // freed.
    static inline int Alive = 0;
    static inline int Destroyed = 0;
    int Tag;
    explicit TCounted(int tag) : Tag(tag) { ++Alive; }
    ~TCounted() override
    {
        --Alive;
        ++Destroyed;
    }
};

// The cast is unchecked, so this is used only on lists of TCounted items; an index outside the
// list makes Get raise EListError.
int TagAt(const TKVObjectList& l, int i) { return static_cast<TCounted*>(l.Get(i))->Tag; }

// Renders one letter per slot: tag 0 as 'A', tag 3 as 'D', a null slot as '-'. So Fill(l, 0, 4)
// reads "ABCD" and SetCount(3) on an empty list reads "---".
std::string Tags(const TKVObjectList& l)
{
    std::string s;
    for (int i = 0; i < l.Count(); ++i)
        s += l.Get(i) ? char('A' + TagAt(l, i)) : '-';
    return s;
}

// Appends n new items tagged first to first + n - 1; the list then owns them, and the leak check
// holds it to that.
void Fill(TKVObjectList& l, int first, int n)
{
    for (int i = 0; i < n; ++i)
        l.Add(new TCounted(first + i));
}

class ObjectList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every TKVObjectList built after this gets its inner list from the factory; the counters
        // are static and shared by all tests, so they start again from zero.
        ObjectListFactory = CreateCObjectList;
        TCounted::Alive = TCounted::Destroyed = 0;
    }
    void TearDown() override
    {
        // Clearing the factory keeps it from reaching tests that expect none; by now every list in
        // the test body has been destroyed.
        ObjectListFactory = nullptr;
        EXPECT_EQ(TCounted::Alive, 0) << "items leaked";
    }
};

}  // namespace

TEST_F(ObjectList, WithoutFactoryTheListStaysEmptyAndDestroysWhatItIsGiven)
{
    // This list is built with no inner list.
    ObjectListFactory = nullptr;
    TKVObjectList l;
    EXPECT_EQ(l.InnerList(), nullptr);
    auto* frame = new TFrameData(2, 2);
    EXPECT_EQ(l.Add(frame), 0);  // frame is destroyed; the leak checker would see it otherwise
    l.Add(new TCounted(0));
    l.Insert(0, new TCounted(1));
    // Both the Add and the Insert destroyed their items at once, since there is nowhere to keep
    // them.
    EXPECT_EQ(TCounted::Destroyed, 2);
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Get(0), nullptr);
    EXPECT_EQ(l.List(), nullptr);
    int changes = 0;
    l.OnChange = [&](TObject*) { ++changes; };
    // With no inner list, SetCount and even an out-of-range Exchange do nothing and raise nothing;
    // of these three calls only Clear fires OnChange, hence 1.
    l.SetCount(3);
    l.Exchange(0, 5);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(changes, 1);
    // IsEmptyList treats a null pointer like a list with no items.
    EXPECT_TRUE(IsEmptyList(&l));
    EXPECT_TRUE(IsEmptyList(nullptr));
}

TEST_F(ObjectList, OnlyRemovingOperationsFireOnChange)
{
    struct Case {
        const char* name;
        void (*op)(TKVObjectList&, TKVObjectList&);
        bool fires;
    } cases[] = {
        {"Add", [](TKVObjectList& l, TKVObjectList&) { l.Add(new TCounted(9)); }, false},
        {"Insert", [](TKVObjectList& l, TKVObjectList&) { l.Insert(1, new TCounted(9)); }, false},
        {"Exchange", [](TKVObjectList& l, TKVObjectList&) { l.Exchange(0, 2); }, false},
        {"Reverse", [](TKVObjectList& l, TKVObjectList&) { l.Reverse(); }, false},
        {"InsertList", [](TKVObjectList& l, TKVObjectList& s) { l.InsertList(0, &s); s.Clear(); }, false},
        {"InsertListAfter", [](TKVObjectList& l, TKVObjectList& s) { l.InsertListAfter(0, &s); s.Clear(); }, false},
        {"SetCount", [](TKVObjectList& l, TKVObjectList&) { l.SetCount(5); }, false},
        {"Clear", [](TKVObjectList& l, TKVObjectList&) { l.Clear(); }, true},
        {"FreeAll", [](TKVObjectList& l, TKVObjectList&) { l.FreeAll(); }, true},
        {"DeleteRange", [](TKVObjectList& l, TKVObjectList&) { l.DeleteRange(0, 1, true); }, true},
        {"Delete", [](TKVObjectList& l, TKVObjectList&) { l.Delete(1); }, true},
    };
    // Each case starts from fresh lists: l holds tags 0 to 2 and s one item tagged 10, and kept
    // records l's pointers before the operation.
    for (const auto& c : cases) {
        std::vector<TObject*> kept;
        {
            TKVObjectList l, s;
            Fill(l, 0, 3);
            Fill(s, 10, 1);
            for (int i = 0; i < 3; ++i)
                kept.push_back(l.Get(i));
            int changes = 0;
            l.OnChange = [&](TObject* sender) {
                EXPECT_EQ(sender, &l);
                ++changes;
            };
            // The InsertList cases clear s afterwards, so the item it handed over ends with l as
            // its only holder.
            c.op(l, s);
            EXPECT_EQ(changes, c.fires ? 1 : 0) << c.name;
            // The wrapper's Count must follow its inner list after every kind of change.
            EXPECT_EQ(l.Count(), l.InnerList()->Count()) << c.name;
            if (std::string(c.name) == "Clear")  // the items are the caller's again
                for (TObject* o : kept)
                    delete o;
        }
    }
}

TEST_F(ObjectList, DeleteRangeOutsideTheListChangesNothingButStillReportsAChange)
{
    TKVObjectList l;
    Fill(l, 0, 4);
    int changes = 0, notifies = 0;
    l.OnChange = [&](TObject*) { ++changes; };
    l.InnerList()->OnNotify = [&](TObject*) { ++notifies; };
    // Start 2 with count 5 runs past the four items, start -1 lies before the list and count -1 is
    // negative. Each call is rejected whole: nothing is removed or destroyed and the inner list
    // never notifies, yet OnChange fires once per call.
    l.DeleteRange(2, 5, true);
    l.DeleteRange(-1, 1, true);
    l.DeleteRange(1, -1, true);
    EXPECT_EQ(Tags(l), "ABCD");
    EXPECT_EQ(TCounted::Destroyed, 0);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(notifies, 0);
}

TEST_F(ObjectList, DeleteRangeMovesTheTailDownAndClearsTheFreedSlots)
{
    TKVObjectList l;
    Fill(l, 0, 4);
    TObject* b = l.Get(1);
    TObject* c = l.Get(2);
    int notifies = 0;
    TCustomObjectList* inner = l.InnerList();
    inner->OnNotify = [&](TObject*) { ++notifies; };
    // With false the range is taken out without destroying it, which is why b and c are deleted by
    // hand below.
    l.DeleteRange(1, 2, false);
    // D moves down from slot 3 to slot 1, and the two slots it vacated are set to null.
    EXPECT_EQ(Tags(l), "AD");
    EXPECT_EQ(l.Count(), 2);
    // This guards the reads of slots 2 and 3 below, which lie past Count.
    ASSERT_GE(inner->Capacity(), 4);
    EXPECT_EQ(inner->List()[2], nullptr);
    EXPECT_EQ(inner->List()[3], nullptr);
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(TCounted::Destroyed, 0);
    delete b;
    delete c;
    l.DeleteRange(0, 2, true);  // nothing behind the range: its own slots are cleared
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(inner->List()[0], nullptr);
    EXPECT_EQ(inner->List()[1], nullptr);
}

TEST_F(ObjectList, ClearKeepsTheItemsFreeAllAndDeleteDestroyThem)
{
    TKVObjectList l;
    Fill(l, 0, 3);
    std::vector<TObject*> items{l.Get(0), l.Get(1), l.Get(2)};
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    // Clear also releases storage, bringing the capacity to 0, while the three items stay alive
    // for the caller.
    EXPECT_EQ(l.InnerList()->Capacity(), 0);
    EXPECT_EQ(TCounted::Alive, 3);
    for (TObject* o : items)
        l.Add(o);
    // Unlike Clear, Delete destroys the item it removes; FreeAll below destroys all that remain.
    l.Delete(1);
    EXPECT_EQ(Tags(l), "AC");
    EXPECT_EQ(TCounted::Destroyed, 1);
    l.FreeAll();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(TCounted::Alive, 0);
}

TEST_F(ObjectList, InsertListAfterTheLastOrBeyondAppends)
{
    // After 2 is the last index and 3 lies past it; both append D and E.
    for (int after : {2, 3}) {
        TKVObjectList l, s;
        Fill(l, 0, 3);
        Fill(s, 3, 2);
        l.InsertListAfter(after, &s);
        EXPECT_EQ(Tags(l), "ABCDE") << after;
        EXPECT_EQ(l.Count(), 5);
        s.Clear();
    }
    TKVObjectList l, s;
    Fill(l, 0, 3);
    Fill(s, 3, 2);
    // After index 0 the source goes in at slot 1, ahead of B and C.
    l.InsertListAfter(0, &s);
    EXPECT_EQ(Tags(l), "ADEBC");
    s.Clear();
}

TEST_F(ObjectList, InsertListOutsideTheListRaisesTheListIndexError)
{
    TKVObjectList l, s;
    Fill(s, 0, 1);
    try {
        // On an empty list an insert may go only at index 0 (Count), so -1 and 1 both raise; the
        // message carries the rejected index.
        l.InsertList(-1, &s);
        FAIL() << "no exception";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }
    EXPECT_THROW(l.InsertList(1, &s), EListError);
    TKVObjectList empty;
    l.InsertList(-1, &empty);  // an empty source inserts nothing and checks nothing
    EXPECT_EQ(l.Count(), 0);
}

TEST_F(ObjectList, SetCountOpensNilSlotsAndDropsWithoutDestroying)
{
    TKVObjectList l;
    l.SetCount(3);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(Tags(l), "---");
    l.Put(1, new TCounted(1));
    TObject* item = l.Get(1);
    // Shrinking drops slot 1 without destroying its item, so the test deletes it itself.
    l.SetCount(1);
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(TCounted::Alive, 1);
    delete item;
}

TEST_F(ObjectList, PutExchangeAndReverse)
{
    TKVObjectList l;
    Fill(l, 0, 4);
    // DCBA, then exchanging slots 0 and 3 gives ACBD.
    l.Reverse();
    EXPECT_EQ(Tags(l), "DCBA");
    l.Exchange(0, 3);
    EXPECT_EQ(Tags(l), "ACBD");
    // Index 4 is one past the last item; Insert accepts up to Count, 4, so 6 raises too.
    EXPECT_THROW(l.Exchange(0, 4), EListError);
    EXPECT_THROW(l.Get(4), EListError);
    EXPECT_THROW(l.Put(-1, nullptr), EListError);
    EXPECT_THROW(l.Insert(6, nullptr), EListError);
    TObject* old = l.Get(2);
    // Tag 5 shows as 'F'; Alive is 4 originals plus the new one because Put does not destroy C.
    l.Put(2, new TCounted(5));
    EXPECT_EQ(Tags(l), "ACFD");
    EXPECT_EQ(TCounted::Alive, 5);  // the replaced item is the caller's
    delete old;
}

TEST_F(ObjectList, ConcreteListBlockOperations)
{
    TCObjectList list;
    int notifies = 0;
    list.OnNotify = [&](TObject* sender) {
        EXPECT_EQ(sender, static_cast<TObject*>(&list));
        ++notifies;
    };
    TCounted a(0), b(1), c(2);
    TList src;
    src.Add(&b);
    src.Add(&c);
    list.AddItem(&a);
    EXPECT_EQ(notifies, 1);
    // Inserting b and c at 0 gives b c a; AddList then appends b c, giving b c a b c.
    list.InsertList(0, &src);  // no notification
    EXPECT_EQ(notifies, 1);
    list.AddList(&src);
    EXPECT_EQ(notifies, 2);
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.GetItem(0), &b);
    EXPECT_EQ(list.GetItem(2), &a);
    EXPECT_EQ(list.GetItem(4), &c);
    list.InsertList(2, &list);  // a list into itself: a copy of the five pointers
    ASSERT_EQ(list.Count(), 10);
    const TObject* want[] = {&b, &c, &b, &c, &a, &b, &c, &a, &b, &c};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list.GetItem(i), want[i]) << i;
    // RemoveItem returns the index of the first match, 4; the second a moves down from 7 to 6, and
    // a pointer not in the list gives -1.
    EXPECT_EQ(list.RemoveItem(&a), 4);
    EXPECT_EQ(list.IndexOfItem(&a), 6);
    EXPECT_EQ(list.RemoveItem(nullptr), -1);
    // Two null slots open at 1: the count goes from 9 to 11 and the c at slot 1 moves to slot 3.
    list.InsertSlots(1, 2);
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(list.GetItem(1), nullptr);
    EXPECT_EQ(list.GetItem(3), &c);
    try {
        // 12 is past Count, 11, so InsertSlots raises with that index.
        list.InsertSlots(12, 1);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (12)");
    }
    list.InsertSlots(99, 0);  // nothing to open, nothing checked
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

// Two owning lists holding the same items after InsertList: the caller is
// meant to Clear one first. Either order must destroy every item exactly once.
TEST_F(ObjectList, ItemsSharedByInsertListAreDestroyedOnce)
{
    {  // the intended path: empty the source, then destroy both
        auto* a = new TKVObjectList;
        auto* b = new TKVObjectList;
        Fill(*a, 0, 3);
        b->InsertList(0, a);
        a->Clear();
        delete a;
        EXPECT_EQ(TCounted::Alive, 3);
        delete b;
        EXPECT_EQ(TCounted::Destroyed, 3);
    }
    TCounted::Destroyed = 0;
    {  // the source destroyed without Clear: the items stay with the other list
        auto* a = new TKVObjectList;
        auto* b = new TKVObjectList;
        Fill(*a, 0, 3);
        Fill(*b, 3, 1);
        b->InsertList(1, a);
        // Deleting a without Clear destroys nothing; b holds D, A, B, C, and Delete(1) destroys
        // only A, then deleting b destroys the other three.
        delete a;
        EXPECT_EQ(TCounted::Destroyed, 0);
        EXPECT_EQ(Tags(*b), "DABC");  // still readable (use after free would trip the sanitizer)
        b->Delete(1);
        EXPECT_EQ(TCounted::Destroyed, 1);
        delete b;
        EXPECT_EQ(TCounted::Destroyed, 4);
    }
    TCounted::Destroyed = 0;
    {  // FreeAll on one of them leaves the shared items with the other
        TKVObjectList a, b;
        Fill(a, 0, 2);
        Fill(b, 2, 1);
        b.InsertList(0, &a);
        // b holds A, B, C; FreeAll destroys only C, which b alone held, while A and B survive in
        // a.
        b.FreeAll();
        EXPECT_EQ(TCounted::Destroyed, 1);
        EXPECT_EQ(Tags(a), "AB");
        b.InsertList(0, &a);
        // Destroying the range frees nothing since a still holds A and B; at scope end A, B and C
        // have each been destroyed once.
        b.DeleteRange(0, 2, true);
        EXPECT_EQ(TCounted::Destroyed, 1);
    }
    EXPECT_EQ(TCounted::Destroyed, 3);
    TCounted::Destroyed = 0;
    {  // a list inserted into itself holds each item twice
        TKVObjectList a;
        Fill(a, 0, 2);
        // A A B B: deleting slot 0 destroys nothing because the other A remains, and at scope end
        // each item is destroyed once.
        a.InsertList(1, &a);
        EXPECT_EQ(Tags(a), "AABB");
        a.Delete(0);
        EXPECT_EQ(TCounted::Destroyed, 0);
    }
    EXPECT_EQ(TCounted::Destroyed, 2);
}
