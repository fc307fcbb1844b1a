// libFuzzer target over the play-data stream of a show. Input byte 0 picks
// whether the rest is fed as it is or edits a sound stream made from bytes 1
// and 2. A load either raises an Exception or gives play data that saves,
// reloads and saves again to the same bytes.
#include "FuzzSupport.h"
#include "drawing/show/QxMovieUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

void Fill(TPlayData& d, uint8_t a, uint8_t b)
{
    for (int i = 0; i < a % 17; ++i)
        d.FPoints.push_back({float(i * 7 % 100), float(i * b % 80)});
    for (int w = 0; w < b % 4; ++w) {
        TFloatPointList line;
        for (int i = 0; i <= w + a % 5; ++i)
            line.push_back({float(i * 3), float(w * 11) + 0.5f});
        d.FLines.push_back(line);
    }
    for (int i = 0; i < (a >> 4) % 4; ++i) {
        d.FLabels.push_back(i & 1 ? "C1-P" + std::to_string(i) : std::string("\xB6\xCB\xBF\xDA"));
        d.FLabelPoints.push_back({float(i), float(b)});
    }
    d.FCellWidth = 1.0f + float(b % 9);
    d.FCellHeight = 2.0f;
    d.FRows = a % 11;
    d.FCols = b % 13;
    d.FDotRadius = 3;
    d.FKind = a & 1;
    d.FScale = 1.5f;
}

void Read(const Bytes& in)
{
    TPlayData d;
    try {
        Load(d, in);
    } catch (const Exception&) {
        return;
    }
    const Bytes first = Saved(d);
    TPlayData back;
    Load(back, first);
    CheckSame(first, Saved(back), "play data does not save back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0) {
        Read(Bytes(data + 1, data + size));
        return 0;
    }
    if (size < 3)
        return 0;
    TPlayData d;
    Fill(d, data[1], data[2]);
    Bytes s = Saved(d);
    Damage(s, data, size, 3);
    Read(s);
    return 0;
}
