/*
 * Names the 48 colour channels, maps a name to its index, writes and reads a control chip's
 * pin-map file, and inverts a pin map. The file is an 8-byte header (magic, 16-bit pin count, a
 * zero word) followed by one 32-bit channel index per pin. Saving builds that image in memory and
 * hands it whole to ReplaceFileContents; loading copies at most the largest legal image into
 * memory before checking it.
 */
#include "wiring/LEDTypeUnit.h"

#include "platform/Classes.h"
#include "platform/FileReplace.h"

namespace glimora {

const std::vector<std::string>& LEDChannelNames()
{
    // Built once on first use, group by group, so R1, G1, B1 take indices 0, 1, 2 and B16 takes
    // 47.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int group = 1; group <= 16; ++group)
            for (char c : {'R', 'G', 'B'})
                n.push_back(c + std::to_string(group));
        return n;
    }();
    return names;
}

int32_t LEDChannelIndex(std::string_view Name)
{
    const auto& names = LEDChannelNames();
    // An exact, case-sensitive linear search over 48 names: "G2" gives 4, "g2" gives -1.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == Name)
            return int32_t(i);
    return -1;
}

void SaveLEDTypeFile(const std::string& FileName, std::span<const int32_t> Pins)
{
    if (Pins.size() > size_t(LEDTypeMaxPins))
        throw EWriteError("Too many pins: " + std::to_string(Pins.size()));
    TMemoryStream s;
    s.WriteUInt32(LEDTypeMagic);
    s.WriteUInt16(uint16_t(Pins.size()));
    s.WriteUInt16(0);
    for (int32_t p : Pins)
        s.WriteInt32(p);
    ReplaceFileContents(FileName, s.Memory(), size_t(s.Size()));
}

std::vector<int32_t> LoadLEDTypeFile(const std::string& FileName)
{
    // Only the header and the pins it counts are read: whatever the file's
    // size, no more than the largest type is taken in.
    TMemoryStream s;
    {
        TFileStream f(FileName, fmOpenRead);
        // Header of 8 bytes plus 4 bytes for each of at most 65535 pins; any longer file is cut
        // here.
        std::vector<uint8_t> bytes(8 + size_t(LEDTypeMaxPins) * 4);
        int64_t got = 0;
        // Read may return fewer bytes than asked, so it is repeated until the buffer is full or
        // the file ends.
        while (got < int64_t(bytes.size())) {
            const int64_t n = f.Read(bytes.data() + got, int64_t(bytes.size()) - got);
            if (n <= 0)
                break;
            got += n;
        }
        s.WriteBuffer(bytes.data(), got);
        s.SetPosition(0);
    }
    if (s.Size() < 8 || s.ReadUInt32() != LEDTypeMagic)
        throw ELEDTypeFormat("Not an LED type file");
    uint16_t n = s.ReadUInt16();
    s.ReadUInt16();
    if (s.Remaining() < int64_t(n) * 4)
        throw ELEDTypeFormat("LED type file is truncated");
    std::vector<int32_t> pins(n);
    for (int32_t& p : pins)
        p = s.ReadInt32();
    return pins;
}

std::vector<int32_t> ReversePins(std::span<const int32_t> Pins)
{
    std::vector<int32_t> reversed(Pins.size(), -1);
    for (size_t i = 0; i < Pins.size(); ++i)
        if (Pins[i] >= 0 && size_t(Pins[i]) < Pins.size())
            reversed[size_t(Pins[i])] = int32_t(i);
    return reversed;
}

}  // namespace glimora
