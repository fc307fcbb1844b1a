#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "BoundedMemory.h"
#include "FileBytes.h"
#include "FreshHome.h"
#include "TestEnv.h"
#include "TestVidSupport.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "sources/pattern_files/OBRARCompress.h"

using namespace glimora;
using namespace glimora::test;

namespace {

size_t EntriesIn(const std::filesystem::path& Dir)
{
    return size_t(std::distance(std::filesystem::directory_iterator(Dir), {}));
}

}  // namespace

TEST(PackedVid, StoredArchiveLoadsLikeThePlainFile)
{
    TScratchDir dir;
    TFreshHome home;
    TScratchDir tmp;
    TEnvVar tmpdir("TMPDIR", tmp.Dir().c_str());
    auto source = LayerWithFrames(5, 2, 3);
    const auto vid = VidBytes(*source);
    const auto archive = dir.Path("my show pack.rar");
    WriteFileBytes(archive, StoredRar({{"readme.txt", {'h', 'i'}}, {"My Show.VID", vid}}));
    ASSERT_TRUE(IsPackedVid(archive.string()));

    const auto expected = SceneBytes(*source);
    // The frame store may keep its own file in the per-user folder; the
    // load itself adds nothing there.
    const size_t homeBefore = EntriesIn(home.Dir());
    TFrameDataLayer layer;
    std::string error;
    EXPECT_TRUE(LoadVidFile(archive.string(), layer, {}, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(SceneBytes(layer), expected);
    // Read where it lies: nothing extracted anywhere.
    EXPECT_EQ(EntriesIn(dir.Dir()), 1u);
    EXPECT_EQ(EntriesIn(tmp.Dir()), 0u);
    EXPECT_EQ(EntriesIn(home.Dir()), homeBefore);
}

TEST(PackedVid, EntriesOutsideTheRootAreNeverRead)
{
    TScratchDir dir;
    const auto vid = VidBytes(*LayerWithFrames(5, 2, 1));
    for (const char* name : {"../x.vid", "..\\x.vid", "/x.vid", "sub/x.vid", "sub\\x.vid", "c:x.vid", "x.vid.txt"}) {
        const auto archive = dir.Path("a.rar");
        WriteFileBytes(archive, StoredRar({{name, vid}}));
        TFrameDataLayer layer;
        std::string error;
        EXPECT_FALSE(LoadVidFile(archive.string(), layer, {}, error)) << name;
        EXPECT_EQ(layer.Count(), 0) << name;
        EXPECT_FALSE(TOBRARCompress::IsSafeVidEntry(name)) << name;
    }
    EXPECT_TRUE(TOBRARCompress::IsSafeVidEntry("a b.ViD"));
}

TEST(PackedVid, JunkAfterRaIsAnErrorAndChangesNothing)
{
    TScratchDir dir;
    auto layer = LayerWithFrames(5, 2, 2);
    const auto before = SceneBytes(*layer);
    const auto junk = dir.Path("junk.vid");
    WriteFileBytes(junk, {'R', 'a', 'x', 0x13, 0x99, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    std::string error;
    int undos = 0;
    TFileFramePlacement place;
    place.SaveUndo = [&] { ++undos; };
    EXPECT_FALSE(LoadVidFile(junk.string(), *layer, place, error));
    // What the archive library says is English: the user hears what it amounts to.
    EXPECT_EQ(error, LangStr(SFileFormatError) + "\n" + junk.string() + "\n" + LangStr(SArchiveUnreadable));
    EXPECT_EQ(SceneBytes(*layer), before);
    EXPECT_EQ(undos, 0);
}

TEST(PackedVid, AStatedSizeBeyondTheDataIsAReadError)
{
    TScratchDir dir;
    const auto vid = VidBytes(*LayerWithFrames(5, 2, 3));
    auto bytes = StoredRar({{"x.vid", vid}});
    // Cut the archive inside the entry's data.
    bytes.resize(bytes.size() - 7 - 40);
    const auto archive = dir.Path("cut.rar");
    WriteFileBytes(archive, bytes);
    TFrameDataLayer layer;
    std::string error;
    EXPECT_FALSE(LoadVidFile(archive.string(), layer, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(layer.Count(), 0);
    EXPECT_EQ(layer.Width, 0);
}

namespace {

// What a refused packed document must show: the format error with the
// file's name, and the layer as it was.
void ExpectRefused(const std::filesystem::path& Archive, const char* Why, TLangString Says = SFileFormatError)
{
    auto layer = LayerWithFrames(5, 2, 2);
    const auto before = SceneBytes(*layer);
    std::string error;
    EXPECT_FALSE(LoadVidFile(Archive.string(), *layer, {}, error)) << Why;
    EXPECT_EQ(error.rfind(LangStr(Says) + "\n" + Archive.string(), 0), 0u) << Why << ": " << error;
    EXPECT_EQ(SceneBytes(*layer), before) << Why;
}

}  // namespace

TEST(PackedVid, AnEntryStatingGigabytesIsRefusedAtOnceWithinLittleMemory)
{
    TScratchDir dir;
    TFreshHome home;
    const auto archive = dir.Path("Ra.vid");
    WriteFileBytes(archive, SparseTar("Ra.vid", uint64_t(1830) << 20));
    ASSERT_LT(std::filesystem::file_size(archive), 1024u);
    ASSERT_TRUE(IsPackedVid(archive.string()));
    ExpectRefused(archive, "sparse tar");
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    EXPECT_EQ(RunWithinMemory(size_t(16) << 20, [&] {
                  TFrameDataLayer layer;
                  std::string error;
                  return LoadVidFile(archive.string(), layer, {}, error) || layer.Count() != 0 ? 1 : 0;
              }),
              0);
#endif
}

TEST(PackedVid, DocumentsWithoutAFrameOrBeyondTheirEntryOrMemoryAreRefused)
{
    TScratchDir dir;
    TFreshHome home;
    const auto vid = VidBytes(*LayerWithFrames(4, 3, 2));
    auto patched = [&](size_t At, uint32_t Value) {
        auto v = vid;
        for (int i = 0; i < 4; ++i)
            v[At + size_t(i)] = uint8_t(Value >> (8 * i));
        return v;
    };
    const size_t countAt = VidTableOffset + 8 + VidSceneCountOffset;
    struct TCase {
        const char* Why;
        std::vector<uint8_t> Document;
    };
    for (const TCase& c : {TCase{"no scene", patched(18, 0)}, TCase{"an empty first scene", patched(countAt, 0)},
                           TCase{"frames beyond the entry", patched(countAt, 0xFFFFFFFF)},
                           TCase{"scenes beyond the entry", patched(18, 0x7FFFFFFF)},
                           TCase{"a scene of no width", patched(VidTableOffset, 0)}}) {
        const auto archive = dir.Path("a.rar");
        WriteFileBytes(archive, StoredRar({{"x.vid", c.Document}}));
        ExpectRefused(archive, c.Why);
    }
    // An archive without a document says so too.
    const auto none = dir.Path("none.rar");
    WriteFileBytes(none, StoredRar({{"readme.txt", {'h', 'i'}}}));
    ExpectRefused(none, "no document");
    auto cut = StoredRar({{"x.vid", vid}});
    cut.resize(cut.size() - 7 - 20);
    const auto cutArchive = dir.Path("cut.rar");
    WriteFileBytes(cutArchive, cut);
    ExpectRefused(cutArchive, "an archive cut inside the document");

    // A sound document the system has no memory for.
    const auto archive = dir.Path("sound.rar");
    WriteFileBytes(archive, StoredRar({{"x.vid", vid}}));
    SetAvailableMemoryHook([] { return int64_t(ImportMemoryReserve); });
    ExpectRefused(archive, "no memory", SOutOfMemory);
    SetAvailableMemoryHook({});
    TFrameDataLayer layer;
    std::string error;
    EXPECT_TRUE(LoadVidFile(archive.string(), layer, {}, error)) << error;
}

// A packed archive states what its entries unpack to, not what they
// take: a readme far larger than the whole file is still a real archive,
// and what passing over it unpacks is counted, not guessed from its size.
TEST(PackedVid, ADocumentAfterAnEntryThatUnpacksBeyondTheArchiveLoads)
{
    TScratchDir dir;
    TFreshHome home;
    auto source = LayerWithFrames(4, 3, 2);
    const auto vid = VidBytes(*source);
    for (const bool solid : {false, true}) {
        const auto archive = dir.Path(solid ? "solid.rar" : "packed.rar");
        WriteFileBytes(archive,
                       PackedRar5({{"readme.txt", Rar5Periodic({'h', 'i', '\n'}, 1 << 20)}, {"x.vid", {{vid}}}}, solid));
        ASSERT_LT(std::filesystem::file_size(archive), 64u << 10);
        TFrameDataLayer layer;
        std::string error;
        EXPECT_TRUE(LoadVidFile(archive.string(), layer, {}, error)) << (solid ? "solid: " : "packed: ") << error;
        EXPECT_EQ(SceneBytes(layer), SceneBytes(*source));
    }
}

// Checking the document and reading it again each pass over the entries
// before it in a solid archive: what they unpack counts once. A readme of
// zeros, its size true, of half what the archive may unpack loads.
TEST(PackedVid, EntriesBeforeTheDocumentCountOnceThoughPassedOverTwice)
{
    TScratchDir dir;
    TFreshHome home;
    auto source = LayerWithFrames(4, 3, 2);
    const auto archive = dir.Path("solid.rar");
    WriteFileBytes(archive, PackedRar5({{"readme.txt", Rar5Periodic({0}, uint64_t(64) << 20)},
                                        {"x.vid", {{VidBytes(*source)}}}},
                                       true));
    ASSERT_LT(std::filesystem::file_size(archive), 64u << 10);
    TFrameDataLayer layer;
    std::string error;
    EXPECT_TRUE(LoadVidFile(archive.string(), layer, {}, error)) << error;
    EXPECT_EQ(SceneBytes(layer), SceneBytes(*source));
}

// Each seek back unpacks the archive again from its start: the reader is
// given the one it needs, and a second is refused.
TEST(PackedVid, TheEntryIsReadAgainFromTheStartOnceAtMost)
{
    TScratchDir dir;
    const auto vid = VidBytes(*LayerWithFrames(4, 3, 2));
    const auto archive = dir.Path("a.rar");
    WriteFileBytes(archive, PackedRar5({{"readme.txt", {{{'h', 'i'}}}}, {"x.vid", {{vid}}}}, true));
    TOBRARCompress unpack;
    unpack.ArchiveName = archive.string();
    int32_t rewinds = 0;
    const auto readAndGoBack = [&](TStream& s) {
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> read(vid.size());
            ASSERT_EQ(s.Read(read.data(), int64_t(read.size())), int64_t(vid.size()));
            ASSERT_EQ(read, vid);
            s.SetPosition(0);
            ASSERT_EQ(s.Position(), 0);
            ++rewinds;
        }
    };
    EXPECT_THROW(unpack.ReadFirstVid(readAndGoBack), EReadError);
    EXPECT_EQ(rewinds, 1);
}

namespace {

// What an archive's maker may have put at the start of a packed file.
enum class TBox {
    Rar4, Rar5, Rar5AfterBig, SparseTar, UuLrzip, UuGrzip, UuLzop, ZipBehindRa, Bzip2Bomb,
    Rar5Packed, Rar5PackedSolid, Rar5SolidAfterBomb, Rar5PackedZeros, Rar5SolidAfterZeros
};

const char* BoxName(TBox Box)
{
    static const char* const names[] = {"stored RAR4",      "stored RAR5",     "stored RAR5 after a big entry",
                                        "sparse tar",       "uu-encoded lrzip", "uu-encoded grzip",
                                        "uu-encoded lzop",  "zip behind Ra",   "bzip2 bomb",
                                        "compressed RAR5",  "solid RAR5 after a folder and an entry",
                                        "solid RAR5 after an entry stating 0 bytes",
                                        "compressed RAR5, table and frames repeated",
                                        "solid RAR5 after a readme of zeros stating its size"};
    return names[int(Box)];
}

void PatchU32(std::vector<uint8_t>& Bytes, size_t At, uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        Bytes[At + size_t(i)] = uint8_t(Value >> (8 * i));
}

// A document whose head states Scenes scenes of W x H, the first counting
// Frames frames and the others none: the second ends it. Its table
// and frames are there when they are small; a document stating more is its
// head, one table entry and the first scene's header, as a hostile one
// promising the rest is.
std::vector<uint8_t> Document(int32_t W, int32_t H, uint32_t Scenes, uint32_t Frames)
{
    const int64_t frames = FileFrameBytes(ffVid, W, H) * Frames;
    const bool whole = frames + int64_t(Scenes) * 8 <= (int64_t(1) << 20);
    std::vector<uint8_t> doc = VidBytes(*LayerWithFrames(W, H, whole ? int32_t(Frames) : 0));
    PatchU32(doc, VidTableOffset + 8 + VidSceneCountOffset, Frames);
    PatchU32(doc, 18, Scenes);
    if (whole && Scenes > 1) {
        doc.insert(doc.begin() + VidTableOffset + 8, size_t(Scenes - 1) * 8, 0);
        for (uint32_t i = 1; i < Scenes; ++i) {
            PatchU32(doc, VidTableOffset + size_t(i) * 8, uint32_t(W));
            PatchU32(doc, VidTableOffset + size_t(i) * 8 + 4, uint32_t(H));
        }
        // Every scene of the table has its header, also those after the
        // empty one that ends the document.
        doc.insert(doc.end(), size_t(Scenes - 1) * VidSceneHeaderBytes, 0);
    }
    return doc;
}

// One bzip2 stream of a tar header for "big.bin" of 8 GiB, and one of
// 45 MB of zeros: the first and then many of the second unpack to a tar
// that holds gigabytes of zeros in a few kilobytes.
const char* const BzTarHead =
    "425a68393141592653596c93100c00001edb80c88040014d80002070a11e00080020005450681a00f53d4128d28f499323406644"
    "353aacd0952c8ddd66d0c43818416826b8d63471379f680638126bf1772453850906c93100c0";
const char* const BzZeros = "425a6839314159265359c901b6c80158ab4020c00010000008200030cc0529a65248526c5492149e2ee48a7"
                            "0a12192036d90";

std::vector<uint8_t> FromHex(const char* Hex)
{
    std::vector<uint8_t> out;
    for (const char* p = Hex; p[0] && p[1]; p += 2)
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// A document as Document() has it, compressed to a few kilobytes however
// large: its head, the table of Scenes entries of W x H, the first scene's
// header counting Frames, and Frames black frames. The headers of the
// later scenes are left out; the entry states them all the same.
TRar5PackedEntry RepeatedDocument(int32_t W, int32_t H, uint32_t Scenes, uint32_t Frames)
{
    const std::vector<uint8_t> one = Document(W, H, 1, Frames);
    const auto at = [&](size_t From, size_t To) { return std::vector<uint8_t>(one.begin() + From, one.begin() + To); };
    std::vector<uint8_t> head = at(0, VidTableOffset);
    PatchU32(head, 18, Scenes);
    TRar5PackedEntry e{"Show.VID", {{head}}};
    const auto add = [&](const std::vector<TRar5Piece>& Pieces) {
        e.Pieces.insert(e.Pieces.end(), Pieces.begin(), Pieces.end());
    };
    add(Rar5Periodic(at(VidTableOffset, VidTableOffset + 8), uint64_t(Scenes) * 8));
    add({{at(VidTableOffset + 8, VidHeaderBytes)}});
    const uint64_t frames = uint64_t(FileFrameBytes(ffVid, W, H)) * Frames;
    add(Rar5Periodic({0}, frames));
    e.Stated = VidTableOffset + uint64_t(Scenes) * VidSceneBytesAtLeast + frames;
    return e;
}

// The packed file: Document in Box, its entry stating Stated bytes (what
// it holds when 0); after a big entry, that entry states them instead; after
// an entry stating 0 bytes, that entry unpacks to them.
std::vector<uint8_t> Packed(TBox Box, int32_t W, int32_t H, uint32_t Scenes, uint32_t Frames, uint64_t Stated)
{
    const std::vector<uint8_t> doc = Document(W, H, Scenes, Frames);
    const std::optional<uint64_t> stated = Stated ? std::optional<uint64_t>(Stated) : std::nullopt;
    auto behind = [&](const std::vector<uint8_t>& Magic) {
        std::vector<uint8_t> data = Magic;
        data.insert(data.end(), doc.begin(), doc.end());
        return UuEncoded("Ra\n", "Ra.vid", data);
    };
    switch (Box) {
    case TBox::Rar4:
        return StoredRar({{"readme.txt", {'h', 'i'}}, {"Show.VID", doc, stated}});
    case TBox::Rar5:
        return StoredRar5({{"readme.txt", {'h', 'i'}}, {"Show.VID", doc, stated}});
    case TBox::Rar5AfterBig:
        return StoredRar5({{"big.bin", {0}, stated}, {"Show.VID", doc}});
    case TBox::SparseTar:
        return SparseTar("Ra.vid", Stated ? Stated : doc.size(), doc);
    case TBox::UuLrzip:
        return behind({'L', 'R', 'Z', 'I', 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    case TBox::UuGrzip:
        return behind({'G', 'R', 'Z', 'i', 'p', 'I', 'I', 0, 2, 4, ':', ')'});
    case TBox::UuLzop:
        return behind({0x89, 'L', 'Z', 'O', 0, '\r', '\n', 0x1A, '\n', 0x10, 0x30, 0x20, 0xA0, 0x09, 0x40, 0x01,
                       0x05, 0x03, 0, 0, 0x01, 0, 0, 0x81, 0xA4});
    case TBox::ZipBehindRa:
        return StoredZip("Ra", {{"Ra.vid", doc}});
    case TBox::Bzip2Bomb: {
        std::vector<uint8_t> bomb = FromHex(BzTarHead);
        const auto zeros = FromHex(BzZeros);
        for (int i = 0; i < 180; ++i)
            bomb.insert(bomb.end(), zeros.begin(), zeros.end());
        return UuEncoded("Ra\n", "big.tar.bz2", bomb);
    }
    case TBox::Rar5Packed:
        return PackedRar5({{"readme.txt", {{{'h', 'i'}}}}, {"Show.VID", {{doc}}, stated}});
    case TBox::Rar5PackedSolid:
        return PackedRar5(
            {{"extras", {}, std::nullopt, true}, {"readme.txt", {{{'h', 'i'}}}}, {"Show.VID", {{doc}}, stated}}, true);
    case TBox::Rar5SolidAfterBomb:
        return PackedRar5({{"big.bin", Rar5Periodic({0}, Stated), 0}, {"Show.VID", {{doc}}}}, true);
    case TBox::Rar5PackedZeros:
        return PackedRar5({{"readme.txt", {{{'h', 'i'}}}}, RepeatedDocument(W, H, Scenes, Frames)});
    case TBox::Rar5SolidAfterZeros:
        return PackedRar5({{"readme.txt", Rar5Periodic({0}, Stated)}, {"Show.VID", {{doc}}}}, true);
    }
    return {};
}

// A folder of programs an archive reader might start, each leaving a mark
// when it runs, put first on PATH for the scope.
class TMarkingPrograms {
public:
    TMarkingPrograms()
    {
        for (const char* name : {"lrzip", "grzip", "lzop", "bzip2", "gzip", "xz", "zstd", "lz4", "unrar", "rar",
                                 "7z", "uudecode", "compress"}) {
            const auto path = FDir.Path(name);
            std::ofstream(path) << "#!/bin/sh\necho \"$0 $*\" >> '" << Mark().string() << "'\n";
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        const char* old = std::getenv("PATH");
        FPath = std::make_unique<TEnvVar>("PATH", (FDir.Dir().string() + ":" + (old ? old : "")).c_str());
    }
    std::filesystem::path Mark() const { return FDir.Path("ran"); }

private:
    TScratchDir FDir;
    std::unique_ptr<TEnvVar> FPath;
};

}  // namespace

// Whatever a file beginning "Ra" holds, it is read as the RAR archive it
// claims to be or refused: in little memory, at once, starting no program
// and leaving the layer as it was.
TEST(PackedVid, EachContainerIsReadAsRarOrRefusedWithinBounds)
{
    TScratchDir dir;
    TFreshHome home;
    TMarkingPrograms programs;
    enum TOutcome { Accepted, Refused, NoMemory };
    struct TRow {
        TBox Box;
        uint64_t Stated;
        int32_t W, H;
        uint32_t Scenes, Frames;
        TOutcome Outcome;
        // Bytes beyond the import's reserve the system grants; the
        // machine's own answer when negative.
        int64_t Spare = -1;
        // What a refusal says after the file's name, when it matters.
        std::optional<TLangString> Reason = std::nullopt;
    };
    const uint64_t GB = uint64_t(1) << 30;
    const TRow rows[] = {
        {TBox::Rar4, 0, 4, 3, 1, 3, Accepted},
        {TBox::Rar5, 0, 4, 3, 1, 3, Accepted},
        {TBox::Rar4, 0, 4, 3, 500, 3, Accepted},
        {TBox::Rar4, 0, 4, 3, 1, 3, NoMemory, 0},
        {TBox::Rar5, 0, 4, 3, 500, 3, NoMemory, 1024},
        {TBox::Rar4, 0, 4, 3, 1, 0, Refused},
        {TBox::Rar4, 15 * GB, 4, 3, 50000000, 3, Refused},
        {TBox::Rar5, 1100 * GB, 4, 3, 4000000000u, 3, Refused},
        {TBox::Rar5, 1 * GB, 1000, 1000, 1, 300, Refused},
        {TBox::Rar5AfterBig, 100, 4, 3, 1, 3, Accepted},
        {TBox::Rar5AfterBig, 16 * GB, 4, 3, 1, 3, Refused},
        {TBox::SparseTar, uint64_t(1830) << 20, 1000, 1000, 1, 300, Refused},
        {TBox::SparseTar, 15 * GB, 4, 3, 50000000, 3, Refused},
        {TBox::SparseTar, 1100 * GB, 4, 3, 4000000000u, 3, Refused},
        {TBox::UuLrzip, 0, 4, 3, 1, 3, Refused},
        {TBox::UuGrzip, 0, 4, 3, 1, 3, Refused},
        {TBox::UuLzop, 0, 4, 3, 1, 3, Refused},
        {TBox::ZipBehindRa, 0, 4, 3, 1, 3, Refused},
        {TBox::Bzip2Bomb, 8 * GB, 4, 3, 1, 3, Refused},
        {TBox::Rar5Packed, 0, 4, 3, 1, 3, Accepted},
        {TBox::Rar5Packed, 0, 4, 3, 500, 3, Accepted},
        {TBox::Rar5PackedSolid, 0, 4, 3, 1, 3, Accepted},
        // A table of 400 MB in 25 KB, the first scene and its frames
        // after it.
        {TBox::Rar5PackedZeros, 0, 4, 3, 50000000, 3, Refused},
        // An entry stating nothing that unpacks to 3 GB in 190 KB, passed
        // over on the way to the document.
        {TBox::Rar5SolidAfterBomb, 3 * GB, 4, 3, 1, 3, Refused},
        // One scene of 3 GB of frames in 190 KB: checking it whole seeks
        // far, and reading it seeks back.
        {TBox::Rar5PackedZeros, 0, 1000, 1000, 1, 1000, Refused},
        // A readme of 200 MiB of zeros in 13 KB, its size true, before the
        // document of a solid archive unpacks too much, and says so: the
        // archive is sound.
        {TBox::Rar5SolidAfterZeros, uint64_t(200) << 20, 4, 3, 1, 3, Refused, -1, SArchiveUnpacksTooMuch},
    };
    for (const TRow& row : rows) {
        const std::string why = std::string(BoxName(row.Box)) + ", " + std::to_string(row.Stated) + " bytes, " +
                                std::to_string(row.Scenes) + " scenes, " + std::to_string(row.Frames) + " frames";
        const auto file = dir.Path("Ra.vid");
        WriteFileBytes(file, Packed(row.Box, row.W, row.H, row.Scenes, row.Frames, row.Stated));
        ASSERT_TRUE(IsPackedVid(file.string())) << why;
        ASSERT_LT(std::filesystem::file_size(file), 256u << 10) << why;
        const auto expected =
            SceneBytes(*LayerWithFrames(row.W, row.H, row.Outcome == Accepted ? int32_t(row.Frames) : 0));
        // 1: accepted when it should not be or refused when it should not;
        // 2: wrong frames or a changed layer; 3: the wrong message.
        auto body = [&] {
            if (row.Spare >= 0)
                SetAvailableMemoryHook([&] { return ImportMemoryReserve + row.Spare; });
            auto layer = row.Outcome == Accepted ? std::make_unique<TFrameDataLayer>() : LayerWithFrames(5, 2, 2);
            const auto before = SceneBytes(*layer);
            const int32_t width = layer->Width, height = layer->Height, scenes = layer->Count();
            std::string error;
            const bool loaded = LoadVidFile(file.string(), *layer, {}, error);
            if (loaded != (row.Outcome == Accepted))
                return 1;
            if (loaded)
                return SceneBytes(*layer) == expected && error.empty() ? 0 : 2;
            if (SceneBytes(*layer) != before || layer->Width != width || layer->Height != height ||
                layer->Count() != scenes)
                return 2;
            const TLangString says = row.Outcome == NoMemory ? SOutOfMemory : SFileFormatError;
            const std::string because = row.Reason ? "\n" + LangStr(*row.Reason) : "";
            return error.rfind(LangStr(says) + "\n" + file.string(), 0) == 0 &&
                           error.substr(error.size() - std::min(error.size(), because.size())) == because
                       ? 0
                       : 3;
        };
        const auto start = ProcessorTimeSpent();
#if defined(GLIMORA_SANITIZE)
        // The sanitizers reserve terabytes of shadow: no address-space bound.
        EXPECT_EQ(body(), 0) << why;
        SetAvailableMemoryHook({});
#else
        EXPECT_EQ(RunWithinMemory(size_t(48) << 20, body), 0) << why;
#endif
        // Only a reader that unpacks a bomb or a promise comes near this
        // much work.
        EXPECT_LT(ProcessorTimeSpent() - start, std::chrono::seconds(2)) << why;
        EXPECT_FALSE(std::filesystem::exists(programs.Mark())) << why << ": " << FileText(programs.Mark().string());
        std::filesystem::remove(programs.Mark());
    }
}
