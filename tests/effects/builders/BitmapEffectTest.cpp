// Two pictures and a transition between them: loading, the frame rule and
// the step bookkeeping.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <fstream>
#include <set>
#include <string_view>

#include "data/frames/FrameDataStreams.h"
#include "effects/transitions/Effect.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "FreshHome.h"

using namespace glimora;

namespace {

// Joins a fixture picture's name to the GLIMORA_FIXTURES directory given at build time.
std::string Picture(const std::string& name) { return std::string(GLIMORA_FIXTURES) + "/pictures/" + name; }

// The colours make_pictures.py writes.
TColor32 Rgb(int x, int y) { return Color32(uint8_t(x * 30), uint8_t(y * 40), uint8_t(200 - x * 10)); }

// Hashes the raw pixel bytes, four per pixel, so many frames can be compared by value without
// keeping copies of them; equal hashes are taken as equal frames.
size_t Hash(const TBitmap32& f)
{
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(f.Bits()), size_t(f.Width() * f.Height() * 4)));
}

// Copies every pixel into a vector so gtest compares whole frames and prints where they differ.
std::vector<TColor32> Pixels(const TBitmap32& b) { return std::vector<TColor32>(b.Bits(), b.Bits() + b.Width() * b.Height()); }

// An effect of the fixtures' size, showing a flat from-picture.
std::unique_ptr<TBitmapEffect> Effect8x6(int steps, int increment)
{
    // Steps are set before the increment because the increment is limited by the step count
    // already in place; with the default 200 steps an increment of 5 would stay 5 even for a
    // one-step effect.
    auto e = std::make_unique<TBitmapEffect>();
    e->SetSteps(steps);
    e->SetIncrement(uint16_t(increment));
    e->SetSize(8, 6);
    return e;
}

}  // namespace

TEST(BitmapEffect, StartsAsDocumented)
{
    TBitmapEffect e;
    EXPECT_EQ(e.Steps(), 200);
    EXPECT_EQ(e.Increment(), 4);
    EXPECT_EQ(e.EffectIndex(), 1);
    EXPECT_EQ(e.Width(), 100);
    EXPECT_EQ(e.Area(), Rect(0, 0, 100, 100));
    // Frame count is steps divided by increment: 200 / 4 = 50.
    EXPECT_EQ(e.FrameCount(), 50);
    // All three bitmaps start 100 x 100 and opaque black, alpha byte included.
    for (const TBitmap32* b : {&e.FromBitmap(), &e.ToBitmap(), &e.Output()}) {
        EXPECT_EQ(b->Width(), 100);
        EXPECT_EQ(b->Pixel(99, 99), 0xFF000000u);
    }
    const auto& t = TransitionTable();
    EXPECT_EQ(t[1].Name, "静止");
    EXPECT_EQ(t[10].Name, "淡入淡出");
    EXPECT_EQ(t[20].Name, "左上角覆盖(斜角)");
    EXPECT_EQ(t[47].Name, "椭圆收缩");
    // Entries 1 through TransitionCount must all have a procedure; entry 0 is not checked.
    for (int i = 1; i <= TransitionCount; ++i)
        EXPECT_NE(t[size_t(i)].Proc, nullptr) << i;
    // Some entries share the procedure looked up by a numeric code, so these pairs must be the
    // same function.
    EXPECT_EQ(t[10].Proc, FindTransitionProcedure(118));
    EXPECT_EQ(t[28].Proc, FindTransitionProcedure(144));
    EXPECT_EQ(t[29].Proc, FindTransitionProcedure(143));
}

