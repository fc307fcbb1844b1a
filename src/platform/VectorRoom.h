// Making room before a change that must not fail half-way.
#pragma once

#include <cstdint>
#include <vector>

namespace glimora {

// Room for one more element, grown by half again when the vector is full.
// Reserving size() + 1 instead would move every element at every addition,
// which makes a long run of additions cost the square of its length.
template <class T>
void ReserveOneMore(std::vector<T>& Values)
{
    if (Values.size() == Values.capacity())
        Values.reserve(Values.size() + Values.size() / 2 + 16);
}

// What a vector grown by ReserveOneMore holds for each of its elements at
// the peak of a growth: the element, and the room for half as many again
// that is taken while the old room still holds them all.
template <class T>
constexpr int64_t GrownBytesPerElement()
{
    return int64_t(sizeof(T)) * 5 / 2;
}

}  // namespace glimora
