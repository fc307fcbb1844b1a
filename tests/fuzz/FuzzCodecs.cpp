// libFuzzer target over everything that reads stored bytes in the codec
// units: the LZO and SynLZ decoders, checked blocks, the compressed block
// stream, the block-file index loader and the integer-array reader.
//
// The first byte picks the reader. Below 6 the rest of the input is fed to it
// as it is; from 6 on a sound stream is made first (its content chosen by the
// next two bytes) and the rest of the input edits it, byte triples giving a
// position and a value to mix in, so that the fuzzer spends its time on
// damage close to what the writers produce.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/codecs/BlockCodecs.h"
#include "data/block_store/BlockFile.h"
#include "data/block_store/KvCommons.h"
#include "data/frames/StreamDecorators.h"

using namespace glimora;
using Bytes = std::vector<uint8_t>;
using glimora::fuzz::MemFile;

namespace {

constexpr int kReaders = 6;

Bytes Content(uint8_t a, uint8_t b)
{
    Bytes c(size_t(a) * 37 + size_t(b & 15) * 4096 + 1);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = uint8_t((b & 16) ? (i * 7 + i / 300) : (i % (a | 1)) * 3 + (i / 64));
    return c;
}

Bytes SoundStream(int reader, const Bytes& content)
{
    switch (reader) {
    case 0:
    case 2: {
        const TBlockCodec& codec = reader == 0 ? LZOBlockCodec : SynLZBlockCodec;
        Bytes out(size_t(codec.EncodeBound(int32_t(content.size()))));
        out.resize(size_t(codec.Encode(content.data(), int32_t(content.size()), out.data())));
        return out;
    }
    case 1: {
        std::vector<uint8_t> buf;
        int32_t size = 0;
        LZOEncodeChecked(content.data(), int32_t(content.size()), buf, size);
        buf.resize(size_t(size));
        return buf;
    }
    case 3: {
        Bytes file;
        std::vector<uint32_t> ends;
        for (size_t at = 0; at < content.size(); at += 1000) {
            size_t n = std::min<size_t>(1000, content.size() - at);
            file.insert(file.end(), content.begin() + std::ptrdiff_t(at), content.begin() + std::ptrdiff_t(at + n));
            ends.push_back(uint32_t(file.size()));
        }
        uint32_t a = uint32_t(file.size());
        std::vector<uint32_t> tail = {uint32_t(ends.size())};
        tail.insert(tail.end(), ends.begin(), ends.end());
        tail.insert(tail.end(), {a, BlockFileMagic, 0u, 0u});
        const auto* t = reinterpret_cast<const uint8_t*>(tail.data());
        file.insert(file.end(), t, t + tail.size() * 4);
        return file;
    }
    case 4: {
        TMemoryStream m;
        {
            TCompressStream cs(&m, false);
            cs.BlockSize = 4096;
            cs.WriteBuffer(content.data(), int64_t(content.size()));
        }
        return m.Bytes();
    }
    default: {
        TMemoryStream m;
        std::vector<int32_t> values(content.size() / 4);
        int32_t x = 0;
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = x += content[i] % 3 == 0 ? 1 : content[i];
        {
            TFileBufferWriter w(&m, 256);
            w.WriteVarUInt32Array(values.data(), int32_t(values.size()), alSorted);
            w.WriteVarUInt32Array(values.data(), int32_t(values.size()), alOffsetUInt);
            std::vector<int64_t> wide(values.begin(), values.end());
            w.WriteVarInt64Array(wide.data(), int32_t(wide.size()), true);
            w.Flush();
        }
        return m.Bytes();
    }
    }
}

void Read(int reader, const Bytes& in)
{
    const int32_t n = int32_t(in.size());
    switch (reader) {
    case 0:
    case 2: {
        const TBlockCodec& codec = reader == 0 ? LZOBlockCodec : SynLZBlockCodec;
        int32_t len = codec.DecodedLength(in.data(), n);
        if (len < 0 || len > (4 << 20))
            return;
        Bytes out(static_cast<size_t>(len));
        codec.Decode(in.data(), n, out.data());
        return;
    }
    case 1: {
        std::vector<uint8_t> buf(3, 1);
        int32_t size = 3;
        LZODecodeChecked(in.data(), n, buf, size);
        Bytes fixed(1000);
        int32_t capacity = 1000;
        LZODecodeChecked(in.data(), n, fixed.data(), capacity);
        return;
    }
    case 3: {
        MemFile f(in);
        if (f.fd < 0)
            return;
        TBlockStream bs(f.Path(), true);
        Bytes block;
        for (int32_t i = 0; i < bs.Count(); ++i) {
            auto w = bs.GetBlockStream(i);
            block.resize(size_t(w->Size()));
            if (w->Read(block.data(), int64_t(block.size())) != int64_t(block.size()))
                __builtin_trap();  // the index promised bytes the file does not have
        }
        return;
    }
    case 4: {
        TReadOnlyMemoryStream m(in.data(), n);
        TCompressStream cs(&m, false);
        cs.BlockSize = 4096;
        Bytes out(5000);
        for (int i = 0; i < 64 && cs.Read(out.data(), int64_t(out.size())) >= 0; ++i) {
        }
        return;
    }
    default: {
        MemFile f(in);
        if (f.fd < 0)
            return;
        try {
            TFileBufferReader r;
            r.OpenFromHandle(f.fd);
            std::vector<int32_t> v;
            std::vector<int64_t> w;
            r.ReadCardinalArray(v);
            r.ReadCardinalArray(v);
            r.ReadInt64Array(w);
        } catch (const ESynException&) {
        } catch (const EJclFileMappingError&) {
        }
        return;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int selector = data[0] % (2 * kReaders);
    if (selector < kReaders) {
        Read(selector, Bytes(data + 1, data + size));
        return 0;
    }
    if (size < 3)
        return 0;
    const int reader = selector - kReaders;
    Bytes s = SoundStream(reader, Content(data[1], data[2]));
    for (size_t i = 3; i + 2 < size && !s.empty(); i += 3) {
        size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % s.size();
        if (data[i + 2] == 0)
            s.resize(at);  // cut here
        else
            s[at] ^= data[i + 2];
    }
    Read(reader, s);
    return 0;
}
