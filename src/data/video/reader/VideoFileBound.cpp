#include "data/video/VideoFileBound.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace glimora {

namespace {

constexpr int64_t Most = std::numeric_limits<int64_t>::max();

int64_t SatAdd(int64_t A, int64_t B) { return A > Most - B ? Most : A + B; }

int64_t SatMul(int64_t A, int64_t B)
{
    if (A == 0 || B == 0)
        return 0;
    return A > Most / B ? Most : A * B;
}

// Reads by offset through a window, so walking many small boxes costs few
// system calls, and keeps every byte range it hands out in the file.
class TPositionalReader {
public:
    explicit TPositionalReader(TCheckedFile& File) : FFile(File) {}
    int64_t Size() const { return FFile.Size(); }

    bool Read(int64_t Pos, void* To, size_t Count)
    {
        const int64_t size = FFile.Size();
        if (Pos < 0 || Count > size_t(size) || Pos > size - int64_t(Count))
            return false;
        if (FAt < 0 || Pos < FAt || Pos + int64_t(Count) > FAt + int64_t(FWindow.size())) {
            if (Count > WindowBytes) {
                if (!ReadWhole(Pos, To, Count))
                    return false;
                FFile.Keep(Pos, static_cast<const uint8_t*>(To), Count);
                return true;
            }
            FWindow.resize(size_t(std::min<int64_t>(WindowBytes, size - Pos)));
            if (!ReadWhole(Pos, FWindow.data(), FWindow.size())) {
                FAt = -1;
                return false;
            }
            FAt = Pos;
        }
        std::memcpy(To, FWindow.data() + (Pos - FAt), Count);
        FFile.Keep(Pos, static_cast<const uint8_t*>(To), Count);
        return true;
    }
    // Bytes big-endian at Pos; false past the end.
    bool BE(int64_t Pos, int Bytes, uint64_t& Value)
    {
        uint8_t b[8];
        if (Bytes < 1 || Bytes > 8 || !Read(Pos, b, size_t(Bytes)))
            return false;
        Value = 0;
        for (int i = 0; i < Bytes; ++i)
            Value = Value << 8 | b[i];
        return true;
    }

private:
    static constexpr size_t WindowBytes = 64 << 10;

    bool ReadWhole(int64_t Pos, void* To, size_t Count)
    {
        auto* p = static_cast<uint8_t*>(To);
        while (Count > 0) {
            const int64_t n = FFile.ReadAt(Pos, p, int64_t(Count));
            if (n <= 0)
                return false;
            p += n;
            Pos += n;
            Count -= size_t(n);
        }
        return true;
    }

    TCheckedFile& FFile;
    std::vector<uint8_t> FWindow;
    int64_t FAt = -1;
};

constexpr uint32_t FourCC(const char (&Name)[5])
{
    return uint32_t(uint8_t(Name[0])) << 24 | uint32_t(uint8_t(Name[1])) << 16 | uint32_t(uint8_t(Name[2])) << 8 |
           uint32_t(uint8_t(Name[3]));
}

// Boxes nest no deeper than this in the files the demuxer reads.
constexpr int MaxBoxDepth = 16;

// ------------------------------------------------------------- QuickTime

// One track of the movie box, as its tables state it.
struct TMovTrack {
    int64_t SizeCount = 0;  // stsz: samples stated
    int64_t SampleSize = 0;  // stsz: one size for all, 0 when each has its own
    int64_t SizeSum = 0;  // stsz: the sizes given, when each has its own
    int64_t Chunks = 0;  // stco/co64: chunks present
    std::vector<std::pair<int64_t, int64_t>> ChunkRuns;  // stsc: first chunk, samples per chunk
    int64_t TimedSamples = 0;  // stts: samples stated
    bool EachTickOneSample = false;  // stts: one entry of duration 1
    int64_t ShownEdits = 0;  // elst: edits that show media
    bool Sound = false;
};

// The samples the chunk table reaches: each run of chunks times its samples
// per chunk, as the runs stand; a table out of order counts every chunk at
// the largest run.
int64_t ChunkSamples(const TMovTrack& T)
{
    const auto& runs = T.ChunkRuns;
    bool ordered = true;
    int64_t largest = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        largest = std::max(largest, runs[i].second);
        if (runs[i].first < 1 || (i > 0 && runs[i].first <= runs[i - 1].first))
            ordered = false;
    }
    if (!ordered)
        return SatMul(T.Chunks, largest);
    int64_t total = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int64_t from = std::min(runs[i].first, T.Chunks + 1);
        const int64_t to = i + 1 < runs.size() ? std::min(runs[i + 1].first, T.Chunks + 1) : T.Chunks + 1;
        total = SatAdd(total, SatMul(std::max<int64_t>(to - from, 0), runs[i].second));
    }
    return total;
}

