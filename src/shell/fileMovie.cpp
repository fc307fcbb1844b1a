#include "shell/fileMovie.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "data/codecs/BlockCodecs.h"
#include "data/block_store/BlockFile.h"
#include "data/block_store/FileSource.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/FileReplace.h"
#include "platform/SysUtils.h"
#include "platform/Ticks.h"
#include "wiring/ChipTableUnit.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

constexpr char Magic[4] = {'q', 'd', 'q', 'x'};
// The save's buffered window: many records each, written in one call.
constexpr int32_t SaveWindowSize = 1 << 20;
// Passes a save's writes on to its file, which hands them to the disk as
// they come.
class TWriteBackStream : public TStreamDecorator {
public:
    explicit TWriteBackStream(TFileStream* File) : TStreamDecorator(File, false), FHandle(File->Handle()) {}

    int64_t Write(const void* Buffer, int64_t Count) override
    {
        const int64_t n = TStreamDecorator::Write(Buffer, Count);
        FEnd = std::max(FEnd, FStream->Position());
        FWriteBack.Written(FHandle, FEnd);
        return n;
    }

private:
    int FHandle;
    int64_t FEnd = 0;
    TWriteBack FWriteBack;
};

void DefaultSleep(uint32_t Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

std::atomic<TSleepFunc> GThrottleSleep{DefaultSleep};

struct TIndexEntry {
    uint32_t Offset = 0;
    uint32_t Length = 0;
    uint32_t Checksum = 0;
};

// Refusals carry their reason to the caller as the load's message.
GLIMORA_EXCEPTION(EContainerError, Exception);
// A file that is no project of ours, told to the user as it is.
GLIMORA_EXCEPTION(ENotAProject, EContainerError);

[[noreturn]] void Refuse(const std::string& Message) { throw EContainerError(Message); }

// What the user hears of a refused part: which one cannot be read whole.
TLangMessage PartDamaged(int32_t Part)
{
    switch (Part) {
    case 0:
        return TLangMessage(SProjectBlockDamaged,
                            "The project is damaged and was not opened: its checked block cannot be read whole");
    case 1:
        return TLangMessage(SProjectTextsDamaged,
                            "The project is damaged and was not opened: its text part cannot be read whole");
    case 2:
        return TLangMessage(SProjectWiringDamaged,
                            "The project is damaged and was not opened: its controller set cannot be read whole");
    case 3:
        return TLangMessage(SProjectLayersDamaged, "The project is damaged and was not opened: its layer stack "
                                                   "(the show's frames) cannot be read whole");
    case 4:
        return TLangMessage(SProjectPlayDamaged,
                            "The project is damaged and was not opened: its play data cannot be read whole");
    default:
        return TLangMessage(SProjectIndexDamaged, "The project is damaged and was not opened: the file is cut short "
                                                  "or its index points outside it");
    }
}

// What stops a load that is not the file's fault: no memory, the block store
// refusing frames, a disk that fails a read.
bool NotTheFilesFault(const std::exception& E)
{
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr || dynamic_cast<const EOutOfMemory*>(&E) != nullptr)
        return true;
    // The block store could not give back a block it took (Memhold gone or
    // slow to answer): nothing of the file's bytes.
    if (dynamic_cast<const EBlockLost*>(&E) != nullptr)
        return true;
    if (dynamic_cast<const ELoadStopped*>(&E) != nullptr)
        return true;
    const auto* own = dynamic_cast<const Exception*>(&E);
    return own != nullptr && (own->UserMessage().SystemError() != 0 || dynamic_cast<const EWriteError*>(&E) != nullptr);
}

// A load stopped by what is not the file's fault says that; anything else a
// reader raised is damage in the part it was reading.
TLangMessage RefusalReason(const std::exception& E, int32_t Reading)
{
    if (const auto* foreign = dynamic_cast<const ENotAProject*>(&E))
        return foreign->UserMessage();
    // What the show would take, against what the program may still use.
    if (const auto* large = dynamic_cast<const EShowTooLarge*>(&E))
        return large->UserMessage();
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr || dynamic_cast<const EOutOfMemory*>(&E) != nullptr)
        return TLangMessage(SOutOfMemory, "Out of memory");
    if (NotTheFilesFault(E))
        return static_cast<const Exception&>(E).UserMessage();
    return PartDamaged(Reading);
}

// The frame a window paints first, decoded while the show before still
// stands: a picture that cannot be made (no memory) refuses the open here,
// not in the paint after the show before was let go. The decoded frame stays
// with its scene, so the paint makes it once.
void DecodeFirstShown(TFrameDataLayers& Layers)
{
    TFrameDataLayer* layer = Layers.GetFirstVisibleLayer();
    TSection* scene = layer != nullptr ? layer->GetCurrentSection() : nullptr;
    if (scene != nullptr && scene->Count() > 0)
        scene->FrameToShow(0);
}

void WriteWideText(TStream& Stream, const std::u16string& Text)
{
    Stream.WriteUInt32(uint32_t(Text.size() * 2));
    for (char16_t c : Text)
        Stream.WriteUInt16(uint16_t(c));
}

