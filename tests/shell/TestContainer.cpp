// The project container byte for byte, its round trip (also behind other
// bytes, as in a player program), and damaged containers, each of which must
// leave the show it was loaded into as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

#include "BoundedMemory.h"
#include "FreshHome.h"
#include "LampDotPicture.h"
#include "TestEnv.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "data/codecs/BlockCodecs.h"
#include "data/frames/StreamDecorators.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/Ticks.h"
#include "shell/fileMovie.h"

using namespace glimora;
using namespace glimora::test;

namespace {

Bytes Saved(TQXFile& File, size_t Prefix = 0)
{
    TMemoryStream m;
    for (size_t i = 0; i < Prefix; ++i)
        m.WriteByte(uint8_t(i * 7));
    File.SaveToStream(m);
    return StreamBytes(m);
}

Bytes SavedShow(TShowObjects& Show)
{
    TQXFile file;
    file.FShow = &Show.Movie;
    return Saved(file);
}

TQXLoadResult Load(TShowObjects& Show, const Bytes& Data, size_t Start = 0)
{
    TReadOnlyMemoryStream s(Data.data(), int64_t(Data.size()));
    s.SetPosition(int64_t(Start));
    TQXFile file;
    file.FShow = &Show.Movie;
    return file.LoadFromStream(s);
}

Bytes Slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + long(at), b.begin() + long(at + n)); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes U32(uint32_t v)
{
    Bytes b(4);
    PutU32(b, 0, v);
    return b;
}

class ContainerTest : public ::testing::Test {
protected:
    TListFactoryScope FLists;
};

}  // namespace

TEST_F(ContainerTest, NewContainerOfAnEmptyShowByteForByte)
{
    TShowObjects show;
    auto* layer = new TFrameDataLayer;
    layer->AddSection(new TSectionCompress);
    show.Layers.AddLayer(layer);
    show.Wiring.SetGridSize(7, 5, false);

    const auto before = std::chrono::system_clock::now();
    const Bytes b = SavedShow(show);

    const Bytes head = {'q', 'd', 'q', 'x', 1, 0};
    EXPECT_EQ(Slice(b, 0, 6), head);
    EXPECT_EQ(Slice(b, 6, 16), Bytes(16, 0));  // two header values of a new container, then zeros
    EXPECT_EQ(Slice(b, 38, 8), Bytes(8, 0));
    double days;
    std::memcpy(&days, b.data() + 22, 8);
    const double unixDays = double(std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count()) / 86400.0;
    EXPECT_NEAR(days - 25569, unixDays, 1.0);  // local time: within a day of UTC
    EXPECT_EQ(U32At(b, 46), 0u);
    EXPECT_EQ(U32At(b, 50), 5u);

    const Bytes part2 = [&] {
        TMemoryStream packed;
        {
            TCompressStream c(&packed, false);
            c.BlockSize = 0x40000;
            const Bytes model = WiringBytes(show.Wiring);
            TControllerHeader h;
            h.GridWidth = 7;
            h.GridHeight = 5;
            h.Write(c);
            c.WriteBuffer(model.data(), int64_t(model.size()));
            c.Flush();
        }
        return Cat({U32(0), U32(0), U32(0x40000), U32(uint32_t(packed.Size())), StreamBytes(packed)});
    }();
    const Bytes part3 = Cat({U32(0xAA55), LayersBytes(show.Layers)});
    const Bytes part4 = Cat({U32(0xAA55), PlayBytes(show.Movie.PlayData())});
    const uint32_t o2 = 144, o3 = o2 + uint32_t(part2.size()), o4 = o3 + uint32_t(part3.size());
    const Bytes part0 = Cat({Bytes{1, 0}, U32(0), U32(20), Bytes(20, 0)});
    // Each entry carries the Adler-32 (from 0) of its part; the empty text
    // part's is 0, which says "none".
    const auto sum = [](const Bytes& p) { return Adler32(0, p.data(), int64_t(p.size())); };
    const uint32_t index[15] = {114, 30, sum(part0), 144, 0, 0, o2, uint32_t(part2.size()), sum(part2),
                                o3,  uint32_t(part3.size()), sum(part3), o4, uint32_t(part4.size()), sum(part4)};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(U32At(b, 54 + 4 * size_t(i)), index[i]) << "index word " << i;

    EXPECT_EQ(Slice(b, 114, 30), part0);
    EXPECT_EQ(Slice(b, o2, part2.size()), part2);
    EXPECT_EQ(Slice(b, o3, part3.size()), part3);
    EXPECT_EQ(Slice(b, o4, part4.size()), part4);
    EXPECT_EQ(b.size(), size_t(o4) + part4.size());

    // Part 2 inflates to the tag, 1, 1, zeros, the grid, zeros and the model.
    TReadOnlyMemoryStream packed(b.data() + o2 + 16, int64_t(part2.size()) - 16);
    TCompressStream c(&packed, false);
    c.BlockSize = 0x40000;
    Bytes inflated(36);
    c.ReadBuffer(inflated.data(), 36);
    const Bytes expect = Cat({Bytes{'Y', 'D', 'F', 0, 1, 0, 1, 0}, Bytes(8, 0), U32(7), U32(5), U32(0), Bytes(8, 0)});
    EXPECT_EQ(inflated, expect);
    const Bytes model = WiringBytes(show.Wiring);
    Bytes rest(model.size());
    c.ReadBuffer(rest.data(), int64_t(rest.size()));
    EXPECT_EQ(rest, model);

    // Every save names itself anew.
    const Bytes again = SavedShow(show);
    EXPECT_NE(Slice(again, 30, 8), Slice(b, 30, 8));
}

