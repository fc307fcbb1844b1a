// libFuzzer target over the small files: the SD card's schedule "PLAY.LST",
// the LED type file and the settings trailer behind a player program. Input
// byte 0 picks the reader (modulo 3); the rest is the file. A schedule gives
// every whole record and shows each one; an LED type file either raises its
// format error or gives pins that save and load again the same; a trailer is
// either refused or leaves the stream behind its settings.
#include <filesystem>

#include "FuzzSupport.h"
#include "shell/PlayerExe.h"
#include "wiring/LEDTypeUnit.h"
#include "wiring/PlayListUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

void ReadPlayList(const Bytes& In)
{
    MemFile file(In);
    const std::vector<TTimeRec> records = LoadPlayList(file.Path());
    if (records.size() != In.size() / TTimeRec::Size)
        Fail("the schedule did not give every whole record");
    for (size_t i = 0; i < records.size(); ++i)
        TimeRecCells(records[i], int32_t(i + 1));
}

void ReadLEDType(const Bytes& In)
{
    MemFile file(In);
    std::vector<int32_t> pins;
    try {
        pins = LoadLEDTypeFile(file.Path());
    } catch (const ELEDTypeFormat&) {
        return;
    }
    if (pins.size() > size_t(LEDTypeMaxPins))
        Fail("an LED type file gave more pins than it can hold");
    const std::string saved = ScratchHome() + "/default.qdp";
    SaveLEDTypeFile(saved, pins);
    if (LoadLEDTypeFile(saved) != pins)
        Fail("LED type pins do not load back the same");
}

void ReadTrailer(const Bytes& In)
{
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    int32_t language = -1;
    if (ReadPlayerTrailer(s, &language) && (s.Position() < 8 || s.Position() > int64_t(In.size())))
        Fail("a player trailer left the stream outside its settings");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-small-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Bytes in(data + 1, data + size);
    switch (data[0] % 3) {
    case 0: ReadPlayList(in); break;
    case 1: ReadLEDType(in); break;
    default: ReadTrailer(in); break;
    }
    return 0;
}