std::u16string ReadUtf16(TStream& Stream, int64_t Chars)
{
    std::u16string text(size_t(Chars), u'\0');
    for (auto& c : text)
        c = char16_t(Stream.ReadUInt16());
    return text;
}

uint32_t CheckedU32(int64_t Value, const char* What)
{
    if (Value < 0 || Value > int64_t(UINT32_MAX))
        throw EWriteError(Format("The project is too large to save: the %s would pass 4 GiB", {What}));
    return uint32_t(Value);
}

// Whether the block store lost frames of Layers. Memhold may have ended
// since the store last asked it anything: the store looks first.
bool StoreLostFrames(const TFrameDataLayers& Layers)
{
    CheckBlockStore();
    return !FindLostFrames(Layers).empty();
}

// What tells one state of the file under Stream from another: device, inode,
// size and change time of the descriptor its decorators end in. A stream
// that ends in no descriptor (memory) never changes under a read.
struct TFileState {
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    struct timespec Modified {};
    struct timespec Changed {};

    bool operator==(const TFileState& O) const
    {
        const auto same = [](const timespec& A, const timespec& B) {
            return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
        };
        return Known == O.Known && Device == O.Device && Inode == O.Inode && Size == O.Size &&
               same(Modified, O.Modified) && same(Changed, O.Changed);
    }
};

TFileState FileStateUnder(TStream& Stream)
{
    TStream* s = &Stream;
    while (auto* decorator = dynamic_cast<TStreamDecorator*>(s))
        s = decorator->Stream();
    TFileState state;
    struct stat st {};
    if (auto* handle = dynamic_cast<THandleStream*>(s); handle != nullptr && ::fstat(handle->Handle(), &st) == 0) {
        state.Known = true;
        state.Device = st.st_dev;
        state.Inode = st.st_ino;
        state.Size = st.st_size;
        state.Modified = st.st_mtim;
        state.Changed = st.st_ctim;
    }
    return state;
}

// The file under Stream as the block store's second source of the frames
// read from it; nil for a stream that ends in no file.
std::shared_ptr<TFileSource> FileSourceUnder(TStream& Stream)
{
    TStream* s = &Stream;
    while (auto* decorator = dynamic_cast<TStreamDecorator*>(s))
        s = decorator->Stream();
    auto* handle = dynamic_cast<THandleStream*>(s);
    if (handle == nullptr)
        return nullptr;
    auto* file = dynamic_cast<TFileStream*>(s);
    return TFileSource::Duplicate(handle->Handle(), file != nullptr ? file->FileName() : std::string());
}

[[noreturn]] void RaiseWriteError(const std::string& FileName, int Error)
{
    throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {FileName}, TSystemError{Error});
}

}  // namespace

const char* ProjectPartName(int32_t Part)
{
    switch (Part) {
    case 0: return "checked block";
    case 1: return "texts";
    case 2: return "controller set";
    case 3: return "layer stack";
    case 4: return "play data";
    default: return "unknown part";
    }
}

// ------------------------------------------------------------ TBitmapBlock

void TBitmapBlock::Clear()
{
    FData.Clear();
    for (auto& t : FTexts)
        t.clear();
}

// --------------------------------------------------------- TTimeFileStream

TSleepFunc SetThrottleSleep(TSleepFunc Func) { return GThrottleSleep.exchange(Func ? Func : DefaultSleep); }

TTimeFileStream::TTimeFileStream(const std::string& FileName, int32_t SleepTime, uint32_t Mode)
    : TFileStream(FileName, Mode), FSleepTime(SleepTime), FLastSleep(Ticks())
{
}

void TTimeFileStream::Pace()
{
    if (FSleepTime > 0 && Ticks() - FLastSleep >= uint32_t(FSleepTime)) {
        GThrottleSleep.load()(uint32_t(FSleepTime));
        FLastSleep = Ticks();
    }
}

int64_t TTimeFileStream::Read(void* Buffer, int64_t Count)
{
    if (Cancel && Cancel->load())
        throw EProjectCancelled("The save was cancelled");
    const int64_t n = TFileStream::Read(Buffer, Count);
    Pace();
    return n;
}

int64_t TTimeFileStream::Write(const void* Buffer, int64_t Count)
{
    if (Cancel && Cancel->load())
        throw EProjectCancelled("The save was cancelled");
    const int64_t n = TFileStream::Write(Buffer, Count);
    Pace();
    return n;
}

// ------------------------------------------------------- TControllerHeader

void TControllerHeader::Write(TStream& Stream) const
{
    Stream.WriteUInt32(Tag);
    Stream.WriteUInt16(Value1);
    Stream.WriteUInt16(Value2);
    Stream.WriteBuffer(Zero1.data(), Zero1.size());
    Stream.WriteUInt32(GridWidth);
    Stream.WriteUInt32(GridHeight);
    Stream.WriteUInt32(Value3);
    Stream.WriteBuffer(Zero2.data(), Zero2.size());
}