TEST(ContainerId, MurmurHashOfTheGuidBytes)
{
    uint8_t guid[16];
    for (int i = 0; i < 16; ++i)
        guid[i] = uint8_t(i);
    EXPECT_EQ(TQXFile::ContainerIdOf(guid), 0x6B2D42E8272B9D16u);
}

TEST_F(ContainerTest, ShowRoundTripsAlsoBehindOtherBytes)
{
    for (size_t prefix : {size_t(0), size_t(1000)}) {
        TShowObjects source;
        source.Fill(1);
        TQXFile writer;
        writer.FShow = &source.Movie;
        writer.FHeaderValue1 = 0x01020304;
        writer.FHeaderValue2 = 0xA0B0C0D0;
        writer.FBlock->FData.WriteUInt32(0xFEEDBEEF);
        writer.FBlock->FTexts[2] = u"端口 text";
        const Bytes b = Saved(writer, prefix);

        TShowObjects target;
        target.Fill(4);
        TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
        s.SetPosition(int64_t(prefix));
        TQXFile reader;
        reader.FShow = &target.Movie;
        const TQXLoadResult r = reader.LoadFromStream(s);
        ASSERT_EQ(r.Status, TQXLoadStatus::Loaded) << r.Message;
        EXPECT_TRUE(TShowImage(target) == TShowImage(source)) << "prefix " << prefix;
        EXPECT_EQ(target.Layers.Count(), 2);
        EXPECT_EQ(target.Layers.GetLayer(0)->Count(), 3);
        EXPECT_EQ(reader.FHeaderValue1, 0x01020304u);
        EXPECT_EQ(reader.FHeaderValue2, 0xA0B0C0D0u);
        EXPECT_EQ(reader.FBlock->FData.Size(), 4);
        EXPECT_EQ(reader.FBlock->FTexts[2], u"端口 text");
        EXPECT_EQ(reader.FControllerHeader.GridWidth, 21u);
        EXPECT_EQ(reader.FControllerHeader.GridHeight, 13u);
    }
    // Offsets count from the stream's start: a container moved behind other
    // bytes points before itself and is refused.
    TShowObjects source;
    source.Fill(1);
    TShowObjects target;
    const TShowImage before(target);
    EXPECT_EQ(Load(target, Cat({Bytes(1000, 0), SavedShow(source)}), 1000).Status, TQXLoadStatus::Refused);
    EXPECT_TRUE(TShowImage(target) == before);
}