class TMovScan {
public:
    TMovScan(TPositionalReader& R, TStatedWork& W) : FR(R), FW(W) {}

    void Walk(int64_t From, int64_t To, int Depth, TMovTrack* Track)
    {
        if (Depth > MaxBoxDepth)
            return;
        int64_t pos = From;
        while (pos <= To - 8) {
            uint64_t size = 0, type = 0;
            if (!FR.BE(pos, 4, size) || !FR.BE(pos + 4, 4, type))
                return;
            int64_t header = 8;
            if (size == 1) {
                if (!FR.BE(pos + 8, 8, size))
                    return;
                header = 16;
            } else if (size == 0) {
                size = uint64_t(To - pos);
            }
            if (size < uint64_t(header))
                return;
            // A box stating more than its parent holds ends with the parent,
            // as the demuxer reads it.
            const int64_t end = size > uint64_t(To - pos) ? To : pos + int64_t(size);
            Box(uint32_t(type), pos + header, end, Depth, Track);
            pos = end;
        }
    }

private:
    // A table of Count entries of Each bytes from At: false, and the work
    // made unbounded, when the box cannot hold them, since the demuxer
    // allocates the stated count before it reads.
    bool Holds(int64_t At, int64_t End, uint64_t Count, int64_t Each)
    {
        if (Each > 0 && Count > uint64_t(std::max<int64_t>(End - At, 0) / Each)) {
            FW.Entries = Most;
            return false;
        }
        return true;
    }

    // Whether a box header that fits within End starts at At.
    bool BoxAt(int64_t At, int64_t End)
    {
        uint64_t size = 0;
        return At <= End - 8 && FR.BE(At, 4, size) && size >= 8 && size <= uint64_t(End - At);
    }

    // The demuxer reads a table wherever it meets one, in every box it reads
    // as a list of boxes: each of those is walked.
    void Box(uint32_t Type, int64_t At, int64_t End, int Depth, TMovTrack* Track)
    {
        switch (Type) {
        case FourCC("moov"):
        case FourCC("mdia"):
        case FourCC("minf"):
        case FourCC("stbl"):
        case FourCC("edts"):
        case FourCC("mvex"):
        case FourCC("moof"):
        case FourCC("udta"):
        case FourCC("tref"):
        case FourCC("dinf"):
        case FourCC("sinf"):
        case FourCC("schi"):
        case FourCC("wave"):
            Walk(At, End, Depth + 1, Track);
            return;
        case FourCC("meta"):
            // With or without the version and flags before its boxes.
            Walk(BoxAt(At, End) ? At : At + 4, End, Depth + 1, Track);
            return;
        case FourCC("stsd"):
            SampleEntries(At, End, Depth, Track);
            return;
        case FourCC("trak"): {
            TMovTrack t;
            Walk(At, End, Depth + 1, &t);
            AddTrack(t);
            return;
        }
        case FourCC("traf"): {
            const int64_t saved = FFragmentSize;
            FFragmentSize = -1;
            Walk(At, End, Depth + 1, Track);
            FFragmentSize = saved;
            return;
        }
        case FourCC("cmov"):
            // A compressed movie box unpacks to whatever it states.
            FW.Unpacked = true;
            return;
        case FourCC("hdlr"): {
            uint64_t handler = 0;
            if (Track != nullptr && FR.BE(At + 8, 4, handler) && handler == FourCC("soun"))
                Track->Sound = true;
            return;
        }
        case FourCC("trex"): {
            uint64_t track = 0, size = 0;
            if (FR.BE(At + 4, 4, track) && FR.BE(At + 16, 4, size))
                FTrackSampleSize[track] = int64_t(size);
            return;
        }
        case FourCC("tfhd"):
            Fragment(At);
            return;
        case FourCC("trun"):
            Run(At, End);
            return;
        case FourCC("stsz"):
        case FourCC("stz2"):
            Sizes(Type, At, End, Track);
            return;
        case FourCC("stco"):
        case FourCC("co64"):
        case FourCC("stsc"):
        case FourCC("stts"):
        case FourCC("stss"):
        case FourCC("stps"):
        case FourCC("ctts"):
        case FourCC("sbgp"):
        case FourCC("elst"):
            Table(Type, At, End, Track);
            return;
        default:
            return;
        }
    }

