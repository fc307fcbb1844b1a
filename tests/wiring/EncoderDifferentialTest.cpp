// The fast encoders against their plain reference forms, on random ports,
// lamps, codes, section kinds, channel modes, copy directions, pin maps and
// pin sets (seeded, so a failure repeats).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/SysUtils.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// Indexes the list with Random(size), so a value listed twice, like 0 in the channel-mode and
// copy-direction lists, comes up twice as often; the list must not be empty.
int Pick(std::initializer_list<int> values)
{
    return *(values.begin() + Random(int32_t(values.size())));
}

// One draw in twenty each gives NaN, a value far out of range, a whole number up to five cells
// outside, the gap between the last cell and the edge, or a half step; the rest fall anywhere from
// three cells before to three cells after the bitmap.
float RandomCoordinate(int32_t size)
{
    switch (Random(20)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return Random(2) ? std::numeric_limits<float>::infinity() : -1e9f;
    case 2: return float(Random(size + 10) - 5);                  // whole, inside or just outside
    case 3: return float(size) - 0.5f;                            // between the last cell and the edge
    case 4: return float(Random(size + 4) - 2) + 0.5f;            // halves
    default: return float(RandomFloat() * (size + 6) - 3);        // anywhere around the bitmap
    }
}

// Seven draws in ten give -1; the rest give short runs from 32 and from 1024, codes 0 to 15, or a
// few fixed values, among them a negative one and the int maximum.
int32_t RandomCode()
{
    switch (Random(10)) {
    case 0: return 32 + Random(6);
    case 1: return 1024 + Random(16);
    case 2: return Random(16);
    case 3: return Pick({1024 + 32 + 1, 0x7FFFFFFF, -2, 64, 2048 + 3});
    default: return -1;
    }
}

// One to twelve entries, mostly 0 to 19; one entry in ten is negative or far too large.
TIntegerArray RandomPinMap()
{
    TIntegerArray map(size_t(1 + Random(12)));
    for (int32_t& e : map)
        e = Random(10) == 0 ? Pick({-1, -2, -3, 0x7FFFFFFF, 5000}) : Random(20);
    return map;
}

// Clears first because the same list is refilled every round; builds up to four sets, each with up
// to four pixels and up to thirteen pins, with 255 as one pin in eight.
void RandomPinSets(TRGBDatas& sets)
{
    sets.Clear();
    const int n = Random(5);
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<TRGBData>();
        s->PixelCount = uint16_t(Random(5));
        s->PinMap.resize(size_t(Random(14)));
        for (uint8_t& e : s->PinMap)
            e = Random(8) == 0 ? 255 : uint8_t(Random(20));
        sets.Add(std::move(s));
    }
}

void RandomSettings(TCom& c)
{
    // One port in three takes its colour order from RandomCode, which may lie far outside 0 to 7.
    c.FColorOrder = Random(3) == 0 ? RandomCode() : Random(8);
    if (c.FColorOrder == -1)
        c.FColorOrder = 0;
    c.FInvert = Random(2);
    c.FWPosition = Random(6);
    c.FWhiteMode = Random(4);
    c.FChannelMode = uint8_t(Pick({0, 0, 1, 2, 3, 4, 5}));
    c.FCopyDirection = uint8_t(Pick({0, 0, 1, 2, 3}));
    c.FGamma = Random(3) == 0;
    c.FExactSampling = Random(2);
    c.FBrightness = uint8_t(Random(4) == 0 ? Random(121) : 100);
    c.FCurveGamma = uint8_t(Random(40));
    c.FCurveLow = uint8_t(Random(3) == 0 ? Random(256) : 0);
    c.FCurveHigh = uint8_t(Random(3) == 0 ? Random(256) : 255);
    // The else branch draws again only when the first draw fails, so the number of draws varies;
    // Settings still keeps both ports in step by replaying the seed.
    if (Random(3) == 0)
        c.SetPinMap(RandomPinMap());
    else if (Random(4) == 0)
        c.SetPinMap({});
}

// Twin ports: the same lamps and settings, one for each form.
struct TTwins {
    // Both ports get the same capacity, lamps and settings, so any difference in their buffers
    // comes from the encoders.
    TCom Plain, Fast;

    void Build(int32_t w, int32_t h)
    {
        const int32_t capacity = Pick({0, 1, 7, 64, 512, 600});
        // Up to one and a half times the capacity plus five, so lamp counts both below and above
        // the capacity are tried.
        const int lamps = Random(capacity + capacity / 2 + 6);
        for (TCom* c : {&Plain, &Fast})
            c->FCapacity = capacity;
        for (int i = 0; i < lamps; ++i) {
            TLnfData p;
            p.FExactX = RandomCoordinate(w);
            p.FExactY = RandomCoordinate(h);
            p.FCellX = Random(w + 6) - 3;
            p.FCellY = Random(h + 6) - 3;
            p.FCode = RandomCode();
            for (TCom* c : {&Plain, &Fast}) {
                // Each port gets its own copy of the lamp, so the two never share an object.
                auto* q = new TLnfData(p);
                c->Add(q);
            }
        }
    }

