// Whole files as bytes, for tests that check stored formats byte for byte.
#pragma once

#include <cstdint>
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
