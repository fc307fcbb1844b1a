// The block channel between the main program (client) and Memhold (server):
// one named shared mapping that begins with a 56-byte header, one named event
// that Memhold sets when it has answered, and window message 1224 that carries
// the request code.
//
// A request that the client gave up on must never be answered into the next
// one. The header's reserved bytes therefore carry the request's number and
// state (posted, being served, answered, abandoned) in one word that both
// sides change atomically, and the server's echo of the number it answered:
// Memhold serves a request only while it is posted under the number its
// message carries, and the client takes only the answer to its own number.
//
// A single write is answered as soon as Memhold has made room for the block,
// before it copies the bytes out: the client fills the other half of the
// payload area with its next block meanwhile. Until the copy is done the
// header's Copying names that write, and the client puts nothing into the
// half it came from.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "memhold/WindowMessages.h"
#include "platform/Classes.h"
#include "platform/MapFiles.h"
#include "platform/NamedEvents.h"
#include "platform/Processes.h"

namespace glimora {

constexpr uint32_t WM_MEMMAP = WM_USER + 200;  // 1224

// Memhold's window is named "Memhold<index>-<token>", the token made afresh by
// the client for each start and handed to Memhold in its environment (which,
// unlike its arguments, no other user can read). The window's name lives where
// anyone may take any name; one nobody can guess cannot be taken first.
inline constexpr const char* WindowTokenVariable = "GLIMORA_MEMHOLD_TOKEN";
constexpr size_t WindowTokenLength = 32;
// 128 random bits in hex; empty when the system gives none.
std::string NewWindowToken();
bool ValidWindowToken(const std::string& Token);
// Without a token (Memhold started by hand) the window is "Memhold<index>".
std::string WindowCaption(const std::string& NameIndex, const std::string& Token);

// The channel's names in the shared memory: "MemMap<index>" and the event
// "MemEvent<index>". A main program makes its index afresh, eight hex digits.
inline constexpr const char* ChannelMapPrefix = "MemMap";
inline constexpr const char* ChannelEventPrefix = "MemEvent";
std::string NewChannelIndex();
bool IsChannelIndex(const std::string& Index);
// The channels of this user that nobody holds any longer: both ends left
// without removing the names (a main program killed while it held the
// channel Memhold had already left). Each map goes with its event; channels
// still held, and names of other users or of another form, stay. Returns
// how many went.
int32_t RemoveOrphanedChannels();

enum class TMemMapCommand : uint8_t {
    mmcResize = 1,
    mmcRead = 2,
    mmcWrite = 3,
    mmcClear = 4,
    mmcReadBatch = 5,
    mmcWriteBatch = 6,
    // The payload holds a count and that many runs (first index, number of
    // blocks) of blocks the client no longer needs; their bytes are given
    // back and they read as empty from then on.
    mmcFree = 7,
};
using enum TMemMapCommand;

// The states a request goes through in the header.
enum TRequestState : uint32_t {
    rsIdle = 0,
    rsPosted = 1,
    rsServing = 2,
    rsAnswered = 3,
    rsAbandoned = 4,
};

// The first 56 bytes of the mapping; the payload area starts at Data.
struct TMapHeader {
    int64_t Header;     // not used
    int32_t NoRoomFor;  // the size a grow found no room for in the shared memory, else 0
    int32_t CopyWaiter; // 1 while the client waits for Copying to clear
    int32_t Area;       // where a write's payload starts within the payload area
    int32_t Index;      // block index of a read request
    int32_t Size;       // payload bytes, or the number of blocks a batch read asks for
    int32_t Result;     // the answer; the client sets it to 0 before each request
    // The reserved bytes: the request's state in the low half of Request and
    // its number in the high half, then the number the server answered, then
    // the number of a write answered whose bytes Memhold still copies (0: none).
    uint64_t Request;
    uint32_t Echo;
    uint32_t Copying;
    uint8_t Data[8];
};
static_assert(sizeof(TMapHeader) == 56);
static_assert(offsetof(TMapHeader, CopyWaiter) == 12 && offsetof(TMapHeader, Area) == 16);
static_assert(offsetof(TMapHeader, Index) == 20 && offsetof(TMapHeader, Result) == 28);
static_assert(offsetof(TMapHeader, Request) == 32 && offsetof(TMapHeader, Data) == 48);

// The payload area runs on past Data's declared eight bytes to the end of
// the mapping, so offsets into it are taken from a plain byte pointer.
inline uint8_t* Payload(TMapHeader* Header)
{
    return reinterpret_cast<uint8_t*>(Header) + offsetof(TMapHeader, Data);
}
using PMapHeader = TMapHeader*;

// The Request word of the request numbered Sequence while it is in State.
constexpr uint64_t RequestWord(TRequestState State, uint32_t Sequence) { return uint64_t(Sequence) << 32 | State; }

// The other process may change header fields at any moment: each is read
// once, into a value that then stays put.
inline int32_t LoadField(const int32_t& Field)
{
    return std::atomic_ref<const int32_t>(Field).load(std::memory_order_relaxed);
}

inline void StoreField(int32_t& Field, int32_t Value)
{
    std::atomic_ref<int32_t>(Field).store(Value, std::memory_order_relaxed);
}

constexpr int32_t MapHeaderSize = 56;
constexpr int32_t MapDataOffset = 48;
// The map grows in whole MiB and stays addressable by a signed 32-bit size.
constexpr int32_t MapGrowStep = 0x100000;
constexpr int32_t MaxMapSize = 0x7FF00000;
// The size a map asked to hold Value bytes grows to.
constexpr int64_t MapSizeGrownTo(int64_t Value) { return (Value + MapGrowStep - 1) / MapGrowStep * MapGrowStep; }

// A stream over the payload area: memory of the mapping, never freed by the stream.
class TMapDataStream : public TStream {
public:
    TMapDataStream(uint8_t* Memory, int64_t Size, int64_t Capacity)
        : FMemory(Memory), FSize(Size), FCapacity(Capacity) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    // Writes up to the capacity; the stream's size grows with them.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    int64_t GetSize() override { return FSize; }
    uint8_t* Memory() const { return FMemory; }
    int64_t Capacity() const { return FCapacity; }
    void Detach();

private:
    uint8_t* FMemory;
    int64_t FSize;
    int64_t FCapacity;
    int64_t FPosition = 0;
};

class TMemMapCustom {
public:
    TMemMapCustom();
    virtual ~TMemMapCustom();
    TMemMapCustom(const TMemMapCustom&) = delete;
    TMemMapCustom& operator=(const TMemMapCustom&) = delete;