void TControllerHeader::Read(TStream& Stream)
{
    TControllerHeader h;
    h.Tag = Stream.ReadUInt32();
    h.Value1 = Stream.ReadUInt16();
    h.Value2 = Stream.ReadUInt16();
    Stream.ReadBuffer(h.Zero1.data(), h.Zero1.size());
    h.GridWidth = Stream.ReadUInt32();
    h.GridHeight = Stream.ReadUInt32();
    h.Value3 = Stream.ReadUInt32();
    Stream.ReadBuffer(h.Zero2.data(), h.Zero2.size());
    *this = h;
}

// ------------------------------------------------------------------ TQXFile

TQXFile::TQXFile() : FChecksumBuffer(4096), FBlock(std::make_unique<TBitmapBlock>()) {}

uint64_t TQXFile::ContainerIdOf(const uint8_t (&Guid)[16]) { return MurmurHash64B(Guid, sizeof Guid, IdSeed); }

void TQXFile::NewGuid(uint8_t (&Guid)[16])
{
    std::random_device rd;
    for (size_t i = 0; i < sizeof Guid; i += 4) {
        const uint32_t v = rd();
        std::memcpy(Guid + i, &v, 4);
    }
    // A random GUID: version 4, variant 10.
    Guid[7] = uint8_t((Guid[7] & 0x0F) | 0x40);
    Guid[8] = uint8_t((Guid[8] & 0x3F) | 0x80);
}

double TQXFile::NowAsDays()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t t = system_clock::to_time_t(now);
    tm local{};
    localtime_r(&t, &local);
    const double seconds = double(duration_cast<milliseconds>(now.time_since_epoch()).count()) / 1000.0 +
                           double(local.tm_gmtoff);
    constexpr double UnixEpochDays = 25569;  // 1 January 1970 counted from 30 December 1899
    return UnixEpochDays + seconds / 86400.0;
}

void TQXFile::SaveToStream(TStream& Stream)
{
    uint8_t header[HeaderSize] = {};
    std::memcpy(header, Magic, 4);
    const uint16_t version = 1;
    std::memcpy(header + 4, &version, 2);
    std::memcpy(header + 6, &FHeaderValue1, 4);
    std::memcpy(header + 10, &FHeaderValue2, 4);
    const double now = NowAsDays();
    std::memcpy(header + 22, &now, 8);
    uint8_t guid[16];
    NewGuid(guid);
    const uint64_t id = ContainerIdOf(guid);
    std::memcpy(header + 30, &id, 8);
    Stream.WriteBuffer(header, HeaderSize);
    Stream.WriteUInt32(0);

    Stream.WriteUInt32(PartCount);
    const int64_t indexPos = Stream.Position();
    const uint8_t placeholder[PartCount * IndexEntrySize] = {};
    Stream.WriteBuffer(placeholder, sizeof placeholder);

    // Each part's entry carries the Adler-32 of its bytes, so a reader tells
    // a part changed on the disk from the user's own values; it is summed as
    // the part goes out, and a part whose writer went back over its bytes is
    // summed again from the stream.
    std::array<TIndexEntry, PartCount> entries{};
    for (int32_t part = 0; part < PartCount; ++part) {
        TIndexEntry& e = entries[size_t(part)];
        e.Offset = CheckedU32(Stream.Position(), "part offset");
        bool sequential = true;
        {
            TAdlerTap tap(&Stream);
            WritePart(part, tap);
            e.Checksum = FWriteChecksums ? tap.Sum() : 0;
            sequential = tap.Sequential() || !FWriteChecksums;
        }
        e.Length = CheckedU32(Stream.Position() - e.Offset, "part length");
        if (!sequential) {
            e.Checksum = PartChecksum(Stream, e.Offset, e.Length);
            Stream.SetPosition(int64_t(e.Offset) + e.Length);
        }
    }
    CheckedU32(Stream.Position(), "end of the file");

    Stream.SetPosition(indexPos);
    for (const auto& e : entries) {
        Stream.WriteUInt32(e.Offset);
        Stream.WriteUInt32(e.Length);
        Stream.WriteUInt32(e.Checksum);
    }
}

void TQXFile::WritePart(int32_t Part, TStream& Stream)
{
    if (Part == 0) {
        TMemoryStream payload;
        payload.WriteUInt32(uint32_t(FBlock->FData.Size()));
        if (FBlock->FData.Size() > 0)
            payload.WriteBuffer(FBlock->FData.Memory(), FBlock->FData.Size());
        for (const auto& t : FBlock->FTexts)
            WriteWideText(payload, t);
        Stream.WriteUInt16(1);
        Stream.WriteUInt32(Adler32(0, payload.Memory(), payload.Size()));
        Stream.WriteUInt32(uint32_t(payload.Size()));
        Stream.WriteBuffer(payload.Memory(), payload.Size());
    } else if (Part >= FirstShowPart) {
        WriteShowPart(Part, Stream);
    }
    // Part 1, the texts older files carry, is written empty.
}