TEST(BitmapEffect, StepsIncrementsAndTheLastFrame)
{
    auto e = Effect8x6(200, 4);
    e->LoadFromFile(Picture("rgb.bmp"));
    EXPECT_EQ(e->FrameCount(), 50);
    // Only one picture is loaded, so frame 0 shows the from-picture, which is still the black
    // start.
    EXPECT_EQ(Pixels(e->GetFrame(0)), std::vector<TColor32>(48, 0xFF000000));
    e->GetFrame(25);
    // Frame 25 at increment 4 gives progress 25 x 4 = 100 of 200 steps.
    EXPECT_EQ(e->Progress(), 100);
    // Frame 50 is the last one and equals the to-picture; index 9 is pixel (1, 1), since 1 x 8 + 1
    // = 9.
    const auto last = Pixels(e->GetFrame(50));
    EXPECT_EQ(last, Pixels(e->ToBitmap()));
    EXPECT_EQ(last[9], Rgb(1, 1));
    // Frame 51 would be progress 204, which stops at the 200 steps, and the output stays the last
    // frame.
    e->GetFrame(51);
    EXPECT_EQ(e->Progress(), 200);
    EXPECT_EQ(Pixels(e->Output()), last);

    struct Case {
        int steps, value, want, frames;
    } cases[] = {{200, 0, 1, 200}, {200, 300, 199, 1}, {1, 5, 1, 1}, {200, 7, 7, 28}};
    for (const Case& c : cases) {
        auto f = Effect8x6(c.steps, c.value);
        EXPECT_EQ(f->Increment(), c.want) << c.steps << " " << c.value;
        EXPECT_EQ(f->FrameCount(), c.frames);
    }

    e->SetEffect(20);
    // 48 lies outside the table and is ignored, so 20 stays; 0 is accepted and means no
    // transition.
    e->SetEffect(48);
    EXPECT_EQ(e->EffectIndex(), 20);
    e->SetEffect(0);
    EXPECT_EQ(e->EffectIndex(), 0);
}

TEST(BitmapEffect, TheLongerSideAdvancesAndTheShorterKeepsTheProportion)
{
    for (TPoint size : {TPoint{100, 50}, TPoint{50, 100}}) {
        TBitmapEffect e;
        e.SetSize(size.X, size.Y);
        e.SetEffect(24);  // the to-picture from the top-left corner, ProgX x ProgY
        e.LoadFromFile(Picture("rgb.bmp"));
        // Progress 100 of 200 steps is half way: the longer side shows 50 of 100 pixels and the
        // shorter side 25 of 50, keeping the picture's proportion.
        e.SetProgress(100);
        int w = 0, h = 0;
        for (int x = 0; x < size.X; ++x)
            w += e.Output().Pixel(x, 0) != 0xFF000000;
        for (int y = 0; y < size.Y; ++y)
            h += e.Output().Pixel(0, y) != 0xFF000000;
        EXPECT_EQ((TPoint{w, h}), (size.X > size.Y ? TPoint{50, 25} : TPoint{25, 50}));
    }
}

TEST(BitmapEffect, WithoutATransitionOnlyTheLastFrameShowsTheNewPicture)
{
    auto e = Effect8x6(10, 1);
    e->SetEffect(0);
    e->LoadFromFile(Picture("rgb.bmp"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Pixels(e->GetFrame(i)), std::vector<TColor32>(48, 0xFF000000)) << i;
    EXPECT_EQ(e->GetFrame(10).Pixel(7, 5), Rgb(7, 5));
}

TEST(BitmapEffect, PicturesByNameAndColourType)
{
    struct Case {
        const char* File;
        TDrawMode Mode;
        TColor32 At11;
    } cases[] = {
        {"grey.png", TDrawMode::dmOpaque, Color32(31, 31, 31)},
        // A transparent colour is not shown: the pixel stays opaque.
        {"rgb_trns.png", TDrawMode::dmOpaque, Rgb(1, 1)},
        {"palette.png", TDrawMode::dmOpaque, 0xFF0000FF},
        {"grey_alpha.png", TDrawMode::dmBlend, 0x001E1E1E},
        {"half.png", TDrawMode::dmBlend, Rgb(1, 1) & 0x00FFFFFF},
        // Upper-case names are PNG pictures too, alpha and all.
        {"HALF.PNG", TDrawMode::dmBlend, Rgb(1, 1) & 0x00FFFFFF},
        {"rgb.bmp", TDrawMode::dmOpaque, Rgb(1, 1)},
    };
    for (const Case& c : cases) {
        auto e = Effect8x6(10, 1);
        e->LoadFromFile(Picture(c.File));
        EXPECT_EQ(e->ToBitmap().DrawMode, c.Mode) << c.File;
        EXPECT_EQ(e->ToBitmap().Pixel(1, 1), c.At11) << c.File;
    }
    // ".png" before the real extension no longer sends a JPEG to the PNG reader.
    auto e = Effect8x6(10, 1);
    e->LoadFromFile(Picture("a.png.jpg"));
    const TColor32 c = e->ToBitmap().Pixel(4, 3);
    // JPEG is lossy, so the components are checked within 6 of the colours written.
    EXPECT_NEAR(RedComponent(c), 0x30, 6);
    EXPECT_NEAR(GreenComponent(c), 0x50, 6);
    EXPECT_NEAR(BlueComponent(c), 0xF0, 6);
    EXPECT_EQ(AlphaComponent(c), 0xFF);
    // The check goes by the last extension in any case; a bare ".png" counts, but "png" without
    // the dot does not.
    EXPECT_TRUE(IsPngFileName("x.PNG"));
    EXPECT_TRUE(IsPngFileName(".png"));
    EXPECT_FALSE(IsPngFileName("a.png.jpg"));
    EXPECT_FALSE(IsPngFileName("png"));
}

TEST(BitmapEffect, TheFromPictureShowsThroughATransparentHalf)
{
    auto e = Effect8x6(10, 1);
    e->LoadFromFile(Picture("grey.png"));
    e->SetEffect(19);  // revealed from the right
    e->LoadFromFile(Picture("half.png"));
    for (int i : {2, 5, 10}) {
        const TBitmap32& f = e->GetFrame(i);
        // First column the to-picture has reached at frame i of 10; at i = 5 it is 8 - 4 = 4, and
        // at i = 10 it is 0.
        const int from = 8 - MulDiv(8, i, 10);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // Left half clear: the grey picture stays; right half opaque.
                const TColor32 grey = Color32(uint8_t(x * 30 + y), uint8_t(x * 30 + y), uint8_t(x * 30 + y));
                // A pixel shows the new picture only where the reveal has passed and half.png is
                // opaque, that is x >= 4; elsewhere the grey value x x 30 + y shows through.
                ASSERT_EQ(f.Pixel(x, y), x >= 4 && x >= from ? Rgb(x, y) : grey) << i << ": " << x << "," << y;
            }
    }
}

