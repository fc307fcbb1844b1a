// Our block codecs and checksums beside their peers on the same inputs:
// liblzo2's LZO1X-1 compressor and its fast decompressor, and memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "data/codecs/BlockCodecs.h"

#ifdef GLIMORA_HAVE_LZO2
#include <lzo/lzo1x.h>
#endif

using namespace glimora;

namespace {

using Bytes = std::vector<uint8_t>;

// A rendered frame: gradients, flat areas, a stripe and a bit of noise, in
// the blue-green-red byte order frames are stored in.
Bytes FrameInput()
{
    // Gives 512 x 256 x 3 = 393,216 bytes. The fixed seed makes every run compress the same bytes.
    const int width = 512, height = 256;
    std::mt19937 rng(7);
    Bytes b(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &b[(size_t(y) * width + x) * 3];
            // Tiles are 32 pixels square, and every third diagonal is black. For example, tile
            // (0,0) is black and tile (1,0) is not.
            if ((x / 32 + y / 32) % 3 == 0) {
                p[0] = p[1] = p[2] = 0;
            } else if (y % 24 < 4) {
                p[0] = 255;
                p[1] = 128;
                p[2] = 0;
            } else {
                p[0] = uint8_t(x * 255 / width);
                p[1] = uint8_t(y * 255 / height);
                // About one pixel in 16 gets 1 added to its third byte. This is the noise.
                p[2] = uint8_t((x + y) / 2 + ((rng() & 15) == 0 ? 1 : 0));
            }
        }
    return b;
}

// Gives 262,144 bytes from a fixed-seed generator, which leaves the codecs almost nothing to
// shrink.
Bytes RandomInput()
{
    std::mt19937 rng(1);
    Bytes b(256 * 1024);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

// Kind 0 selects the frame and any other value selects the random bytes. Each is built once, on
// first use.
const Bytes& Input(int64_t kind)
{
    static const Bytes frame = FrameInput();
    static const Bytes random = RandomInput();
    return kind == 0 ? frame : random;
}

// Labels the input and counts uncompressed bytes, so compress and decompress rates share one
// scale.
void Label(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "frame" : "random");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Input(state.range(0)).size()));
}