const std::array<bool, TQXFile::PartCount>& TQXFile::PartsEveryFileCarries()
{
    // Learnt from the writer: the parts it puts bytes into for the emptiest
    // show it is handed. A file without one of them was not written so.
    static const std::array<bool, PartCount> carried = [] {
        TFrameDataLayers layers;
        TLEDControlHelper wiring;
        TQxMovie show;
        show.FFrameData = &layers;
        show.FControllerSet = &wiring;
        TQXFile file;
        file.FShow = &show;
        std::array<bool, PartCount> written{};
        for (int32_t part = 0; part < PartCount; ++part) {
            TMemoryStream bytes;
            file.WritePart(part, bytes);
            written[size_t(part)] = bytes.Size() > 0;
        }
        show.FFrameData = nullptr;
        show.FControllerSet = nullptr;
        return written;
    }();
    return carried;
}

void TQXFile::WriteShowPart(int32_t Part, TStream& Stream)
{
    // A digest takes the same fields the file gets, uncompressed.
    const bool digest = KeepsKeysOnly(Stream);
    switch (Part) {
    case 2:
        if (FShow && FShow->FControllerSet) {
            TLEDControlHelper& set = *FShow->FControllerSet;
            FControllerHeader = TControllerHeader{};
            FControllerHeader.GridWidth = uint32_t(set.FGridWidth);
            FControllerHeader.GridHeight = uint32_t(set.FGridHeight);
            if (digest) {
                FControllerHeader.Write(Stream);
                set.SaveToStream(Stream);
                break;
            }
            TMemoryStream packed;
            {
                TCompressStream compressed(&packed, false);
                compressed.BlockSize = int32_t(ControllerBlockSize);
                FControllerHeader.Write(compressed);
                set.SaveToStream(compressed);
                compressed.Flush();
            }
            Stream.WriteUInt32(0);
            Stream.WriteUInt32(0);
            Stream.WriteUInt32(ControllerBlockSize);
            Stream.WriteUInt32(CheckedU32(packed.Size(), "controller set"));
            Stream.WriteBuffer(packed.Memory(), packed.Size());
        }
        break;
    case 3:
        if (FShow && FShow->FFrameData) {
            Stream.WriteUInt32(PartMarker);
            FShow->FFrameData->SaveToStream(Stream);
        }
        break;
    case 4:
        if (FShow && FShow->FPlayData) {
            Stream.WriteUInt32(PartMarker);
            FShow->FPlayData->SaveToStream(Stream);
        }
        break;
    default: break;
    }
}

std::string ShowFingerprint(TQxMovie& Show)
{
    TQXFile file;
    file.FShow = &Show;
    return file.ShowDigest();
}

std::string TQXFile::ShowDigest()
{
    TDigestStream digest;
    for (int32_t part = FirstShowPart; part < PartCount; ++part)
        WriteShowPart(part, digest);
    return digest.Digest();
}

void TQXFile::SaveToTempThenRename(const std::string& FileName, std::atomic<bool>* Cancel, bool Throttled,
                                   TFileReaders Readers, const std::function<void(TStream& Stream)>& Prefix,
                                   int32_t Mode)
{
    // A name of our own beside the target, reserved with O_EXCL so two saves
    // never share it. The mode it is made with is the file's: the rename
    // keeps it, and the writes below never change it.
    static std::atomic<uint32_t> counter{0};
    // What saves into this folder left when their run was killed mid-write
    // would stay there for good.
    RemoveLeftSaveTemporaries(ExtractFilePath(FileName));
    std::string temp;
    for (int attempt = 0;; ++attempt) {
        temp = SaveTemporaryName(FileName, counter.fetch_add(1));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreateMode(Readers));
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        const int error = errno;
        if (error != EEXIST || attempt > 100)
            throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FileName}, TSystemError{error});
    }
    std::unique_ptr<TFileTransfer> transfer;
    try {
        std::unique_ptr<TFileStream> file;
        if (Throttled) {
            auto timed = std::make_unique<TTimeFileStream>(temp, FThrottleMs, fmCreate);
            timed->Cancel = Cancel;
            file = std::move(timed);
        } else {
            file = std::make_unique<TFileStream>(temp, fmCreate);
        }
        try {
            // Records are read straight into the window and go to the file a
            // window at a time, in whole pages; a throttled save keeps its
            // small steps, between which it sleeps and looks for a cancel.
            TWriteBackStream handedOver(file.get());
            TBufferedStream buffered(&handedOver, false, Throttled ? 8192 : SaveWindowSize);
            // Every frame written notes where the file holds it, once the
            // file is in place.
            transfer = std::make_unique<TFileTransfer>(buffered, nullptr);
            if (Prefix)
                Prefix(buffered);
            SaveToStream(buffered);
            buffered.Flush();
        } catch (const EWriteError& e) {
            // A write the system cut short (a full disk) says why, not just
            // that the stream stopped.
            if (e.UserMessage().SystemError() == 0 && file->LastError() != 0)
                RaiseWriteError(FileName, file->LastError());
            throw;
        }
        if (::fsync(file->Handle()) != 0)
            RaiseWriteError(FileName, errno);
        if (Mode >= 0 && ::fchmod(file->Handle(), mode_t(Mode)) != 0)
            RaiseWriteError(FileName, errno);
        // Held from now on: the file as written, whatever later takes its name.
        std::shared_ptr<TFileSource> written =
            TFileSource::Duplicate(file->Handle(), FileName, FBackup ? TFileRole::Backup : TFileRole::Show);
        file.reset();
        if (::rename(temp.c_str(), FileName.c_str()) != 0)
            RaiseWriteError(FileName, errno);
        transfer->Commit(std::move(written));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void TQXFile::SaveToFile(const std::string& FileName, TFileReaders Readers)
{
    SaveToTempThenRename(FileName, nullptr, false, Readers);
}

void TQXFile::SaveToFileAfter(const std::string& FileName, const std::function<void(TStream& Stream)>& Prefix,
                              uint32_t Mode)
{
    SaveToTempThenRename(FileName, nullptr, false, TFileReaders::AsUmask, Prefix, int32_t(Mode & 07777));
}

void TQXFile::SaveToFileThrottled(const std::string& FileName, std::atomic<bool>* Cancel, TFileReaders Readers)
{
    SaveToTempThenRename(FileName, Cancel, true, Readers);
}

TQXLoadResult TQXFile::LoadFromFile(const std::string& FileName)
{
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(FileName, fmOpenRead);
    } catch (const EFOpenError& e) {
        // Not the file's fault: the user is told it cannot be read, and why.
        TQXLoadResult result;
        result.Status = TQXLoadStatus::Refused;
        result.Unreadable = TLangMessage(SCannotReadFile, "Cannot read file \"%s\". %s", {FileName},
                                         TSystemError{e.UserMessage().SystemError()});
        result.Message = result.Unreadable.English();
        return result;
    }
    TBufferedStream buffered(file.get(), false);
    return LoadFromStream(buffered);
}

