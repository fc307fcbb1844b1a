// Inputs shared by the codec, stream and block-file tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

inline Bytes Repeat(const std::string& pattern, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(pattern[i % pattern.size()]);
    return b;
}

// Random filler with one 64-byte chunk repeated after exactly `distance` bytes.
inline Bytes RepeatAtDistance(size_t distance, uint32_t seed)
{
    Bytes b = RandomBytes(distance + 256, seed);
    for (size_t i = 0; i < 64; ++i)
        b[100 + distance + i] = b[100 + i];
    return b;
}

// A random 64-byte chunk, compressible filler, and the chunk again exactly
// `distance` bytes after the first: the filler goes as one long match, so an
// encoder's dictionary still holds the chunk when its copy comes.
inline Bytes ChunkAtDistance(size_t distance, uint32_t seed)
{
    Bytes chunk = RandomBytes(64, seed);
    Bytes in = chunk;
    Bytes filler = Repeat("pattern", distance - 64);
    in.insert(in.end(), filler.begin(), filler.end());
    in.insert(in.end(), chunk.begin(), chunk.end());
    in.insert(in.end(), filler.begin(), filler.begin() + 64);
    return in;
}

// Something like a rendered frame: BGR pixels of soft gradients, flat areas
// and a repeated stripe, with a little noise.
inline Bytes FrameLike(int width, int height, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &b[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if ((x / 16 + y / 16) % 3 == 0) {
                p[0] = 0;
                p[1] = 0;
                p[2] = 0;
            } else if (y % 24 < 4) {
                p[0] = 255;
                p[1] = 128;
                p[2] = 0;
            } else {
                p[0] = uint8_t(x * 255 / width);
                p[1] = uint8_t(y * 255 / height);
                p[2] = uint8_t((x + y) / 2 + ((rng() & 15) == 0 ? 1 : 0));
            }
        }
    return b;
}

// A scratch file that is removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& name)
    {
        const char* home = std::getenv("GLIMORA_HOME");
        std::filesystem::path dir = home ? home : std::filesystem::temp_directory_path();
        FPath = (dir / (name + "-" + std::to_string(++Counter()))).string();
        std::filesystem::remove(FPath);
    }
    ~TempFile()
    {
        std::error_code ec;
        std::filesystem::remove(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    static int& Counter()
    {
        static int n = 0;
        return n;
    }
    std::string FPath;
};

}  // namespace codectest
