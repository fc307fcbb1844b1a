// Shared by the AVI and frame-stream tests: a scratch folder, the outside
// tools that judge our files, and recognisable test pictures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace avitest {

using Bytes = std::vector<uint8_t>;

class TTempDir {
public:
    TTempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-avi-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr)
            FPath = tmpl;
    }
    ~TTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// Runs a command of ours (never built from outside input) and returns what
// it printed; Status gets its exit status.
inline Bytes RunCapture(const std::string& Command, int* Status = nullptr)
{
    Bytes out;
    FILE* pipe = popen(Command.c_str(), "r");
    if (pipe == nullptr) {
        if (Status)
            *Status = -1;
        return out;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.insert(out.end(), buf, buf + n);
    const int rc = pclose(pipe);
    if (Status)
        *Status = rc;
    return out;
}

inline std::string RunText(const std::string& Command, int* Status = nullptr)
{
    Bytes b = RunCapture(Command, Status);
    return std::string(b.begin(), b.end());
}

inline bool HaveFFmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

inline Bytes ReadFileBytes(const std::string& File)
{
    std::ifstream f(File, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ffprobe's view of the first video stream of each file, "key=value" lines,
// probed side by side: the tools take a while to start.
inline std::vector<std::string> Probe(const std::vector<std::string>& Files)
{
    std::string cmd;
    for (const std::string& f : Files)
        cmd += "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
               "stream=codec_name,codec_tag_string,pix_fmt,width,height,r_frame_rate,nb_read_frames "
               "-of default=nw=1 '" + f + "' > '" + f + ".probe' 2>&1 & ";
    RunText(cmd + "wait");
    std::vector<std::string> out;
    for (const std::string& f : Files) {
        Bytes b = ReadFileBytes(f + ".probe");
        out.emplace_back(b.begin(), b.end());
    }
    return out;
}

// Every frame as ffmpeg decodes it, 4 bytes a pixel (blue, green, red, alpha).
inline Bytes DecodeWithFFmpeg(const std::string& File)
{
    return RunCapture("ffmpeg -v error -i '" + File + "' -f rawvideo -pix_fmt bgra - 2>/dev/null");
}

inline void WriteFileBytes(const std::string& File, const Bytes& B)
{
    std::ofstream f(File, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
}

inline uint32_t LE32At(const Bytes& B, size_t At)
{
    return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24;
}

inline void PutLE32At(Bytes& B, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + size_t(i)] = uint8_t(V >> (8 * i));
}

inline size_t Find(const Bytes& B, const char* Tag, size_t From = 0)
{
    for (size_t i = From; i + 4 <= B.size(); ++i)
        if (std::equal(Tag, Tag + 4, B.begin() + std::ptrdiff_t(i)))
            return i;
    return std::string::npos;
}

// The next frame chunk of stream 0 ("00db" or "00dc") at or after From.
inline size_t FindFrameChunk(const Bytes& B, size_t From)
{
    for (size_t i = From; i + 4 <= B.size(); ++i)
        if (B[i] == '0' && B[i + 1] == '0' && B[i + 2] == 'd' && (B[i + 3] == 'b' || B[i + 3] == 'c'))
            return i;
    return std::string::npos;
}

// A picture that differs in every pixel and from frame to frame.
inline glimora::TBitmap32 Pattern(int32_t W, int32_t H, int Index)
{
    glimora::TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.Pixel(x, y) = 0xFF000000u | uint32_t((x * 8 + Index * 3) & 255) << 16 |
                            uint32_t((y * 12 + Index * 5) & 255) << 8 | uint32_t((x * y + Index * 17) & 255);
    return b;
}

// A smooth picture that lossy codecs keep well.
inline glimora::TBitmap32 Smooth(int32_t W, int32_t H, int Index)
{
    glimora::TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.Pixel(x, y) = 0xFF000000u | uint32_t(40 + x * 4 + Index * 2) << 16 | uint32_t(60 + y * 5) << 8 |
                            uint32_t(120 + Index * 3);
    return b;
}

// The picture's pixels as ffmpeg's bgra output lays them out.
inline Bytes BGRA(const glimora::TBitmap32& B)
{
    Bytes out(size_t(B.Width()) * size_t(B.Height()) * 4);
    std::memcpy(out.data(), B.Bits(), out.size());
    return out;
}

// Peak signal-to-noise ratio over the colour bytes of two bgra buffers.
inline double PSNR(const uint8_t* A, const uint8_t* B, size_t Pixels)
{
    double sum = 0;
    for (size_t i = 0; i < Pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(A[i * 4 + size_t(c)]) - double(B[i * 4 + size_t(c)]);
            sum += d * d;
        }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(Pixels * 3)));
}

// Equal colour bytes (alpha is not stored in the files).
inline bool SameColours(const uint8_t* A, const uint8_t* B, size_t Pixels)
{
    for (size_t i = 0; i < Pixels; ++i)
        if (A[i * 4] != B[i * 4] || A[i * 4 + 1] != B[i * 4 + 1] || A[i * 4 + 2] != B[i * 4 + 2])
            return false;
    return true;
}

}  // namespace avitest
