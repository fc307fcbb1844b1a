/*
 * Drives TTileSender against a fake port that records every packet and can fail to open or fail a
 * chosen write, while the delay and progress callbacks are captured instead of waiting. The tests
 * check packet framing and checksums, the longer delay after the first of every 64 packets, the
 * stamping of the byte at offset 2048, and the limits on image size. They also check that refused,
 * failed or cancelled sends stop writing and close any port they opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/SysUtils.h"
#include "wiring/FloorTileUnit.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

class TFakePort : public TTilePort {
public:
    bool OpenFails = false;
    // Index of the write that fails, compared with the packets already recorded, so 2 fails the
    // third write.
    int FailWriteAt = -1;
    bool IsOpen = false;
    int Opens = 0;
    std::vector<std::vector<uint8_t>> Packets;

    // Counts every attempt, so a refused send can be shown never to open the port.
    bool Open(std::string& Error) override
    {
        ++Opens;
        if (OpenFails) {
            Error = "No such file or directory";
            return false;
        }
        IsOpen = true;
        return true;
    }
    bool Write(std::span<const uint8_t> Bytes, std::string& Error) override
    {
        // A write on a closed port fails the test.
        EXPECT_TRUE(IsOpen);
        if (int(Packets.size()) == FailWriteAt) {
            Error = "Input/output error";
            return false;
        }
        Packets.emplace_back(Bytes.begin(), Bytes.end());
        return true;
    }
    void Close() override { IsOpen = false; }
};

struct TRecorded {
    std::vector<int32_t> Delays;
    std::vector<int32_t> Progress;
};

// The lambdas hold r by reference, so r must outlive every Send on s.
void Record(TTileSender& s, TRecorded& r)
{
    s.Delay = [&r](int32_t ms) { r.Delays.push_back(ms); };
    s.Progress = [&r](int32_t p) { r.Progress.push_back(p); };
}

}  // namespace

TEST(FloorTile, PacketFramingOfAZeroImage)
{
    std::vector<uint8_t> image(4096, 0);
    TFakePort port;
    TRecorded rec;
    TTileSender s;
        Record(s, rec);
    std::string error;
    // The options are the per-packet delay, the erase delay and the byte stamped at offset 2048 of
    // the image, as the later tests show.
    ASSERT_EQ(s.Send(image, port, {10, 100, 7}, error), TTileSendResult::Sent);
    ASSERT_EQ(port.Packets.size(), 2u);

    // Bytes 2 and 3 are the packet index, high byte first, and bytes 4 and 5 carry 2048, high byte
    // first; the last byte is the low byte of the sum of all others, here 0x51 + 0x44 + 0x08 =
    // 0x9D.
    std::vector<uint8_t> p0 = {0x51, 0x44, 0x00, 0x00, 0x08, 0x00};
    p0.resize(6 + 2048, 0);
    p0.push_back(0x9D);
    EXPECT_EQ(port.Packets[0], p0);

    // The stamped 7 is the first data byte of the second packet, and it raises the checksum
    // together with the index 1: 0x9D + 8 = 0xA5.
    std::vector<uint8_t> p1 = {0x51, 0x44, 0x00, 0x01, 0x08, 0x00, 0x07};
    p1.resize(6 + 2048, 0);
    p1.push_back(0xA5);
    EXPECT_EQ(port.Packets[1], p1);
    EXPECT_EQ(image[2048], 7);
    EXPECT_FALSE(port.IsOpen);
    EXPECT_EQ(rec.Progress, (std::vector<int32_t>{0, 0, 50, 100}));
}

TEST(FloorTile, BuildTilePacketChecksumsEveryByteButTheLast)
{
    std::vector<uint8_t> buf(TilePacketSize);
    for (size_t i = 6; i < buf.size(); ++i)
        buf[i] = uint8_t(i * 31);
    buf.back() = 0x77;  // the old checksum must not count
    EXPECT_EQ(BuildTilePacket(buf, 0x1234, 2048), TilePacketSize);
    EXPECT_EQ(buf[2], 0x12);
    EXPECT_EQ(buf[3], 0x34);
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < buf.size(); ++i)
        sum += buf[i];
    EXPECT_EQ(buf.back(), uint8_t(sum));
}

TEST(FloorTile, EraseDelayFollowsTheFirstPacketOfEverySixtyFour)
{
    // 130 whole packets plus 5 bytes; the 5 left-over bytes make no 131st packet.
    std::vector<uint8_t> image(130 * 2048 + 5, 1);
    TFakePort port;
    TRecorded rec;
    TTileSender s;
        Record(s, rec);
    std::string error;
    ASSERT_EQ(s.Send(image, port, {3, 40, 0}, error), TTileSendResult::Sent);
    ASSERT_EQ(port.Packets.size(), 130u);
    ASSERT_EQ(rec.Delays.size(), 130u);
    // Packets 0, 64 and 128 each open a run of 64 and are followed by the erase delay 40; every
    // other packet waits 3.
    for (int i = 0; i < 130; ++i)
        EXPECT_EQ(rec.Delays[size_t(i)], (i == 0 || i == 64 || i == 128) ? 40 : 3) << i;
    // The last index, 129, fits in byte 3 with byte 2 zero.
    EXPECT_EQ(port.Packets[129][2], 0);
    EXPECT_EQ(port.Packets[129][3], 129);
    EXPECT_EQ(rec.Progress.back(), 100);
}

TEST(FloorTile, RefusalsAndFailuresSendNothingMore)
{
    std::string error;
    TRecorded rec;
    {
        std::vector<uint8_t> image(2000, 0);
        TFakePort port;
        TTileSender s;
        Record(s, rec);
        EXPECT_EQ(s.Send(image, port, {}, error), TTileSendResult::TooSmall);
        EXPECT_EQ(port.Opens, 0);
        // A refused image is left unstamped.
        EXPECT_EQ(image, std::vector<uint8_t>(2000, 0));
    }
    {
        // Exactly one packet: there is no byte 2048 to stamp.
        std::vector<uint8_t> image(2048, 0);
        TFakePort port;
        TTileSender s;
        Record(s, rec);
        EXPECT_EQ(s.Send(image, port, {0, 0, 9}, error), TTileSendResult::Sent);
        ASSERT_EQ(port.Packets.size(), 1u);
        EXPECT_EQ(image.size(), 2048u);
    }
    {
        std::vector<uint8_t> image(4096, 0);
        TFakePort port;
        port.OpenFails = true;
        TTileSender s;
        Record(s, rec);
        EXPECT_EQ(s.Send(image, port, {}, error), TTileSendResult::OpenFailed);
        EXPECT_EQ(error, "No such file or directory");
        EXPECT_TRUE(port.Packets.empty());
    }
    {
        std::vector<uint8_t> image(5 * 2048, 0);
        TFakePort port;
        // The third write fails; the two packets before it are kept and the port is closed
        // afterwards.
        port.FailWriteAt = 2;
        TTileSender s;
        Record(s, rec);
        EXPECT_EQ(s.Send(image, port, {}, error), TTileSendResult::WriteFailed);
        EXPECT_EQ(error, "Input/output error");
        EXPECT_EQ(port.Packets.size(), 2u);
        EXPECT_FALSE(port.IsOpen);
    }
    {
        std::vector<uint8_t> image(5 * 2048, 0);
        TFakePort port;
        TTileSender s;
        // Cancelling from inside the first delay stops the send after one packet.
        s.Delay = [&s](int32_t) { s.Cancel(); };
        EXPECT_EQ(s.Send(image, port, {}, error), TTileSendResult::Cancelled);
        EXPECT_EQ(port.Packets.size(), 1u);
        EXPECT_FALSE(port.IsOpen);
    }
}

TEST(FloorTile, ImageSizeLimits)
{
    struct Case {
        int64_t size;
        TTileSendResult result;
    } cases[] = {
        {0, TTileSendResult::TooSmall},
        {2047, TTileSendResult::TooSmall},
        {2048, TTileSendResult::Sent},
        {TileMaxImageSize, TTileSendResult::Sent},
        {TileMaxImageSize + 1, TTileSendResult::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTileSender::CheckImageSize(c.size), c.result) << c.size;

    fs::path big = fs::path(UserDataDir()) / "big.bin";
    {
        std::ofstream f(big, std::ios::binary);
    }
    fs::resize_file(big, uintmax_t(TileMaxImageSize) + 1);  // sparse: nothing is read
    std::vector<uint8_t> image;
    std::string error;
    // LoadImage must refuse the oversized file by its size alone and leave image empty.
    EXPECT_EQ(TTileSender::LoadImage(big.string(), image, error), TTileSendResult::TooLarge);
    EXPECT_TRUE(image.empty());
    fs::remove(big);
    // Once the file is removed, the same path gives ReadFailed with a message set.
    EXPECT_EQ(TTileSender::LoadImage(big.string(), image, error), TTileSendResult::ReadFailed);
    EXPECT_FALSE(error.empty());

    {
        std::ofstream f(big, std::ios::binary);
        f << std::string(3000, 'x');
    }
    // A 3000-byte file, between the limits, loads whole and reports Sent.
    EXPECT_EQ(TTileSender::LoadImage(big.string(), image, error), TTileSendResult::Sent);
    EXPECT_EQ(image.size(), 3000u);
}