    // A table of entries after a count; a table reaching past its box is
    // unbounded wherever it is, one of a track adds to the track.
    void Table(uint32_t Type, int64_t At, int64_t End, TMovTrack* Track)
    {
        uint64_t version = 0, count = 0;
        // A sample group has its grouping type (and from version 1 a
        // parameter) before the count.
        const int64_t countAt = Type != FourCC("sbgp") ? At + 4 : FR.BE(At, 1, version) && version == 1 ? At + 12 : At + 8;
        if (!FR.BE(At, 1, version) || !FR.BE(countAt, 4, count))
            return;
        const int64_t first = countAt + 4;
        switch (Type) {
        case FourCC("stco"):
        case FourCC("co64"):
            if (Holds(first, End, count, Type == FourCC("stco") ? 4 : 8) && Track != nullptr)
                Track->Chunks = int64_t(count);
            return;
        case FourCC("stsc"):
            if (!Holds(first, End, count, 12) || Track == nullptr)
                return;
            for (uint64_t i = 0; i < count; ++i) {
                uint64_t chunk = 0, per = 0;
                if (!FR.BE(first + int64_t(i) * 12, 4, chunk) || !FR.BE(first + int64_t(i) * 12 + 4, 4, per))
                    break;
                Track->ChunkRuns.emplace_back(int64_t(chunk), int64_t(per));
            }
            return;
        case FourCC("stts"):
            if (!Holds(first, End, count, 8) || Track == nullptr)
                return;
            for (uint64_t i = 0; i < count; ++i) {
                uint64_t n = 0, duration = 0;
                if (!FR.BE(first + int64_t(i) * 8, 4, n) || !FR.BE(first + int64_t(i) * 8 + 4, 4, duration))
                    break;
                Track->TimedSamples = SatAdd(Track->TimedSamples, int64_t(n));
                Track->EachTickOneSample = count == 1 && duration == 1;
            }
            return;
        case FourCC("stss"):
        case FourCC("stps"):
            Holds(first, End, count, 4);
            return;
        case FourCC("ctts"):
        case FourCC("sbgp"):
            Holds(first, End, count, 8);
            return;
        case FourCC("elst"): {
            const int64_t each = version == 1 ? 20 : 12;
            if (!Holds(first, End, count, each) || Track == nullptr)
                return;
            for (uint64_t i = 0; i < count; ++i) {
                uint64_t time = 0;
                if (!FR.BE(first + int64_t(i) * each + (version == 1 ? 8 : 4), version == 1 ? 8 : 4, time))
                    break;
                if (time != (version == 1 ? ~uint64_t(0) : 0xFFFFFFFFu))
                    ++Track->ShownEdits;
            }
            return;
        }
        default:
            return;
        }
    }

