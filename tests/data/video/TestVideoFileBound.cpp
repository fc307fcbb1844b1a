// What a video file's tables make the demuxer build, weighed before it
// reads them, and the file the demuxer then reads: the one the check saw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "FreshHome.h"
#include "HostileVideos.h"
#include "TestVideoClips.h"
#include "data/video/VideoFileBound.h"

using namespace glimora;
namespace hostile = glimora::test::hostile;

namespace {

constexpr const char* Mov = "mov,mp4,m4a,3gp,3g2,mj2";

struct TOpenFile {
    explicit TOpenFile(const std::string& Name) : Fd(::open(Name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TOpenFile()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Fd;
};

hostile::Bytes ReadWhole(TCheckedFile& F)
{
    hostile::Bytes b(size_t(F.Size()) + 100);
    const int64_t n = F.ReadAt(0, b.data(), int64_t(b.size()));
    b.resize(size_t(std::max<int64_t>(n, 0)));
    return b;
}

}  // namespace

// Another user who owns the file may rewrite its tables between the check
// and the demuxer's reading, or let it grow: the demuxer still reads the
// tables checked, and no byte past the size the file had.
TEST(VideoFileBound, TheDemuxerReadsTheTablesAsTheyWereChecked)
{
    TFreshHome home;
    const std::string name = home.Dir() + "/good.mp4";
    const hostile::Bytes good = hostile::GoodMovie();
    const hostile::Bytes stating = hostile::MovieWithStatedTracks(0, 25000000);
    videoclips::WriteBytes(name, good);
    TOpenFile fd(name);
    ASSERT_GE(fd.Fd, 0);
    TCheckedFile checked(fd.Fd, int64_t(good.size()));
    const TStatedWork work = StatedWorkOf(checked, Mov);
    EXPECT_EQ(JudgeStatedWork(work, int64_t(good.size())), TStatedVerdict::svFits);
    EXPECT_EQ(work.Streams, 1);
    EXPECT_EQ(work.Entries, hostile::GoodFrames);
    EXPECT_GT(checked.KeptBytes(), 0);
    EXPECT_LT(checked.KeptBytes(), int64_t(good.size()));

    // The good track rewritten in place to state 25,000,000 samples (the
    // same bytes but for the counts), and the file grown.
    auto grown = hostile::Movie(
        [](uint64_t At) {
            return hostile::RawTrack(1, 25000000, 25000000, {At}, hostile::GoodWidth * hostile::GoodHeight * 3);
        },
        hostile::GoodFramesData());
    ASSERT_EQ(grown.size(), good.size());
    ASSERT_NE(grown, good);
    grown.insert(grown.end(), stating.begin(), stating.end());
    videoclips::WriteBytes(name, grown);

    // What the demuxer is served states what was checked: the counts of
    // the tables are the good ones, and the file ends where it did.
    const hostile::Bytes served = ReadWhole(checked);
    EXPECT_EQ(served.size(), good.size());
    EXPECT_NE(served, grown);
    const std::string copy = home.Dir() + "/served.mp4";
    videoclips::WriteBytes(copy, served);
    TOpenFile copyFd(copy);
    TCheckedFile again(copyFd.Fd, int64_t(served.size()));
    const TStatedWork seen = StatedWorkOf(again, Mov);
    EXPECT_EQ(JudgeStatedWork(seen, again.Size()), TStatedVerdict::svFits);
    EXPECT_EQ(seen.Entries, hostile::GoodFrames);
    // A fresh look at the file sees the new counts, and refuses them.
    TCheckedFile fresh(fd.Fd, int64_t(grown.size()));
    EXPECT_EQ(JudgeStatedWork(StatedWorkOf(fresh, Mov), fresh.Size()), TStatedVerdict::svBeyondFile);
}
