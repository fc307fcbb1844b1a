// Video documents made in memory, a scratch folder, and the archives a
// packed document may come in (stored RAR4 and RAR5, compressed and solid
// RAR5, a sparse tar, a zip, uu-encoded data), written byte by byte.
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

// Bits as RAR5's unpacker reads them: the highest bit of each byte first.
class TRar5Bits {
public:
    void Put(uint32_t Value, int Count)
    {
        for (int i = Count - 1; i >= 0; --i) {
            if (FUsed % 8 == 0)
                FBytes.push_back(0);
            if ((Value >> i) & 1)
                FBytes.back() |= uint8_t(0x80 >> (FUsed % 8));
            ++FUsed;
        }
    }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    size_t BitCount() const { return FUsed; }

private:
    std::vector<uint8_t> FBytes;
    size_t FUsed = 0;
};

// Canonical Huffman codes from code lengths, the shortest and then the
// lowest symbol first, as RAR5's tables are built.
inline std::vector<uint32_t> Rar5Codes(const std::vector<uint8_t>& Lengths)
{
    uint32_t count[16] = {}, next[16] = {};
    for (uint8_t l : Lengths)
        ++count[l];
    count[0] = 0;
    for (int l = 1; l < 16; ++l)
        next[l] = (next[l - 1] + count[l - 1]) << 1;
    std::vector<uint32_t> codes(Lengths.size(), 0);
    for (size_t s = 0; s < Lengths.size(); ++s)
        if (Lengths[s] != 0)
            codes[s] = next[Lengths[s]]++;
    return codes;
}

// A piece of a compressed entry: its bytes, then the last match of them
// repeated, two bits each: a few kilobytes then unpack to gigabytes.
struct TRar5Piece {
    std::vector<uint8_t> Bytes;
    uint64_t Repeats = 0;
};

struct TRar5PackedEntry {
    std::string Name;
    std::vector<TRar5Piece> Pieces;
    // The unpacked size the header states; what it unpacks to when unset.
    std::optional<uint64_t> Stated = std::nullopt;
    // A folder: no data, no pieces.
    bool Folder = false;
};

// The longest match length RAR5 codes, and the farthest distance this
// writer looks back for one.
constexpr size_t Rar5MaxMatch = 4097;
constexpr size_t Rar5MatchReach = 32;

// Pieces that unpack to Total bytes of Pattern (at most Rar5MatchReach
// long) over and over: the pattern, one longest match, its repeats, and
// what is left.
inline std::vector<TRar5Piece> Rar5Periodic(const std::vector<uint8_t>& Pattern, uint64_t Total)
{
    const size_t p = Pattern.size();
    auto cycle = [&](size_t From, uint64_t N) {
        std::vector<uint8_t> out(static_cast<size_t>(N));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = Pattern[(From + i) % p];
        return out;
    };
    if (Total <= 2 * (p + Rar5MaxMatch))
        return {{cycle(0, Total)}};
    const uint64_t rest = Total - p - Rar5MaxMatch;
    std::vector<TRar5Piece> pieces{{cycle(0, p + Rar5MaxMatch), rest / Rar5MaxMatch}};
    if (rest % Rar5MaxMatch != 0)
        pieces.push_back({cycle(size_t((Total - rest % Rar5MaxMatch) % p), rest % Rar5MaxMatch)});
    return pieces;
}

// What an entry's pieces unpack to, given each one's last match length.
inline uint64_t Rar5Unpacked(const TRar5PackedEntry& E, const std::vector<size_t>& LastMatches)
{
    uint64_t n = 0;
    for (size_t i = 0; i < E.Pieces.size(); ++i)
        n += E.Pieces[i].Bytes.size() + E.Pieces[i].Repeats * LastMatches[i];
    return n;
}

