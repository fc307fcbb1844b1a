// The Flash import without a browser: the movie-header reader, the preview
// size, and the import run against players of our own whose pictures follow
// a clock the test moves.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

#include "BoundedTime.h"
#include "FakeFlashPlayer.h"
#include "FreshHome.h"
#include "HostileSwf.h"
#include "SwfWriter.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/flash_import/swfInputModel.h"

using namespace glimora;
using namespace swftest;
using namespace glimora::test;

namespace {

struct TFixture {
    TFreshHome Home;
    TWorld World;
    std::vector<int32_t> Delays;
    TswfInputModel M;
    TFixture()
        : M([this](const std::string&) {
              ++World.Made;
              return std::make_unique<TFakePlayer>(World);
          })
    {
        M.DelayFn = [this](int32_t Ms) {
            Delays.push_back(Ms);
            World.Ms += Ms;
        };
    }
    void Load(const TMovie& Movie, int32_t GW = 8, int32_t GH = 4)
    {
        M.SetLayoutSize(GW, GH);
        M.SetGridSize(GW, GH);
        M.LoadMovie(Write("m.swf", Movie));
    }
    std::string Write(const std::string& Name, const TMovie& Movie)
    {
        WriteFile(Home.Dir() + "/" + Name, MakeSwf(Movie));
        return Home.Dir() + "/" + Name;
    }
};

// The colour of pixel (0, 0) of frame I.
TColor32 FramePixel(TSection& S, int I)
{
    TBitmap32 b;
    FrameDataToBitmap32(b, *S.GetFrame(I));
    return b.Pixel(0, 0) | 0xFF000000u;
}

}  // namespace

TEST(SwfHeader, ReadsPlainZlibAndLzmaMovies)
{
    for (char kind : {'F', 'C', 'Z'}) {
        TMovie m;
        m.Compression = kind;
        const std::vector<uint8_t> bytes = MakeSwf(m);
        TSwfHeader h;
        ASSERT_TRUE(ReadSwfHeaderBytes(bytes, h)) << kind;
        EXPECT_EQ(h.Compression, kind);
        EXPECT_EQ(h.Version, 8);
        EXPECT_EQ(h.Width, 80);
        EXPECT_EQ(h.Height, 40);
        EXPECT_EQ(h.FrameRate, 25);
        EXPECT_EQ(h.FrameCount, 12);
    }
    // Only the whole number of the 8.8 rate counts; a rate of 0 waits a second.
    TMovie odd;
    odd.Rate = 0x0C80;  // 12.5
    odd.Frames = 3;
    TSwfHeader h;
    ASSERT_TRUE(ReadSwfHeaderBytes(MakeSwf(odd), h));
    EXPECT_EQ(h.FrameRate, 12);
    EXPECT_EQ(SwfFrameTime(0), 1000);
    EXPECT_EQ(SwfFrameTime(25), 40);
}

TEST(SwfHeader, RefusesTruncatedAndForeignInput)
{
    for (char kind : {'F', 'C', 'Z'}) {
        TMovie m;
        m.Compression = kind;
        const std::vector<uint8_t> bytes = MakeSwf(m);
        // Cut inside the header: eight bytes, the RECT, the rate, the count.
        for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(10), size_t(kind == 'F' ? 17 : 12)}) {
            TSwfHeader h;
            EXPECT_FALSE(ReadSwfHeaderBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), h))
                << kind << " cut at " << cut;
        }
    }
    TSwfHeader h;
    EXPECT_FALSE(ReadSwfHeaderBytes({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, h));
    std::vector<uint8_t> garbled = MakeSwf(TMovie{});
    garbled[0] = 'C';  // claims zlib, holds none
    EXPECT_FALSE(ReadSwfHeaderBytes(garbled, h));
    EXPECT_FALSE(ReadSwfHeader("/nonexistent/movie.swf", h));
}

TEST(SwfHeader, RefusesHeadsTheFileCannotHold)
{
    for (const THostileSwf& c : HostileSwfs()) {
        try {
            CheckSwfBytes(c.Bytes, c.Name);
            ADD_FAILURE() << c.Name << " was taken";
        } catch (const EFlashError& e) {
            EXPECT_EQ(e.UserMessage().Text(), c.Told(c.Name)) << c.Name << ": " << e.what();
        }
        TSwfHeader h;
        EXPECT_FALSE(ReadSwfHeaderBytes(c.Bytes, h)) << c.Name;
    }
    // Bytes after the stated end are no part of the movie.
    for (char kind : {'F', 'C', 'Z'}) {
        TMovie m;
        m.Compression = kind;
        std::vector<uint8_t> trailing = MakeSwf(m);
        trailing.insert(trailing.end(), 16, 0xAB);
        TSwfHeader h;
        EXPECT_TRUE(ReadSwfHeaderBytes(trailing, h)) << kind;
        EXPECT_EQ(h.FrameCount, 12);
    }
}

