// Video documents made in memory, a scratch folder, and the archives a
// packed document may come in (stored RAR4 and RAR5, a sparse tar, a zip,
// uu-encoded data), written byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "sources/pattern_files/NewFrame.Files.h"

namespace glimora::test {

// A layer of W x H with one scene of Count frames; frame i, pixel (x, y) is
// blue x, green y, red 10 * (i + 1).
inline std::unique_ptr<TFrameDataLayer> LayerWithFrames(int32_t W, int32_t H, int32_t Count)
{
    auto layer = std::make_unique<TFrameDataLayer>();
    layer->SetWidth(W);
    layer->SetHeight(H);
    auto* s = new TSectionCompress;
    s->Owner = layer.get();
    s->SetFrameSize(W, H);
    layer->AddSection(s);
    for (int32_t i = 0; i < Count; ++i) {
        auto* f = new TFrameData(H, W);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                f->SetPixelRGB(y, x, TRGBBytes{uint8_t(x), uint8_t(y), uint8_t(10 * (i + 1))});
        f->Modified = true;
        s->AddFrame(f);
    }
    return layer;
}

inline std::vector<uint8_t> VidBytes(TFrameDataLayer& Layer)
{
    TMemoryStream m;
    WriteVidStream(m, Layer, Layer.Width, Layer.Height);
    return m.Bytes();
}

// The frames of a layer's current scene, byte for byte.
inline std::vector<std::vector<uint8_t>> SceneBytes(TFrameDataLayer& Layer)
{
    std::vector<std::vector<uint8_t>> out;
    TSection* s = Layer.GetCurrentSection();
    for (int i = 0; s != nullptr && i < s->Count(); ++i) {
        TFrameData* f = s->GetFrame(i);
        out.emplace_back(f->Bits, f->Bits + f->ByteSize());
    }
    return out;
}

// A QDF pattern file.
struct TQdfSpec {
    char Magic[4] = {'q', 'd', 'f', 0};
    uint32_t Version = 2;
    std::vector<uint8_t> Channel{2, 1, 0, 0, 0, 3, 0, 0, 0};
    uint32_t Flag = 0;
    uint32_t BlockSize = 4096;
    uint32_t Count = 2;
    uint32_t W = 32, H = 16;
};

// Frame i's pixels are blue i, green x, red y.
inline std::vector<uint8_t> QdfFile(const TQdfSpec& Q)
{
    TMemoryStream m;
    m.WriteBuffer(Q.Magic, 4);
    m.WriteValue<uint32_t>(Q.Version);
    m.WriteValue<uint32_t>(0);
    m.WriteValue<uint32_t>(uint32_t(Q.Channel.size()));
    if (!Q.Channel.empty())
        m.WriteBuffer(Q.Channel.data(), int64_t(Q.Channel.size()));
    for (uint32_t v : {Q.Flag, Q.BlockSize, Q.Count, Q.W, Q.H})
        m.WriteValue<uint32_t>(v);
    {
        TCompressStream z(&m, false);
        z.BlockSize = int32_t(Q.BlockSize);
        std::vector<uint8_t> px(size_t(Q.W) * Q.H * 3);
        for (uint32_t i = 0; i < Q.Count; ++i) {
            for (uint32_t y = 0; y < Q.H; ++y)
                for (uint32_t x = 0; x < Q.W; ++x) {
                    uint8_t* p = &px[(size_t(y) * Q.W + x) * 3];
                    p[0] = uint8_t(i), p[1] = uint8_t(x), p[2] = uint8_t(y);
                }
            z.WriteBuffer(px.data(), int64_t(px.size()));
        }
        z.Flush();
    }
    return m.Bytes();
}

class TScratchDir {
public:
    TScratchDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-vid-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            FDir = tmpl;
    }
    ~TScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;
    std::filesystem::path Path(const std::string& Name) const { return FDir / Name; }
    const std::filesystem::path& Dir() const { return FDir; }

private:
    std::filesystem::path FDir;
};

