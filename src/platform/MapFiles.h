// A stream over a named memory mapping: a file mapped into memory, or, without
// a file name, a named shared-memory object that another process opens by the
// same name. Both programs share their block channel through the second kind.
//
// A named mapping lives as long as some stream holds it: the first stream to
// open a name creates the object at the size it asks for, later ones join it
// at the size it has, and when the last holder closes it the name goes away
// with its content. Each holder keeps a shared lock on the object so the
// others can tell whether they are alone. A named object is this user's
// alone (owner only): one that another user made or may open is refused.
// A flush of the view runs under the map's own mutex, a lock on the object
// itself, waited for a bounded time.
//
// Every page of a named object is reserved when the object is made or grown:
// the shared memory is open to every local user and may be full, and a page
// that finds no room when it is first touched kills the process with a bus
// error. An object or a growth that finds no room is refused (EMapNoRoom).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(EMemoryMappedFile, Exception);
GLIMORA_EXCEPTION(EMMEndOfFile, EMemoryMappedFile);
GLIMORA_EXCEPTION(EMapNoRoom, EMemoryMappedFile);

enum class TFileOptions { foCreateNew, foCreateAlways, foOpenExisting, foOpenAlways, foTruncateExisting };
using enum TFileOptions;

enum class TFileType { ftUnspecified, ftRandomAccess, ftSequentialAccess };
using enum TFileType;

// The two questions a map stream may put to the user. The shell installs the
// prompt; without one, warnings go unseen and questions are answered "No".
enum class TMapPromptKind { mpWarning, mpConfirm };
using TMapStreamPrompt =
    std::function<bool(TMapPromptKind kind, const std::string& text, const std::string& caption)>;
void SetMapStreamPrompt(TMapStreamPrompt prompt);

// The names of the named maps there are now, whoever made them.
std::vector<std::string> NamedMapNames();
// Removes the name of the named map MapName when its object is this user's
// own (checked on the object opened, not on the name) and no stream holds it
// any more: its holders ended without removing it. WhileHeld runs first,
// while this call holds the object so that nobody joins it meanwhile: what
// goes with the map goes there. True when it went.
bool RemoveOrphanedMap(const std::string& MapName, const std::function<void()>& WhileHeld = {});

class TMapStream : public TStream {
public:
    // The granularity a new unnamed map gets when no size is asked for.
    static constexpr int32_t AllocationGranularity = 0x10000;

    explicit TMapStream(const std::string& FileName = std::string());
    ~TMapStream() override;
    TMapStream(const TMapStream&) = delete;
    TMapStream& operator=(const TMapStream&) = delete;

    bool Active() const { return fActive; }
    void SetActive(bool Value);
    const std::string& FileName() const { return fFileName; }
    void SetFileName(const std::string& Value);
    const std::string& MapName() const { return fMapName; }
    void SetMapName(const std::string& Value);
    const std::string& MutexName() const { return fMutexName; }
    TFileOptions FileOptions() const { return fFileOptions; }
    void SetFileOptions(TFileOptions Value) { fFileOptions = Value; }
    TFileType FileType() const { return fFileType; }
    void SetFileType(TFileType Value) { fFileType = Value; }
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool Value) { fReadOnly = Value; }
    bool ResizeOpenWarning() const { return fResizeOpenWarning; }
    void SetResizeOpenWarning(bool Value) { fResizeOpenWarning = Value; }
    // The mapping already existed, held by someone else, when it was opened.
    bool WasAlreadyOpen() const { return fWasAlreadyOpen; }
    // The last close found no other holder and removed the name.
    bool RemovedOnClose() const { return fRemovedOnClose; }

    int64_t GetSize() override { return fSize; }
    // A size that is refused (EMapNoRoom and the like) leaves the stream
    // open at the size it had, when that can still be had, with its bytes
    // lost as at any resize.
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    virtual int32_t DefaultSize() const { return 64; }
    virtual bool IsConsistent() const;
    // Grows a named object in place, on the descriptor this stream holds: its
    // bytes stay, the other holders keep their views, and its name is never
    // let go, so no one else can take it meanwhile. The new pages are
    // reserved first, and they give the object its size; a size that finds no
    // room raises EMapNoRoom and leaves object and view as they were. A size
    // the object has already only follows it (FollowObject).
    void Grow(int64_t NewSize);
    // Maps the whole object when another holder grew it; true when the view
    // changed. The view never shrinks here (see KeepViewBacked).
    bool FollowObject();
    // Whether the object still reaches the end of the view: a holder that
    // shrank it would make every access past its new end a bus error. A
    // shrunk object is grown back to the view (its lost bytes read as
    // zeros) and false returned, so the caller drops what it was about to
    // do with the old content.
    bool KeepViewBacked();

    // How often a flush of this process waited out another holder's lock
    // and went ahead without it: never, unless a holder stopped in its flush.
    static int64_t FlushLockWaitsGivenUp();

    void SetPositionChecked(int64_t Value);
    uint8_t* Data() const { return fMemory ? fMemory + fPosition : nullptr; }
    uint8_t* Memory() const { return fMemory; }

protected:
    void OpenMap(int32_t NewSize);
    void CloseMap();
    bool FlushView();
    bool EnterMutex();
    void LeaveMutex();

private:
    int OpenFile(bool Existing);
    void OpenNamedObject(int32_t NewSize);
    void OpenFileObject(int32_t NewSize);

    bool fActive = false;
    std::string fFileName;
    TFileOptions fFileOptions = foOpenExisting;
    TFileType fFileType = ftUnspecified;
    bool fInMutex = false;
    int fMapHandle = -1;  // descriptor of the shared object or file, locked shared while open
    std::string fMapName;
    bool fMutexCreated = false;
    std::string fMutexName;
    int32_t fPosition = 0;
    bool fReadOnly = false;
    bool fResizeOpenWarning = true;
    int32_t fSize = 0;
    bool fWasAlreadyOpen = false;
    bool fRemovedOnClose = false;
    uint8_t* fMemory = nullptr;
    size_t fViewSize = 0;
};

}  // namespace glimora