TEST_F(ContainerTest, ShowsSavedWithDotsOnTheAreaEdgeLoadWithWholeDotsInTheirCells)
{
    struct Case {
        int32_t Left, Top, Cols, Rows;
    } cases[] = {{0, 0, 4, 3}, {0, 0, 8, 3}, {3, 2, 4, 3}};
    for (const Case& c : cases) {
        // As shows were saved before each lamp sat in the middle of its cell:
        // cell (x, y) at the box's corner plus (x, y) cells, with no regard
        // for where the lamps start.
        TShowObjects show;
        TPlayData& old = show.Movie.PlayData();
        const float s = std::min(1024.0f / float(c.Cols), 768.0f / float(c.Rows));
        old.FCellWidth = old.FCellHeight = s;
        old.FWidth = float(c.Cols) * s;
        old.FHeight = float(c.Rows) * s;
        old.FDotRadius = 0.2f * s;
        old.FOriginX = (1024 - old.FWidth) / 2;
        old.FOriginY = (768 - old.FHeight) / 2;
        old.FCols = c.Left + c.Cols + 2;
        old.FRows = c.Top + c.Rows + 2;
        std::vector<TPoint> cells;
        for (int32_t y = c.Top; y < c.Top + c.Rows; ++y)
            for (int32_t x = c.Left; x < c.Left + c.Cols; ++x) {
                old.FPoints.push_back({float(x) * s + old.FOriginX, float(y) * s + old.FOriginY});
                cells.push_back(TPoint{x, y});
            }
        old.FLines = {old.FPoints};
        old.FTextHeight = 2 * old.FDotRadius;
        old.FLabels = {"C1-P1", "C1-P2"};
        old.FLabelPoints = {{old.FPoints[0].X - 2 * old.FDotRadius, old.FPoints[0].Y}, {0, 0}};
        ASSERT_FALSE(lampdots::DotFaults(old, cells, old.FCols, old.FRows).empty()) << "the look that is mended";
        const Bytes saved = SavedShow(show);

        TShowObjects loaded;
        ASSERT_EQ(Load(loaded, saved).Status, TQXLoadStatus::Loaded);
        const TPlayData& now = loaded.Movie.PlayData();
        const auto faults = lampdots::DotFaults(now, cells, now.FCols, now.FRows);
        EXPECT_TRUE(faults.empty()) << c.Left << "," << c.Top << " " << c.Cols << "x" << c.Rows << ": "
                                    << faults.size() << " faults, first: " << (faults.empty() ? "" : faults[0]);
        // Wires and labels go with their lamps; the empty port's label keeps no place.
        ASSERT_EQ(now.FLines.size(), 1u);
        EXPECT_EQ(now.FLines[0], now.FPoints);
        EXPECT_NEAR(now.FLabelPoints[0].X, now.FPoints[0].X - 2 * now.FDotRadius, 1e-3);
        EXPECT_EQ(now.FLabelPoints[1], (TFloatPoint{0, 0}));
        EXPECT_FLOAT_EQ(now.FCellWidth, s);

        // Saved again it stays readable as it is, and loads unchanged.
        TShowObjects again;
        ASSERT_EQ(Load(again, SavedShow(loaded)).Status, TQXLoadStatus::Loaded);
        EXPECT_EQ(PlayBytes(again.Movie.PlayData()), PlayBytes(now));
    }
}

TEST_F(ContainerTest, FileSaveReplacesTheTargetOnlyWhenWhole)
{
    TTempFolder home;
    const std::string name = home.Dir() + "show.zur";
    TShowObjects show;
    show.Fill(2);
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(name);
    const std::string first = FileText(name);
    ASSERT_FALSE(first.empty());

    TShowObjects loaded;
    TQXFile reader;
    reader.FShow = &loaded.Movie;
    EXPECT_EQ(reader.LoadFromFile(name).Status, TQXLoadStatus::Loaded);
    EXPECT_TRUE(TShowImage(loaded) == TShowImage(show));

    // A cancelled throttled save leaves the old file and no temporary one.
    std::atomic<bool> cancel{true};
    show.Fill(3);
    EXPECT_THROW(file.SaveToFileThrottled(name, &cancel), EProjectCancelled);
    EXPECT_EQ(FileText(name), first);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.Dir()))
        files += e.path().extension() == ".tmp" ? 100 : 1;
    EXPECT_EQ(files, 1);
    EXPECT_THROW(file.SaveToFile(home.Dir() + "missing/show.zur"), EFCreateError);
}

