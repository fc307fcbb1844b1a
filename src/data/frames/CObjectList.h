// The concrete owning list the show model runs on.
#pragma once

#include "data/frames/KVUtil.h"

namespace glimora {

class TCObjectList : public TCustomObjectList {
public:
    TCObjectList() = default;
    ~TCObjectList() override;

    void Clear() override;
    TObject* GetItem(int Index) const override;
    void PutItem(int Index, TObject* Item) override;
    int AddItem(TObject* Item) override;
    void AddList(const TList* Source) override;
    void DeleteRange(int Index, int Count, bool FreeItems) override;
    int IndexOfItem(const TObject* Item) const override;
    void InsertItem(int Index, TObject* Item) override;
    void InsertList(int Index, const TList* Source) override;
    int RemoveItem(TObject* Item) override;
};

// The list factory the application installs for the model lists.
TCustomObjectList* CreateCObjectList();

}  // namespace glimora
