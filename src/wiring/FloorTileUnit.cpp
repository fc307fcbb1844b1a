/*
 * Frames image blocks as tile packets and drives a transfer through a TTilePort. CheckImageSize
 * and LoadImage refuse an image by size; Send stamps the group byte, opens the port, writes one
 * packet per whole 2048-byte block and closes the port. After each packet it waits DelayAfter's
 * time through Delay and reports Progress. Cancel, from any thread, is seen before each packet and
 * inside the default Delay. One packet buffer is reused for every block, with its header and
 * checksum rewritten each time.
 */
#include "wiring/FloorTileUnit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

size_t BuildTilePacket(std::span<uint8_t> Buffer, uint16_t Index, uint16_t Length)
{
    Buffer[0] = 'Q';
    Buffer[1] = 'D';
    Buffer[2] = uint8_t(Index >> 8);
    Buffer[3] = uint8_t(Index);
    Buffer[4] = uint8_t(Length >> 8);
    Buffer[5] = uint8_t(Length);
    uint8_t sum = 0;
    // The sum wraps at 256: bytes adding up to 300 store 44.
    for (size_t i = 0; i + 1 < Buffer.size(); ++i)
        sum = uint8_t(sum + Buffer[i]);
    Buffer.back() = sum;
    return Buffer.size();
}

// Slept in short slices, so cancelling does not wait out a long erase delay.
TTileSender::TTileSender()
    : Delay([this](int32_t ms) {
          using namespace std::chrono;
          // A negative delay is taken as 0 and returns at once.
          const auto until = steady_clock::now() + milliseconds(std::max(ms, 0));
          while (!Cancelled() && steady_clock::now() < until)
              std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(10), until - steady_clock::now()));
      })
{
}

TTileSendResult TTileSender::CheckImageSize(int64_t Size)
{
    // 2047 bytes is TooSmall; 2048 × 65536 bytes is the largest size accepted.
    if (Size < int64_t(TileDataSize))
        return TTileSendResult::TooSmall;
    if (Size > TileMaxImageSize)
        return TTileSendResult::TooLarge;
    return TTileSendResult::Sent;
}

TTileSendResult TTileSender::LoadImage(const std::string& FileName, std::vector<uint8_t>& Image, std::string& Error)
{
    int64_t size = FileSizeOf(FileName);
    if (size < 0) {
        Error = SystemErrorText(errno);
        return TTileSendResult::ReadFailed;
    }
    // Checked before reading, so an oversized file is never loaded into memory.
    if (TTileSendResult r = CheckImageSize(size); r != TTileSendResult::Sent)
        return r;
    try {
        TMemoryStream s;
        s.LoadFromFile(FileName);
        // The file may have changed since its size was taken.
        if (TTileSendResult r = CheckImageSize(s.Size()); r != TTileSendResult::Sent)
            return r;
        Image = std::move(s.Bytes());
    } catch (const std::exception& e) {
        Error = ExceptionText(e);
        return TTileSendResult::ReadFailed;
    }
    return TTileSendResult::Sent;
}

int32_t TTileSender::DelayAfter(int32_t Index, const TTileSendOptions& Options)
{
    // Packets 0, 64, 128 and so on get EraseDelay, all others PacketDelay: with the defaults
    // packet 64 waits 100 ms and packet 65 waits 10 ms.
    return Index % TileEraseEvery == 0 ? Options.EraseDelay : Options.PacketDelay;
}

TTileSendResult TTileSender::Send(std::vector<uint8_t>& Image, TTilePort& Port, const TTileSendOptions& Options,
                                  std::string& Error)
{
    if (TTileSendResult r = CheckImageSize(int64_t(Image.size())); r != TTileSendResult::Sent)
        return r;
    // Offset 2048 is the first data byte of packet 1, so an image of exactly one packet gets no
    // group; the caller's Image is changed in place.
    if (Image.size() > TileGroupOffset)
        Image[TileGroupOffset] = Options.Group;
    // Bytes short of a whole packet at the end are not sent: 5000 bytes give 2 packets.
    const int32_t count = int32_t(Image.size() / TileDataSize);
    if (Progress)
        Progress(0);
    // Progress 0 is reported before opening, so it shows even when the port fails to open.
    if (!Port.Open(Error))
        return TTileSendResult::OpenFailed;
    std::vector<uint8_t> packet(TilePacketSize);
    TTileSendResult result = TTileSendResult::Sent;
    for (int32_t i = 0; i < count; ++i) {
        if (Cancelled()) {
            result = TTileSendResult::Cancelled;
            break;
        }
        // The block lands after the 6-byte header; BuildTilePacket then fills the header and
        // checksum around it.
        std::copy_n(Image.begin() + ptrdiff_t(i) * ptrdiff_t(TileDataSize), TileDataSize,
                    packet.begin() + TileHeaderSize);
        BuildTilePacket(packet, uint16_t(i), uint16_t(TileDataSize));
        if (!Port.Write(packet, Error)) {
            result = TTileSendResult::WriteFailed;
            break;
        }
        Delay(DelayAfter(i, Options));
        if (Progress)
            Progress(int32_t(Round(double(i) * 100.0 / double(count))));
    }
    // Reached on cancel and on a failed write as well, so an opened port is always closed.
    Port.Close();
    if (result == TTileSendResult::Sent && Progress)
        Progress(100);
    return result;
}

}  // namespace glimora