    const std::string& NameIndex() const { return FNameIndex; }
    void SetNameIndex(const std::string& Value) { FNameIndex = Value; }
    bool Actived() const { return FActived; }
    virtual void SetActived(bool Value);
    int32_t Size() const { return FSize; }
    virtual void SetSize(int64_t Value);
    int32_t valueData() const { return FValueData; }
    void SetvalueData(int32_t Value) { FValueData = Value; }
    // The window: the server's own, or the one the client found; -1 for none.
    int Handle() const { return FHandle; }
    void SetHandle(int Value) { FHandle = Value; }
    PMapHeader Header() const { return FMapHeader; }
    int32_t TimeOut() const { return FTimeOut; }
    std::string MapObjectName() const;
    std::string EventObjectName() const;

    int32_t GetIndex() const;
    int32_t GetHeadSize() const;
    void SetResult(int32_t Value);
    void SetEnvet();
    int32_t GetMapSize() const;
    int32_t GetDataSize() const;
    uint8_t* GetData() const;
    // A stream over the payload area with ASize bytes in it; nullptr when
    // there is no payload area or ASize does not fit it. Release it with
    // ClearStream before the next request.
    std::unique_ptr<TMapDataStream> GetDataStream(int32_t ASize) const;
    static void ClearStream(std::unique_ptr<TMapDataStream>& Stream);

    // The batch layout: a 32-bit count, then per block a 32-bit length and its bytes.
    static int32_t ReadInteger(TStream& Stream);
    static std::vector<uint8_t> ReadData(TStream& Stream);
    // The same into Into, whose memory is used again where it has room.
    static void ReadData(TStream& Stream, std::vector<uint8_t>& Into);
    static void WriteIndex(TStream& Stream, int32_t Value);
    static void WriteData(TStream& Stream, const std::vector<uint8_t>& Value);
    static void WriteData(TStream& Stream, const void* Value, int32_t Length);

protected:
    // Grows a map this end made to FSize, then FollowView.
    void UpdateHeader();
    // Maps the whole map when the other end grew it, then FollowView.
    void FollowMap();
    // The header at the start of the map's view as it is now; none without one.
    void FollowView();