uint32_t TQXFile::PartChecksum(TStream& Stream, int64_t Offset, int64_t Length)
{
    Stream.SetPosition(Offset);
    uint32_t sum = 0;
    while (Length > 0) {
        const int64_t n = std::min<int64_t>(Length, int64_t(FChecksumBuffer.size()));
        Stream.ReadBuffer(FChecksumBuffer.data(), n);
        sum = Adler32(sum, FChecksumBuffer.data(), n);
        Length -= n;
    }
    return sum;
}

bool TQXFile::ChecksumPasses(TStream& Stream, int64_t Offset, int64_t Length, uint32_t Expected)
{
    return Expected == 0 || PartChecksum(Stream, Offset, Length) == Expected;
}

// What a load reads aside before the show is touched.
struct TQXFile::TParts {
    uint32_t HeaderValue1 = 0, HeaderValue2 = 0;
    std::unique_ptr<TBitmapBlock> Block;  // nil: keep
    std::array<std::u16string, 4> Texts;
    std::array<bool, 4> TextRead{};
    bool HasController = false;
    TControllerHeader ControllerHeader;
    TMemoryStream ControllerBytes;
    TMemoryStream ControllerModel;
    std::unique_ptr<TFrameDataLayers> Layers;
    std::unique_ptr<TMemoryStream> PlayBytes;
};

TQXFile::~TQXFile() { DropHeldRead(); }

void TQXFile::DropHeldRead()
{
    // A read never applied lets go of the frames it stored, and the store
    // gives back what no one else holds of them.
    const bool frames = FHeld && FHeld->Layers;
    if (frames)
        FHeld->Layers->FreeAll();
    FHeld.reset();
    if (frames)
        ReleaseUnusedBlocks();
}

