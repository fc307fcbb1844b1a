// Byte-level primitives under every stored stream: the running-sum checksum,
// the Adler-32 of the project and palette files, the CRC-64 of the block keys, and the two block codecs (LZO and SynLZ) with
// their shared length header. Plain functions over caller memory; no state,
// safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace glimora {

// Two running sums over little-endian 32-bit words; 0 for null data or a
// length below 1.
uint32_t SumHash32(const void* Data, int32_t Length);

// Adler-32 continuing from Start: its low 16 bits are the first sum, its high
// 16 bits the second, packed the same way in the result. The project file
// starts at 0 (not zlib's 1) and the palette file at 0xFFFFFFFF, so the start
// is the caller's. A null buffer gives 1 and a length below 1 gives Start.
uint32_t Adler32(uint32_t Start, const void* Data, int64_t Length);

// The ways Adler32 sums, the widest this processor runs being taken: bytes
// in plain code, 256-bit (AVX2) or 512-bit (AVX-512 with VNNI) registers.
enum class TAdlerKernel { Plain, Avx2, Avx512 };
// Those this processor runs, so each is held to the same answers.
std::vector<TAdlerKernel> AdlerKernels();
// Adler32 through Kernel, which must be one of AdlerKernels().
uint32_t Adler32With(TAdlerKernel Kernel, uint32_t Start, const void* Data, int64_t Length);

// CRC-64 with the ECMA-182 polynomial, reflected, all-ones start and final
// complement: the check value xz stores. Crc64Update continues a previous
// result (start with 0), so Crc64Update(Crc64(a), b) == Crc64(a + b).
uint64_t Crc64Update(uint64_t Crc, const void* Data, int64_t Length);
uint64_t Crc64(const void* Data, int64_t Length);

// ------------------------------------------------------------ length header

// Writes the 2- or 4-byte header of a block of Count bytes; returns its size.
int32_t WriteBlockLengthHeader(int32_t Count, uint8_t* Dest);
// The decoded length from a header, or -1 when SourceLength cannot hold it.
// HeaderSize (optional) receives 2 or 4.
int32_t ReadBlockLengthHeader(const void* Source, int32_t SourceLength, int32_t* HeaderSize = nullptr);

// --------------------------------------------------------------------- LZO

// Worst-case size of an encoded block of Count bytes.
int64_t LZOEncodeBound(int32_t Count);
// Encodes Count bytes into Dest (which holds LZOEncodeBound(Count) bytes) and
// returns the bytes written; -1 for a negative count or a null source.
int32_t LZOEncode(const void* Source, int32_t Count, void* Dest);
// Decodes a whole block into Dest, which must hold the header's length N.
// Returns N, or -1 when the block is damaged: an instruction that runs past
// the input or the N-byte output, a match reaching before the output start,
// an instruction outside the format, or output that stops short of N. Dest
// then holds unspecified bytes, but nothing outside its N bytes is touched.
int32_t LZODecode(const void* Source, int32_t SourceLength, void* Dest);
// N from the header; -1 when the header is incomplete.
int32_t LZODecodedLength(const void* Source, int32_t SourceLength);

// -------------------------------------------------------------------- SynLZ

int64_t SynLZEncodeBound(int32_t Count);
int32_t SynLZEncode(const void* Source, int32_t Count, void* Dest);
// Same contract as LZODecode; a match from a table slot that was never filled
// counts as damage too.
int32_t SynLZDecode(const void* Source, int32_t SourceLength, void* Dest);
int32_t SynLZDecodedLength(const void* Source, int32_t SourceLength);

// The four operations of one codec, chosen as a set by the compressed block stream.
struct TBlockCodec {
    int32_t (*Encode)(const void* Source, int32_t Count, void* Dest);
    int32_t (*Decode)(const void* Source, int32_t SourceLength, void* Dest);
    int64_t (*EncodeBound)(int32_t Count);
    int32_t (*DecodedLength)(const void* Source, int32_t SourceLength);
};
extern const TBlockCodec LZOBlockCodec;
extern const TBlockCodec SynLZBlockCodec;

// ------------------------------------------------------------ checked blocks

// A checked block is the u32 SumHash32 of an LZO block followed by that block.
// Count 0 (or less) leaves Buffer and Size untouched; otherwise Buffer grows to
// at least LZOEncodeBound(Count) + 4 bytes and Size becomes the block's length.
void LZOEncodeChecked(const void* Source, int32_t Count, std::vector<uint8_t>& Buffer, int32_t& Size);

// Decodes a checked block into Buffer (grown to the decoded length when
// shorter) and sets Size to that length. A short block, a checksum mismatch or
// a damaged LZO body leaves Buffer and Size as they were and returns false.
bool LZODecodeChecked(const void* Source, int32_t SourceLength, std::vector<uint8_t>& Buffer, int32_t& Size);
// The same into fixed memory: Size holds Dest's capacity on entry. A block
// that decodes to more than that, a short block or a checksum mismatch leaves
// Dest untouched; a body that matches its checksum but does not decode leaves
// the decoded length of Dest zeroed. All of them return false.
bool LZODecodeChecked(const void* Source, int32_t SourceLength, void* Dest, int32_t& Size);

}  // namespace glimora