TEST(SwfHeader, AFileLargerThanTheLimitIsRefusedUnread)
{
    TFreshHome home;
    const std::string name = home.Dir() + "/huge.swf";
    std::vector<uint8_t> b = MakeSwf(TMovie{});
    SetLength(b, uint32_t(SwfSizeLimit + 1));
    WriteFile(name, b);
    // Sparse: nothing of it is ever on the disk.
    ASSERT_EQ(::truncate(name.c_str(), SwfSizeLimit + 1), 0);
    try {
        CheckSwfFile(name);
        ADD_FAILURE() << "taken";
    } catch (const EFlashError& e) {
        EXPECT_EQ(e.UserMessage().Text(), Format(LangStr(SSwfTooLarge), {name, SwfSizeLimit >> 20}));
    }
}

TEST(SwfInput, PreviewFitsTheGrid)
{
    struct Case {
        int32_t GW, GH;
        TPreviewSize Want;
    } cases[] = {{64, 32, {300, 150}}, {64, 16, {500, 125}}, {32, 32, {150, 150}}, {0, 7, {0, 7}}};
    for (const Case& c : cases)
        EXPECT_EQ(TswfInputModel::FitPreviewSize(c.GW, c.GH), c.Want) << c.GW << "x" << c.GH;
}

TEST(SwfInput, LoadSizesPlayersAndRange)
{
    TFixture f;
    f.Load(TMovie{}, 64, 32);
    EXPECT_EQ(f.M.Preview().Width(), 300);
    EXPECT_EQ(f.M.Preview().Height(), 150);
    EXPECT_EQ(f.M.Capture().Width(), 64);
    EXPECT_EQ(f.M.Capture().Height(), 32);
    EXPECT_EQ(f.M.FormHeight, 352);
    EXPECT_EQ(f.M.Se1, 0);
    EXPECT_EQ(f.M.Se2, 12);
    EXPECT_EQ(f.M.TrackMax, 12);
    EXPECT_EQ(f.M.FFrameTime, 40);
    EXPECT_FALSE(f.M.FSelfAnimating);

    // A movie the player cannot load counts as one frame in a fresh player.
    const int made = f.World.Made;
    f.World.LoadFails = true;
    f.M.LoadMovie(f.Write("bad.swf", TMovie{}));
    EXPECT_EQ(f.World.Made, made + 1);
    EXPECT_EQ(f.M.Se2, 1);
    EXPECT_EQ(f.M.PreviewRect, TswfInputModel::PreviewDesign);

    // A rate of 0 gives a second per frame rather than a division by zero.
    f.World.LoadFails = false;
    TMovie still;
    still.Frames = 1;
    still.Rate = 0;
    f.M.LoadMovie(f.Write("zero.swf", still));
    EXPECT_EQ(f.M.FFrameTime, 1000);
    EXPECT_TRUE(f.M.FSelfAnimating);
}

TEST(SwfInput, SelfAnimationComparesTwoOrThreeSnapshots)
{
    const TColor32 a = 0xFF102030, b = 0xFF405060;
    struct Case {
        std::vector<TColor32> Pictures;
        bool Want;
        int Snapshots;
    } cases[] = {
        {{a, b}, true, 2},        // A differs from B: no third look
        {{a, a, b}, true, 3},     // only C shows the movement
        {{a, a, a}, false, 3},    // still
    };
    for (const Case& c : cases) {
        TFixture f;
        f.Load(TMovie{});
        f.World.Script = c.Pictures;
        f.World.Snapshots = 0;
        f.Delays.clear();
        EXPECT_EQ(f.M.IsSelfAnimating(), c.Want);
        EXPECT_EQ(f.World.Snapshots, c.Snapshots);
        EXPECT_EQ(f.Delays, std::vector<int32_t>(size_t(c.Snapshots - 1), 100));
    }
}

