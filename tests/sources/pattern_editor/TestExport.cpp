/*
 * Tests AVI export and PNG-sequence import in the pattern file code. The AVI side covers part
 * names, how many frames fit under a byte limit, raw AVIs split into several files, H.264 output
 * as a single file, and failure reporting. Output files are checked with the external ffprobe and
 * ffmpeg tools through popen. A missing tool gives empty output, so the string comparisons fail
 * rather than the test crashing. The PNG test checks that pictures come in by numeric file-name
 * order and that unreadable ones are reported back.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdio>
#include <filesystem>

#include "FileBytes.h"
#include "TestVidSupport.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;
using namespace glimora::test;

namespace {

std::string RunCommand(const std::string& Command)
{
    std::string out;
    // If popen fails, the result is the empty string.
    if (FILE* p = popen(Command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // fread returns 0 at end of output or on error, which ends the loop.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Probe(const std::filesystem::path& File, const std::string& Entries)
{
    // -count_frames makes ffprobe decode every frame, so nb_read_frames is a real count. csv=p=0
    // prints one comma-separated line per stream with no section prefix. 2>&1 puts ffprobe errors
    // into the compared text.
    return RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + Entries +
               " -of csv=p=0 '" + File.string() + "' 2>&1");
}

}  // namespace

TEST(FrameExport, PartNames)
{
    struct {
        const char* Name;
        int Part;
        const char* Expected;
    } cases[] = {{"d:\\show.avi", 0, "d:\\show.avi"}, {"d:\\show.avi", 1, "d:\\show_1.avi"},
                 {"show.AVI", 1, "show_1.avi"},     {"show.x", 1, "show.x_1.avi"},
                 {"a.b.avi", 12, "a.b_12.avi"},     {"avi", 2, "avi_2.avi"}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeAviPartName(c.Name, c.Part), c.Expected) << c.Name << " " << c.Part;
}

TEST(FrameExport, FramesPerPartStayUnderTheLimit)
{
    EXPECT_EQ(AviFramesPerPart(400, 300), 5935);
    EXPECT_EQ(AviFramesPerPart(1000, 1000), 712);
    EXPECT_EQ(1000 - AviFramesPerPart(1000, 1000), 288);
    // A 4x2 frame at three bytes per pixel is 24 bytes, so a 72-byte limit holds exactly three
    // frames.
    EXPECT_EQ(AviFramesPerPart(4, 2, 72), 3);
    // A frame larger than the limit still goes out, one per part.
    EXPECT_EQ(AviFramesPerPart(4, 2, 10), 1);
    // Even a 32767x32767 frame still yields one frame per part rather than zero.
    EXPECT_EQ(AviFramesPerPart(0x7FFF, 0x7FFF), 1);
}

TEST(FrameExport, PlainPartsSplitByTheByteLimit)
{
    TScratchDir dir;
    auto layer = LayerWithFrames(4, 2, 10);
    std::string error;
    TAviExport options;
    options.ByteLimit = 72;
    const auto name = dir.Path("name.avi");
    ASSERT_TRUE(SaveAvi(name.string(), TFrameDataLayers{}, *layer, options, error)) << error;
    const char* parts[] = {"name.avi", "name_1.avi", "name_2.avi", "name_3.avi"};
    // Ten frames at three per part give parts of 3, 3, 3 and 1. The first part keeps the plain
    // name.
    const char* counts[] = {"3", "3", "3", "1"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Probe(dir.Path(parts[k]), "codec_name,width,height,nb_read_frames"),
                  std::string("rawvideo,4,2,") + counts[k] + "\n")
            << parts[k];
    // Exactly four files must exist, so no stray temporary or extra part is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 4);
    // ffmpeg's own decoding of part 1 gives frames 3..5, top row first, blue green red.
    const auto raw = dir.Path("p1.bgr");
    // ffmpeg decodes part 1 to raw bgr24, which SceneBytes' per-frame bytes must match frame for
    // frame.
    RunCommand("ffmpeg -v error -i '" + dir.Path("name_1.avi").string() + "' -f rawvideo -pix_fmt bgr24 '" + raw.string() +
        "'");
    const auto frames = SceneBytes(*layer);
    std::vector<uint8_t> expected;
    // Part 1 holds frames 3 to 5, after the three frames of part 0.
    for (int i = 3; i < 6; ++i)
        expected.insert(expected.end(), frames[size_t(i)].begin(), frames[size_t(i)].end());
    EXPECT_EQ(ReadFileBytes(raw), expected);
}

TEST(FrameExport, H264IsOneFileRoundedToBlocksOfEight)
{
    TScratchDir dir;
    auto layer = LayerWithFrames(13, 7, 30);
    std::string error;
    TAviExport options;
    options.H264 = true;
    options.ByteLimit = 100;
    const auto name = dir.Path("clip.avi");
    ASSERT_TRUE(SaveAvi(name.string(), TFrameDataLayers{}, *layer, options, error)) << error;
    // 13x7 is padded to 16x8. With H.264 the byte limit of 100 does not split the output, and all
    // 30 frames stay in one file.
    EXPECT_EQ(Probe(name, "codec_name,width,height,nb_read_frames"), "h264,16,8,30\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1);
}

TEST(FrameExport, RecorderFailureIsReported)
{
    TScratchDir dir;
    auto layer = LayerWithFrames(4, 2, 2);
    std::string error;
    // A path in a missing directory makes SaveAvi return false and fill in the error text.
    EXPECT_FALSE(SaveAvi(dir.Path("none/x.avi").string(), TFrameDataLayers{}, *layer, {}, error));
    EXPECT_FALSE(error.empty());
    TFrameDataLayer empty;
    // An empty layer counts as success but writes no file.
    EXPECT_TRUE(SaveAvi(dir.Path("y.avi").string(), TFrameDataLayers{}, empty, {}, error));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("y.avi")));
}

TEST(FrameExport, PngSequenceInOrdinalOrderOverThePreviousPicture)
{
    TScratchDir dir;
    const struct {
        const char* Name;
        QColor Colour;
    } pictures[] = {{"10.png", QColor(0, 200, 0)}, {"2.png", QColor(0, 0, 200)}, {"1.png", QColor(200, 0, 0)}};
    for (const auto& p : pictures) {
        QImage img(2, 2, QImage::Format_ARGB32);
        img.fill(p.Colour);
        ASSERT_TRUE(img.save(QString::fromStdString(dir.Path(p.Name).string())));
    }
    // 2.png leaves its right column transparent: 10.png shows through.
    QImage two(2, 2, QImage::Format_ARGB32);
    two.fill(QColor(0, 0, 200));
    two.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    two.setPixelColor(1, 1, QColor(0, 0, 0, 0));
    ASSERT_TRUE(two.save(QString::fromStdString(dir.Path("2.png").string())));
    // 3.png holds bytes that are not a PNG, so it must come back in the skipped list. notes.txt is
    // ignored without being reported.
    WriteFileBytes(dir.Path("3.png"), {1, 2, 3});
    WriteFileBytes(dir.Path("notes.txt"), {1});

    auto layer = LayerWithFrames(4, 4, 1);
    const auto skipped = ImportPngSequence(dir.Dir().string(), *layer);
    EXPECT_EQ(skipped, (std::vector<std::string>{dir.Path("3.png").string()}));
    TSection* s = layer->GetCurrentSection();
    // The layer held one frame before the three readable pictures were imported, giving four.
    ASSERT_EQ(s->Count(), 4);
    EXPECT_EQ(s->GetFrame(1)->GetPixelRGB(0, 0), (TRGBBytes{0, 0, 200}));
    EXPECT_EQ(s->GetFrame(2)->GetPixelRGB(3, 3), (TRGBBytes{0, 200, 0}));
    EXPECT_EQ(s->GetFrame(3)->GetPixelRGB(0, 0), (TRGBBytes{200, 0, 0}));
    EXPECT_EQ(s->GetFrame(3)->GetPixelRGB(0, 3), (TRGBBytes{0, 200, 0}));
}
