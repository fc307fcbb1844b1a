// Whole files as bytes, for tests that check stored formats byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& Path)
{
    std::ifstream f(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

inline void WriteFileBytes(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes)
{
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

namespace glimora::test {

// Bytes with the four at Offset replaced by Value as the machine stores it,
// for damage that must land on one field of a format.
inline std::vector<uint8_t> WithInt32At(std::vector<uint8_t> Bytes, size_t Offset, int32_t Value)
{
    std::memcpy(Bytes.data() + Offset, &Value, 4);
    return Bytes;
}

}  // namespace glimora::test