TEST(SwfInput, SteppedImportTakesTheRange)
{
    TFixture f;
    f.Load(TMovie{});
    // The end bar was moved last: the capture player stands at 5, yet the
    // import starts at the range's start.
    f.M.TrackBar1Change(2);
    f.M.TrackBar2Change(5);
    TSectionCompress section;
    // A section of another codec than the import writes: its undo step
    // records it with its own.
    section.SetCodecKind(6);
    f.M.Import.TargetSection = &section;
    int undo = 0;
    int32_t undoKind = -1;
    f.M.Import.SaveUndo = true;
    f.M.Import.OnSaveUndo = [&] {
        ++undo;
        undoKind = section.CodecKind;
    };
    std::vector<int32_t> progress;
    f.World.Forwards = 0;
    const auto outcome = f.M.RunImport([&](int32_t P) { progress.push_back(P); });
    ASSERT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.Count, 4);
    ASSERT_EQ(section.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(FramePixel(section, i), Colour32(ColourOf(2 + i))) << i;
    EXPECT_EQ(f.World.Forwards, 2 * 4);  // both players, every frame
    EXPECT_EQ(undo, 1);
    EXPECT_EQ(undoKind, 6);
    EXPECT_FALSE(f.M.Import.SaveUndo);
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 25, 50, 75, 100}));
    EXPECT_FALSE(f.M.FSelfAnimating);

    // An end before the start imports nothing.
    f.M.Se1 = 6;
    f.M.Se2 = 5;
    EXPECT_FALSE(f.M.RunImport({}).Ran);
    EXPECT_EQ(section.Count(), 4);
}

TEST(SwfInput, OneFrameMoviesCountAndSample)
{
    // A still one-frame movie: se1 = se2 = 0 gives one frame.
    {
        TFixture f;
        TMovie still;
        still.Frames = 1;
        f.Load(still);
        f.M.Se2 = 0;
        TSectionCompress section;
        f.M.Import.TargetSection = &section;
        EXPECT_EQ(f.M.RunImport({}).Count, 1);
        EXPECT_EQ(section.Count(), 1);
    }
    // A self-animating one: se2 - se1 frames, a frame time apart, no stepping.
    {
        TFixture f;
        TMovie sprite;
        sprite.SpriteFrames = 6;
        f.Load(sprite);
        EXPECT_TRUE(f.M.FSelfAnimating);
        f.World.Animated = true;
        f.M.Se2 = 10;
        TSectionCompress section;
        f.M.Import.TargetSection = &section;
        f.Delays.clear();
        f.World.Forwards = 0;
        EXPECT_EQ(f.M.RunImport({}).Count, 10);
        ASSERT_EQ(section.Count(), 10);
        EXPECT_EQ(f.World.Forwards, 0);
        EXPECT_EQ(std::count(f.Delays.begin(), f.Delays.end(), 40), 10);
        EXPECT_NE(FramePixel(section, 0), FramePixel(section, 1));
        EXPECT_FALSE(f.M.FSelfAnimating);
    }
}

TEST(SwfInput, TrackBarsOfAOneFrameMovieMoveNothing)
{
    TFixture f;
    TMovie still;
    still.Frames = 1;
    f.Load(still);
    EXPECT_EQ(f.M.TrackMax, 0);
    EXPECT_TRUE(f.M.SpinUnbounded());
    const int gotos = f.World.Gotos;
    f.M.TrackBar1Change(3);
    f.M.TrackBar2Change(4);
    f.M.Se1Changed("2");
    EXPECT_EQ(f.World.Gotos, gotos);
    EXPECT_EQ(f.M.Se1, 0);
    EXPECT_EQ(f.M.Se2, 1);
}

TEST(SwfInput, AFailingPlayerLeavesTheSectionAsItWas)
{
    for (int mode : {0, 1, 2}) {
        TFixture f;
        f.Load(TMovie{});
        TSectionCompress section;
        for (int i = 0; i < 3; ++i) {
            auto* frame = new TFrameData(4, 8);
            frame->Fill(0x070707);
            section.AddFrame(frame);
        }
        f.M.Import.TargetSection = &section;
        f.M.Import.InsertMode = mode;
        f.M.Import.InsertPos = 1;
        int undo = 0, imported = 0;
        f.M.Import.SaveUndo = true;
        f.M.Import.OnSaveUndo = [&] { ++undo; };
        f.M.Import.OnImported = [&] { ++imported; };
        f.World.FailAfterSnapshots = f.World.Snapshots + 6;
        EXPECT_THROW(f.M.RunImport({}), EFlashError) << mode;
        EXPECT_EQ(section.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            TBitmap32 b;
            FrameDataToBitmap32(b, *section.GetFrame(i));
            EXPECT_EQ(b.Pixel(0, 0) & 0xFFFFFF, 0x070707u);
        }
        EXPECT_EQ(undo, 0);
        EXPECT_EQ(imported, 0);
        EXPECT_FALSE(f.M.Importing);
    }
}

