// One gzip member (RFC 1952) written through zlib onto a stream: the header
// carries the stored file name and a time stamp, the body is deflate at
// zlib's default level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/Classes.h"

namespace glimora {

// The name as the header stores it: code page 936, each character without
// a GBK form as one "?".
std::string GzipStoredName(const std::string& Utf8Name);

class TGzipWriter {
public:
    // StoredName is written as it is (see GzipStoredName); MTime in seconds
    // since 1970. The operating-system byte is 0.
    TGzipWriter(TStream& Sink, std::string StoredName, uint32_t MTime);
    ~TGzipWriter();
    TGzipWriter(const TGzipWriter&) = delete;
    TGzipWriter& operator=(const TGzipWriter&) = delete;

    void Write(const void* Data, size_t Size);
    // Ends the member: the rest of the deflate stream and the trailer.
    void Finish();

private:
    void Run(int Flush);

    TStream& FSink;
    std::string FName;  // the header refers to it until the first output
    gz_header FHeader{};
    z_stream FZ{};
    std::vector<uint8_t> FOut;
    bool FFinished = false;
};

}  // namespace glimora
