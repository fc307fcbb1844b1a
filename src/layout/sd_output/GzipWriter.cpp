/*
 * Writes one gzip member through zlib onto a TStream and converts a UTF-8 name into the form the
 * header stores. The constructor starts deflate with a gzip wrapper and the header. Write feeds
 * input in slices, Run drains compressed output into the sink through a 64 KiB buffer, and Finish
 * ends the stream once.
 */
#include "layout/sd_output/GzipWriter.h"

#include "platform/SysUtils.h"

namespace glimora {

namespace {

// Bytes of the UTF-8 character that starts with Lead; 1 for a stray byte.
size_t CharLength(unsigned char Lead)
{
    // Lead bytes from 0x80 to 0xBF, and from 0xF8 up, count as stray single bytes.
    if (Lead >= 0xF0 && Lead < 0xF8)
        return 4;
    if (Lead >= 0xE0)
        return Lead < 0xF0 ? 3 : 1;
    if (Lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

std::string GzipStoredName(const std::string& Utf8Name)
{
    std::string out;
    for (size_t i = 0; i < Utf8Name.size();) {
        // A character cut short at the end keeps only the bytes left: a 3-byte lead with 2 bytes
        // remaining gives n = 2.
        const size_t n = std::min(CharLength(static_cast<unsigned char>(Utf8Name[i])), Utf8Name.size() - i);
        const std::string_view ch(Utf8Name.data() + i, n);
        i += n;
        if (static_cast<unsigned char>(ch[0]) < 0x80) {
            out += ch[0];
            continue;
        }
        // Converted one character at a time so that a character the code
        // page lacks gives one "?" and not one per byte.
        const std::string gbk = Utf8ToAnsi(ch);
        // An empty result, or one containing '?', counts as unconvertible.
        out += gbk.find('?') == std::string::npos && !gbk.empty() ? gbk : std::string("?");
    }
    return out;
}

TGzipWriter::TGzipWriter(TStream& Sink, std::string StoredName, uint32_t MTime) :
    FSink(Sink), FName(std::move(StoredName)), FOut(size_t(1) << 16)
{
    // Window bits of 15 + 16 select the gzip wrapper instead of zlib's.
    if (deflateInit2(&FZ, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EOutOfMemory("Cannot start the gzip compressor");
    FHeader.text = 0;
    FHeader.time = MTime;
    FHeader.os = 0;
    FHeader.name = reinterpret_cast<Bytef*>(FName.data());
    FHeader.name_max = uInt(FName.size() + 1);
    if (deflateSetHeader(&FZ, &FHeader) != Z_OK) {
        deflateEnd(&FZ);
        throw EInvalidOperation("Cannot set the gzip header");
    }
}

TGzipWriter::~TGzipWriter() { deflateEnd(&FZ); }

void TGzipWriter::Run(int Flush)
{
    for (;;) {
        FZ.next_out = FOut.data();
        FZ.avail_out = uInt(FOut.size());
        const int r = deflate(&FZ, Flush);
        if (r == Z_STREAM_ERROR)
            throw EWriteError("The gzip compressor failed");
        const size_t made = FOut.size() - FZ.avail_out;
        if (made > 0)
            FSink.WriteBuffer(FOut.data(), int64_t(made));
        // Without Z_FINISH, the loop stops only when all input is consumed and the buffer was not
        // filled, since a full buffer can leave output pending. With Z_FINISH, only Z_STREAM_END
        // stops it.
        if (Flush == Z_FINISH ? r == Z_STREAM_END : (FZ.avail_in == 0 && FZ.avail_out != 0))
            return;
    }
}

void TGzipWriter::Write(const void* Data, size_t Size)
{
    if (FFinished)
        throw EInvalidOperation("The gzip member is already finished");
    const auto* p = static_cast<const Bytef*>(Data);
    while (Size > 0) {
        // Slices of at most 1 GiB keep each length within zlib's uInt.
        const uInt n = uInt(std::min<size_t>(Size, size_t(1) << 30));
        FZ.next_in = const_cast<Bytef*>(p);
        FZ.avail_in = n;
        Run(Z_NO_FLUSH);
        p += n;
        Size -= n;
    }
}

void TGzipWriter::Finish()
{
    if (FFinished)
        return;
    FZ.next_in = nullptr;
    FZ.avail_in = 0;
    Run(Z_FINISH);
    FFinished = true;
}

}  // namespace glimora