TEST(SwfInput, GreyLayersTakeTheLuminanceInRed)
{
    TFixture f;
    f.Load(TMovie{});
    f.M.TrackBar1Change(3);
    f.M.TrackBar2Change(3);
    TSectionCompress section;
    section.PixelType = ptRW;
    f.M.Import.TargetSection = &section;
    ASSERT_EQ(f.M.RunImport({}).Count, 1);
    TFrameData* frame = section.GetFrame(0);
    const TRgb c = ColourOf(3);
    EXPECT_EQ(frame->Bits[2], uint8_t((61u * c.R + 174u * c.G + 21u * c.B) >> 8));
}

TEST(SwfInput, AStoppedImportAddsNothing)
{
    for (int stopAt : {1, 5}) {
        TFixture f;
        f.Load(TMovie{});
        TSectionCompress section;
        auto* frame = new TFrameData(4, 8);
        frame->Fill(0x070707);
        section.AddFrame(frame);
        f.M.Import.TargetSection = &section;
        int undo = 0, imported = 0;
        f.M.Import.SaveUndo = true;
        f.M.Import.OnSaveUndo = [&] { ++undo; };
        f.M.Import.OnImported = [&] { ++imported; };
        const int before = f.World.Snapshots;
        f.World.OnSnapshot = [&](int Shots) {
            if (Shots - before == stopAt)
                f.M.RequestStop();
        };
        f.World.Forwards = 0;
        const auto outcome = f.M.RunImport({});
        EXPECT_TRUE(outcome.Stopped) << stopAt;
        EXPECT_FALSE(outcome.Ran);
        // The loop ended at the next frame, not after the range.
        EXPECT_LT(f.World.Forwards, 2 * 12);
        EXPECT_EQ(section.Count(), 1);
        EXPECT_EQ(undo, 0);
        EXPECT_EQ(imported, 0);
        EXPECT_FALSE(f.M.Importing);
        // A stop asked while nothing runs is forgotten: the next import runs whole.
        f.World.OnSnapshot = {};
        f.M.RequestStop();
        EXPECT_EQ(f.M.RunImport({}).Count, 13);
        EXPECT_EQ(section.Count(), 14);
    }
}

namespace {

// A good movie whose body is mostly two-byte tags: a megabyte of tag heads
// that the check walks as it unpacks.
TMovie TinyTags(char Kind)
{
    TMovie m;
    m.Compression = Kind;
    m.FillerTags = 1u << 19;
    return m;
}

TSwfCheckTally Since(const TSwfCheckTally& Before)
{
    const TSwfCheckTally now = SwfCheckTally();
    return {now.Checks - Before.Checks, now.Unpacked - Before.Unpacked, now.PeakHeld};
}

}  // namespace

TEST(SwfCheck, EveryLoadChecksTheMovieOnceAsItUnpacksIt)
{
    for (char kind : {'F', 'C', 'Z'}) {
        TFixture f;
        f.Load(TMovie{});
        const std::vector<uint8_t> bytes = MakeSwf(TinyTags(kind));
        const uint64_t body = LengthOf(bytes) - 8;
        WriteFile(f.Home.Dir() + "/tiny.swf", bytes);
        // The dialog is reused: the owner sets the grid (the players take the
        // last movie again) and loads the next one, twice over.
        for (int load = 0; load < 2; ++load) {
            const TSwfCheckTally before = SwfCheckTally();
            f.M.SetGridSize(16, 8);
            ASSERT_TRUE(f.M.LoadMovie(f.Home.Dir() + "/tiny.swf")) << kind;
            f.M.SetGridSize(8, 4);
            const TSwfCheckTally after = Since(before);
            EXPECT_EQ(after.Checks, 1) << kind << " load " << load;
            EXPECT_EQ(after.Unpacked, body) << kind << " load " << load;
            EXPECT_EQ(f.M.Se2, 12) << kind;
        }
        // What a check holds: a piece of the body at a time and the zlib
        // window, never the unpacked movie (an LZMA decoder's dictionary is
        // as large as its stream asks, up to the movie's length).
        if (kind != 'Z') {
            EXPECT_LT(SwfCheckTally().PeakHeld, uint64_t(256) << 10) << kind;
        }
        EXPECT_GT(body, uint64_t(1) << 20);
    }
}

