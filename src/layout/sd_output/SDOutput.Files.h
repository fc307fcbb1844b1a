// The files of one SD-card output as one unit: each is written under a
// temporary name in its own folder and made durable, and only when every
// one of them is complete do they all take their real names. Until then
// nothing the user had before is touched; an output that fails takes its
// temporaries and the folders it made away with it.
//
// Every name the output gives a file of its own starts with a stem
// ".sdout-<pid>-<count>-<hex>." (UniqueStem): "<stem>.<name>.new" while a
// file is written, "<stem>.<name>.old" while the file it replaces (or an
// earlier card's file it removes) waits during the commit. A run killed
// half-way leaves only such names, so the next output can tell them from
// anything the user keeps on the card.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/Classes.h"
#include "platform/FileReplace.h"
#include "platform/FolderHandle.h"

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

// A name of digits only, as numbered controller folders have.
bool AllDigits(const std::string& Name);

// Every folder of the card is held by its descriptor from the moment the
// output first looks at it or makes it, opened without following a link,
// and whatever the output lists, makes, renames or removes below the card's
// folder is done relative to those descriptors: a folder that another user
// swaps for a link in the meantime is never looked through. A link where a
// folder of the output must go is refused (SLinkInTheWay). Paths name the
// files and folders to the callers and in messages only.
class TSDOutputFiles {
public:
    TSDOutputFiles() = default;
    // An output not committed is abandoned.
    ~TSDOutputFiles();
    TSDOutputFiles(const TSDOutputFiles&) = delete;
    TSDOutputFiles& operator=(const TSDOutputFiles&) = delete;

    // Dir is the card's folder: the folders above it are the user's choice
    // and looked up as the system does; Dir and everything below it is held
    // without following a link. False when Dir is not there yet; a link or
    // a file there raises EFCreateError.
    bool HoldCard(const std::string& Dir);

    // Makes Dir and any missing parent; the ones made here go again when
    // the output is abandoned. Something that is not a folder in the way
    // raises EFCreateError.
    void MakeFolder(const std::string& Dir);
    // A new, empty temporary in FileName's folder (which must exist) that
    // becomes FileName on Commit.
    TSDTempFile& CreateFile(const std::string& FileName);
    // A name in Dir no file of the output or the user is likely to hold,
    // for writers that pick their file names themselves.
    static std::string UniqueStem();

    // Raises EFCreateError when FileName is a folder: a file can never take
    // its place. CreateFile asks it.
    static void RefuseFolder(const std::string& FileName);
    // A writer names every file it will write before it writes anything:
    // refused as by RefuseFolder, and its folder is one ClearLeftovers visits.
    // CreateFile takes no other name, so what the question before the output
    // names and what the commit replaces come from the writers' own names.
    void Expect(const std::string& FileName);
    bool Expects(const std::string& FileName) const { return FExpectedNames.count(FileName) > 0; }
    const std::set<std::string>& ExpectedNames() const { return FExpectedNames; }
    // Of Names, those something other than a folder holds now (a link
    // included, never followed), in order. What stands at each is noted:
    // the commit replaces or removes that very file only, never one that
    // took its name or changed since.
    std::vector<std::string> Present(const std::set<std::string>& Names);
    // The files of Names the commit may replace, as Present found them: an
    // earlier output's, or the user's once the user agreed. Any other file
    // found at a name the commit writes ends it before anything is renamed.
    void MayReplace(const std::vector<std::string>& Names);
    // Undoes what an output of ours that was killed left in the folders of
    // the expected names (and in Folders): a file its commit had set aside
    // goes back to its name when nothing took that name, and is dropped when
    // its successor did; our temporaries go. Nothing else is touched, and a
    // file set aside under a name that does not tell its own stays where it is.
    // A note of folders that commit was removing is only read here
    // (NotedFolders): whether they go is the user's answer about the card
    // they belong to, and the note itself goes at Commit.
    void ClearLeftovers(const std::vector<std::string>& Folders = {});
    // The folders the notes of the user's own killed outputs name, as paths
    // under the card's folder.
    const std::vector<std::string>& NotedFolders() const { return FNotedFolders; }

