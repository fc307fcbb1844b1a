// Movie files whose head states what the file cannot hold, each with the
// refusal the Flash import gives it: the header reader's tests and the
// dialog's read the same table.
#pragma once

#include <string>
#include <vector>

#include "SwfWriter.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora::test {

struct THostileSwf {
    std::string Name;
    std::vector<uint8_t> Bytes;
    TLangString Why;
    // The message's arguments after the file's name.
    std::vector<TVarRec> Args;

    // What the user is told for the file named FileName.
    std::string Told(const std::string& FileName) const
    {
        std::vector<TVarRec> args{FileName};
        args.insert(args.end(), Args.begin(), Args.end());
        return FormatArgs(LangStr(Why), args);
    }
};

inline void SetLength(std::vector<uint8_t>& B, uint32_t Length)
{
    for (int i = 0; i < 4; ++i)
        B[4 + i] = uint8_t(Length >> (8 * i));
}

inline uint32_t LengthOf(const std::vector<uint8_t>& B)
{
    return uint32_t(B[4]) | uint32_t(B[5]) << 8 | uint32_t(B[6]) << 16 | uint32_t(B[7]) << 24;
}

// A plain movie of Frames frames whose head states Count frames.
inline std::vector<uint8_t> WithFrameCount(int Frames, uint16_t Count)
{
    swftest::TMovie m;
    m.Frames = Frames;
    std::vector<uint8_t> b = swftest::MakeSwf(m);
    const size_t rect = (5 + 4 * size_t(b[8] >> 3) + 7) / 8;
    b[8 + rect + 2] = uint8_t(Count);
    b[8 + rect + 3] = uint8_t(Count >> 8);
    return b;
}

inline std::vector<THostileSwf> HostileSwfs()
{
    using namespace swftest;
    std::vector<THostileSwf> cases;
    // A text file that begins like a plain movie: its "length" is "garb".
    const std::string text = "FWS\x09garbage garbage garbage";
    cases.push_back({"garbage.swf", std::vector<uint8_t>(text.begin(), text.end()), SSwfShorterThanStated,
                     {1651663207, 27}});
    for (char kind : {'F', 'C', 'Z'}) {
        TMovie m;
        m.Compression = kind;
        std::vector<uint8_t> b = MakeSwf(m);
        const uint32_t length = LengthOf(b);
        const uint32_t more = kind == 'F' ? 1 : 100;
        SetLength(b, length + more);
        // A plain file holds its own size; a packed one what its body unpacks to.
        cases.push_back({std::string(1, kind) + "-longer.swf", b, SSwfShorterThanStated,
                         {length + more, kind == 'F' ? b.size() : size_t(length)}});
    }
    {
        TMovie m;
        m.Compression = 'C';
        std::vector<uint8_t> b = MakeSwf(m);
        const uint32_t length = LengthOf(b);
        SetLength(b, 0xFFFFFFFFu);
        cases.push_back({"C-4g.swf", b, SSwfShorterThanStated, {0xFFFFFFFFu, length}});
    }
    cases.push_back({"frames-13-of-12.swf", WithFrameCount(12, 13), SSwfFramesNotHeld, {13, 12}});
    cases.push_back({"frames-65535-of-2.swf", WithFrameCount(2, 65535), SSwfFramesNotHeld, {65535, 2}});
    {
        // The end tag becomes a shape tag (code 2) whose 62 bytes run past the stated end.
        std::vector<uint8_t> b = MakeSwf(TMovie{});
        b[b.size() - 2] = 2 << 6 | 0x3E;
        b[b.size() - 1] = 0x00;
        cases.push_back({"tag-past-end.swf", b, SSwfDamaged, {}});
    }
    {
        std::vector<uint8_t> b{'C', 'W', 'S', 9};
        Put32(b, 1000);
        const std::string junk = "garbage garbage garbage";
        b.insert(b.end(), junk.begin(), junk.end());
        cases.push_back({"C-garbage.swf", b, SSwfDamaged, {}});
    }
    cases.push_back({"gif.swf", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, SSwfNotMovie, {}});
    return cases;
}

}  // namespace glimora::test