TEST(SwfCheck, AStoppedCheckChangesNothing)
{
    struct Case {
        const char* Name;
        TMovie Movie;
    } cases[] = {
        {"mid-way through a long body", TinyTags('C')},
        // The whole body is one piece: the stop comes after it, and counts.
        {"after the last piece", TMovie{.Frames = 3, .Url = {}, .Compression = 'C'}},
    };
    for (const Case& c : cases) {
        TFixture f;
        f.Load(TMovie{});
        const std::string first = f.M.Preview().Movie();
        const int loads = f.World.Loads;
        const std::string name = f.Write("next.swf", c.Movie);
        uint64_t stoppedAt = 0;
        f.M.CheckControl().OnPiece = [&](uint64_t Done) {
            if (stoppedAt == 0) {
                stoppedAt = Done;
                f.M.RequestStop();
            }
        };
        const TSwfCheckTally before = SwfCheckTally();
        EXPECT_FALSE(f.M.LoadMovie(name)) << c.Name;
        const TSwfCheckTally after = Since(before);
        EXPECT_EQ(after.Checks, 1) << c.Name;
        // The check ended at the piece after the stop.
        EXPECT_EQ(after.Unpacked, stoppedAt) << c.Name;
        EXPECT_FALSE(f.M.Checking());
        EXPECT_EQ(f.M.Preview().Movie(), first) << c.Name;
        EXPECT_EQ(f.M.Capture().Movie(), first) << c.Name;
        EXPECT_EQ(f.World.Loads, loads) << c.Name;
        EXPECT_EQ(f.M.Se2, 12) << c.Name;
        EXPECT_EQ(f.M.TrackMax, 12) << c.Name;
        // The stop is not kept for the next load.
        f.M.CheckControl().OnPiece = {};
        EXPECT_TRUE(f.M.LoadMovie(name)) << c.Name;
        EXPECT_EQ(f.M.Preview().Movie(), name);
    }
}

TEST(SwfCheck, ThePlayersGetTheBytesThatWereChecked)
{
    TFreshHome home;
    const std::string name = home.Dir() + "/m.swf";
    const std::vector<uint8_t> bytes = MakeSwf(TinyTags('C'));
    WriteFile(name, bytes);
    std::optional<TCheckedSwf> movie = ReadCheckedSwf(name);
    ASSERT_TRUE(movie.has_value());
    // The file changes after the check: the players still get what passed.
    WriteFile(name, {'G', 'I', 'F'});
    EXPECT_EQ(*movie->Bytes(), bytes);
    EXPECT_EQ(movie->Header().FrameCount, 12);
    EXPECT_EQ(movie->FileName(), name);
    // A refused file gives the same reason as the plain check.
    for (const THostileSwf& c : HostileSwfs()) {
        const std::string file = home.Dir() + "/" + c.Name;
        WriteFile(file, c.Bytes);
        try {
            ReadCheckedSwf(file);
            ADD_FAILURE() << c.Name << " was taken";
        } catch (const EFlashError& e) {
            EXPECT_EQ(e.UserMessage().Text(), c.Told(file)) << c.Name;
        }
    }
}

