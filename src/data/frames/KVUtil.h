// The abstract owning pointer list behind the show model's lists.
#pragma once

#include "platform/Classes.h"
#include "platform/Objects.h"

namespace glimora {

// A pointer list that owns the objects it holds and reports every change
// through OnNotify. The item operations are virtual so the model can run on
// any list implementation the factory hands out.
class TCustomObjectList : public TList, public TObject {
public:
    TCustomObjectList() = default;
    ~TCustomObjectList() override = default;

    // Fires after every notification of the pointer list and at the end of
    // DeleteRange and AddList.
    TNotifyEvent OnNotify;

    virtual TObject* GetItem(int Index) const;
    virtual void PutItem(int Index, TObject* Item);
    virtual int AddItem(TObject* Item);
    virtual void AddList(const TList* Source);
    virtual void DeleteRange(int Index, int Count, bool FreeItems);
    virtual int IndexOfItem(const TObject* Item) const;
    virtual void InsertItem(int Index, TObject* Item);
    virtual void InsertList(int Index, const TList* Source);
    virtual int RemoveItem(TObject* Item);

    // Destroys every item, then empties the list.
    void FreeAll();
    void DeleteAndFree(int Index);
    // Opens Count nil slots at Index without notifying.
    void InsertSlots(int Index, int Count);

protected:
    void Notify(void* Item, TListNotification Action) override;
    void FireNotify();
    // Makes room for n more slots at Index (tail moved up, count grown); the
    // caller fills the gap.
    void OpenGap(int Index, int n);
};

}  // namespace glimora