TQXLoadResult TQXFile::ReadContainer(TStream& Stream, bool& FramesLost)
{
    TQXLoadResult result;
    auto read = std::make_unique<TParts>();
    TParts& parts = *read;
    // The part being read, for the reason a refusal gives; -1 while the
    // header and the index are.
    int32_t reading = -1;
    try {
        const int64_t start = Stream.Position();
        const int64_t size = Stream.Size();
        // A file without our magic is no project, however short; one with it
        // that ends before its index is a project cut short.
        uint8_t header[HeaderSize] = {};
        const int64_t got = Stream.Read(header, HeaderSize);
        uint16_t version;
        std::memcpy(&version, header + 4, 2);
        if (got < 6 || std::memcmp(header, Magic, 4) != 0)
            throw ENotAProject(SProjectNotProject, "The file is not a project; it was not opened");
        if (version != 1)
            throw ENotAProject(SProjectVersion, "Project version %d is not supported; the file was not opened",
                               {int(version)});
        if (got < HeaderSize || size - start < HeaderSize + 8)
            Refuse("The file is too short to be a project");
        std::memcpy(&parts.HeaderValue1, header + 6, 4);
        std::memcpy(&parts.HeaderValue2, header + 10, 4);
        const uint32_t extra = Stream.ReadUInt32();
        if (int64_t(extra) > Stream.Remaining())
            Refuse(Format("The extra header bytes (%u) run past the end of the file", {int64_t(extra)}));
        Stream.Seek(extra, soCurrent);
        if (Stream.Remaining() < 4)
            Refuse("The file ends before its part index");
        const uint32_t count = Stream.ReadUInt32();
        if (int64_t(count) * IndexEntrySize > Stream.Remaining())
            Refuse(Format("The part index (%u entries) runs past the end of the file", {int64_t(count)}));
        std::array<TIndexEntry, PartCount> entries{};
        for (uint32_t i = 0; i < std::min<uint32_t>(count, PartCount); ++i) {
            entries[i].Offset = Stream.ReadUInt32();
            entries[i].Length = Stream.ReadUInt32();
            entries[i].Checksum = Stream.ReadUInt32();
            if (entries[i].Length > 0 && int64_t(entries[i].Offset) + entries[i].Length > size)
                Refuse(Format("Part %d (%s) lies outside the file", {int(i), ProjectPartName(int32_t(i))}));
        }
        // A part every file of the writer carries is damage when the index
        // lacks it, gives it no bytes or lays it before the parts' place
        // behind the index: read as absent, the show would open without it
        // unsaid.
        const int64_t indexEnd =
            Stream.Position() + int64_t(count - std::min<uint32_t>(count, PartCount)) * IndexEntrySize;
        for (int32_t i = 0; i < PartCount; ++i) {
            const TIndexEntry& e = entries[size_t(i)];
            const bool overIndex = e.Length > 0 && e.Offset < indexEnd;
            if (overIndex || (PartsEveryFileCarries()[size_t(i)] && (uint32_t(i) >= count || e.Length == 0))) {
                reading = i;
                Refuse(Format(overIndex ? "Part %d (%s) lies before the end of the index"
                                        : "Part %d (%s) is missing from the index or empty",
                              {i, ProjectPartName(i)}));
            }
        }
        auto skip = [&](int32_t Part) { result.Skipped.push_back(Part); };
        // A part that holds the show and fails its index checksum is refused:
        // opened, it would put changed frames, lamps or wiring in place as if
        // they were the user's. The checked block and the text part hold
        // nothing of the show; one that fails is left out and named.
        auto judged = [&](int32_t Part, bool Passes) {
            if (Passes)
                return true;
            if (Part >= FirstShowPart)
                Refuse(Format("Part %d (%s) fails its checksum", {Part, ProjectPartName(Part)}));
            skip(Part);
            return false;
        };
        auto proven = [&](int32_t Part) {
            const TIndexEntry& e = entries[size_t(Part)];
            return judged(Part, ChecksumPasses(Stream, e.Offset, e.Length, e.Checksum));
        };

        // Part 0: the checked block.
        reading = 0;
        const TIndexEntry& e0 = entries[0];
        if (e0.Length > 0) {
            if (proven(0)) {
                if (e0.Length < 10)
                    Refuse("The checked block is cut short");
                Stream.SetPosition(e0.Offset);
                const uint16_t blockVersion = Stream.ReadUInt16();
                const uint32_t stored = Stream.ReadUInt32();
                const uint32_t length = Stream.ReadUInt32();
                if (blockVersion != 0 && length > 0) {
                    if (length > e0.Length - 10)
                        Refuse("The checked block is longer than its part");
                    TMemoryStream payload;
                    payload.SetSize(length);
                    Stream.ReadBuffer(payload.Memory(), length);
                    if (Adler32(0, payload.Memory(), length) != stored) {
                        skip(0);
                    } else {
                        parts.Block = std::make_unique<TBitmapBlock>();
                        if (blockVersion == 1) {
                            const uint32_t dataSize = payload.ReadUInt32();
                            if (dataSize > payload.Remaining())
                                Refuse("The checked block's data runs past its end");
                            parts.Block->FData.SetSize(dataSize);
                            if (dataSize > 0)
                                payload.ReadBuffer(parts.Block->FData.Memory(), dataSize);
                            for (auto& t : parts.Block->FTexts) {
                                const uint32_t bytes = payload.ReadUInt32();
                                if (bytes > payload.Remaining() || bytes % 2 != 0)
                                    Refuse("A text of the checked block runs past its end");
                                t = ReadUtf16(payload, bytes / 2);
                            }
                        }
                    }
                }
            }
        }

        // Part 1: texts of older files. A head that says more follows ends
        // the load behind part 0.
        bool stopped = false;
        reading = 1;
        const TIndexEntry& e1 = entries[1];
        if (e1.Length >= 9 && proven(1)) {
            Stream.SetPosition(e1.Offset);
            if (Stream.ReadUInt32() == 0) {
                const uint32_t length = Stream.ReadUInt32();
                if (length > e1.Length - 8)
                    Refuse("The text part is longer than its part");
                if (length > 0) {
                    TMemoryStream bytes;
                    bytes.SetSize(length);
                    Stream.ReadBuffer(bytes.Memory(), length);
                    int32_t head = 0;
                    if (length >= 4)
                        std::memcpy(&head, bytes.Memory(), 4);
                    if (head > 0) {
                        stopped = true;
                        for (int32_t p = 1; p < PartCount; ++p)
                            skip(p);
                    } else {
                        if (length < 32)
                            Refuse("The text part is cut short");
                        bytes.SetPosition(32);
                        for (size_t i = 0; i < parts.Texts.size(); ++i) {
                            const int32_t chars = bytes.ReadInt32();
                            if (chars <= 0)
                                continue;
                            if (int64_t(chars) * 2 > bytes.Remaining())
                                Refuse("A text of the text part runs past its end");
                            parts.Texts[i] = ReadUtf16(bytes, chars);
                            parts.TextRead[i] = true;
                        }
                    }
                }
            }
        }

        // Part 2: the controller set.
        reading = 2;
        const TIndexEntry& e2 = entries[2];
        if (!stopped && e2.Length > 0 && FShow && FShow->FControllerSet) {
            // The writer packs at least the set's header: a part of fewer
            // bytes, or one that packs nothing, would leave the show before's
            // controllers beside the file's layers.
            if (e2.Length < 8)
                Refuse("The controller part is cut short");
            proven(2);
            Stream.SetPosition(e2.Offset);
            const uint32_t a = Stream.ReadUInt32();
            const uint32_t b = Stream.ReadUInt32();
            if (a != 0 || b != 0) {
                skip(2);
            } else {
                if (e2.Length < 16)
                    Refuse("The controller part is cut short");
                const uint32_t blockSize = Stream.ReadUInt32();
                const uint32_t length = Stream.ReadUInt32();
                if (length > e2.Length - 16)
                    Refuse("The controller set is longer than its part");
                if (blockSize == 0 || blockSize > uint32_t(TCompressStream::MaxBlockSize))
                    Refuse(Format("Invalid controller block size %u", {int64_t(blockSize)}));
                if (length == 0)
                    Refuse("The controller part packs no controller set");
                parts.ControllerBytes.SetSize(length);
                Stream.ReadBuffer(parts.ControllerBytes.Memory(), length);
                try {
                    // The model checks its counts against the bytes left,
                    // which only a plain stream knows.
                    TCompressStream compressed(&parts.ControllerBytes, false);
                    compressed.BlockSize = int32_t(blockSize);
                    parts.ControllerHeader.Read(compressed);
                    std::vector<uint8_t> chunk(65536);
                    for (int64_t n; (n = compressed.Read(chunk.data(), int64_t(chunk.size()))) > 0;)
                        parts.ControllerModel.WriteBuffer(chunk.data(), n);
                    if (compressed.DamagedRecords() > 0)
                        Refuse("The controller set is damaged");
                    parts.ControllerModel.SetPosition(0);
                    TLEDControlHelper check;
                    check.LoadFromStream(parts.ControllerModel);
                    if (check.ControllerFollows(parts.ControllerModel))
                        Refuse("A whole controller is left unread behind the last one the set counts");
                } catch (const EContainerError&) {
                    throw;
                } catch (const std::exception& e) {
                    if (NotTheFilesFault(e))
                        throw;
                    Refuse(std::string("The controller set is damaged: ") + e.what());
                }
                parts.HasController = true;
            }
        }

        // Parts 3 and 4 begin with a marker nobody checks. Each is read only
        // when its owner is there and its entry is not empty; Read gets the
        // part behind the marker. The part's checksum is summed as it is
        // read, which costs no pass of its own over a show of many frames,
        // and judged once it is read: nothing of the read is kept before.
        auto readMarked = [&](int32_t Part, bool Owner, const char* What,
                              const std::function<void(TStream&, int64_t)>& Read) {
            const TIndexEntry& e = entries[size_t(Part)];
            reading = Part;
            if (stopped || e.Length == 0 || !Owner)
                return;
            if (e.Length < 4)
                Refuse(std::string("The ") + What + " part is cut short");
            Stream.SetPosition(e.Offset);
            // A part without a checksum (every file written before the
            // sums) is read as it was, with no summing.
            std::optional<TAdlerTap> tap;
            if (e.Checksum != 0)
                tap.emplace(&Stream);
            TStream& in = tap ? static_cast<TStream&>(*tap) : Stream;
            try {
                in.ReadUInt32();
                Read(in, int64_t(e.Length) - 4);
                if (tap) {
                    const int64_t end = int64_t(e.Offset) + e.Length;
                    const uint32_t sum = tap->SumTo(end);
                    judged(Part, tap->Sequential() ? sum == e.Checksum
                                                   : ChecksumPasses(Stream, e.Offset, e.Length, e.Checksum));
                }
            } catch (const EContainerError&) {
                throw;
            } catch (const std::exception& x) {
                // Told as it is: a file called damaged for want of memory or
                // a failing disk might be thrown away.
                if (NotTheFilesFault(x))
                    throw;
                Refuse(std::string("The ") + What + " is damaged: " + x.what());
            }
        };
        readMarked(3, FShow && FShow->FFrameData, "layer stack", [&](TStream& In, int64_t Length) {
            TScopedStream part(&In, Length);
            parts.Layers = std::make_unique<TFrameDataLayers>();
            // Read for the stack the show shows, at what showing it costs.
            parts.Layers->ShowingCost = FShow->FFrameData->ShowingCost;
            parts.Layers->LoadWholeFromStream(part);
            if (parts.Layers->ShowingCost)
                DecodeFirstShown(*parts.Layers);
        });
        readMarked(4, FShow && FShow->FPlayData, "play data", [&](TStream& In, int64_t Length) {
            parts.PlayBytes = std::make_unique<TMemoryStream>();
            parts.PlayBytes->SetSize(Length);
            In.ReadBuffer(parts.PlayBytes->Memory(), Length);
            TPlayData check;
            check.LoadFromStream(*parts.PlayBytes);
        });
        // The read is done once the store has taken every frame of it: that
        // wait is the read's last step, one past its frames, which the user
        // can still stop with the show before whole.
        if (parts.Layers) {
            FlushFrameBlocks();
            LoadProgressStep(1);
        }
    } catch (const std::exception& e) {
        if (parts.Layers) {
            parts.Layers->FreeAll();
            ReleaseUnusedBlocks();
        }
        result.Status = TQXLoadStatus::Refused;
        result.Skipped.clear();
        result.Reason = RefusalReason(e, reading);
        result.Damaged = !NotTheFilesFault(e);
        result.Stopped = dynamic_cast<const ELoadStopped*>(&e) != nullptr;
        result.Message = dynamic_cast<const EContainerError*>(&e) ? e.what()
                         : dynamic_cast<const EShowTooLarge*>(&e)
                             ? result.Reason.English()
                             : std::string("The project is damaged: ") + e.what();
        return result;
    }

    // Memhold may have ended while the frames went to it: the store then lets
    // go of every block that Memhold held, those of this read among them.
    // Such a read is never put in place, with holes its file does not have.
    if (parts.Layers && StoreLostFrames(*parts.Layers)) {
        parts.Layers->FreeAll();
        ReleaseUnusedBlocks();
        FramesLost = true;
        result.Status = TQXLoadStatus::Refused;
        result.Reason = TLangMessage(SFramesLostInRead,
                                     "The helper program that keeps the frames ended again and again while the file "
                                     "was read, and the frames read were lost with it: the show was not opened. The "
                                     "file is as it was; try to open it again.");
        result.Message = result.Reason.English();
        return result;
    }

    result.Status = result.Skipped.empty() ? TQXLoadStatus::Loaded : TQXLoadStatus::LoadedWithSkips;
    if (FHoldRead) {
        DropHeldRead();
        FHeld = std::move(read);
        return result;
    }
    ApplyParts(parts);
    return result;
}