    // The boxes after each sample entry's own fields, which the demuxer
    // reads as it reads any list of boxes: after a picture's fields, or a
    // sound's of any version.
    void SampleEntries(int64_t At, int64_t End, int Depth, TMovTrack* Track)
    {
        int64_t pos = At + 8;
        while (pos <= End - 8) {
            uint64_t size = 0;
            if (!FR.BE(pos, 4, size) || size < 8 || size > uint64_t(End - pos))
                return;
            const int64_t entryEnd = pos + int64_t(size);
            for (int64_t fields : {78, 28, 44, 64})
                if (BoxAt(pos + 8 + fields, entryEnd)) {
                    Walk(pos + 8 + fields, entryEnd, Depth + 2, Track);
                    break;
                }
            pos = entryEnd;
        }
    }

    void Sizes(uint32_t Type, int64_t At, int64_t End, TMovTrack* Track)
    {
        uint64_t size = 0, count = 0, field = 32;
        if (Type == FourCC("stsz")) {
            if (!FR.BE(At + 4, 4, size) || !FR.BE(At + 8, 4, count))
                return;
        } else if (!FR.BE(At + 7, 1, field) || !FR.BE(At + 8, 4, count) ||
                   (field != 4 && field != 8 && field != 16)) {
            return;
        }
        const int64_t from = At + 12;
        if (size == 0 && uint64_t(std::max<int64_t>(End - from, 0)) * 8 / field < count) {
            FW.Entries = Most;
            return;
        }
        if (Track == nullptr)
            return;
        Track->SizeCount = int64_t(count);
        Track->SampleSize = int64_t(size);
        if (size != 0)
            return;
        std::vector<uint8_t> block;
        const int64_t bytes = int64_t((count * field + 7) / 8);
        for (int64_t done = 0; done < bytes;) {
            block.resize(size_t(std::min<int64_t>(bytes - done, 1 << 16)));
            if (!FR.Read(from + done, block.data(), block.size()))
                return;
            for (size_t i = 0; i < block.size();) {
                if (field == 4) {
                    Track->SizeSum = SatAdd(Track->SizeSum, (block[i] >> 4) + (block[i] & 15));
                    i += 1;
                } else {
                    uint64_t s = 0;
                    const size_t n = size_t(field / 8);
                    for (size_t k = 0; k < n; ++k)
                        s = s << 8 | block[i + k];
                    Track->SizeSum = SatAdd(Track->SizeSum, int64_t(s));
                    i += n;
                }
            }
            done += int64_t(block.size());
        }
    }

    void Fragment(int64_t At)
    {
        uint64_t flags = 0, track = 0, v = 0;
        if (!FR.BE(At + 1, 3, flags) || !FR.BE(At + 4, 4, track))
            return;
        int64_t pos = At + 8 + (flags & 0x01 ? 8 : 0) + (flags & 0x02 ? 4 : 0) + (flags & 0x08 ? 4 : 0);
        if ((flags & 0x10) && FR.BE(pos, 4, v)) {
            FFragmentSize = int64_t(v);
            return;
        }
        const auto it = FTrackSampleSize.find(track);
        FFragmentSize = it != FTrackSampleSize.end() ? it->second : -1;
    }