TEST(SwfCheck, AnLzmaDictionaryIsHeldToItsLimit)
{
    // An LZMA head may ask for a dictionary far past what the decoder may
    // hold: the check sets one up within its limit and counts what it held.
    // A good movie under such a head is taken; one that states 300 MiB and
    // ends long before is told short, not damaged. In a child, as what a
    // check held is counted for the whole process.
    const int code = RunWithinSeconds(20, [] {
        TFreshHome home;
        TMovie lzma;
        lzma.Compression = 'Z';
        std::vector<uint8_t> good = MakeSwf(lzma);
        const uint32_t length = LengthOf(good);
        for (size_t i = 13; i < 17; ++i)
            good[i] = 0xFF;
        WriteFile(home.Dir() + "/good.swf", good);
        const std::optional<TCheckedSwf> movie = ReadCheckedSwf(home.Dir() + "/good.swf");
        const bool taken = movie.has_value() && movie->Header().FrameCount == 12;
        std::vector<uint8_t> stated = good;
        SetLength(stated, 300u << 20);
        const std::string file = home.Dir() + "/stated.swf";
        WriteFile(file, stated);
        const THostileSwf expected{"stated.swf", stated, SSwfShorterThanStated, {300u << 20, length}};
        std::string told;
        try {
            ReadCheckedSwf(file);
        } catch (const EFlashError& e) {
            told = e.UserMessage().Text();
        }
        const uint64_t peak = SwfCheckTally().PeakHeld;
        std::fprintf(stderr, "taken %d, told \"%s\", held at most %llu bytes\n", int(taken), told.c_str(),
                     static_cast<unsigned long long>(peak));
        return taken && told == expected.Told(file) && peak <= uint64_t(160) << 20 ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(SwfCheck, AFileThatChangesWhileCheckedGivesOnlyWhatWasRead)
{
    // Another program writes the file while it is checked: what the players
    // get is what the check read, never bytes it did not see, and a file cut
    // short under the check is refused as the file now on disk is.
    TFreshHome home;
    const std::string name = home.Dir() + "/m.swf";
    for (char kind : {'F', 'C'}) {
        const std::vector<uint8_t> bytes = MakeSwf(TinyTags(kind));
        struct Case {
            const char* Name;
            std::function<void()> Change;
        } cases[] = {
            {"grows", [&] {
                 std::ofstream(name, std::ios::binary | std::ios::app) << std::string(100000, 'x');
             }},
            {"is cut short", [&] { ASSERT_EQ(::truncate(name.c_str(), off_t(bytes.size() / 2)), 0); }},
        };
        for (const Case& c : cases) {
            WriteFile(name, bytes);
            TSwfCheckControl control;
            bool changed = false;
            control.OnPiece = [&](uint64_t) {
                if (!changed)
                    c.Change();
                changed = true;
            };
            std::string told, toldNow;
            std::optional<TCheckedSwf> movie;
            try {
                movie = ReadCheckedSwf(name, &control);
            } catch (const EFlashError& e) {
                told = e.UserMessage().Text();
            }
            ASSERT_TRUE(changed) << kind << " " << c.Name;
            if (std::string(c.Name) == "grows") {
                ASSERT_TRUE(movie.has_value()) << kind << " " << told;
                EXPECT_EQ(*movie->Bytes(), bytes) << kind;
                continue;
            }
            // A packed body this small was read whole before the cut.
            if (movie.has_value()) {
                EXPECT_EQ(kind, 'C');
                EXPECT_EQ(*movie->Bytes(), bytes) << kind;
                continue;
            }
            try {
                ReadCheckedSwf(name);
            } catch (const EFlashError& e) {
                toldNow = e.UserMessage().Text();
            }
            EXPECT_FALSE(told.empty()) << kind;
            EXPECT_EQ(told, toldNow) << kind;
        }
    }
}

TEST(SwfCheck, AStopIsHeardWhileAPackedBodyGivesNothing)
{
    // A zlib body that opens with 2 MiB of empty blocks: the file is read
    // piece after piece before the first byte comes out. Left alone, the
    // movie is taken; stopped at the first piece it reports, the check ends
    // before any byte comes out.
    TFreshHome home;
    std::vector<uint8_t> plain = MakeSwf(TMovie{});
    std::vector<uint8_t> bytes(plain.begin(), plain.begin() + 8);
    bytes[0] = 'C';
    uLongf size = compressBound(uLong(plain.size() - 8));
    std::vector<uint8_t> z(size);
    ASSERT_EQ(compress2(z.data(), &size, plain.data() + 8, uLong(plain.size() - 8), 9), Z_OK);
    z.resize(size);
    bytes.insert(bytes.end(), z.begin(), z.begin() + 2);
    for (int i = 0; i < (2 << 20) / 5; ++i)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
    bytes.insert(bytes.end(), z.begin() + 2, z.end());
    const std::string name = home.Dir() + "/empty-blocks.swf";
    WriteFile(name, bytes);

    TSwfCheckTally before = SwfCheckTally();
    std::optional<TCheckedSwf> movie = ReadCheckedSwf(name);
    ASSERT_TRUE(movie.has_value());
    EXPECT_EQ(movie->Header().FrameCount, 12);
    EXPECT_EQ(Since(before).Unpacked, plain.size() - 8);

    TSwfCheckControl control;
    int pieces = 0;
    control.OnPiece = [&](uint64_t Done) {
        if (pieces++ == 0) {
            EXPECT_EQ(Done, 0u);
            control.Stop = true;
        }
    };
    before = SwfCheckTally();
    EXPECT_FALSE(ReadCheckedSwf(name, &control).has_value());
    EXPECT_EQ(Since(before).Unpacked, 0u);
    EXPECT_EQ(pieces, 1);
}