TQXLoadResult TQXFile::LoadFromStream(TStream& Stream)
{
    // A read whose frames the store lost is read again from the file, into
    // the store as it is now (a new Memhold, or the block file when none
    // starts); a store that keeps losing them gets the file refused.
    // A file written to since the first read would give a show made of two
    // files (the stream's window still holds bytes of the first): refused.
    const int64_t start = Stream.Position();
    const TFileState first = FileStateUnder(Stream);
    // Every frame read notes where the file holds it, so that what the store
    // loses later comes back from there.
    std::optional<TFileTransfer> transfer;
    if (std::shared_ptr<TFileSource> source = FileSourceUnder(Stream))
        transfer.emplace(Stream, std::move(source));
    for (int32_t read = 1;; ++read) {
        bool lost = false;
        TQXLoadResult result = ReadContainer(Stream, lost);
        if (!lost || read >= MostReads)
            return result;
        if (!(FileStateUnder(Stream) == first)) {
            result.Reason = TLangMessage(SFileChangedInRead, "The file was changed while it was read: the show was not "
                                                             "opened. Open it again once it is written.");
            result.Message = result.Reason.English();
            return result;
        }
        Stream.SetPosition(start);
    }
}

void TQXFile::ApplyHeldRead()
{
    if (!FHeld)
        return;
    const std::unique_ptr<TParts> held = std::move(FHeld);
    ApplyParts(*held);
}

