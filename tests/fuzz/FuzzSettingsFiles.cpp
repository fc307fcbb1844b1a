// libFuzzer target over the small text files read at start-up: the settings
// file through every getter and into the wiring picture, and the chip table.
// Input byte 0 picks which (bit 0); the rest is the file. Every getter gives
// a number its dialog could have written, the picture stays within its
// bound, and the chip table either loads or raises its own error.
#include <cmath>

#include <QImage>

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "layout/files/LineFiles.h"
#include "platform/Settings.h"
#include "wiring/ChipTableUnit.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

void ReadSettings(const std::string& Home, const uint8_t* Data, size_t Size)
{
    const std::string file = Home + "/Glimora.ini";
    WriteInput(file, Data, Size);
    TSettings s(file);
    const float hv = s.GetHVScale();
    const int32_t scale = s.GetImgeScale(), layers = s.GetLayerCount(), id = s.GetLanguageID();
    if (!std::isfinite(hv) || !(hv > 0))
        Fail("HVScale is no positive number");
    if (scale < MinImgeScale || scale > MaxImgeScale || layers < MinLayerCount || layers > MaxLayerCount)
        Fail("a spin box setting outside its dialog's range");
    if (s.GetRGBChannel() > 7 || s.GetLevel() < 0 || s.GetLevel() > 1 || s.GetImage() < 0 || s.GetImage() > 1 ||
        id < -1 || id > 2)
        Fail("a setting outside the values the program writes");
    for (int n = -1; n <= 32; ++n)
        s.GetDataBuckFileBit(n);
    s.GetSculptAlign();
    s.GetMaxCounted();
    s.GetBigFile();
    s.GetEqualCircle();
    s.GetSculptJM();
    s.GetShowVantle();

    // The picture of a small layout at the file's scale; its lamps lie
    // where the input puts them, also off the grid.
    TLEDControlHelper model;
    auto* sd = new TSDControl;
    sd->SetControlType(4);
    model.AddController(sd);
    const int32_t cols = 1 + (Size > 0 ? Data[0] % 40 : 0), rows = 1 + (Size > 1 ? Data[1] % 30 : 0);
    model.SetGridSize(cols, rows, false);
    const size_t ports = sd->GetComs()->size();
    for (size_t i = 2; ports > 0 && i + 1 < Size && i < 40; i += 2) {
        auto* p = new TLnfData;
        p->FExactX = float(int8_t(Data[i])) * 1.5f;
        p->FExactY = float(int8_t(Data[i + 1]));
        sd->GetComs()->at(i % ports)->Add(p);
    }
    model.RebuildComs();
    const QImage image = DrawWiringPicture(model, scale);
    const int64_t s2 = WiringPictureScale(cols, rows, scale);
    if (image.width() != cols * s2 || image.height() != rows * s2 ||
        int64_t(image.width()) * image.height() > MaxWiringPicturePixels)
        Fail("the wiring picture is not its grid at the bounded scale");
}

void ReadChipTable(const std::string& Home, const uint8_t* Data, size_t Size)
{
    const std::string file = Home + "/CtrlType.ini";
    WriteInput(file, Data, Size);
    try {
        LoadChipTableFromFile(file);
    } catch (const EChipTableError&) {
        if (ChipCodeOfKey(ChipKeyOf("UCS1903")) != -1)
            Fail("a refused chip table left chips behind");
    }
    if (ChipCodeOfKey(0) != -1)
        Fail("key 0 names a chip");
    for (const std::string& line : ReadChipFileLines(file))
        for (const std::string& piece : SplitChipLine(line)) {
            const int64_t key = ChipKeyOf(piece);
            if (ChipCodeOfKey(key) == -1 && !ChipNameOfKey(key).empty())
                Fail("a chip with a name and no code");
        }
    FreeChipTable();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-settings-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& home = ScratchHome();
    if (size < 1)
        return 0;
    if (data[0] & 1)
        ReadChipTable(home, data + 1, size - 1);
    else
        ReadSettings(home, data + 1, size - 1);
    return 0;
}