TEST(BitmapEffect, LoadsShiftThePicturesAndBadFilesLeaveTheToPicture)
{
    auto e = Effect8x6(10, 1);
    e->LoadFromFile(Picture("rgb.bmp"));
    // Each load moves the to-picture into the from-picture, so grey (2, 1) = 2 x 30 + 1 = 61 is
    // now the to-picture.
    e->LoadFromFile(Picture("grey.png"));
    EXPECT_EQ(e->FromBitmap().Pixel(2, 1), Rgb(2, 1));
    EXPECT_EQ(e->ToBitmap().Pixel(2, 1), Color32(61, 61, 61));

    for (const char* bad : {"truncated.png", "missing.bmp", "missing.png", "make_pictures.py"}) {
        e->LoadFromFile(Picture("rgb.bmp"));
        EXPECT_THROW(e->LoadFromFile(Picture(bad)), Exception) << bad;
        // Before the first bad load the from-picture is grey, so these checks expect a failed load
        // to have moved the to-picture into the from-picture while keeping the to-picture itself.
        EXPECT_EQ(e->FromBitmap().Pixel(2, 1), Rgb(2, 1)) << bad;
        EXPECT_EQ(e->ToBitmap().Pixel(2, 1), Rgb(2, 1)) << bad;
    }
}

// A JPEG or BMP picture cut short is damaged, not a picture with its lost
// part filled in: the load says so in the user's language, the file named,
// and the to-picture stays. The same pictures whole load, also with bytes
// after a JPEG's end.
TEST(BitmapEffect, APictureCutShortIsToldAsDamaged)
{
    // Gives the test a directory of its own to write the pictures into.
    TFreshHome home;
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 0xFF));
    // Encodes the 64 x 64 gradient in the given Qt format in memory; a failed save is reported but
    // still returns the bytes.
    const auto bytesOf = [&](const char* Format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(picture.save(&buffer, Format)) << Format;
        return bytes;
    };
    const auto write = [&](const std::string& Name, const QByteArray& Bytes) {
        const std::string path = home.Dir() + "/" + Name;
        std::ofstream(path, std::ios::binary).write(Bytes.constData(), Bytes.size());
        return path;
    };
    const QByteArray jpeg = bytesOf("JPEG"), bmp = bytesOf("BMP");
    // tail.jpg has seven stray bytes after the JPEG data and must still load.
    const std::string whole[] = {write("whole.jpg", jpeg), write("tail.jpg", jpeg + QByteArray(7, 'x')),
                                 write("whole.bmp", bmp)};
    // The cut files lose half the JPEG, the last 40 bytes of the BMP, or only the JPEG's final
    // two-byte end marker.
    const std::string cut[] = {write("cut.jpg", jpeg.left(jpeg.size() / 2)), write("cut.bmp", bmp.left(bmp.size() - 40)),
                               write("head.jpg", jpeg.left(jpeg.size() - 2))};
    for (const std::string& file : whole) {
        auto e = Effect8x6(10, 1);
        EXPECT_NO_THROW(e->LoadFromFile(file)) << file;
    }
    for (const std::string& file : cut) {
        auto e = Effect8x6(10, 1);
        e->LoadFromFile(Picture("rgb.bmp"));
        try {
            e->LoadFromFile(file);
            ADD_FAILURE() << file << " was read";
        } catch (const Exception& x) {
            // The message is SPictureNotReadable in the user's language, with the file path filled
            // in.
            EXPECT_EQ(x.UserMessage().Text(), Format(LangStr(SPictureNotReadable), {file}));
        }
        EXPECT_EQ(e->ToBitmap().Pixel(2, 1), Rgb(2, 1)) << file;
    }
}