    // What is in the card as it is now, through the held folders; a link
    // is never followed. The folder Dir when it is one (held from now on):
    bool IsFolder(const std::string& Dir);
    // The folder Dir when it is one, looked at in the folder above it
    // without holding Dir itself.
    bool FolderThere(const std::string& Dir);
    // Lets go of the held folder Dir and every held folder below it, so
    // that a search through many folders holds no more of them at once
    // than it needs; one is held again when it is next asked for. The
    // card's folder and the folders the output's files are in stay held.
    void Release(const std::string& Dir);
    // The entries of the folder Dir; none when it is no folder.
    std::vector<std::string> Names(const std::string& Dir);
    // A descriptor for reading FileName when it is a regular file (not a
    // link) of this user's own, with what fstat said of it in St; -1 for
    // anything else. The caller closes it.
    int OpenOwnFile(const std::string& FileName, struct stat& St);
    bool IsFile(const std::string& FileName);
    // Raises EFCreateError (SCannotWriteFolder) naming the first of Dirs
    // that takes no new file: a card that would refuse the output anyway is
    // refused before the user is asked anything about it.
    void RefuseUnwritable(const std::vector<std::string>& Dirs);
    // Raises EWriteError (SCannotWriteFile) naming the first of Files that
    // another user owns in a folder where only a file's owner may rename it
    // (the sticky bit, as shared folders have), a folder not the user's own
    // either: the commit could not replace it, so Yes could only fail.
    void RefuseOthersInSharedFolders(const std::vector<std::string>& Files);
    // Raises EFCreateError (SFileInTheWay, SLinkInTheWay) naming the first
    // folder of an expected name below the card's that something other than
    // a folder holds: such an output fails, and is refused before a question.
    void RefuseBlockedFolders();

    // Files (as Present found them) go at Commit, with the files it
    // replaces and in the same all-or-nothing step; then the Folders (an earlier card's) that are
    // empty and this output has no use for, deepest first. A folder goes
    // only once the files in it have gone.
    void RemoveAtCommit(std::vector<std::string> Files, std::vector<std::string> Folders);
    // The output's busy hook (TSDOutputEnv::OnBusy): off while the user is
    // asked something in the middle of it.
    std::function<void(bool Busy)> OnBusy;

    // Every temporary takes its real name, replacing what was there; when
    // one cannot, raises EWriteError with every old file back in its place.
    void Commit();
    // Temporaries and made folders go; what was there before stays.
    void Abort();

private:
    // The held folder Dir; with Make it is made when missing. Without Make,
    // nullptr when it is missing or no folder (the card's folder itself
    // excepted, where a link raises).
    TFolderHandle* Hold(const std::string& Dir, bool Make);
    // The note of the folders a commit removes once empty (Folders, under
    // the card's folder), in Card; its name, or empty when it could not be
    // written.
    std::string WriteFolderNote(const TFolderHandle& Card, const std::vector<std::string>& Folders);
    // What a note left by a killed commit names joins FNotedFolders, when
    // the note is the user's own.
    void ReadNotedFolders(const TFolderHandle& Folder, const std::string& Dir, const std::string& Note);
    // Whether St is the file Present found at Path.
    bool AsSeen(const std::string& Path, const struct stat& St) const;

    // A file as Present found it: any change to it or its name moves its
    // change time, and a file put in its place is another inode.
    struct TSeen {
        dev_t Dev;
        ino_t Ino;
        struct timespec Changed;
    };

    std::vector<std::unique_ptr<TSDTempFile>> FFiles;
    std::vector<TFolderHandle*> FFileFolders;  // beside FFiles
    std::map<std::string, std::unique_ptr<TFolderHandle>> FHeld;  // by path with trailing "/"
    std::vector<std::string> FMadeFolders;                              // in the order made
    std::set<std::string> FUsedFolders;  // every folder asked for, made or found
    std::set<std::string> FExpectedNames;
    std::string FCardDir;
    std::vector<std::string> FStale;         // an earlier card's files to go at Commit
    std::vector<std::string> FStaleFolders;  // and its folders
    std::vector<std::string> FExpectedFolders;
    std::set<std::string> FClearedFolders;
    std::set<std::string> FMayReplace;
    std::map<std::string, TSeen> FSeen;  // by path, what Present found
    std::vector<std::string> FNotedFolders;
    std::vector<std::pair<std::string, std::string>> FOldNotes;  // folder and name; they go at Commit
    bool FDone = false;
};

}  // namespace glimora
