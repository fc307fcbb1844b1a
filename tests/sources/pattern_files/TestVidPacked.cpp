#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_NE(error.find("junk.vid"), std::string::npos) << error;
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
