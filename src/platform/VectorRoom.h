// Making room before a change that must not fail half-way.
#pragma once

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

}  // namespace glimora
