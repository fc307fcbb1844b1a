// The project container: the one file in which a whole show is kept, as a
// ".zur" project, as either crash-recovery backup and as the tail of a player
// program. A fixed header, an index of five parts, then the parts: a checked
// block, four texts older files carry, the compressed controller set, the
// layer stack and the play data. No widgets in here: the player links it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/FileReplace.h"

namespace glimora {

class TQxMovie;

// Part 0's content: kept as read, never filled by the program itself.
class TBitmapBlock {
public:
    TMemoryStream FData;
    std::array<std::u16string, 4> FTexts;

    void Clear();
};

// A file stream that sleeps FSleepTime ms after every FSleepTime ms of
// transfer, so a background save leaves the disk to the window thread half
// of the time. Ticks come from Ticks(), so tests can drive the clock.
class TTimeFileStream : public TFileStream {
public:
    TTimeFileStream(const std::string& FileName, int32_t SleepTime, uint32_t Mode);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;

    // Raised by a transfer once Cancel was set.
    std::atomic<bool>* Cancel = nullptr;

    int32_t FSleepTime;
    uint32_t FLastSleep;

private:
    void Pace();
};

// How the stream sleeps; tests replace it to count sleeps without waiting.
using TSleepFunc = void (*)(uint32_t Milliseconds);
TSleepFunc SetThrottleSleep(TSleepFunc Func);

GLIMORA_EXCEPTION(EProjectCancelled, Exception);

// The 36 bytes in front of the controller set inside part 2.
struct TControllerHeader {
    uint32_t Tag = 0x00464459;  // "YDF\0"
    uint16_t Value1 = 1;
    uint16_t Value2 = 1;
    uint32_t GridWidth = 0;
    uint32_t GridHeight = 0;
    uint32_t Value3 = 0;
    std::array<uint8_t, 8> Zero1{};  // bytes 8..15
    std::array<uint8_t, 8> Zero2{};  // bytes 28..35

    void Write(TStream& Stream) const;
    void Read(TStream& Stream);
};

enum class TQXLoadStatus {
    Loaded,
    // Parts the format lets a reader pass over (a checksum that does not
    // match, a controller part of another kind, a refused text part and the
    // parts behind it) were skipped; Skipped names them.
    LoadedWithSkips,
    // Nothing in the show was changed; Message says why, in English.
    Refused,
};

struct TQXLoadResult {
    TQXLoadStatus Status = TQXLoadStatus::Loaded;
    std::vector<int32_t> Skipped;  // part numbers
    std::string Message;
    // Why a read file was refused, in the user's language: not a project,
    // its header or index runs outside the file, or which part cannot be
    // read whole.
    TLangMessage Reason;
    // Set when the file could not be read at all (no right to, a folder, ...):
    // the user is told so and why instead of hearing the file is damaged.
    TLangMessage Unreadable;
    // Set only where the reader refused the file's own bytes (no project, a
    // part that cannot be read whole). A read stopped by anything else (the
    // block store failed under it: Memhold ended in every read, no room for
    // a block, a read left unanswered; no memory; the system) leaves it
    // clear: the file is not to blame, and may be read again as it is.
    bool Damaged = false;
    // The user stopped the read (ELoadStopped): nothing to tell.
    bool Stopped = false;

    bool Ok() const { return Status != TQXLoadStatus::Refused; }
};

// English name of a part, for messages.
const char* ProjectPartName(int32_t Part);

class TQXFile {
public:
    static constexpr int32_t HeaderSize = 46;
    static constexpr int32_t PartCount = 5;
    // Parts from here on hold the show: controller set, layers, play data.
    static constexpr int32_t FirstShowPart = 2;
    static constexpr int32_t IndexEntrySize = 12;
    static constexpr uint32_t ControllerBlockSize = 0x40000;
    static constexpr uint32_t PartMarker = 0x0000AA55;
    static constexpr uint32_t IdSeed = 0xEE6B27EB;

    TQXFile();
    ~TQXFile();
    TQXFile(const TQXFile&) = delete;
    TQXFile& operator=(const TQXFile&) = delete;