    void Run(int64_t At, int64_t End)
    {
        uint64_t flags = 0, count = 0;
        if (!FR.BE(At + 1, 3, flags) || !FR.BE(At + 4, 4, count))
            return;
        const int64_t first = At + 8 + (flags & 0x01 ? 4 : 0) + (flags & 0x04 ? 4 : 0);
        int64_t each = 0;
        for (uint64_t bit : {0x100u, 0x200u, 0x400u, 0x800u})
            each += flags & bit ? 4 : 0;
        if (!Holds(first, End, count, each))
            return;
        FW.Entries = SatAdd(FW.Entries, int64_t(count));
        if (!(flags & 0x200)) {
            FW.Bytes = SatAdd(FW.Bytes, SatMul(int64_t(count), std::max<int64_t>(FFragmentSize, 1)));
            return;
        }
        const int64_t sizeAt = first + (flags & 0x100 ? 4 : 0);
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t s = 0;
            if (!FR.BE(sizeAt + int64_t(i) * each, 4, s))
                break;
            FW.Bytes = SatAdd(FW.Bytes, std::max<int64_t>(int64_t(s), 1));
        }
    }

    void AddTrack(const TMovTrack& T)
    {
        ++FW.Streams;
        const int64_t stated = std::max({T.SizeCount, ChunkSamples(T), T.TimedSamples});
        int64_t entries = stated;
        int64_t bytes = 0;
        if (T.Sound && T.EachTickOneSample) {
            // Uncompressed sound is indexed by pieces of a chunk of at least
            // 160 samples each (the sound description sizes them), not by
            // sample.
            entries = SatAdd(stated / 160, T.Chunks);
        } else if (T.SampleSize != 0) {
            bytes = SatMul(stated, T.SampleSize);
        } else {
            // A sample stated beyond the size table takes a byte at least.
            bytes = SatAdd(T.SizeSum, std::max<int64_t>(stated - T.SizeCount, 0));
        }
        // Each edit that shows media indexes the samples it shows again.
        FW.Entries = SatAdd(FW.Entries, SatMul(entries, std::max<int64_t>(T.ShownEdits, 1)));
        FW.Bytes = SatAdd(FW.Bytes, bytes);
    }

    TPositionalReader& FR;
    TStatedWork& FW;
    std::map<uint64_t, int64_t> FTrackSampleSize;
    int64_t FFragmentSize = -1;
};

// -------------------------------------------------------------- Matroska

constexpr uint64_t MkvSegment = 0x18538067;
constexpr uint64_t MkvSeekHead = 0x114D9B74;
constexpr uint64_t MkvSeek = 0x4DBB;
constexpr uint64_t MkvSeekId = 0x53AB;
constexpr uint64_t MkvSeekPosition = 0x53AC;
constexpr uint64_t MkvTracks = 0x1654AE6B;
constexpr uint64_t MkvTrackEntry = 0xAE;
constexpr uint64_t MkvContentEncodings = 0x6D80;
constexpr uint64_t MkvContentEncoding = 0x6240;
constexpr uint64_t MkvContentCompression = 0x5034;
constexpr uint64_t MkvContentCompAlgo = 0x4254;
constexpr uint64_t MkvContentCompSettings = 0x4255;
constexpr uint64_t MkvCluster = 0x1F43B675;
// Header stripping puts these bytes back before every block: a few, as
// muxers strip, cost a copy; more would make each small block large.
constexpr uint64_t MkvHeaderStripAlgo = 3;
constexpr int64_t MostStrippedBytes = 256;
// The demuxer follows that many seek heads at most; so does the check.
constexpr size_t MostSeekTargets = 64;

struct TEbmlElement {
    uint64_t Id = 0;
    int64_t Start = 0;
    int64_t Data = 0;  // where its data starts
    int64_t End = 0;  // where it ends, within its parent
    bool UnknownSize = false;
};

class TMkvScan {
public:
    TMkvScan(TPositionalReader& R, TStatedWork& W) : FR(R), FW(W) {}

    void Scan()
    {
        const int64_t size = FR.Size();
        TEbmlElement e;
        for (int64_t pos = 0; Element(pos, size, e); pos = e.End) {
            if (e.Id != MkvSegment)
                continue;
            Segment(e);
            // The demuxer reads the first segment.
            break;
        }
    }

private:
    bool Element(int64_t Pos, int64_t ParentEnd, TEbmlElement& E)
    {
        uint64_t first = 0;
        if (Pos >= ParentEnd || !FR.BE(Pos, 1, first) || first == 0)
            return false;
        E.Start = Pos;
        int idLength = 1;
        while (!(first & (0x80 >> (idLength - 1))))
            ++idLength;
        if (idLength > 4 || !FR.BE(Pos, idLength, E.Id))
            return false;
        uint64_t sizeFirst = 0;
        if (!FR.BE(Pos + idLength, 1, sizeFirst) || sizeFirst == 0)
            return false;
        int sizeLength = 1;
        while (!(sizeFirst & (0x80 >> (sizeLength - 1))))
            ++sizeLength;
        uint64_t raw = 0;
        if (!FR.BE(Pos + idLength, sizeLength, raw))
            return false;
        const uint64_t value = raw & ((uint64_t(1) << (7 * sizeLength)) - 1);
        E.UnknownSize = value == (uint64_t(1) << (7 * sizeLength)) - 1;
        E.Data = Pos + idLength + sizeLength;
        if (E.Data > ParentEnd)
            return false;
        E.End = E.UnknownSize || value > uint64_t(ParentEnd - E.Data) ? ParentEnd : E.Data + int64_t(value);
        return true;
    }