// A sink that only counts, starting just below 4 GiB: every offset behind
// the header would pass 32 bits.
class THighSink : public TStream {
public:
    int64_t Pos = int64_t(UINT32_MAX) - 100, End = Pos;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t n) override
    {
        Pos += n;
        End = std::max(End, Pos);
        return n;
    }
    int64_t Seek(int64_t o, TSeekOrigin origin) override
    {
        Pos = origin == soBeginning ? o : origin == soCurrent ? Pos + o : End + o;
        return Pos;
    }
};

TEST_F(ContainerTest, OffsetsPastFourGiBAreRefused)
{
    TShowObjects show;
    show.Fill(1);
    TQXFile file;
    file.FShow = &show.Movie;
    THighSink sink;
    EXPECT_THROW(file.SaveToStream(sink), EWriteError);
}

TEST(TimeFileStream, SleepsAfterEachSliceOfTransfer)
{
    static uint32_t now = 0;
    static std::vector<uint32_t> sleeps;
    sleeps.clear();
    TTickSource oldTicks = SetTickSource([] { return now; });
    TSleepFunc oldSleep = SetThrottleSleep([](uint32_t ms) {
        sleeps.push_back(ms);
        now += ms;
    });
    TTempFolder home;
    {
        TTimeFileStream s(home.Dir() + "t.bin", 100, fmCreate);
        const uint8_t byte = 1;
        s.Write(&byte, 1);  // 0 ms since the start: no sleep
        now += 99;
        s.Write(&byte, 1);
        now += 1;
        s.Write(&byte, 1);  // 100 ms of transfer: sleep 100
        s.Write(&byte, 1);  // the sleep itself does not count
        now += 150;
        s.SetPosition(0);
        uint8_t in[2];
        s.Read(in, 2);
    }
    SetThrottleSleep(oldSleep);
    SetTickSource(oldTicks);
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{100, 100}));
}

// --------------------------------------------------------------- damage