    uint32_t FHeaderValue1 = 0;
    uint32_t FHeaderValue2 = 0;
    std::array<std::u16string, 4> FTexts;
    std::vector<uint8_t> FChecksumBuffer;
    // Not owned. Its layer stack and controller set point at what is written
    // or filled; either may be nil, and that part is then written empty or
    // not read.
    TQxMovie* FShow = nullptr;
    std::unique_ptr<TBitmapBlock> FBlock;
    TControllerHeader FControllerHeader;
    // The throttled save's sleep time in milliseconds.
    int32_t FThrottleMs = 100;
    // Whether a save sums each part into its index entry. Always on; off
    // only to measure what the sums cost against the writer before them.
    bool FWriteChecksums = true;
    // A save writes a backup: it holds the show's frames only until the next
    // backup of its name (TFileRole).
    bool FBackup = false;

    // Writes to a temporary file beside FileName, flushes it and renames it
    // over FileName; any failure leaves FileName as it was and raises. The
    // temporary, and so the file, is made for Readers.
    void SaveToFile(const std::string& FileName, TFileReaders Readers = TFileReaders::AsUmask);
    // The same through a TTimeFileStream of 100 ms; a set Cancel stops it
    // with EProjectCancelled.
    void SaveToFileThrottled(const std::string& FileName, std::atomic<bool>* Cancel = nullptr,
                             TFileReaders Readers = TFileReaders::AsUmask);
    // Prefix writes what goes in front of the container (a player program and
    // its trailer); the container's offsets count from the file's start. The
    // file is written as SaveToFile writes it and then gets Mode (0755 for a
    // program).
    void SaveToFileAfter(const std::string& FileName, const std::function<void(TStream& Stream)>& Prefix,
                         uint32_t Mode);
    // A whole container at the stream's position. Offsets are absolute in the
    // stream; one that would not fit 32 bits raises EWriteError.
    void SaveToStream(TStream& Stream);

    // What SaveToStream writes of the show (parts 2 to 4), as a digest in
    // which every frame stands by its content key: shows of one digest save
    // to the same parts. Reads no frame data from the block store.
    std::string ShowDigest();

    // A file that cannot be opened raises EFOpenError.
    TQXLoadResult LoadFromFile(const std::string& FileName);
    // Checks the header, the index and every extent against the stream and
    // reads every part aside before anything of the show changes: a refused
    // container leaves the show exactly as it was. Container damage never
    // raises. Frames the block store lost while they were read (Memhold
    // ended) are read again from the stream, up to MostReads reads in all;
    // a show with frames lost is never put in place.
    TQXLoadResult LoadFromStream(TStream& Stream);
    static constexpr int32_t MostReads = 3;
    // With FHoldRead set, a load that reads the container whole keeps what it
    // read instead of putting it into the show: the caller may clear what the
    // show is shown in first, once the file is known good, and then calls
    // ApplyHeldRead. The file is read once; a failure changes nothing.
    bool FHoldRead = false;
    void ApplyHeldRead();

    // The identifier a save writes: MurmurHash64B of a fresh GUID's 16 bytes.
    static uint64_t ContainerIdOf(const uint8_t (&Guid)[16]);
    static void NewGuid(uint8_t (&Guid)[16]);
    // Local date and time as days since 30 December 1899.
    static double NowAsDays();

private:
    struct TParts;
    // One read of the container at the stream's position; FramesLost tells
    // that the store lost frames it read (the load is then refused, and
    // nothing of the read is kept).
    TQXLoadResult ReadContainer(TStream& Stream, bool& FramesLost);
    void ApplyParts(TParts& Parts);
    void DropHeldRead();
    std::unique_ptr<TParts> FHeld;
    // One part of the container as SaveToStream lays them down.
    void WritePart(int32_t Part, TStream& Stream);
    // The parts the writer puts bytes into whatever the show.
    static const std::array<bool, PartCount>& PartsEveryFileCarries();
    // The container's second, third or fourth part (controller set, layers,
    // play data), into a file or a digest.
    void WriteShowPart(int32_t Part, TStream& Stream);
    // The running Adler-32 (from 0) of Length bytes at Offset.
    uint32_t PartChecksum(TStream& Stream, int64_t Offset, int64_t Length);
    // An entry whose checksum is 0 carries none and passes.
    bool ChecksumPasses(TStream& Stream, int64_t Offset, int64_t Length, uint32_t Expected);
    void SaveToTempThenRename(const std::string& FileName, std::atomic<bool>* Cancel, bool Throttled,
                              TFileReaders Readers, const std::function<void(TStream& Stream)>& Prefix = {},
                              int32_t Mode = -1);
};

// The fingerprint of what a save of Show writes: TQXFile::ShowDigest. A
// change of any field the save writes changes it, however the field came in.
std::string ShowFingerprint(TQxMovie& Show);

}  // namespace glimora
