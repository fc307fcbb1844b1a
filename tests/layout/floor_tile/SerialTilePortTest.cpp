/*
 * Tests for the serial tile sender and port over a pseudo-terminal: an image is sent as whole
 * packets, and a port that cannot open reports why. Each packet starts with 'Q', 'D', 0, its index
 * and 0x08 0x00, then carries TileDataSize image bytes, and ends with a checksum byte. The
 * checksum is the 8-bit wrapping sum of every earlier byte in the packet.
 */
#include <gtest/gtest.h>

#include <thread>

#include "PtyPair.h"
#include "layout/floor_tile/SerialTilePort.h"

using namespace glimora;

TEST(SerialTilePort, AnImageArrivesAsWholePacketsOverAPty)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ready());
    std::vector<uint8_t> image(5000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 1);

    std::vector<uint8_t> got;
    // After two packets, a further 200 ms read checks that nothing else arrives.
    std::thread reader([&] {
        got = pty.ReadMaster(2 * TilePacketSize, 5000);
        std::vector<uint8_t> more = pty.ReadMaster(1, 200);
        got.insert(got.end(), more.begin(), more.end());
    });
    TSerialTilePort port(pty.Name());
    TTileSender sender;
    // A no-op delay keeps the send from waiting between packets.
    sender.Delay = [](int32_t) {};
    std::string error;
    TTileSendResult result = sender.Send(image, port, {10, 100, 0x5A}, error);
    reader.join();
    ASSERT_EQ(result, TTileSendResult::Sent) << error;

    ASSERT_EQ(got.size(), 2 * TilePacketSize);  // the last 904 bytes stay behind
    for (size_t p = 0; p < 2; ++p) {
        const uint8_t* packet = got.data() + p * TilePacketSize;
        EXPECT_EQ(packet[0], 'Q');
        EXPECT_EQ(packet[1], 'D');
        EXPECT_EQ(packet[2], 0);
        EXPECT_EQ(packet[3], p);
        EXPECT_EQ(packet[4], 0x08);
        EXPECT_EQ(packet[5], 0x00);
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < TilePacketSize; ++i)
            sum = uint8_t(sum + packet[i]);
        EXPECT_EQ(packet[TilePacketSize - 1], sum) << p;
        for (size_t i = 0; i < TileDataSize; ++i) {
            // The option 0x5A replaces the first data byte of packet 1; every other byte is the
            // image byte at the same offset.
            uint8_t want = i == 0 && p == 1 ? 0x5A : uint8_t((p * TileDataSize + i) * 7 + 1);
            ASSERT_EQ(packet[TileHeaderSize + i], want) << p << " " << i;
        }
    }
}

TEST(SerialTilePort, APortThatWillNotOpenSaysWhy)
{
    TSerialTilePort port("/nonexistent/ttyNone");
    std::string error;
    EXPECT_FALSE(port.Open(error));
    EXPECT_FALSE(error.empty());
    // A write after a failed open also fails.
    EXPECT_FALSE(port.Write(std::vector<uint8_t>(3), error));
}
