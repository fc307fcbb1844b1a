/*
 * Exercises TAVIRecorder, which writes frames into an AVI file, covering the size it keeps, the
 * overwrite question and save dialog, removal of unfinished files, what each compressor writes,
 * and how failures reach the user. The tests script the user's answers through TScriptedPrompts,
 * work inside a TTempDir, and read raised messages through RaisedText. The order of calls used
 * throughout is: set the name and size, call CreateAVIFile, call AddFrameFromBitmap once per
 * frame, then call CloseAVIFile. The checks that rely on ffmpeg are skipped where it is not
 * installed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "AnotherUser.h"
#include "AviTestUtil.h"
#include "FullFolder.h"
#include "ScriptedPrompts.h"
#include "data/frames/FrameDataUnit.h"
#include "data/video/GLAVIRecorder.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace avitest;

namespace {

// Records Frames frames, each sized to the recorder's current width and height, using Smooth
// pictures when asked and Pattern pictures otherwise. The ASSERT only returns from this helper, so
// a caller carries on after a failed create, and an exception from any step passes straight out to
// the caller.
void Record(TAVIRecorder& R, int Frames, bool SmoothPictures = false)
{
    ASSERT_TRUE(R.CreateAVIFile(0));
    for (int i = 0; i < Frames; ++i)
        R.AddFrameFromBitmap(SmoothPictures ? Smooth(R.Width(), R.Height(), i) : Pattern(R.Width(), R.Height(), i));
    R.CloseAVIFile(false);
}

// What the user is shown for what F raises, in the language in force.
std::string RaisedText(const std::function<void()>& F)
{
    // Only Exception and types derived from it are caught, so anything else propagates. A call
    // that raises nothing yields the marker text, which matches no expected message, so the
    // comparison fails visibly.
    try {
        F();
    } catch (const Exception& e) {
        return ExceptionText(e);
    }
    return "(nothing raised)";
}

}  // namespace

TEST(AviRecorder, SizeRestrictionRoundsUpToItsBlock)
{
    // Each case sets width and height to the same value and expects it rounded up to a multiple of
    // the block. For example, 321 becomes 328 under 8x8 (41 blocks), 324 under 4x4 and 322 under
    // 2x2, while 320 already fits 8x8 and no restriction keeps 321.
    struct Case {
        TAVISizeRestriction R;
        int32_t Set, Stored;
    };
    for (const Case& c : {Case{srForceBlock8x8, 321, 328}, Case{srForceBlock8x8, 320, 320},
                          Case{srForceBlock4x4, 321, 324}, Case{srForceBlock2x2, 321, 322},
                          Case{srNoRestriction, 321, 321}}) {
        TAVIRecorder r;
        r.SetSizeRestriction(c.R);
        r.SetWidth(c.Set);
        r.SetHeight(c.Set);
        EXPECT_EQ(r.Width(), c.Stored) << c.R << " " << c.Set;
        EXPECT_EQ(r.Height(), c.Stored) << c.R << " " << c.Set;
    }
    // Setting the restriction after the size also rounds the size already stored, so 321 by 201
    // becomes 328 by 208.
    TAVIRecorder r;
    r.SetWidth(321);
    r.SetHeight(201);
    r.SetSizeRestriction(srForceBlock8x8);
    EXPECT_EQ(r.Width(), 328);
    EXPECT_EQ(r.Height(), 208);
    // A zero or negative size is ignored, and the rounded size stays.
    r.SetWidth(0);
    r.SetHeight(-4);
    EXPECT_EQ(r.Width(), 328);
    EXPECT_EQ(r.Height(), 208);
}

TEST(AviRecorder, SizeIsFrozenWhileOpenAndFramesNeedAnOpenFile)
{
    TTempDir dir;
    TAVIRecorder r;
    // Adding a frame before CreateAVIFile raises an error rather than being silently dropped.
    EXPECT_EQ(RaisedText([&] { r.AddFrameFromBitmap(Pattern(4, 4, 0)); }),
              "Cannot add frame to AVI. AVI file not created.");
    r.Filename = dir.File("a.avi");
    r.SetWidth(8);
    r.SetHeight(6);
    ASSERT_TRUE(r.CreateAVIFile(0));
    // While the file is open, neither a new width nor a new restriction takes effect: the height
    // stays 6 even though 8x8 would round it to 8.
    r.SetWidth(16);
    r.SetSizeRestriction(srForceBlock8x8);
    EXPECT_EQ(r.Width(), 8);
    EXPECT_EQ(r.Height(), 6);
    r.CloseAVIFile(false);
    EXPECT_TRUE(FileExists(dir.File("a.avi")));
}

TEST(AviRecorder, OverwriteQuestionAnsweredNoLeavesTheFile)
{
    TTempDir dir;
    const std::string name = dir.File("old.avi");
    // Distinctive bytes, zeros included, whose survival shows the existing file was left exactly
    // as it was.
    const Bytes before = {'k', 'e', 'e', 'p', 0, 1, 2};
    // The question is the message table's, in the language in force.
    struct TLanguage {
        TLangTranslator Translator;
        std::string Question;
    } languages[] = {
        {nullptr, "是否覆盖 " + name + "?"},
        {[](const char* Name, const char* BuiltIn) { return std::string(Name) + ":" + BuiltIn; },
         "SOverwriteFile:是否覆盖 " + name + "?"},
    };
    // With no translator the built-in text is shown. The second translator prefixes the message
    // name, which shows the question is looked up as SOverwriteFile through whatever translator is
    // set.
    for (const TLanguage& language : languages) {
        SetLangTranslator(language.Translator);
        WriteFileBytes(name, before);
        TScriptedPrompts prompts;
        // A single No answer, so CreateAVIFile must fail without opening anything after exactly
        // one Yes/No question.
        prompts.Answers = {TPromptAnswer::No};
        TAVIRecorder r;
        r.Filename = name;
        EXPECT_FALSE(r.CreateAVIFile(0));
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, language.Question);
        EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::YesNo);
        EXPECT_FALSE(r.IsOpen());
        EXPECT_EQ(ReadFileBytes(name), before);
    }
    // The translator is process-wide, so it is reset before the rest of the tests use messages.
    SetLangTranslator(nullptr);
    // Yes replaces it; a name the user was asked about already is not asked again.
    for (bool asked : {false, true}) {
        WriteFileBytes(name, before);
        TScriptedPrompts prompts;
        prompts.Answers = {TPromptAnswer::Yes};
        TAVIRecorder r;
        r.Filename = name;
        // With AskReplace false, the queued Yes goes unused and no question appears, yet the file
        // is still replaced.
        r.AskReplace = !asked;
        r.SetWidth(4);
        r.SetHeight(4);
        Record(r, 1);
        EXPECT_EQ(prompts.Shown.size(), asked ? 0u : 1u);
        EXPECT_NE(ReadFileBytes(name), before);
    }
}

TEST(AviRecorder, EmptyNameAsksWithTheSaveDialog)
{
    TTempDir dir;
    TScriptedPrompts prompts;
    // The first dialog is cancelled, so the first create fails; the second answer supplies the
    // name used when Record creates again.
    prompts.FileAnswers = {std::nullopt, std::vector<std::string>{dir.File("chosen.avi")}};
    TAVIRecorder r;
    r.SetWidth(4);
    r.SetHeight(4);
    EXPECT_FALSE(r.CreateAVIFile(0));
    ASSERT_EQ(prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(prompts.FileDialogs[0].DefaultExt, "avi");
    EXPECT_EQ(prompts.FileDialogs[0].Filter, "AVI视频 (*.avi)|*.avi");
    Record(r, 2);
    // The path chosen in the dialog is written back into Filename.
    EXPECT_EQ(r.Filename, dir.File("chosen.avi"));
    EXPECT_TRUE(FileExists(r.Filename));
}

TEST(AviRecorder, DestroyingAnUnclosedRecordingDeletesIt)
{
    TTempDir dir;
    {
        // The recorder is destroyed at the end of this scope without CloseAVIFile, after the file
        // has been seen on disk.
        TAVIRecorder r;
        r.Filename = dir.File("gone.avi");
        r.SetWidth(8);
        r.SetHeight(8);
        ASSERT_TRUE(r.CreateAVIFile(0));
        r.AddFrameFromBitmap(Pattern(8, 8, 0));
        EXPECT_TRUE(FileExists(r.Filename));
    }
    EXPECT_FALSE(FileExists(dir.File("gone.avi")));
}

TEST(AviRecorder, UncompressedFramesAreWhatFFmpegAndTheHeadersSay)
{
    if (!HaveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    TTempDir dir;
    const std::string name = dir.File("raw.avi");
    TAVIRecorder r;
    r.Filename = name;
    r.SetWidth(31);
    r.SetHeight(20);
    int posted = 0;
    // The post-process hook must fire once per added frame, with the recorder as sender and a
    // frame at the recorder's width.
    r.OnPostProcessEvent = [&](TAVIRecorder* Sender, TBitmap32& Frame) {
        EXPECT_EQ(Sender, &r);
        EXPECT_EQ(Frame.Width(), 31);
        ++posted;
    };
    Record(r, 10);
    EXPECT_EQ(posted, 10);

    const std::string probe = Probe({name})[0];
    for (const char* line : {"codec_name=rawvideo", "pix_fmt=bgr24", "width=31", "height=20", "r_frame_rate=25/1",
                             "nb_read_frames=10"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << " in\n" << probe;

    const Bytes file = ReadFileBytes(name);
    ASSERT_GT(file.size(), 200u);
    EXPECT_EQ(LE32At(file, 60), 1920u);  // 96-byte rows x 20
    const size_t strf = Find(file, "strf");
    ASSERT_NE(strf, std::string::npos);
    EXPECT_EQ(int32_t(LE32At(file, strf + 8 + 8)), 20);  // positive: bottom-up rows

    // Each sample is exactly the rows SaveToDIB gives for the frame.
    const size_t chunk = FindFrameChunk(file, Find(file, "movi"));
    ASSERT_NE(chunk, std::string::npos);
    // The first frame chunk's size equals the padded frame size of 1920 bytes, and its payload
    // starts after the 8-byte chunk header.
    ASSERT_EQ(LE32At(file, chunk + 4), 1920u);
    std::unique_ptr<TFrameData> first(FrameDataFromBitmap32(Pattern(31, 20, 0)));
    TMemoryStream dib;
    first->SaveToDIB(dib);
    EXPECT_TRUE(std::equal(dib.Bytes().begin(), dib.Bytes().end(), file.begin() + std::ptrdiff_t(chunk + 8)));

    const Bytes decoded = DecodeWithFFmpeg(name);
    // The decoded output is taken as 4 bytes a pixel, so ten frames of 31 by 20 come to 10 x 2480
    // bytes.
    const size_t frameBytes = 31 * 20 * 4;
    ASSERT_EQ(decoded.size(), frameBytes * 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(SameColours(decoded.data() + size_t(i) * frameBytes, BGRA(Pattern(31, 20, i)).data(), 31 * 20))
            << "frame " << i;
}

TEST(AviRecorder, AddFrameStretchesNearestNeighbour)
{
    TTempDir dir;
    TAVIRecorder r;
    r.Filename = dir.File("s.avi");
    r.SetWidth(4);
    r.SetHeight(2);
    ASSERT_TRUE(r.CreateAVIFile(0));
    // A 2 by 1 picture stretched to 4 by 2 gives each source pixel a 2 by 2 block, so columns 0-1
    // take the first colour and columns 2-3 the second on both rows.
    TBitmap32 small(2, 1);
    small.Pixel(0, 0) = 0xFF112233;
    small.Pixel(1, 0) = 0xFF445566;
    r.AddFrameFromBitmap(small);
    // WorkBitmap holds the frame after it was stretched to the recorder's size.
    const TBitmap32& w = *r.WorkBitmap();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(w.Pixel(x, y), x < 2 ? 0xFF112233u : 0xFF445566u) << x << "," << y;
    r.CloseAVIFile(false);
}

TEST(AviRecorder, CompressorsGiveTheirCodecsAndEveryFrame)
{
    if (!HaveFFmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        TAVICompressor C;
        int32_t W, H;
        const char* Codec;
        const char* Tag;
    };
    TTempDir dir;
    // Each compressor must appear in the probe report with the codec name and four-character tag
    // listed here, msvideo1 with CRAM for acDefault.
    const Case cases[] = {Case{acH264, 32, 24, "h264", "H264"}, Case{acXVID, 32, 20, "mpeg4", "XVID"},
                          Case{acDivX, 32, 20, "mpeg4", "DIVX"}, Case{acDefault, 32, 20, "msvideo1", "CRAM"}};
    std::vector<std::string> names;
    for (const Case& c : cases) {
        names.push_back(dir.File(std::string(c.Tag) + ".avi"));
        TAVIRecorder r;
        r.Filename = names.back();
        r.Compressor = c.C;
        r.SetWidth(c.W);
        r.SetHeight(c.H);
        Record(r, 10, true);
    }
    // All files are probed in one call, and the results are read back by index in the same order
    // as names.
    const std::vector<std::string> probes = Probe(names);
    for (size_t i = 0; i < names.size(); ++i) {
        const Case& c = cases[i];
        const std::string& probe = probes[i];
        for (const std::string& line : std::vector<std::string>{"codec_name=" + std::string(c.Codec), "codec_tag_string=" + std::string(c.Tag),
                                        "width=" + std::to_string(c.W), "nb_read_frames=10"})
            EXPECT_NE(probe.find(line), std::string::npos) << line << " in\n" << probe;
    }
}

TEST(AviRecorder, RefusedSizesAndMissingEncodersLeaveNoFile)
{
    TTempDir dir;
    // Overriding EncoderName with a fixed unknown name makes the encoder lookup fail, reaching the
    // no-encoder message whatever the installed library offers.
    class TMissingEncoder : public TAVIRecorder {
    protected:
        std::string EncoderName(TAVICompressor) const override { return "no-such-encoder"; }
    };
    struct Case {
        const char* Name;
        TAVICompressor C;
        int32_t W, H;
        bool Missing;
        TLangString Message;
    };
    // An odd 31 by 21 size with H.264 gives the encoder-failed message, while the substituted
    // encoder name and acShowDialog both give the no-encoder message.
    for (const Case& c : {Case{"odd.avi", acH264, 31, 21, false, SVideoEncoderFailed},
                          Case{"seam.avi", acXVID, 32, 20, true, SVideoNoEncoder},
                          Case{"dialog.avi", acShowDialog, 32, 20, false, SVideoNoEncoder}}) {
        const std::string name = dir.File(c.Name);
        {
            std::unique_ptr<TAVIRecorder> r = c.Missing ? std::make_unique<TMissingEncoder>() : std::make_unique<TAVIRecorder>();
            r->Filename = name;
            r->Compressor = c.C;
            r->SetWidth(c.W);
            r->SetHeight(c.H);
            EXPECT_EQ(RaisedText([&] { r->CreateAVIFile(0); }), LangStr(c.Message)) << c.Name;
            // IsOpen still reports true after the raise, yet the file must be gone once the
            // recorder is destroyed at the end of the scope.
            EXPECT_TRUE(r->IsOpen()) << c.Name;
        }
        EXPECT_FALSE(FileExists(name)) << c.Name;
    }
}

TEST(AviRecorder, CloseDrainsTheEncoder)
{
    // libx264 holds frames back for its look-ahead; all ten must land.
    TTempDir dir;
    TAVIRecorder r;
    r.Filename = dir.File("drain.avi");
    r.Compressor = acH264;
    r.SetWidth(32);
    r.SetHeight(24);
    Record(r, 10, true);
    TAVIToBmp reader;
    reader.ShowErrors = false;
    reader.Open(r.Filename, 1);
    ASSERT_TRUE(reader.Opened);
    EXPECT_EQ(reader.FrameCount, 10);
    EXPECT_NE(reader.GetFrame(9), nullptr);
}

TEST(AviRecorder, AFolderThatRefusesTheFileAndAFullDiskAreToldWithTheirReason)
{
    TTempDir dir;
    const std::string folder = dir.File("shut");
    // The create made inside the scope of TAsAnotherUser on this 0555 folder must raise the
    // cannot-create text with the system's access reason appended.
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    {
        TAsAnotherUser other;
        TAVIRecorder r;
        r.Filename = folder + "/show.avi";
        r.SetWidth(8);
        r.SetHeight(8);
        EXPECT_EQ(RaisedText([&] { r.CreateAVIFile(0); }), "无法创建文件“" + folder + "/show.avi”。没有访问权限");
    }

    TFullFolder full;
    // The check is skipped when no private file system can be mounted. Fill is expected to leave
    // too little room for 20 frames of 64 by 64.
    if (!full.Ready())
        GTEST_SKIP() << "no file system of our own can be mounted here";
    full.Fill();
    const std::string name = full.File("show.avi");
    {
        TAVIRecorder r;
        r.Filename = name;
        r.SetWidth(64);
        r.SetHeight(64);
        int error = 0;
        std::string text;
        try {
            Record(r, 20);
        } catch (const Exception& e) {
            // The system error code carried by the user message must be ENOSPC, and the text must
            // name the file and give the system's reason.
            error = e.UserMessage().SystemError();
            text = ExceptionText(e);
        }
        EXPECT_EQ(error, ENOSPC);
        EXPECT_EQ(text, "无法写入文件“" + name + "”。磁盘空间不足");
    }
    // Nothing half-written is left looking like a video.
    EXPECT_FALSE(FileExists(name));
}
