// The files of one SD-card output as one unit: each is written under a
// temporary name in its own folder and made durable, and only when every
// one of them is complete do they all take their real names. Until then
// nothing the user had before is touched; an output that fails takes its
// temporaries and the folders it made away with it.
//
// Every name the output gives a file of its own starts with a stem
// ".sdout-<pid>-<count>-<hex>." (UniqueStem): "<stem>.<name>.new" while a
// data file is written, "<stem>.<name>.old" while the file it replaces waits
// during the commit, "<stem>.cfg" for a configuration file. A run killed
// half-way leaves only such names, so the next output can tell them from
// anything the user keeps on the card.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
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
    // its place. CreateFile and Adopt ask it.
    static void RefuseFolder(const std::string& FileName);
    // A writer names every file it will write before it writes anything:
    // refused as by RefuseFolder, and its folder is one ClearLeftovers visits.
    void Expect(const std::string& FileName);
    // Undoes what an output of ours that was killed left in the folders of
    // the expected names: a file its commit had set aside goes back to its
    // name when nothing took that name, and is dropped when its successor
    // did; our temporaries go. Nothing else is touched, and a file set aside
    // under a name that does not tell its own stays where it is.
    void ClearLeftovers();

    // The files an earlier output left in the card in Dir that this one,
    // by the names it expects, does not write: files ending in ".dat",
    // ".zip" or ".cfg" and "update.ini", in Dir, in its numbered controller
    // folders and in their "APP", "ENCODE" and "VIDEO" folders; anything
    // else is no output's. Call it once every name is expected; it clears
    // the leftovers (ClearLeftovers) of those folders and the expected ones
    // first.
    std::vector<std::string> EarlierCardFiles(const std::string& Dir);
    // Those files go at Commit, with the files it replaces and in the same
    // all-or-nothing step; the card's folders they leave empty, and that
    // this output has no use for, go after.
    void RemoveAtCommit(std::vector<std::string> Files);
    // The output's busy hook (TSDOutputEnv::OnBusy): off while the user is
    // asked something in the middle of it.
    std::function<void(bool Busy)> OnBusy;

    // Every temporary takes its real name, replacing what was there; when
    // one cannot, raises EWriteError with every old file back in its place.
    void Commit();
    // Temporaries and made folders go; what was there before stays.
    void Abort();

private:
    std::vector<std::unique_ptr<TSDTempFile>> FFiles;
    std::vector<std::pair<std::string, std::string>> FAdopted;  // temporary, real name
    std::vector<std::string> FMadeFolders;                      // in the order made
    std::set<std::string> FUsedFolders;                         // every folder asked for, made or found
    std::set<std::string> FExpectedNames;
    std::string FCardDir;
    std::vector<std::string> FStale;  // an earlier card's files to go at Commit
    std::vector<std::string> FExpectedFolders;
    std::set<std::string> FClearedFolders;
    bool FDone = false;
};

}  // namespace glimora
