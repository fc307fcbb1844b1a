// Whole-file saves that never leave half a file behind: the bytes go to a
// temporary file beside the target, which then replaces it in one rename.
// When anything fails the old file is still there, untouched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/MessageStrings.h"

namespace glimora {

// Who may read a file the program writes. A file saved where the user chose
// gets the modes the user's umask gives, as any program's would. What the
// program writes on its own into the per-user folder (backups, shows kept at
// an unasked end, the simple edition's file) is the user's alone from the
// moment it is made: that folder counts as private while others may still
// look into it, and a rename keeps the mode the file was made with.
enum class TFileReaders { AsUmask, OwnerOnly };

// The mode a file for Readers is created with; the umask narrows it further.
constexpr mode_t CreateMode(TFileReaders Readers) { return Readers == TFileReaders::OwnerOnly ? 0600 : 0666; }

// The file open on Fd, when it is a regular file of this user, becomes its
// owner's alone (group and others lose every right); false when it is not
// such a file or its mode could not be changed.
bool KeepToOwner(int Fd);

// Renames From to To as rename() does (0, or -1 with errno), the file made
// its owner's alone first (KeepToOwner, on the file opened without following
// a link): a file set aside under another name keeps its mode, and one made
// before the program kept such files to their owner could be read by others.
int RenameKeptToOwner(const std::string& From, const std::string& To);

// Raises EFCreateError when the folder cannot take the file and EWriteError
// when writing fails; the temporary file is removed in both cases. The file
// is made for Readers.
void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size,
                         TFileReaders Readers = TFileReaders::AsUmask);

// Size bytes of the file open on Fd from Offset on, all of them, in pieces of
// at most a GiB; false at the file's end or on an error (errno tells which).
bool ReadWholeAt(int Fd, void* Buffer, int64_t Size, int64_t Offset);

// Creates Dir and the folders above it that are missing; raises
// EFCreateError naming the folder and the system's reason when it cannot,
// or naming the file that stands where one of the folders belongs.
void ForceSaveFolder(const std::string& Dir);

// Hands a file's writes to the disk every few megabytes as they come, so
// that the closing fsync waits for the last few and not for the whole file.
// Durability still rests on that fsync.
// What the user is told when FileName could not be read or written because of
// E, in the language in force: Text ("... “%s”。%s") with the system's reason
// where E carries one, else E's own text.
std::string FileErrorText(TLangString Text, const std::string& FileName, const std::exception& E);

class TWriteBack {
public:
    // End: how far the file has been written.
    void Written(int Fd, int64_t End);

private:
    int64_t FHandedOver = 0;
};

}  // namespace glimora