    std::unique_ptr<TMapStream> FMap;
    std::string FNameIndex;
    int32_t FSize = MapGrowStep;
    std::unique_ptr<TNamedEvent> FEvent;
    // This end made the event: it removes the name when it leaves.
    bool FEventCreated = false;
    bool FActived = false;
    std::string FMapName = ChannelMapPrefix;
    std::string FEventName = ChannelEventPrefix;
    int32_t FValueData = -1;
    int FHandle = -1;
    PMapHeader FMapHeader = nullptr;
    int32_t FTimeOut = 100;
};

class TMemMapServer;
using TMapDataNotify = std::function<void(TMemMapServer& Sender, std::vector<uint8_t>& AData)>;
// The platform's TNotifyEvent takes any TObject; Memhold's events name the server.
using TMapServerEvent = std::function<void(TMemMapServer& Sender)>;

// Memhold's end. Every size the client states is checked against the map
// before a byte is copied; a request that does not fit is answered with -1.
class TMemMapServer : public TMemMapCustom {
public:
    TMapDataNotify OnRead;
    TMapDataNotify OnWrite;
    TMapServerEvent OnClear;
    // A free request whose payload fits the map; the handler checks its runs.
    TMapServerEvent OnFree;

    // Grows only, in place. A larger map that finds no room in the shared
    // memory is refused: the map stays as large as it was and its header's
    // NoRoomFor tells the client which size was refused.
    void SetSize(int64_t Value) override;
    bool isWriteEx() const { return FisWriteEx; }
    bool isReadEx() const { return FisReadEx; }
    // Header-Size bytes from the payload area, and Result := 0; empty when
    // not connected or when the size does not fit the payload area.
    std::vector<uint8_t> ReadBytes();
    // The header-Size bytes of the payload area from its Area on, where
    // they lie; empty when not connected or when they do not fit the payload area. A single
    // write hands OnWrite an empty array and leaves the block's bytes here,
    // so the handler copies them once, to where it keeps them.
    std::span<const uint8_t> RequestBytes() const;
    // Puts Count bytes into the payload area as the answer's block; 0 when
    // not connected or when they do not fit.
    int32_t Write(const void* Buffer, int32_t Count);
    // For a single write's handler, once nothing can fail any more: answers
    // the request with the Result set so far, and marks its payload as still
    // being read until the handler returns.
    void AnswerBeforeCopy();
    // The map still reaches as far as our view of it; a client that shrank
    // it has it grown back and its request refused, so no access faults.
    bool MapBacked();
    void WndProc(const TWindowMessage& Msg);

private:
    bool Claim(uint32_t Sequence);
    void Answer(uint32_t Sequence, bool Signal);
    void Serve(TMemMapCommand Command);
    // The request's payload, from its Area on, and its Size: both within the
    // payload area.
    bool RequestFits() const;

    uint32_t FServing = 0;
    bool FAnsweredEarly = false;

    bool FisWriteEx = false;
    bool FisReadEx = false;
};

// The main program's end. Every request waits a bounded time: TimeOut for
// the single requests and the resize, BatchTimeOut for a batch write, for
// clearing and for Memhold to end when the client is freed.
class TMemMapClent : public TMemMapCustom {
public:
    explicit TMemMapClent(int32_t TimeOut = 100, int32_t BatchTimeOut = 2000);
    // Closes Memhold: WM_CLOSE, then, when it has not ended in time, kill.
    ~TMemMapClent() override;

    int32_t BatchTimeOut() const { return FBatchTimeOut; }
    // Grows the map to Value, raised to whole MiB, in place on the
    // descriptor held: the blocks on their way and the map's name stay where
    // they are, and Memhold follows the larger map at its next request. A map
    // that does not grow keeps its size; RoomRefused then tells that the
    // shared memory had no room for the larger one.
    void SetSize(int64_t Value) override;
    bool RoomRefused() const { return FRoomRefused; }
    // One block: Size bytes of block valueData into Buffer; returns the
    // block's length, 0 when there is none or the request failed.
    int32_t Read(void* Buffer, int32_t Size);
    // Up to Count blocks from valueData on, in the batch layout; nullptr when
    // the request failed.
    std::unique_ptr<TMapDataStream> ReadBatch(int32_t Count);
    // Stores Size bytes as a new block; its index, or -1. While Memhold
    // still copies the last block out of one half of the payload area, this
    // one goes into the other half when both fit.
    int32_t Write(const void* Buffer, int32_t Size);
    // The payload area for a batch, as TMemMapCustom gives it, or its half
    // that Memhold is not copying the last single write out of, where the
    // batch fits there; else once that copy is done, nullptr when it is not in time.
    std::unique_ptr<TMapDataStream> GetDataStream(int32_t ASize) const;
    // Where the second half of the payload area starts (on a page of the
    // map), or 0 when the map has no two halves.
    int32_t SecondArea() const;
    // A stream of ASize bytes in the half of the payload area away from the
    // one starting at Busy (0 or SecondArea()); nullptr when the map has no
    // two halves or ASize does not fit that half.
    std::unique_ptr<TMapDataStream> OtherHalf(int32_t Busy, int32_t ASize) const;
    // Stores the batch that Stream (from GetDataStream) holds in the payload
    // area; the index of its first block, or -1.
    int32_t WriteBatch(TStream& Stream);
    // WriteBatch in two steps, so the caller can go on while Memhold copies:
    // PostWriteBatch hands the batch over and returns at once (false when
    // nothing went out); AwaitWriteBatch takes the answer, waiting at most
    // BatchTimeOut counted from the post. Until then the payload area is
    // Memhold's: any other request first takes the answer, waiting as
    // AwaitWriteBatch would, and keeps it for AwaitWriteBatch.
    bool PostWriteBatch(TStream& Stream);
    int32_t AwaitWriteBatch();
    // A stream for the next batch in the half of the payload area that the
    // batch on its way leaves free, to fill while Memhold copies that one
    // out; post it once that one's answer is taken. nullptr when no batch is
    // on its way or the two do not fit side by side.
    std::unique_ptr<TMapDataStream> GetStreamBeside(int32_t ASize) const;
    // Memhold drops every block.
    void Clear();
    // Memhold gives back the blocks of Runs (first index, number of blocks),
    // sent in as few requests as the payload area allows. True when every
    // request was answered; blocks outside Memhold's list are passed over.
    bool FreeBlocks(const std::vector<std::pair<int32_t, int32_t>>& Runs);

