// The files of one SD-card output as one unit: each is written under a
// temporary name in its own folder and made durable, and only when every
// one of them is complete do they all take their real names. Until then
// nothing the user had before is touched; an output that fails takes its
// temporaries and the folders it made away with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/FileReplace.h"

namespace glimora {

// One file of the output, written straight to its descriptor. A failed
// write raises EWriteError naming the file and the system's reason.
class TSDTempFile : public TStream {
public:
    TSDTempFile(std::string Temp, std::string Final, int Fd) :
        FTemp(std::move(Temp)), FFinal(std::move(Final)), FFd(Fd)
    {
    }
    ~TSDTempFile() override;
    TSDTempFile(const TSDTempFile&) = delete;
    TSDTempFile& operator=(const TSDTempFile&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    const std::string& TempName() const { return FTemp; }
    const std::string& FinalName() const { return FFinal; }
    bool IsOpen() const { return FFd >= 0; }
    // Makes the bytes durable and closes the descriptor.
    void Close();

private:
    friend class TSDOutputFiles;
    void Drop();  // closes without a word, for the clean-up

    std::string FTemp;
    std::string FFinal;
    int FFd = -1;
    int64_t FSize = 0;
    TWriteBack FWriteBack;
};

class TSDOutputFiles {
public:
    TSDOutputFiles() = default;
    // An output not committed is abandoned.
    ~TSDOutputFiles();
    TSDOutputFiles(const TSDOutputFiles&) = delete;
    TSDOutputFiles& operator=(const TSDOutputFiles&) = delete;

    // Makes Dir and any missing parent; the ones made here go again when
    // the output is abandoned. Something that is not a folder in the way
    // raises EFCreateError.
    void MakeFolder(const std::string& Dir);
    // A new, empty temporary in FileName's folder (which must exist) that
    // becomes FileName on Commit.
    TSDTempFile& CreateFile(const std::string& FileName);
    // A complete temporary another writer made; it becomes FileName on Commit.
    void Adopt(const std::string& Temp, const std::string& FileName);
    // A name in Dir no file of the output or the user is likely to hold,
    // for writers that pick their file names themselves.
    static std::string UniqueStem();

    // Raises EFCreateError when FileName is a folder: a file can never take
    // its place. CreateFile and Adopt ask it; a writer asks it of every name
    // before it writes anything.
    static void RefuseFolder(const std::string& FileName);

    // Every temporary takes its real name, replacing what was there; when
    // one cannot, raises EWriteError with every old file back in its place.
    void Commit();
    // Temporaries and made folders go; what was there before stays.
    void Abort();

private:
    std::vector<std::unique_ptr<TSDTempFile>> FFiles;
    std::vector<std::pair<std::string, std::string>> FAdopted;  // temporary, real name
    std::vector<std::string> FMadeFolders;                      // in the order made
    bool FDone = false;
};

}  // namespace glimora