// One body per direction serves both codecs; each keeps its own BM_ name so
// the figures still line up with the peers'.
void Compress(benchmark::State& state, const TBlockCodec& codec)
{
    const Bytes& in = Input(state.range(0));
    // Sized by EncodeBound, so even output that grows still fits.
    Bytes out(size_t(codec.EncodeBound(int32_t(in.size()))));
    int32_t n = 0;
    for (auto _ : state) {
        n = codec.Encode(in.data(), int32_t(in.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Taken from the last round's output size. A ratio below 1 means the input shrank.
    state.counters["ratio"] = double(n) / double(in.size());
    Label(state);
}

void Decompress(benchmark::State& state, const TBlockCodec& codec)
{
    const Bytes& in = Input(state.range(0));
    Bytes block(size_t(codec.EncodeBound(int32_t(in.size()))));
    // Encoded once outside the timing. The block is then trimmed to its real length, so Decode
    // sees only encoded bytes.
    block.resize(size_t(codec.Encode(in.data(), int32_t(in.size()), block.data())));
    Bytes out(in.size());
    for (auto _ : state) {
        if (codec.Decode(block.data(), int32_t(block.size()), out.data()) != int32_t(in.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    Label(state);
}

void BM_LZOCompress(benchmark::State& state) { Compress(state, LZOBlockCodec); }
BENCHMARK(BM_LZOCompress)->Arg(0)->Arg(1);

void BM_LZODecompress(benchmark::State& state) { Decompress(state, LZOBlockCodec); }
BENCHMARK(BM_LZODecompress)->Arg(0)->Arg(1);

void BM_LZODecodeChecked(benchmark::State& state)
{
    const Bytes& in = Input(state.range(0));
    std::vector<uint8_t> block;
    int32_t size = 0;
    LZOEncodeChecked(in.data(), int32_t(in.size()), block, size);
    Bytes out(in.size());
    for (auto _ : state) {
        // capacity is the room in out and is set afresh each round.
        int32_t capacity = int32_t(out.size());
        if (!LZODecodeChecked(block.data(), size, out.data(), capacity))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    Label(state);
}
BENCHMARK(BM_LZODecodeChecked)->Arg(0)->Arg(1);

void BM_SynLZCompress(benchmark::State& state) { Compress(state, SynLZBlockCodec); }
BENCHMARK(BM_SynLZCompress)->Arg(0)->Arg(1);

void BM_SynLZDecompress(benchmark::State& state) { Decompress(state, SynLZBlockCodec); }
BENCHMARK(BM_SynLZDecompress)->Arg(0)->Arg(1);

void BM_SumHash32(benchmark::State& state)
{
    const Bytes& in = Input(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SumHash32(in.data(), int32_t(in.size())));
    Label(state);
}
BENCHMARK(BM_SumHash32)->Arg(0);

void BM_Crc64(benchmark::State& state)
{
    const Bytes& in = Input(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc64(in.data(), int64_t(in.size())));
    Label(state);
}
BENCHMARK(BM_Crc64)->Arg(0);

void BM_Peer_Memcpy(benchmark::State& state)
{
    const Bytes& in = Input(state.range(0));
    Bytes out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    Label(state);
}
BENCHMARK(BM_Peer_Memcpy)->Arg(0);

#ifdef GLIMORA_HAVE_LZO2

// Our decoder on liblzo2's instruction stream (end marker stripped, our
// header in front): the decoders compared on identical work.
void BM_LZODecompressPeerStream(benchmark::State& state)
{
    // lzo_init is called before any other liblzo call.
    lzo_init();
    const Bytes& in = Input(state.range(0));
    // Leaves room for input that grows. For the random input that is 262,144 + 16,384 + 67 =
    // 278,595 bytes.
    Bytes packed(in.size() + in.size() / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packedLen = packed.size();
    lzo1x_1_compress(in.data(), in.size(), packed.data(), &packedLen, work.data());
    Bytes block(4);
    // The block is cut to the header's returned length before the stream is appended, so nothing
    // lies between header and instructions.
    block.resize(size_t(WriteBlockLengthHeader(int32_t(in.size()), block.data())));
    block.insert(block.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedLen) - 3);
    Bytes out(in.size());
    for (auto _ : state) {
        if (LZODecode(block.data(), int32_t(block.size()), out.data()) != int32_t(in.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    Label(state);
}
BENCHMARK(BM_LZODecompressPeerStream)->Arg(0)->Arg(1);

void BM_Peer_LZO1X1Compress(benchmark::State& state)
{
    lzo_init();
    const Bytes& in = Input(state.range(0));
    Bytes out(in.size() + in.size() / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint n = 0;
    for (auto _ : state) {
        // n is reset each round, because lzo1x_1_compress overwrites it with the output length.
        n = out.size();
        lzo1x_1_compress(in.data(), in.size(), out.data(), &n, work.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = double(n) / double(in.size());
    Label(state);
}
BENCHMARK(BM_Peer_LZO1X1Compress)->Arg(0)->Arg(1);

void BM_Peer_LZO1XDecompress(benchmark::State& state)
{
    lzo_init();
    const Bytes& in = Input(state.range(0));
    Bytes packed(in.size() + in.size() / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packedLen = packed.size();
    lzo1x_1_compress(in.data(), in.size(), packed.data(), &packedLen, work.data());
    Bytes out(in.size());
    for (auto _ : state) {
        lzo_uint n = out.size();
        // Uses liblzo's unchecked fast decompressor, which needs no work memory.
        if (lzo1x_decompress(packed.data(), packedLen, out.data(), &n, nullptr) != LZO_E_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    Label(state);
}
BENCHMARK(BM_Peer_LZO1XDecompress)->Arg(0)->Arg(1);

#endif

}  // namespace

BENCHMARK_MAIN();
