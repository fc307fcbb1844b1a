// An append-only record file: records are byte strings with positive IDs,
// collected in memory, appended to the file in bulk and found again through
// an index block written behind the data.
//
// File layout (little-endian):
//   data area     the bytes of record 0, 1, ..., Count - 1, back to back
//   index block   var-int Count, DeletedCount, AliasCount; the custom header;
//                 var-int CurrentID; IDs (sorted array, kind 3); Deleted
//                 (kind 3); AliasSource (kind 3); AliasReal (kind 1); one byte
//                 offset form (1: 64-bit); the end offsets (64-bit array with
//                 differences, or 32-bit array of kind 4)
//   trailer       u32 L (index block plus trailer), u32 magic 0xABAB0006
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

namespace glimora {

class TFileBufferWriter;
class TFileBufferReader;
class TBlockList;

enum class TSynBigTableCustomHeader { sbtRead = 0, sbtBeforeWrite = 1, sbtWrite = 2, sbtAfterRead = 3 };

class TSynBigTable {
public:
    // Records collect in memory up to this many bytes before they are written.
    static constexpr int64_t DefaultFlushThreshold = 0x10000000;

    // FileOpenMode 0 opens the file for this table alone: no other table, in
    // this process or another, can open it while this one has it.
    explicit TSynBigTable(const std::string& FileName, uint32_t FileOpenMode = 0);
    virtual ~TSynBigTable();
    TSynBigTable(const TSynBigTable&) = delete;
    TSynBigTable& operator=(const TSynBigTable&) = delete;

    virtual uint32_t InternalMagic() const { return 0xABAB0006; }
    // Records alive: not deleted and not replaced.
    virtual int32_t RecordCount() const;
    // The ID of the Index-th live record, 0 when out of range.
    virtual int32_t GetLiveID(int32_t Index) const;
    // The ID at a physical index (file records first, then those in memory),
    // mapped back to the ID it replaces when HandleAliases; 0 when out of range.
    virtual int32_t IndexToID(int32_t Index, bool HandleAliases = true) const;
    // Room for a derived table's own header fields; nothing here.
    virtual int32_t CustomHeader(TSynBigTableCustomHeader Action, TFileBufferWriter* Writer);
    // Deletes the file and starts an empty one.
    virtual void Clear();
    // Adds a record; returns its ID, 0 when the table cannot take it.
    virtual int32_t Add(std::string_view Data, int32_t ForcedID = 0, int32_t* PhysicalIndex = nullptr);
    virtual std::vector<int32_t> GetAllIDs() const;
    // Replaces a record; returns the ID it now answers to, 0 when ID is unknown.
    virtual int32_t Update(int32_t ID, std::string_view Data, int32_t* PhysicalIndex = nullptr);
    virtual bool Delete(int32_t ID, int32_t* PhysicalIndex = nullptr);

    bool Get(int32_t ID, std::string& Data);
    // Record ID read straight into Buffer when it is exactly Size bytes
    // long; Get's bytes without a string in between. False when there is no
    // such record, Buffer then untouched, or when the file fails part way.
    bool GetInto(int32_t ID, void* Buffer, int64_t Size);
    // The bytes of record ID while it is held in memory and exactly Size
    // bytes long, else null (read it with GetInto). Valid until the next change.
    const uint8_t* InMemoryBytes(int32_t ID, int64_t Size) const;
    // Appends the records held in memory and writes a new index block. Raises
    // when the file cannot be written; the records then stay in memory.
    void UpdateToFile(bool ForceFlush = false, bool DontReopen = false);

    const std::string& FileName() const { return FFileName; }
    bool IsOpen() const { return FFileHandle >= 0; }
    int32_t Count() const { return FCount; }
    int32_t CurrentID() const { return FCurrentID; }
    int32_t DeletedCount() const { return int32_t(FDeleted.size()); }
    int32_t AliasCount() const { return int32_t(FAliasSource.size()); }
    int32_t InMemoryCount() const { return int32_t(FInMemoryID.size()); }
    int64_t InMemorySize() const { return FInMemorySize; }
    // What one more record of Length bytes held in memory takes: its bytes
    // as the in-memory list lays them out, and its places in the lists that
    // name it, at the peak of their growth.
    static int64_t RecordBytes(int64_t Length);
    // What Records more records held in memory, Bytes in all as RecordBytes
    // counts them and the largest of Largest bytes, take besides: the
    // in-memory list's room around them (TBlockList::LayoutBytes).
    static int64_t LayoutBytes(int64_t Records, int64_t Largest, int64_t Bytes);
    bool Modified() const { return FModified; }
    bool Offsets64Bit() const { return FOffsets64Bit; }
    void SetFlushThreshold(int64_t Value) { FFlushThreshold = Value; }
    // Why the file could not be opened or written.
    // In the language in force; LastErrorMessage tells it in any.
    std::string LastError() const { return FLastError.Text(); }
    const TLangMessage& LastErrorMessage() const { return FLastError; }

protected:
    void LoadFromFile();
    TFileBufferReader* Reader() { return FReader.get(); }

private:
    bool ReadIndex(int64_t FileSize);
    void CloseFile();
    void OpenReader();
    void CloseReader();
    int32_t PhysicalIndexOf(int32_t ID) const;  // -1 when absent
    // The physical index of live record ID and where its bytes lie in the
    // file (the length alone for one in memory); -1 when there is none.
    int32_t Locate(int32_t ID, int64_t& Start, int64_t& Length) const;
    bool IsDeleted(int32_t ID) const;
    int32_t AliasIndex(int32_t ID) const;       // position in AliasSource, -1
    int32_t AliasTargetIndex(int32_t ID) const;  // position in AliasSource of the alias whose target is ID, -1
    // The bytes of the I-th record held in memory.
    std::string_view InMemory(size_t I) const;
    int64_t EndOffset(int32_t Index) const;
    void WriteIndexBlock(TFileBufferWriter& W);
    void ResetArrays();

    std::string FFileName;
    int32_t FCount = 0;
    int32_t FCurrentID = 0;
    int64_t FInMemorySize = 0;
    // The bytes of the records held in memory lie back to back in a few
    // large regions with huge-page advice: one array per record would take a
    // fault for every fresh 4 KiB page, which costs far more than the copy
    // where page tables are shadowed. The regions stay for the records that
    // follow a write to the file.
    std::unique_ptr<TBlockList> FInMemoryData;
    // Per record in memory, its block in FInMemoryData (a replaced record's
    // bytes go to a new block) and its ID.
    std::vector<size_t> FInMemoryBlock;
    std::vector<int32_t> FInMemoryID;
    bool FModified = false;
    int FFileHandle = -1;
    std::vector<int32_t> FIDs;
    std::vector<int32_t> FOffsets32;
    std::vector<int64_t> FOffsets64;
    bool FOffsets64Bit = false;
    std::vector<int32_t> FDeleted;
    std::vector<int32_t> FAliasSource;
    std::vector<int32_t> FAliasReal;
    // AliasReal sorted, each with its position in AliasSource; rebuilt on demand.
    mutable std::vector<std::pair<int32_t, int32_t>> FAliasRealSorted;
    uint32_t FFileOpenMode = 0;
    std::unique_ptr<TFileBufferReader> FReader;
    int64_t FFlushThreshold = DefaultFlushThreshold;
    TLangMessage FLastError;
};

}  // namespace glimora
