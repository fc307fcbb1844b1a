// Video clips the tests make themselves with the ffmpeg program from raw
// frames they write: in frame i the left and right halves have different
// colours, and a row of eight black or white blocks spells i in binary, so
// any decoded picture tells which frame it is. The programs are started with
// an argument vector; no shell sees a file name.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

extern char** environ;

namespace videoclips {

using Bytes = std::vector<uint8_t>;

constexpr int32_t W = 192;
constexpr int32_t H = 96;
constexpr int Frames = 40;
// Left and right half colours, 0x00RRGGBB.
constexpr uint32_t LeftColour = 0xC83C28;
constexpr uint32_t RightColour = 0x285AC8;
// Block k covers x = 32 + 16k .. 47 + 16k, y = 40 .. 55 of the full picture.
constexpr int BlockLeft = 32;
constexpr int BlockTop = 40;
constexpr int BlockSize = 16;

// Runs Args (Args[0] found on PATH) with output to OutFile (nothing when
// empty); the exit status, -1 when it could not start.
inline int Run(const std::vector<std::string>& Args, const std::string& OutFile = {})
{
    std::vector<char*> argv;
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, OutFile.empty() ? "/dev/null" : OutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline Bytes ReadBytes(const std::string& File)
{
    std::ifstream f(File, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& File, const Bytes& B)
{
    std::ofstream f(File, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
}

// Frame i as 24-bit blue, green, red rows from the top.
inline Bytes RawFrame(int I)
{
    Bytes b(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t c = x < W / 2 ? LeftColour : RightColour;
            const int k = (x - BlockLeft) / BlockSize;
            if (x >= BlockLeft && k < 8 && y >= BlockTop && y < BlockTop + BlockSize)
                c = (I >> k) & 1 ? 0xFFFFFF : 0x000000;
            uint8_t* p = b.data() + (size_t(y) * W + size_t(x)) * 3;
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    return b;
}

// How a picture of the clip at 1/Scale of its size reads.
struct TReading {
    int Frame = -1;        // the number the blocks spell; -1 when a block is neither black nor white
    int MaxBlack = 0;      // brightest channel over the black blocks' centres
    int MinWhite = 255;    // darkest channel over the white blocks' centres
    int ColourError = 0;   // largest channel difference of the halves' centres
};

inline int Channel(glimora::TColor32 C, int Shift) { return int((C >> Shift) & 255); }

inline TReading Read(const glimora::TBitmap32& B, int Scale = 1)
{
    TReading r;
    if (B.Width() != W / Scale || B.Height() != H / Scale)
        return r;
    int frame = 0;
    bool clean = true;
    for (int k = 0; k < 8; ++k) {
        const glimora::TColor32 c =
            B.Pixel((BlockLeft + BlockSize * k + BlockSize / 2) / Scale, (BlockTop + BlockSize / 2) / Scale);
        const int lo = std::min({Channel(c, 0), Channel(c, 8), Channel(c, 16)});
        const int hi = std::max({Channel(c, 0), Channel(c, 8), Channel(c, 16)});
        if (lo >= 128) {
            frame |= 1 << k;
            r.MinWhite = std::min(r.MinWhite, lo);
        } else if (hi < 128) {
            r.MaxBlack = std::max(r.MaxBlack, hi);
        } else {
            clean = false;
        }
    }
    r.Frame = clean ? frame : -1;
    for (auto [x, colour] : {std::pair{16, LeftColour}, std::pair{W - 16, RightColour}})
        for (int y : {8, H - 8}) {
            const glimora::TColor32 c = B.Pixel(x / Scale, y / Scale);
            for (int s : {0, 8, 16})
                r.ColourError = std::max(r.ColourError, std::abs(Channel(c, s) - Channel(colour, s)));
        }
    return r;
}

// The clips, each made when a test first asks for it, in a folder of the
// test program's own.
class TClips {
public:
    static TClips& Get()
    {
        static TClips clips;
        return clips;
    }
    // ffmpeg runs and the raw frames are written.
    bool Ready = false;
    std::string Dir;
    std::string Path(const std::string& Name) const { return Dir + "/" + Name; }

    // The clip called Name, made on first use; empty when ffmpeg failed.
    std::string File(const std::string& Name)
    {
        const std::string path = Path(Name);
        if (!Ready || std::filesystem::exists(path))
            return path;
        if (Name == "rawqdv.avi" || Name == "cramqdv.avi") {
            // Marked copies: every stored byte of the raw frames inverted,
            // and a compressed file whose pictures the reader inverts after
            // decoding.
            const bool raw = Name == "rawqdv.avi";
            Bytes b = ReadBytes(File(raw ? "raw.avi" : "cram.avi"));
            if (raw)
                InvertFrames(b);
            if (!Mark(b))
                return {};
            WriteBytes(path, b);
            return path;
        }
        const std::vector<std::string> x264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-qp", "0",
                                               "-bf",  "3",       "-g",       "12"};
        std::vector<std::string> options;
        std::vector<std::string> inputs;
        if (Name == "h264.mp4" || Name == "h264.avi")
            options = x264;
        else if (Name.rfind("subtitles-", 0) == 0) {
            // "subtitles-N.mkv" or ".mp4": the picture track and N subtitle
            // tracks beside it, as a disc's film in many languages carries
            // them.
            const int tracks = std::atoi(Name.c_str() + 10);
            const std::string lines = Path("line.srt");
            std::ofstream(lines) << "1\n00:00:00,000 --> 00:00:01,000\na line of subtitles\n";
            inputs = {"-i", lines};
            options = {"-map", "0:v"};
            for (int i = 0; i < tracks; ++i)
                options.insert(options.end(), {"-map", "1:s"});
            options.insert(options.end(), x264.begin(), x264.end());
            options.insert(options.end(), {"-c:s", Name.ends_with(".mp4") ? "mov_text" : "srt"});
        }
        else if (Name == "open.mkv") {
            options = x264;
            options.insert(options.end(), {"-x264-params", "open-gop=1:scenecut=0"});
        } else if (Name == "mpeg4.avi")
            options = {"-c:v", "mpeg4", "-q:v", "1", "-bf", "2", "-g", "12"};
        else if (Name == "cram.avi")
            options = {"-c:v", "msvideo1", "-tag:v", "CRAM"};
        else if (Name == "raw.avi")
            options = {"-c:v", "rawvideo", "-pix_fmt", "bgr24"};
        else
            return {};
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24",
                                         "-s", std::to_string(W) + "x" + std::to_string(H), "-r", "25", "-i",
                                         Path("frames.raw")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"-sws_flags", "bicubic+accurate_rnd"});
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path);
        return Run(args) == 0 ? path : std::string();
    }

private:
    TClips()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-clips-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            return;
        Dir = tmpl;
        Bytes raw;
        for (int i = 0; i < Frames; ++i) {
            Bytes f = RawFrame(i);
            raw.insert(raw.end(), f.begin(), f.end());
        }
        WriteBytes(Path("frames.raw"), raw);
        Ready = Run({"ffmpeg", "-version"}) == 0 && Run({"ffprobe", "-version"}) == 0;
    }
    ~TClips()
    {
        std::error_code ec;
        if (!Dir.empty())
            std::filesystem::remove_all(Dir, ec);
    }

public:
    static size_t FindTag(const Bytes& B, const char* Tag, size_t From)
    {
        for (size_t i = From; i + 4 <= B.size(); ++i)
            if (std::equal(Tag, Tag + 4, B.begin() + std::ptrdiff_t(i)))
                return i;
        return std::string::npos;
    }
    // ffmpeg's AVI files hold the marker's place inside a JUNK chunk, so
    // writing there changes nothing else.
    static bool MarkerInJunk(const Bytes& B)
    {
        for (size_t j = FindTag(B, "JUNK", 0); j != std::string::npos; j = FindTag(B, "JUNK", j + 1)) {
            const size_t size = size_t(B[j + 4]) | size_t(B[j + 5]) << 8 | size_t(B[j + 6]) << 16;
            if (j + 8 <= 220 && 223 <= j + 8 + size)
                return true;
        }
        return false;
    }
    static bool Mark(Bytes& B)
    {
        if (B.size() < 223 || !MarkerInJunk(B))
            return false;
        B[220] = 'q';
        B[221] = 'd';
        B[222] = 'v';
        return true;
    }
    static void InvertFrames(Bytes& B)
    {
        const size_t movi = FindTag(B, "movi", 0);
        if (movi == std::string::npos)
            return;
        for (size_t p = movi + 4; p + 8 <= B.size();) {
            const uint32_t size = uint32_t(B[p + 4]) | uint32_t(B[p + 5]) << 8 | uint32_t(B[p + 6]) << 16 |
                                  uint32_t(B[p + 7]) << 24;
            if (B[p] == 'i' && B[p + 1] == 'd' && B[p + 2] == 'x' && B[p + 3] == '1')
                break;
            if (B[p] == '0' && B[p + 1] == '0' && B[p + 2] == 'd')
                for (size_t i = p + 8; i < p + 8 + size && i < B.size(); ++i)
                    B[i] = uint8_t(~B[i]);
            p += 8 + size + (size & 1);
        }
    }
};

// ffprobe's count of the pictures it decodes; -1 when it fails.
inline int ProbeFrameCount(const std::string& File)
{
    const std::string out = File + ".count";
    if (Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", File},
            out) != 0)
        return -1;
    const Bytes b = ReadBytes(out);
    return std::atoi(std::string(b.begin(), b.end()).c_str());
}

}  // namespace videoclips