TEST(BitmapEffect, ALoadOrANewTransitionRendersAgainAtTheSameProgress)
{
    auto e = Effect8x6(10, 1);
    e->LoadFromFile(Picture("rgb.bmp"));
    e->GetFrame(10);
    e->LoadFromFile(Picture("grey.png"));
    // After frame 10 is shown, loading a new picture renders again at the same progress, so frame
    // 10 is now the grey picture.
    EXPECT_EQ(e->GetFrame(10).Pixel(2, 1), Color32(61, 61, 61));
    e->SetEffect(18);
    e->GetFrame(5);
    const auto left = Pixels(e->Output());
    // A new transition renders again at progress 5, so the frame must differ from the left-reveal
    // one.
    e->SetEffect(19);
    EXPECT_NE(Pixels(e->GetFrame(5)), left);
    e->SetSize(4, 3);
    EXPECT_EQ(e->GetFrame(5).Width(), 4);
    EXPECT_EQ(e->ToBitmap().Pixel(1, 1), Color32(62, 62, 62)) << "the to-picture survives a resize, scaled";
}

TEST(BitmapEffect, TransitionsOfDifferentLengthsDoNotDisturbEachOther)
{
    // Each entry is rendered twice over: once by an effect alone, and once in step with a second
    // effect of another length. Any state one effect left for the other would change the hashes.
    for (int entry : {10, 29, 38, 41}) {
        auto alone = [&](int steps) {
            TBitmapEffect e;
            e.SetSteps(steps);
            e.SetIncrement(1);
            e.SetSize(40, 30);
            e.SetEffect(uint8_t(entry));
            e.LoadFromFile(Picture("rgb.bmp"));
            std::vector<size_t> frames;
            for (int i = 0; i <= e.FrameCount(); ++i)
                frames.push_back(Hash(e.GetFrame(i)));
            return frames;
        };
        const auto a = alone(40), b = alone(200);
        TBitmapEffect ea, eb;
        for (auto [e, steps] : {std::pair{&ea, 40}, std::pair{&eb, 200}}) {
            e->SetSteps(steps);
            e->SetIncrement(1);
            e->SetSize(40, 30);
            e->SetEffect(uint8_t(entry));
            e->LoadFromFile(Picture("rgb.bmp"));
        }
        // ea has only frames 0 to 40, while eb goes on to 200.
        for (int i = 0; i <= 200; ++i) {
            if (i <= 40) {
                ASSERT_EQ(Hash(ea.GetFrame(i)), a[size_t(i)]) << entry << " at " << i;
            }
            ASSERT_EQ(Hash(eb.GetFrame(i)), b[size_t(i)]) << entry << " at " << i;
        }
    }
}

TEST(BitmapEffect, RandomTransitionsAreEntriesOneTo45)
{
    TBitmapEffect e;
    // A local seed makes the 2000 draws repeat on every run. They must cover exactly entries 1 to
    // 45, so 0 and any entry above 45, such as 47, are never chosen.
    int32_t seed = 7;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        e.RandomEffect([&](int32_t n) { return RandomFrom(seed, n); });
        seen.insert(e.EffectIndex());
    }
    EXPECT_EQ(seen.size(), 45u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 45);
}
