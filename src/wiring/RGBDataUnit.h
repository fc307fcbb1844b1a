// Pin sets: named descriptions of how the output pins of a control chip are
// fed from the colour bytes of a group of lamps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

namespace glimora {

class TRGBData {
public:
    TRGBData() = default;

    uint16_t PixelCount = 1;       // lamps one group of pins drives
    std::vector<uint8_t> PinMap;   // per pin: index of the group's colour byte; 255 = always off
    std::string PinText;           // as typed
    std::string Name;

    int32_t PinCount() const { return int32_t(PinMap.size()); }

    // Strings go as a 16-bit byte count and their code page 936 bytes.
    void SaveToStream(TStream& Stream) const;
    // A damaged record raises EReadError and leaves the set as it was.
    void LoadFromStream(TStream& Stream);
};

class TRGBDatas {
public:
    TRGBDatas() = default;
    TRGBDatas(const TRGBDatas&) = delete;
    TRGBDatas& operator=(const TRGBDatas&) = delete;
    TRGBDatas(TRGBDatas&&) = default;
    TRGBDatas& operator=(TRGBDatas&&) = default;

    int32_t Count() const { return int32_t(FSets.size()); }
    // Raises EListError for an index outside the list.
    TRGBData* Items(int32_t Index) const;
    // Takes ownership; a second set of an existing name is kept beside the first.
    void Add(std::unique_ptr<TRGBData> Set);
    void Delete(const std::string& Name);
    // Letter case is ignored; of two sets of one name the first is found.
    TRGBData* Find(const std::string& Name) const;
    const std::vector<std::string>& Names() const { return FNames; }
    void Clear();

    // An empty list writes nothing at all, so it must end whatever holds it.
    void SaveToStream(TStream& Stream) const;
    // Replaces the sets by the stored ones; a damaged list raises EReadError
    // and leaves the sets as they were.
    void LoadFromStream(TStream& Stream);

private:
    void RebuildNames();

    std::vector<std::unique_ptr<TRGBData>> FSets;
    std::vector<std::string> FNames;
};

}  // namespace glimora