inline uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Appends a header whose CRC (low 16 bits of the CRC-32 from the type byte
// on) goes in front.
inline void PutRarHeader(std::vector<uint8_t>& Out, const std::vector<uint8_t>& FromType)
{
    Put16(Out, Crc32(FromType.data(), FromType.size()) & 0xFFFF);
    Out.insert(Out.end(), FromType.begin(), FromType.end());
}

struct TRarEntry {
    std::string Name;
    std::vector<uint8_t> Data;
    // The unpacked size the header states; the data's own size when unset.
    std::optional<uint64_t> Stated = std::nullopt;
    uint64_t StatedSize() const { return Stated.value_or(Data.size()); }
};

// A RAR4 archive whose entries are stored (method 0x30) as Win32 files.
inline std::vector<uint8_t> StoredRar(const std::vector<TRarEntry>& Entries)
{
    std::vector<uint8_t> out{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    std::vector<uint8_t> main{0x73};
    Put16(main, 0);
    Put16(main, 13);
    Put16(main, 0);
    Put32(main, 0);
    PutRarHeader(out, main);
    for (const TRarEntry& e : Entries) {
        const uint64_t stated = e.StatedSize();
        const bool large = stated > 0xFFFFFFFFu;
        std::vector<uint8_t> h{0x74};
        Put16(h, 0x8000 | (large ? 0x100 : 0));
        Put16(h, uint32_t(32 + (large ? 8 : 0) + e.Name.size()));
        Put32(h, uint32_t(e.Data.size()));
        Put32(h, uint32_t(stated));
        h.push_back(2);
        Put32(h, Crc32(e.Data.data(), e.Data.size()));
        Put32(h, 0x5A210000);  // 2025-01-01 00:00 as a DOS time
        h.push_back(20);
        h.push_back(0x30);
        Put16(h, uint32_t(e.Name.size()));
        Put32(h, 0x20);
        if (large) {
            Put32(h, 0);
            Put32(h, uint32_t(stated >> 32));
        }
        h.insert(h.end(), e.Name.begin(), e.Name.end());
        PutRarHeader(out, h);
        out.insert(out.end(), e.Data.begin(), e.Data.end());
    }
    std::vector<uint8_t> end{0x7B};
    Put16(end, 0x4000);
    Put16(end, 7);
    PutRarHeader(out, end);
    return out;
}

// RAR5's variable-length integer: seven bits a byte, low first.
inline void PutVint(std::vector<uint8_t>& b, uint64_t v)
{
    do {
        b.push_back(uint8_t((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
        v >>= 7;
    } while (v != 0);
}

// A RAR5 block: CRC-32 of the size and what follows, the size, then the
// block from its type on.
inline void PutRar5Block(std::vector<uint8_t>& Out, const std::vector<uint8_t>& FromType)
{
    std::vector<uint8_t> sized;
    PutVint(sized, FromType.size());
    sized.insert(sized.end(), FromType.begin(), FromType.end());
    Put32(Out, Crc32(sized.data(), sized.size()));
    Out.insert(Out.end(), sized.begin(), sized.end());
}

// A RAR5 archive whose entries are stored (method 0) as Windows files.
inline std::vector<uint8_t> StoredRar5(const std::vector<TRarEntry>& Entries)
{
    std::vector<uint8_t> out{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    PutRar5Block(out, {1, 0, 0});  // main: no flags
    for (const TRarEntry& e : Entries) {
        std::vector<uint8_t> h;
        PutVint(h, 2);     // file
        PutVint(h, 0x2);   // a data area follows
        PutVint(h, e.Data.size());
        PutVint(h, 0x4);   // the data's CRC-32 is given
        PutVint(h, e.StatedSize());
        PutVint(h, 0x20);  // archive attribute
        Put32(h, Crc32(e.Data.data(), e.Data.size()));
        PutVint(h, 0);     // stored, version 0
        PutVint(h, 0);     // Windows
        PutVint(h, e.Name.size());
        h.insert(h.end(), e.Name.begin(), e.Name.end());
        PutRar5Block(out, h);
        out.insert(out.end(), e.Data.begin(), e.Data.end());
    }
    PutRar5Block(out, {5, 0, 0});  // end of archive
    return out;
}

// A zip of stored entries, with Prefix in front as a self-extracting
// archive has its program.
inline std::vector<uint8_t> StoredZip(const std::string& Prefix, const std::vector<TRarEntry>& Entries)
{
    std::vector<uint8_t> out(Prefix.begin(), Prefix.end());
    std::vector<uint8_t> central;
    for (const TRarEntry& e : Entries) {
        const uint32_t at = uint32_t(out.size());
        const uint32_t crc = Crc32(e.Data.data(), e.Data.size());
        auto common = [&](std::vector<uint8_t>& b) {
            Put16(b, 10);  // version needed
            Put16(b, 0);   // flags
            Put16(b, 0);   // stored
            Put32(b, 0x5A210000);
            Put32(b, crc);
            Put32(b, uint32_t(e.Data.size()));
            Put32(b, uint32_t(e.Data.size()));
            Put16(b, uint32_t(e.Name.size()));
            Put16(b, 0);  // no extra field
        };
        Put32(out, 0x04034B50);
        common(out);
        out.insert(out.end(), e.Name.begin(), e.Name.end());
        out.insert(out.end(), e.Data.begin(), e.Data.end());
        Put32(central, 0x02014B50);
        Put16(central, 20);  // made by
        common(central);
        Put16(central, 0);  // no comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, at);
        central.insert(central.end(), e.Name.begin(), e.Name.end());
    }
    const uint32_t centralAt = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(Entries.size()));
    Put16(out, uint32_t(Entries.size()));
    Put32(out, uint32_t(central.size()));
    Put32(out, centralAt);
    Put16(out, 0);
    return out;
}

// Data uu-encoded as a file called Name, after the lines of Before.
inline std::vector<uint8_t> UuEncoded(const std::string& Before, const std::string& Name,
                                      const std::vector<uint8_t>& Data)
{
    std::string text = Before + "begin 644 " + Name + "\n";
    auto sextet = [](uint32_t v) { return char(v == 0 ? '`' : ' ' + v); };
    for (size_t at = 0; at < Data.size(); at += 45) {
        const size_t n = std::min<size_t>(45, Data.size() - at);
        text += sextet(uint32_t(n));
        for (size_t i = 0; i < n; i += 3) {
            uint32_t v = 0;
            for (size_t k = 0; k < 3; ++k)
                v = v << 8 | (at + i + k < Data.size() && i + k < n ? Data[at + i + k] : 0);
            for (int k = 3; k >= 0; --k)
                text += sextet((v >> (6 * k)) & 0x3F);
        }
        text += '\n';
    }
    text += "`\nend\n";
    return {text.begin(), text.end()};
}

// A GNU sparse tar entry of RealSize bytes of which only Data, at its
// start, is stored; the rest is one hole, so it states any size and holds
// next to nothing. Its name comes first in the file, so "Ra..." makes it
// look packed.
inline std::vector<uint8_t> SparseTar(const std::string& Name, uint64_t RealSize,
                                      const std::vector<uint8_t>& Data = {})
{
    std::vector<uint8_t> h(512, 0);
    auto octal = [&](size_t At, size_t Width, uint64_t Value) {
        std::snprintf(reinterpret_cast<char*>(&h[At]), Width, "%0*llo", int(Width - 1),
                      static_cast<unsigned long long>(Value));
    };
    std::memcpy(&h[0], Name.data(), std::min<size_t>(Name.size(), 99));
    octal(100, 8, 0644);
    octal(108, 8, 0);
    octal(116, 8, 0);
    octal(124, 12, Data.size());
    octal(136, 12, 0);
    h[156] = 'S';
    std::memcpy(&h[257], "ustar  ", 8);
    size_t region = 386;
    if (!Data.empty()) {
        octal(region, 12, 0);
        octal(region + 12, 12, Data.size());
        region += 24;
    }
    // A data region of no bytes at the very end: all before it is hole.
    octal(region, 12, RealSize);
    octal(region + 12, 12, 0);
    octal(483, 12, RealSize);
    std::memset(&h[148], ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : h)
        sum += b;
    std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", sum);
    h.insert(h.end(), Data.begin(), Data.end());
    h.resize((h.size() + 511) / 512 * 512, 0);
    return h;
}

}  // namespace glimora::test