    // Finding, starting and ending Memhold.
    std::string Caption() const { return WindowCaption(FNameIndex, FToken); }
    // Connects to Memhold's window; true when there is one. A live
    // connection is kept.
    bool FindServer();
    // Starts Program with NameIndex as its only argument and a new window
    // token, in a session of its own; first the channels that earlier main
    // programs left behind go (RemoveOrphanedChannels).
    bool StartServer(const std::string& Program);
    // No Memhold to talk to: never found, or it has ended.
    bool ServerGone() const;
    // Makes sure no Memhold of ours is left running: the one we talk to and
    // any we started. Blocks on the server are lost.
    void TerminateServer();
    pid_t ServerPid() const;
    // The number of the last request sent: requests count up from 1.
    uint32_t RequestCount() const { return FSequence; }

protected:
    // The steps every header request shares. BeginRequest checks the
    // connection and that the payload area is ours; PayloadReady says the
    // caller put its payload there before asking, which a late answer of an
    // earlier request may have overwritten. It waits for Memhold to have
    // copied out the last single write, unless BesideCopy says the client
    // writes nothing into the half that copy reads. Then fill the header and Transact.
    bool BeginRequest(bool PayloadReady, bool BesideCopy = false);
    bool Transact(TMemMapCommand Command, int32_t TimeOutMs);
    // A request whose header is filled in, handed to Memhold.
    struct TPostedRequest {
        uint32_t Sequence = 0;  // 0: none
        bool Sent = false;
        struct timespec Deadline {};
    };
    TPostedRequest Post(TMemMapCommand Command, int32_t TimeOutMs);
    // Waits for the answer up to the request's deadline; false when there is
    // none, and the request is then given up.
    bool Conclude(const TPostedRequest& Request);
    // Takes the answer of a posted batch into FPostedResult.
    void ConcludePosted();
    // Forgets a posted batch whose Memhold is gone: it failed.
    void DropPosted();
    uint32_t NextSequence();
    TWindowLink* Link() const { return FLink.get(); }

    int32_t FBatchTimeOut;

private:
    bool Answered(uint32_t Sequence) const;
    // Waits for the event until Deadline, or until Memhold has ended: a
    // clock bounds a Memhold that is alive and silent, never one known dead.
    TWaitResult AwaitEvent(const struct timespec& Deadline) const;
    // Waits until Memhold copies no block out of the payload area; false
    // when it still does at TimeOut.
    bool AwaitCopied() const;
    // Memhold is copying a single write out of the payload area.
    bool Copying() const;

    uint32_t FSequence = 0;
    bool FRoomRefused = false;
    // The Area of the last single write handed over: Memhold may still be
    // copying out of it. -1 when Memhold may be copying out of either half.
    int32_t FLastWriteArea = -1;
    // Memhold was still serving a request when we gave up on it.
    bool FServerBusy = false;
    // The batch PostWriteBatch handed over, where it lies, and its answer once taken.
    TPostedRequest FPosted;
    int32_t FPostedArea = 0;
    int32_t FPostedSize = 0;
    std::optional<int32_t> FPostedResult;
    std::string FToken;
    std::unique_ptr<TWindowLink> FLink;
    std::unique_ptr<TProcessHandle> FServer;
    std::unique_ptr<TProcessHandle> FStarted;
};

}  // namespace glimora
