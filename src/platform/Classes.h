// Byte streams and the pointer list the stored formats and model lists build on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

// A byte stream. Read and Write move as many bytes as they can and say how
// many; ReadBuffer and WriteBuffer insist on all of them and raise
// EReadError / EWriteError otherwise.
class TStream {
public:
    virtual ~TStream() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual void SetSize(int64_t newSize);
    virtual int64_t GetSize();

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    int64_t Size() { return GetSize(); }
    // Bytes from the position to the end; never negative.
    int64_t Remaining();

    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source (the whole of it from its start when count is 0).
    int64_t CopyFrom(TStream& source, int64_t count);

    // Little-endian fields, one at a time.
    template <class T>
    T ReadValue()
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        T v;
        ReadBuffer(&v, sizeof v);
        return v;
    }
    template <class T>
    void WriteValue(T v)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        WriteBuffer(&v, sizeof v);
    }
    uint8_t ReadByte() { return ReadValue<uint8_t>(); }
    int16_t ReadInt16() { return ReadValue<int16_t>(); }
    uint16_t ReadUInt16() { return ReadValue<uint16_t>(); }
    int32_t ReadInt32() { return ReadValue<int32_t>(); }
    uint32_t ReadUInt32() { return ReadValue<uint32_t>(); }
    int64_t ReadInt64() { return ReadValue<int64_t>(); }
    float ReadSingle() { return ReadValue<float>(); }
    double ReadDouble() { return ReadValue<double>(); }
    bool ReadBool() { return ReadValue<uint8_t>() != 0; }
    void WriteByte(uint8_t v) { WriteValue(v); }
    void WriteInt16(int16_t v) { WriteValue(v); }
    void WriteUInt16(uint16_t v) { WriteValue(v); }
    void WriteInt32(int32_t v) { WriteValue(v); }
    void WriteUInt32(uint32_t v) { WriteValue(v); }
    void WriteInt64(int64_t v) { WriteValue(v); }
    void WriteSingle(float v) { WriteValue(v); }
    void WriteDouble(double v) { WriteValue(v); }
    void WriteBool(bool v) { WriteValue<uint8_t>(v ? 1 : 0); }
    // Reads a 32-bit count and checks it against 0..maxCount and against the
    // bytes left when each item needs at least minItemBytes; raises EReadError.
    int32_t ReadCount(int32_t maxCount, int64_t minItemBytes = 1);

protected:
    // Raised where WriteBuffer could not place every byte. A stream that knows
    // its file and the system's reason says both.
    [[noreturn]] virtual void WriteFailed();
};

// A growable block of memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t GetSize() override { return int64_t(FData.size()); }

    uint8_t* Memory() { return FData.data(); }
    const uint8_t* Memory() const { return FData.data(); }
    std::vector<uint8_t>& Bytes() { return FData; }
    void Clear();
    void LoadFromStream(TStream& s);
    void SaveToStream(TStream& s);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// A read-only stream over bytes someone else owns.
class TReadOnlyMemoryStream : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, int64_t size) : FData(static_cast<const uint8_t*>(data)), FSize(size) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return FSize; }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

// A stream over an open file descriptor; does not own it.
class THandleStream : public TStream {
public:
    explicit THandleStream(int handle) : FHandle(handle) {}
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int Handle() const { return FHandle; }
    // The system's error number of the last transfer that stopped short; 0 when none did.
    int LastError() const { return FLastError; }

protected:
    int FHandle;
    int FLastError = 0;
};

enum : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,
};

// The one way an existing file is opened, whoever named it: the descriptor
// (Access: O_RDONLY, O_WRONLY or O_RDWR; close-on-exec, blocking) of a regular
// file, links followed; opened for writing alone, of anything but a folder.
// Anything else raises EFOpenError at once with the reason: EISDIR for a
// folder, ENXIO for a FIFO, a device or a socket.
int OpenExistingFile(const std::string& fileName, int access);

class TFileStream : public THandleStream {
public:
    // fmCreate creates or empties the file; the others open an existing
    // regular file through OpenExistingFile.
    TFileStream(const std::string& fileName, uint32_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    const std::string& FileName() const { return FFileName; }

protected:
    // A full disk or a lost device names the file and why, not just that a
    // stream stopped.
    [[noreturn]] void WriteFailed() override;

private:
    std::string FFileName;
};

// ------------------------------------------------------------- pointer list

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };

// A list of untyped item pointers. It never owns them; descendants that do
// override Notify. Index errors raise EListError "List index out of bounds (%d)".
class TList {
public:
    TList() = default;
    virtual ~TList();
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;

    int Add(void* item);
    void Insert(int index, void* item);
    void Delete(int index);
    void* Get(int index) const;
    void Put(int index, void* item);
    int IndexOf(const void* item) const;
    int Remove(void* item);
    void* Extract(void* item);
    void Exchange(int i, int j);
    void Move(int curIndex, int newIndex);
    void* First() const { return Get(0); }
    void* Last() const { return Get(FCount - 1); }
    int Pack();  // removes nil items; returns the new count

    int Count() const { return FCount; }
    virtual void SetCount(int newCount);
    int Capacity() const { return int(FItems.size()); }
    virtual void SetCapacity(int newCapacity);
    void** List() { return FItems.data(); }
    void* const* List() const { return FItems.data(); }

    virtual void Clear();
    [[noreturn]] static void Error(int index);

protected:
    virtual void Grow();
    virtual void Notify(void* item, TListNotification action);
    // Raw access for descendants that move whole blocks of items at once.
    void SetCountRaw(int newCount) { FCount = newCount; }

private:
    std::vector<void*> FItems;  // capacity == FItems.size()
    int FCount = 0;
};

}  // namespace glimora