// An entry's compressed data: one block, its Huffman tables first, then
// for each piece literals and matches found greedily within Rar5MatchReach
// bytes back inside the piece, and its repeats. LastMatches gets each
// piece's last match length.
inline std::vector<uint8_t> Rar5Compressed(const TRar5PackedEntry& E, std::vector<size_t>& LastMatches)
{
    // Fixed code lengths: literals 9 bits, "repeat the last match" 2, the
    // 44 match lengths 8, the ten nearest distances 4; nothing else used.
    std::vector<uint8_t> main(306, 0), dist(64, 0);
    std::fill(main.begin(), main.begin() + 256, 9);
    main[257] = 2;
    std::fill(main.begin() + 262, main.end(), 8);
    std::fill(dist.begin(), dist.begin() + 10, 4);
    const auto mainCodes = Rar5Codes(main), distCodes = Rar5Codes(dist);
    TRar5Bits bits;
    // The code-length table's own 20 lengths, 4 bits each, all 5 long;
    // then every length of the four tables through it.
    const std::vector<uint8_t> lengthLengths(20, 5);
    const auto lengthCodes = Rar5Codes(lengthLengths);
    for (uint8_t l : lengthLengths)
        bits.Put(l, 4);
    std::vector<uint8_t> all = main;
    all.insert(all.end(), dist.begin(), dist.end());
    all.resize(306 + 64 + 16 + 44, 0);
    for (uint8_t l : all)
        bits.Put(lengthCodes[l], 5);

    auto symbol = [&](uint32_t S) { bits.Put(mainCodes[S], main[S]); };
    LastMatches.clear();
    for (const TRar5Piece& piece : E.Pieces) {
        size_t lastMatch = 0;
        const std::vector<uint8_t>& d = piece.Bytes;
        for (size_t at = 0; at < d.size();) {
            size_t bestLen = 0, bestDist = 0;
            for (size_t back = 1; back <= std::min(at, Rar5MatchReach); ++back) {
                size_t n = 0;
                while (at + n < d.size() && n < Rar5MaxMatch && d[at + n] == d[at + n - back])
                    ++n;
                if (n > bestLen)
                    bestLen = n, bestDist = back;
            }
            if (bestLen < 4) {
                symbol(d[at++]);
                continue;
            }
            // The length: slot, then its low bits.
            const uint32_t len = uint32_t(bestLen - 2);
            if (len < 8) {
                symbol(262 + len);
            } else {
                int lbits = 0;
                while ((len >> (lbits + 3)) != 0)
                    ++lbits;
                symbol(262 + uint32_t(4 * (lbits + 1)) + ((len >> lbits) & 3));
                bits.Put(len & ((1u << lbits) - 1), lbits);
            }
            // The distance: slot, then its low bits (never four or more here).
            const uint32_t v = uint32_t(bestDist - 1);
            if (v < 4) {
                bits.Put(distCodes[v], dist[v]);
            } else {
                int dbits = 0;
                while ((v >> (dbits + 2)) != 0)
                    ++dbits;
                const uint32_t slot = uint32_t(2 * (dbits + 1)) + ((v >> dbits) & 1);
                bits.Put(distCodes[slot], dist[slot]);
                bits.Put(v & ((1u << dbits) - 1), dbits);
            }
            lastMatch = bestLen;
            at += bestLen;
        }
        EXPECT_TRUE(piece.Repeats == 0 || lastMatch != 0) << "repeats need a match before them";
        for (uint64_t i = 0; i < piece.Repeats; ++i)
            symbol(257);
        LastMatches.push_back(lastMatch);
    }

    // The block's header: table present, last block, the size's byte
    // count and the bits used of the last byte; a check byte; the size.
    const std::vector<uint8_t>& body = bits.Bytes();
    const uint32_t size = uint32_t(body.size());
    const uint8_t sizeBytes = size < 0x100 ? 1 : size < 0x10000 ? 2 : 3;
    const uint8_t flags = uint8_t(0x80 | 0x40 | (sizeBytes - 1) << 3 | ((bits.BitCount() + 7) % 8));
    std::vector<uint8_t> block{flags, uint8_t(0x5A ^ flags ^ uint8_t(size) ^ uint8_t(size >> 8) ^ uint8_t(size >> 16))};
    for (int i = 0; i < sizeBytes; ++i)
        block.push_back(uint8_t(size >> (8 * i)));
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

// A RAR5 archive whose entries are compressed (method 3, the smallest
// dictionary); when Solid, each entry after the first that is not a folder
// goes on unpacking from the ones before it, as a solid archive's do.
inline std::vector<uint8_t> PackedRar5(const std::vector<TRar5PackedEntry>& Entries, bool Solid = false)
{
    std::vector<uint8_t> out{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    PutRar5Block(out, {1, 0, uint8_t(Solid ? 0x4 : 0)});
    // Whether an entry before has unpacked anything to go on from.
    bool unpacking = false;
    for (const TRar5PackedEntry& e : Entries) {
        std::vector<size_t> lastMatches;
        const std::vector<uint8_t> data = e.Folder ? std::vector<uint8_t>{} : Rar5Compressed(e, lastMatches);
        // The CRC-32 is given when the bytes are all held here.
        const bool whole =
            std::all_of(e.Pieces.begin(), e.Pieces.end(), [](const TRar5Piece& p) { return p.Repeats == 0; });
        std::vector<uint8_t> plain;
        for (const TRar5Piece& p : e.Pieces)
            plain.insert(plain.end(), p.Bytes.begin(), p.Bytes.end());
        std::vector<uint8_t> h;
        PutVint(h, 2);     // file
        PutVint(h, 0x2);   // a data area follows
        PutVint(h, data.size());
        PutVint(h, e.Folder ? 0x1 : whole ? 0x4 : 0);
        PutVint(h, e.Stated.value_or(Rar5Unpacked(e, lastMatches)));
        PutVint(h, e.Folder ? 0x10 : 0x20);  // folder or archive attribute
        if (whole && !e.Folder)
            Put32(h, Crc32(plain.data(), plain.size()));
        PutVint(h, e.Folder ? 0 : 3 << 7 | (Solid && unpacking ? 0x40 : 0));
        unpacking = unpacking || !e.Folder;
        PutVint(h, 0);     // Windows
        PutVint(h, e.Name.size());
        h.insert(h.end(), e.Name.begin(), e.Name.end());
        PutRar5Block(out, h);
        out.insert(out.end(), data.begin(), data.end());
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
