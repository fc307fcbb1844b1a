// Whole-file saves that never leave half a file behind: the bytes go to a
// temporary file beside the target, which then replaces it in one rename.
// When anything fails the old file is still there, untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/MessageStrings.h"

namespace glimora {

// Raises EFCreateError when the folder cannot take the file and EWriteError
// when writing fails; the temporary file is removed in both cases.
void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size);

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