    void Settings()
    {
        // Both draws start from the same seed, so the ports get identical settings, and the
        // generator then continues from the state left by the second draw.
        const int32_t seed = RandSeed;
        RandomSettings(Plain);
        RandSeed = seed;
        RandomSettings(Fast);
    }
};

}  // namespace

TEST(EncoderDifferential, ExactEncoderMatchesReference)
{
    // A fixed seed makes every round and frame repeat, so the round number printed on failure
    // finds it again.
    RandSeed = 20240611;
    TRGBDatas sets;
    for (int round = 0; round < 1500; ++round) {
        RandomPinSets(sets);
        // ActivePinSets is global: one round in five clears it to test encoding without pin sets,
        // and it is reset at the end because sets goes out of scope.
        ActivePinSets = Random(5) == 0 ? nullptr : &sets;
        const int32_t w = Random(24), h = Random(18);
        TTwins t;
        t.Build(w, h);
        // Several frames on the same ports: settings change between them, and
        // the pin map's group size stays from the first call that made it.
        for (int frame = 0; frame < 3; ++frame) {
            const int sections = Random(6);
            std::vector<TBitmap32> bitmaps(static_cast<size_t>(sections));
            TBitmapArray pointers;
            TArrayofPixelRGBType kinds;
            for (TBitmap32& b : bitmaps) {
                b.SetSize(Random(3) == 0 ? w + Random(5) : w, h);
                for (int32_t i = 0; i < b.Width() * b.Height(); ++i)
                    b.Bits()[i] = TColor32(Random(0x7FFFFFFF)) * 2 + TColor32(Random(2));
                // One section in twelve is null, and kind 7, outside 0 to 3, comes up one time in
                // ten.
                pointers.push_back(Random(12) == 0 ? nullptr : &b);
                kinds.push_back(TPixelRGBType(Random(10) == 0 ? 7 : Random(4)));
            }
            t.Settings();
            t.Plain.EncodeSectionsExactReference(pointers, kinds, {});
            t.Fast.EncodeSectionsExact(pointers, kinds, {});
            ASSERT_EQ(t.Plain.FBuffer, t.Fast.FBuffer) << "round " << round << " frame " << frame;
            ASSERT_EQ(t.Plain.FGroupSize, t.Fast.FGroupSize) << "round " << round;
        }
    }
    ActivePinSets = nullptr;
}

TEST(EncoderDifferential, CellEncodersMatchReference)
{
    RandSeed = 7051;
    for (int round = 0; round < 1500; ++round) {
        const int32_t w = Random(24), h = Random(18);
        TTwins t;
        t.Build(w, h);
        for (int frame = 0; frame < 3; ++frame) {
            const int sections = Random(5);
            std::vector<std::unique_ptr<TFrameData>> frames;
            TArrayofFrameData pointers;
            TArrayofPixelRGBType kinds;
            for (int s = 0; s < sections; ++s) {
                switch (Random(8)) {
                case 0: frames.emplace_back(TFrameData::CreateEx(h, w, false)); break;  // no pixels attached
                case 1: frames.emplace_back(nullptr); break;
                default: frames.emplace_back(std::make_unique<TFrameData>(h + Random(3), w)); break;
                }
                if (TFrameData* f = frames.back().get()) {
                    if (Random(4) == 0)
                        f->SetPixelMode(0);
                    // Only frames with pixels are filled; the frame built without pixels keeps
                    // null Bits.
                    if (f->Bits != nullptr)
                        for (size_t i = 0; i < f->ByteSize(); ++i)
                            f->Bits[i] = uint8_t(Random(256));
                }
                pointers.push_back(frames.back().get());
                kinds.push_back(TPixelRGBType(Random(10) == 0 ? 5 : Random(4)));
            }
            t.Settings();
            t.Plain.EncodeSectionsReference(pointers, kinds, {});
            t.Fast.EncodeSections(pointers, kinds, {});
            ASSERT_EQ(t.Plain.FBuffer, t.Fast.FBuffer) << "round " << round << " frame " << frame;
            // The single-frame encoders are compared only when the first section is non-null, on
            // the same ports and settings.
            if (sections > 0 && pointers[0] != nullptr) {
                t.Plain.EncodeFrameReference(*pointers[0]);
                t.Fast.EncodeFrame(*pointers[0]);
                ASSERT_EQ(t.Plain.FBuffer, t.Fast.FBuffer) << "round " << round << " frame " << frame;
            }
            ASSERT_EQ(t.Plain.FGroupSize, t.Fast.FGroupSize) << "round " << round;
        }
    }
}
