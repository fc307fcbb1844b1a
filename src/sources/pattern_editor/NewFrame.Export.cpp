/*
 * Writes the current section's frames to AVI and reads a folder of PNG pictures into that section.
 * H.264 export makes a single file. Otherwise the frames are split into numbered part files, each
 * holding as many frames as fit under a byte limit at three bytes a pixel. Lost frames are checked
 * before any file is made, and if frames turn out lost during the export, every file it made is
 * deleted.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/FileReplace.h"
#include "data/video/GLAVIRecorder.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/Bitmap32.h"
#include "sources/pattern_files/NewFrame.Files.h"

namespace glimora {

namespace {

bool EndsWithNoCase(const std::string& Text, const std::string& Tail)
{
    if (Text.size() < Tail.size())
        return false;
    // Each char is cast to unsigned char before tolower, because tolower is undefined for negative
    // values other than EOF.
    return std::equal(Tail.begin(), Tail.end(), Text.end() - std::ptrdiff_t(Tail.size()), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

void AddFrame(TAVIRecorder& Recorder, TBitmap32& Bitmap, TFrameData& Frame)
{
    FrameDataToBitmap32(Bitmap, Frame);
    Recorder.AddFrameFromBitmap(Bitmap);
}

}  // namespace

std::string MakeAviPartName(const std::string& FileName, int32_t Part)
{
    // Part 0 keeps the given name. Later parts drop one trailing .avi in any case and add _N.avi,
    // so "Show.AVI" part 2 becomes "Show_2.avi" and "clip" part 1 becomes "clip_1.avi".
    if (Part == 0)
        return FileName;
    const std::string stem = EndsWithNoCase(FileName, ".avi") ? FileName.substr(0, FileName.size() - 4) : FileName;
    return stem + "_" + std::to_string(Part) + ".avi";
}

int32_t AviFramesPerPart(int32_t Width, int32_t Height, int64_t ByteLimit)
{
    // Both sides are raised to at least 1, so a zero size cannot divide by zero. For example,
    // 640x480 gives 921600 bytes, and a limit of 2,000,000,000 gives 2170 frames per part. A limit
    // smaller than one frame still allows 1.
    const int64_t frameBytes = int64_t(std::max(Width, 1)) * std::max(Height, 1) * 3;
    return int32_t(std::clamp<int64_t>(ByteLimit / frameBytes, 1, INT32_MAX));
}

bool SaveAvi(const std::string& FileName, const TFrameDataLayers& Show, TFrameDataLayer& Layer,
             const TAviExport& Options, std::string& Error)
{
    TSection* s = Layer.GetCurrentSection();
    // With nothing to export, the call reports success and creates no file.
    if (s == nullptr || s->Count() == 0 || Layer.Width <= 0 || Layer.Height <= 0)
        return true;
    const int32_t w = Layer.Width, h = Layer.Height, n = s->Count();
    TBitmap32 bitmap(w, h);
    // The part being written is the file the user hears about.
    std::string current = FileName;
    // The files this export made: a frame found lost on the way leaves none.
    std::vector<std::string> made;
    try {
        // Frames the block store lost are named before a file is made.
        RaiseIfFramesLost(Show, Layer);
        TAVIRecorder recorder;
        if (Options.H264) {
            recorder.Compressor = acH264;
            recorder.SetSizeRestriction(srForceBlock8x8);
        }
        recorder.SetWidth(w);
        recorder.SetHeight(h);
        // Message pumping once per frame keeps the window responsive during long exports.
        ResetMessagePump();
        if (Options.H264) {
            recorder.Filename = FileName;
            recorder.AskReplace = false;
            // A failed create returns false with Error left empty, so no warning text is shown.
            if (!recorder.CreateAVIFile())
                return false;
            made.push_back(FileName);
            for (int32_t i = 0; i < n; ++i) {
                // A frame the section cannot give is skipped, so that file simply holds one frame
                // fewer.
                if (TFrameData* f = s->GetFrame(i))
                    AddFrame(recorder, bitmap, *f);
                PumpMessages();
            }
            recorder.CloseAVIFile();
            return true;
        }
        const int32_t perFile = AviFramesPerPart(w, h, Options.ByteLimit);
        // Ceiling division: 5000 frames at 2170 per part makes 3 files.
        const int32_t files = n / perFile + (n % perFile != 0 ? 1 : 0);
        for (int32_t k = 0; k < files; ++k) {
            current = MakeAviPartName(FileName, k);
            recorder.Filename = current;
            // Only parts after the first ask before replacing an existing file.
            recorder.AskReplace = k > 0;
            if (!recorder.CreateAVIFile())
                return false;
            made.push_back(recorder.Filename);
            for (int32_t i = 0; i < perFile; ++i) {
                // The index is computed in 64 bits. The final part stops at the last frame; for
                // example, part 2 at 2170 per part covers 4340 to 4999 when n is 5000.
                const int64_t index = int64_t(k) * perFile + i;
                if (index >= n)
                    break;
                if (TFrameData* f = s->GetFrame(int(index)))
                    AddFrame(recorder, bitmap, *f);
                PumpMessages();
            }
            recorder.CloseAVIFile();
        }
        return true;
    } catch (const EBlockLost& e) {
        for (const std::string& name : made)
            DeleteFile(name);
        Error = LostFramesRefusal(Show, e);
        return false;
    } catch (const std::exception& e) {
        Error = FileErrorText(SCannotWriteFile, current, e);
        return false;
    }
}

std::vector<std::string> ImportPngSequence(const std::string& Folder, TFrameDataLayer& Layer)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names, skipped;
    TSection* s = Layer.GetCurrentSection();
    if (s == nullptr || Layer.Width <= 0 || Layer.Height <= 0)
        return skipped;
    std::error_code ec;
    // Through the error_code overload, an unreadable folder gives an empty list instead of
    // throwing.
    for (const auto& e : fs::directory_iterator(Folder, ec))
        if (e.is_regular_file(ec) && EndsWithNoCase(e.path().filename().string(), ".png"))
            names.push_back(e.path().filename().string());
    // Names are sorted by plain byte order, so "10.png" comes before "2.png".
    std::sort(names.begin(), names.end());

    TBitmap32 canvas(Layer.Width, Layer.Height);
    // The canvas is cleared once only, so a picture with alpha blends over whatever the previous
    // picture left.
    canvas.Clear(0xFF000000);
    TBitmap32 picture;
    TFrameData frame{Layer.Height, Layer.Width};
    for (const std::string& name : names) {
        const std::string path = (fs::path(Folder) / name).string();
        bool alpha = false;
        try {
            LoadPngToBitmap32(picture, path, alpha);
        } catch (const std::exception&) {
            skipped.push_back(path);
            continue;
        }
        if (picture.Width() <= 0 || picture.Height() <= 0) {
            skipped.push_back(path);
            continue;
        }
        picture.DrawMode = alpha ? TDrawMode::dmBlend : TDrawMode::dmOpaque;
        // Each picture is stretched over the whole layer size.
        canvas.Draw(TRect{0, 0, Layer.Width, Layer.Height}, TRect{0, 0, picture.Width(), picture.Height()}, picture);
        Bitmap32ToFrameData(canvas, frame);
        frame.Changed();
        // A compressed section receives an encoded record; any other section receives its own
        // clone of the frame.
        if (auto* c = dynamic_cast<TSectionCompress*>(s))
            c->AddRecord(c->EncodeFrame(&frame, false));
        else
            s->AddFrame(frame.Clone());
    }
    // Holds the full paths of pictures that failed to load or were empty.
    return skipped;
}

}  // namespace glimora