    uint64_t Unsigned(const TEbmlElement& E)
    {
        uint64_t v = 0;
        const int64_t n = E.End - E.Data;
        if (n < 1 || n > 8 || !FR.BE(E.Data, int(n), v))
            return 0;
        return v;
    }

    void Segment(const TEbmlElement& S)
    {
        FSegmentData = S.Data;
        TEbmlElement e;
        // What the demuxer reads in order: the level-1 elements before the
        // first cluster.
        for (int64_t pos = S.Data; Element(pos, S.End, e); pos = e.End) {
            if (e.Id == MkvCluster || (e.UnknownSize && e.Id != MkvSegment))
                break;
            Level1(e);
        }
        // And what the seek heads point to.
        while (!FTargets.empty() && FVisited.size() < MostSeekTargets) {
            const int64_t at = *FTargets.begin();
            FTargets.erase(FTargets.begin());
            if (Element(at, S.End, e))
                Level1(e);
        }
    }

    // Each place once, however many seek heads name it.
    void Level1(const TEbmlElement& E)
    {
        if (!FVisited.insert(E.Start).second)
            return;
        if (E.Id == MkvTracks)
            Tracks(E);
        else if (E.Id == MkvSeekHead)
            SeekHead(E);
    }

    void SeekHead(const TEbmlElement& H)
    {
        TEbmlElement seek, field;
        for (int64_t pos = H.Data; Element(pos, H.End, seek); pos = seek.End) {
            if (seek.Id != MkvSeek)
                continue;
            uint64_t id = 0;
            int64_t at = -1;
            for (int64_t p = seek.Data; Element(p, seek.End, field); p = field.End) {
                if (field.Id == MkvSeekId)
                    id = Unsigned(field);
                else if (field.Id == MkvSeekPosition)
                    at = int64_t(std::min<uint64_t>(Unsigned(field), uint64_t(Most / 2)));
            }
            if ((id == MkvTracks || id == MkvSeekHead) && at >= 0 && FTargets.size() < MostSeekTargets)
                FTargets.insert(FSegmentData + at);
        }
    }

    void Tracks(const TEbmlElement& T)
    {
        TEbmlElement entry;
        for (int64_t pos = T.Data; Element(pos, T.End, entry); pos = entry.End) {
            if (entry.Id != MkvTrackEntry)
                continue;
            ++FW.Streams;
            Compression(entry, 0);
        }
    }

    // Every ContentCompression below E: any but header stripping of a few
    // bytes unpacks the track's blocks.
    void Compression(const TEbmlElement& E, int Depth)
    {
        TEbmlElement child;
        for (int64_t pos = E.Data; Element(pos, E.End, child); pos = child.End) {
            if (child.Id == MkvContentCompression) {
                uint64_t algo = 0;
                int64_t stripped = 0;
                TEbmlElement field;
                for (int64_t p = child.Data; Element(p, child.End, field); p = field.End) {
                    if (field.Id == MkvContentCompAlgo)
                        algo = Unsigned(field);
                    else if (field.Id == MkvContentCompSettings)
                        stripped = field.End - field.Data;
                }
                if (algo != MkvHeaderStripAlgo || stripped > MostStrippedBytes)
                    FW.Unpacked = true;
            } else if ((child.Id == MkvContentEncodings || child.Id == MkvContentEncoding) && Depth < 2) {
                Compression(child, Depth + 1);
            }
        }
    }

