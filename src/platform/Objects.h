// The common root of objects that owning lists hold and destroy, and the
// one-argument change event the model classes report through.
#pragma once

#include <functional>

namespace glimora {

// Owning lists keep untyped pointers; destroying through this root lets one
// list hold frames, records, sections or layers alike.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace glimora