void TQXFile::ApplyParts(TParts& parts)
{
    // Everything was read: only now does the show change. Each step below
    // re-reads bytes that were already read once without error.
    FHeaderValue1 = parts.HeaderValue1;
    FHeaderValue2 = parts.HeaderValue2;
    if (parts.Block)
        FBlock = std::move(parts.Block);
    for (size_t i = 0; i < FTexts.size(); ++i)
        if (parts.TextRead[i])
            FTexts[i] = parts.Texts[i];
    if (parts.HasController) {
        FControllerHeader = parts.ControllerHeader;
        parts.ControllerModel.SetPosition(0);
        FShow->FControllerSet->Clear();
        FShow->FControllerSet->LoadFromStream(parts.ControllerModel);
    }
    if (parts.Layers) {
        TFrameDataLayers& live = *FShow->FFrameData;
        live.FreeAll();
        for (int i = 0; i < parts.Layers->Count(); ++i)
            live.AddLayer(parts.Layers->GetLayer(i));
        parts.Layers->Clear();
        // The new show is in place: the frames of the one it replaced go
        // back to the store, but for those an undo history, the clipboard
        // or another show still holds.
        ReleaseUnusedBlocks();
    }
    if (parts.PlayBytes) {
        parts.PlayBytes->SetPosition(0);
        FShow->FPlayData->Clear();
        FShow->FPlayData->LoadFromStream(*parts.PlayBytes);
        FShow->FPlayData->FitLampsIntoArea();
    }
}

}  // namespace glimora
