// Sending a prepared image to a floor tile over a serial line: the image is
// cut into 2048-byte packets, each framed as "QD", index, length, data and a
// checksum, and the tile is given time to erase its flash every 64 packets.
// The port itself is behind a small interface, so the rule can be driven
// without hardware.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace glimora {

constexpr size_t TileDataSize = 2048;
constexpr size_t TileHeaderSize = 6;
constexpr size_t TilePacketSize = TileHeaderSize + TileDataSize + 1;
// Packet indices are 16 bits: a larger image would wrap them.
constexpr int64_t TileMaxImageSize = int64_t(TileDataSize) * 65536;
// The group number goes into the first data byte of packet 1.
constexpr size_t TileGroupOffset = TileDataSize;
constexpr int32_t TileEraseEvery = 64;

// Writes 'Q', 'D', Index and Length (both big-endian) into bytes 0 to 5 and
// the sum of every byte but the last, modulo 256, into the last one; the data
// must already be in place. Returns the buffer's length.
size_t BuildTilePacket(std::span<uint8_t> Buffer, uint16_t Index, uint16_t Length);

class TTilePort {
public:
    virtual ~TTilePort() = default;
    // Each returns false and fills Error with the port's own text on failure.
    virtual bool Open(std::string& Error) = 0;
    // Returns once the bytes have left the port.
    virtual bool Write(std::span<const uint8_t> Bytes, std::string& Error) = 0;
    virtual void Close() = 0;
};

enum class TTileSendResult {
    Sent,
    TooSmall,     // not one whole packet: nothing to send
    TooLarge,     // over TileMaxImageSize
    ReadFailed,   // the image file could not be read
    OpenFailed,   // the port would not open
    WriteFailed,  // the port failed during the transfer
    Cancelled,
};

struct TTileSendOptions {
    int32_t PacketDelay = 10;  // milliseconds after an ordinary packet
    int32_t EraseDelay = 100;  // milliseconds after the first packet of each 64
    uint8_t Group = 0;
};

class TTileSender {
public:
    TTileSender();

    // Waits the given milliseconds, or until cancelled; sleeps unless replaced.
    std::function<void(int32_t Milliseconds)> Delay;
    // 0 to 100 after each packet, and 100 when all are sent.
    std::function<void(int32_t Percent)> Progress;

    // Checks the size without touching the port.
    static TTileSendResult CheckImageSize(int64_t Size);
    // Reads an image file, refusing by size before reading it; Error holds
    // the system's text when the read fails.
    static TTileSendResult LoadImage(const std::string& FileName, std::vector<uint8_t>& Image, std::string& Error);
    // The delay that follows packet Index.
    static int32_t DelayAfter(int32_t Index, const TTileSendOptions& Options);

    // Stamps the group into Image (when it reaches that far), opens Port,
    // sends every whole packet and closes Port again, whatever happens.
    TTileSendResult Send(std::vector<uint8_t>& Image, TTilePort& Port, const TTileSendOptions& Options,
                         std::string& Error);

    // Safe from any thread: the transfer stops before its next packet.
    void Cancel() { FCancelled.store(true); }
    bool Cancelled() const { return FCancelled.load(); }

private:
    std::atomic<bool> FCancelled{false};
};

}  // namespace glimora