    TPositionalReader& FR;
    TStatedWork& FW;
    int64_t FSegmentData = 0;
    std::set<int64_t> FTargets;
    std::set<int64_t> FVisited;
};

}  // namespace

int64_t TCheckedFile::ReadAt(int64_t Pos, void* To, int64_t Count)
{
    if (Pos < 0 || Count < 0)
        return -1;
    Count = std::min(Count, std::max<int64_t>(FSize - Pos, 0));
    auto* p = static_cast<uint8_t*>(To);
    int64_t got = 0;
    while (got < Count) {
        const ssize_t n = ::pread(FFd, p + got, size_t(Count - got), off_t(Pos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return got > 0 ? got : -1;
        if (n == 0)
            break;
        got += n;
    }
    // What the check read is what the demuxer reads.
    auto it = FKept.upper_bound(Pos);
    if (it != FKept.begin())
        --it;
    for (; it != FKept.end() && it->first < Pos + got; ++it) {
        const int64_t from = std::max(it->first, Pos);
        const int64_t to = std::min(it->first + int64_t(it->second.size()), Pos + got);
        if (from < to)
            std::memcpy(p + (from - Pos), it->second.data() + (from - it->first), size_t(to - from));
    }
    return got;
}

void TCheckedFile::Keep(int64_t Pos, const uint8_t* Bytes, size_t Count)
{
    if (Count == 0)
        return;
    const int64_t end = Pos + int64_t(Count);
    auto next = FKept.upper_bound(Pos);
    // The common case, a table read in order: the range goes on from the
    // one before it and reaches no later one.
    if (next != FKept.begin()) {
        auto before = std::prev(next);
        const int64_t beforeEnd = before->first + int64_t(before->second.size());
        if (beforeEnd >= Pos && (next == FKept.end() || next->first > end)) {
            if (end > beforeEnd)
                before->second.insert(before->second.end(), Bytes + (beforeEnd - Pos), Bytes + Count);
            return;
        }
        if (beforeEnd >= Pos)
            next = before;
    }
    // Otherwise every range it meets or touches becomes one; the bytes kept
    // before stay as they were.
    int64_t from = Pos, to = end;
    auto last = next;
    for (; last != FKept.end() && last->first <= end; ++last) {
        from = std::min(from, last->first);
        to = std::max(to, last->first + int64_t(last->second.size()));
    }
    std::vector<uint8_t> merged(size_t(to - from));
    std::memcpy(merged.data() + (Pos - from), Bytes, Count);
    for (auto it = next; it != last; ++it)
        std::memcpy(merged.data() + (it->first - from), it->second.data(), it->second.size());
    FKept.erase(next, last);
    FKept.emplace(from, std::move(merged));
}

int64_t TCheckedFile::KeptBytes() const
{
    int64_t n = 0;
    for (const auto& [at, bytes] : FKept)
        n += int64_t(bytes.size());
    return n;
}

TStatedWork StatedWorkOf(TCheckedFile& File, std::string_view Demuxer)
{
    TStatedWork work;
    TPositionalReader reader(File);
    const int64_t Size = File.Size();
    auto names = [&](std::string_view Name) {
        for (size_t from = 0; from <= Demuxer.size();) {
            const size_t end = std::min(Demuxer.find(',', from), Demuxer.size());
            if (Demuxer.substr(from, end - from) == Name)
                return true;
            from = end + 1;
        }
        return false;
    };
    if (names("mov"))
        TMovScan(reader, work).Walk(0, Size, 0, nullptr);
    else if (names("matroska"))
        TMkvScan(reader, work).Scan();
    return work;
}

TStatedVerdict JudgeStatedWork(const TStatedWork& Work, int64_t Size)
{
    if (Work.Unpacked)
        return TStatedVerdict::svUnpackedTrack;
    if (Work.Entries > Size || Work.Bytes > Size)
        return TStatedVerdict::svBeyondFile;
    return TStatedVerdict::svFits;
}

}  // namespace glimora