namespace {

struct TDamage {
    const char* Name;
    std::function<Bytes(const Bytes&)> Edit;
    TQXLoadStatus Status;
    std::vector<int32_t> Skipped;
    // Which parts of the live show the load replaced.
    bool LayersReplaced, WiringReplaced, PlayReplaced;
};

constexpr size_t Entry(int Part) { return 54 + 12 * size_t(Part); }

Bytes SetWord(const Bytes& b, size_t at, uint32_t v)
{
    Bytes c = b;
    PutU32(c, at, v);
    return c;
}

Bytes Truncated(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

Bytes PartBytes(const Bytes& b, int Part) { return Slice(b, U32At(b, Entry(Part)), U32At(b, Entry(Part) + 4)); }

}  // namespace

TEST_F(ContainerTest, DamagedContainersChangeNothingTheyCannotRead)
{
    using enum TQXLoadStatus;
    TShowObjects source;
    source.Fill(1);
    const Bytes good = SavedShow(source);
    const uint32_t o3 = U32At(good, Entry(3));

    const std::vector<TDamage> cases = {
        {"sound", [](const Bytes& b) { return b; }, Loaded, {}, true, true, true},
        {"version 2", [](const Bytes& b) { Bytes c = b; c[4] = 2; return c; }, Refused, {}, false, false, false},
        {"bad magic", [](const Bytes& b) { Bytes c = b; c[0] = 'Q'; return c; }, Refused, {}, false, false, false},
        {"part 0 with zlib's Adler-32",
         [](const Bytes& b) {
             const uint8_t zeros[20] = {};
             return SetWord(b, 114 + 2, Adler32(1, zeros, 20));
         },
         LoadedWithSkips, {0}, true, true, true},
        {"part 1 head of 1",
         [](const Bytes& b) {
             Bytes head(32, 0);
             head[0] = 1;
             Bytes c = Cat({b, U32(0), U32(32), head});
             PutU32(c, Entry(1), uint32_t(b.size()));
             PutU32(c, Entry(1) + 4, 40);
             return c;
         },
         LoadedWithSkips, {1, 2, 3, 4}, false, false, false},
        {"index checksum right",
         [](const Bytes& b) {
             const Bytes p = PartBytes(b, 3);
             return SetWord(b, Entry(3) + 8, Adler32(0, p.data(), int64_t(p.size())));
         },
         Loaded, {}, true, true, true},
        // A part of the show that fails its checksum would put changed
        // frames, wiring or lamps in place: refused. The checked block holds
        // nothing of the show and is left out, named.
        {"layer part checksum wrong", [](const Bytes& b) { return SetWord(b, Entry(3) + 8, 0x12345678); },
         Refused, {}, false, false, false},
        {"controller part checksum wrong", [](const Bytes& b) { return SetWord(b, Entry(2) + 8, 0x12345678); },
         Refused, {}, false, false, false},
        {"play data checksum wrong", [](const Bytes& b) { return SetWord(b, Entry(4) + 8, 0x12345678); },
         Refused, {}, false, false, false},
        {"checked block checksum wrong", [](const Bytes& b) { return SetWord(b, Entry(0) + 8, 0x12345678); },
         LoadedWithSkips, {0}, true, true, true},
        {"checksums 0, as files before them carried",
         [](const Bytes& b) {
             Bytes c = b;
             for (int part = 0; part < 5; ++part)
                 PutU32(c, Entry(part) + 8, 0);
             return c;
         },
         Loaded, {}, true, true, true},
        {"cut inside the header", [](const Bytes& b) { return Truncated(b, 30); }, Refused, {}, false, false, false},
        {"cut inside the index", [](const Bytes& b) { return Truncated(b, 80); }, Refused, {}, false, false, false},
        {"cut inside the layers", [o3](const Bytes& b) { return Truncated(b, o3 + 40); }, Refused, {}, false, false, false},
        {"last byte missing", [](const Bytes& b) { return Truncated(b, b.size() - 1); }, Refused, {}, false, false, false},
        {"play data length past the end",
         [](const Bytes& b) { return SetWord(b, Entry(4) + 4, U32At(b, Entry(4) + 4) + 5); }, Refused, {}, false,
         false, false},
        {"layer part shorter than its layers",
         [](const Bytes& b) { return SetWord(b, Entry(3) + 4, U32At(b, Entry(3) + 4) - 5); }, Refused, {}, false,
         false, false},
        {"offset past the end", [](const Bytes& b) { return SetWord(b, Entry(4), 0xFFFFFFF0); }, Refused, {},
         false, false, false},
        // The index lacks the layers and the play data every file carries.
        {"three entries", [](const Bytes& b) { return SetWord(b, 50, 3); }, Refused, {}, false, false, false},
        {"2^31 entries", [](const Bytes& b) { return SetWord(b, 50, 0x80000000u); }, Refused, {}, false, false, false},
        {"extra header bytes past the end", [](const Bytes& b) { return SetWord(b, 46, 0x7FFFFFFF); }, Refused, {},
         false, false, false},
        // In a file of another writer, which sums no parts.
        {"controller part of another kind",
         [](const Bytes& b) { return SetWord(SetWord(b, U32At(b, Entry(2)), 1), Entry(2) + 8, 0); }, LoadedWithSkips,
         {2}, true, false, true},
        {"controller set damaged",
         [](const Bytes& b) {
             Bytes c = b;
             const uint32_t o2 = U32At(b, Entry(2));
             for (size_t i = o2 + 20; i < o2 + U32At(b, Entry(2) + 4); ++i)
                 c[i] ^= 0x5A;
             return c;
         },
         Refused, {}, false, false, false},
        {"controller block size absurd", [](const Bytes& b) { return SetWord(b, U32At(b, Entry(2)) + 8, 0xFFFFFFFF); },
         Refused, {}, false, false, false},
        {"play data header past its part",
         [](const Bytes& b) { return SetWord(b, U32At(b, Entry(4)) + 8, 0x10000000); }, Refused, {}, false, false,
         false},
    };
    for (const TDamage& d : cases) {
        TShowObjects live;
        live.Fill(5);
        const TShowImage before(live);
        const TQXLoadResult r = Load(live, d.Edit(good));
        EXPECT_EQ(r.Status, d.Status) << d.Name << ": " << r.Message;
        EXPECT_EQ(r.Skipped, d.Skipped) << d.Name;
        if (d.Status == Refused) {
            EXPECT_FALSE(r.Message.empty()) << d.Name;
        }
        const TShowImage after(live);
        const TShowImage expected(source);
        EXPECT_EQ(after.Layers == expected.Layers, d.LayersReplaced) << d.Name;
        EXPECT_EQ(after.Layers == before.Layers, !d.LayersReplaced) << d.Name;
        EXPECT_EQ(after.Wiring == before.Wiring, !d.WiringReplaced) << d.Name;
        EXPECT_EQ(after.Play == before.Play, !d.PlayReplaced) << d.Name;
    }
}

TEST_F(ContainerTest, EveryShorterFileIsRefusedAndChangesNothing)
{
    TShowObjects source;
    source.Fill(1, 8, 6);
    const Bytes good = SavedShow(source);
    TShowObjects live;
    live.Fill(2, 8, 6);
    const TShowImage before(live);
    for (size_t n = 0; n < good.size(); n += 1 + n / 64) {
        const TQXLoadResult r = Load(live, Truncated(good, n));
        EXPECT_EQ(r.Status, TQXLoadStatus::Refused) << n;
    }
    EXPECT_TRUE(TShowImage(live) == before);
}

namespace {

// The file's bytes, whose reads from From on fail as Fail says.
class TFailingStream : public TReadOnlyMemoryStream {
public:
    TFailingStream(const Bytes& B, int64_t From, std::function<void()> Fail)
        : TReadOnlyMemoryStream(B.data(), int64_t(B.size())), FFrom(From), FFail(std::move(Fail))
    {
    }
    int64_t Read(void* Buffer, int64_t Count) override
    {
        if (Count > 0 && Position() + Count > FFrom)
            FFail();
        return TReadOnlyMemoryStream::Read(Buffer, Count);
    }

private:
    int64_t FFrom;
    std::function<void()> FFail;
};

}  // namespace

TEST_F(ContainerTest, ALoadStoppedByWhatIsNotTheFilesFaultSaysSoAndNotThatAPartIsDamaged)
{
    TShowObjects source;
    source.Fill(1, 8, 6);
    const Bytes good = SavedShow(source);
    const TLangMessage diskFailed(SCannotReadFile, "Cannot read file \"%s\". %s", {"show.zur"}, TSystemError{EIO});
    const TLangMessage storeRefused(SBlockStoreRefused, "The block store refused %d bytes of frame data: %s",
                                    {144, "no room"});
    struct TCase {
        const char* Name;
        int Part;
        std::function<void()> Fail;
        std::string Reason;
    };
    const std::vector<TCase> cases = {
        {"the disk fails inside the layers", 3, [&] { throw EReadError(diskFailed); }, diskFailed.Text()},
        {"the block store refuses a frame", 3, [&] { throw EWriteError(storeRefused); }, storeRefused.Text()},
        {"no memory for the layers", 3, [] { throw std::bad_alloc(); }, LangStr(SOutOfMemory)},
        {"the disk fails inside the play data", 4, [&] { throw EReadError(diskFailed); }, diskFailed.Text()},
        {"no memory for the play data", 4, [] { throw std::bad_alloc(); }, LangStr(SOutOfMemory)},
        // Bytes the readers cannot take are the file's damage, as before.
        {"the layers damaged", 3, [] { throw EReadError("Invalid layer count -1 in layer stream"); },
         LangStr(SProjectLayersDamaged)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TShowObjects live;
        live.Fill(2, 8, 6);
        const TShowImage before(live);
        TFailingStream s(good, int64_t(U32At(good, Entry(c.Part))) + 4, c.Fail);
        TQXFile file;
        file.FShow = &live.Movie;
        const TQXLoadResult r = file.LoadFromStream(s);
        EXPECT_EQ(r.Status, TQXLoadStatus::Refused);
        EXPECT_EQ(r.Reason.Text(), c.Reason);
        EXPECT_TRUE(TShowImage(live) == before);
    }
}

namespace {

uint64_t SameHashForAll(const void*, int32_t) { return 42; }

// A show of one scene of Frames frames of Side x Side noise from Seed,
// committed to the block store: content no codec can shrink.
TSectionCompress* AddNoiseScene(TShowObjects& Show, int32_t Side, int Frames, uint32_t Seed)
{
    TSectionCompress* scene = NewSceneLayer(Side);
    Show.Layers.AddLayer(scene->Owner);
    uint32_t noise = Seed;
    for (int f = 0; f < Frames; ++f) {
        auto* frame = new TFrameData(Side, Side);
        for (size_t i = 0; i < frame->ByteSize(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            frame->Bits[i] = uint8_t(noise >> 24);
        }
        scene->AddFrame(frame);
    }
    scene->CommitFrame();
    return scene;
}

}  // namespace

// The frame being edited is taken by the key its bytes would be stored under.
// The hash is a CRC, which a file can make collide with the frame a user will
// edit (here every content shares one): bytes that share the key of the
// record they replace stand for it only when they are its bytes, or a close
// would not ask and the edit would be lost.
TEST_F(ContainerTest, AnEditedFrameSharingItsRecordsKeyCountsAsChanged)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    FinalizeBlockStore();
    auto store = std::make_unique<TBigTableRealloc>();
    store->SetFileName(UniqueUserFileName("TempVantle", ".dat"));
    store->SetHashFunc(SameHashForAll);
    GetBlockStore().SetMapStore(std::move(store));
    GetBlockStore().SetHashFunc(SameHashForAll);
    struct Row {
        const char* Name;
        int Frame;      // the frame edited: the second is its key's second variant
        uint8_t Flip;   // what the edit changes in one byte
        bool Changed;
    };
    const Row rows[] = {
        {"other bytes, first variant", 0, 0x5A, true},
        {"other bytes, second variant", 1, 0x5A, true},
        {"its own bytes, first variant", 0, 0, false},
        {"its own bytes, second variant", 1, 0, false},
    };
    for (const Row& row : rows) {
        TShowObjects show;
        TSectionCompress* scene = AddNoiseScene(show, 64, 2, 777);
        ASSERT_EQ(scene->GetRecord(0)->Size, scene->GetRecord(1)->Size);
        ASSERT_EQ(scene->GetRecord(1)->GetBlockKey().Variant, 1u);
        const std::string saved = ShowFingerprint(show.Movie);
        TFrameData* edited = scene->GetFrame(row.Frame);
        edited->Bits[100] ^= row.Flip;
        edited->Modified = true;
        EXPECT_EQ(ShowFingerprint(show.Movie) != saved, row.Changed) << row.Name;
        // Taken twice, the digest of an edit stays unlike the saved one.
        EXPECT_EQ(ShowFingerprint(show.Movie) != saved, row.Changed) << row.Name;
    }
    GetBlockStore().SetHashFunc(nullptr);
    FinalizeBlockStore();
}

// The fingerprint of a show takes its frames by their content keys: records
// that claim 2 GiB each, with no bytes behind them, cost it nothing, while
// the save would write every byte.
TEST_F(ContainerTest, TheShowFingerprintReadsNoFrameData)
{
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    TShowObjects show;
    auto* layer = new TFrameDataLayer;
    layer->SetWidth(4096);
    layer->SetHeight(4096);
    auto* section = new TSectionCompress;
    for (int i = 0; i < 4; ++i) {
        auto* r = new TFrameDataCompress;
        r->SetSize(4096, 4096);
        r->Size = 0x7FFFFFFF;
        section->AddRecord(r);
    }
    layer->AddSection(section);
    show.Layers.AddLayer(layer);
    EXPECT_EQ(RunWithinMemory(size_t(64) << 20, [&] { return ShowFingerprint(show.Movie).size() == 16 ? 0 : 1; }), 0);
    const std::string first = ShowFingerprint(show.Movie);
    section->GetRecord(3)->Size = 0x7FFFFFFE;
    EXPECT_NE(ShowFingerprint(show.Movie), first);

    // Frames the block store really holds, each larger than the budget both
    // as pixels and as stored bytes: neither a decode nor a read of a block
    // fits.
    TShowObjects stored;
    TSectionCompress* scene = AddNoiseScene(stored, 2048, 2, 12345);
    ASSERT_GT(scene->GetRecord(0)->Size, 8 << 20);
    EXPECT_EQ(RunWithinMemory(size_t(4) << 20, [&] { return ShowFingerprint(stored.Movie).size() == 16 ? 0 : 1; }), 0);
#endif
}
