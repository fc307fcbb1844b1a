// Whole-file saves that never leave half a file behind: the bytes go to a
// temporary file beside the target, which then replaces it in one rename.
// When anything fails the old file is still there, untouched.
#pragma once

#include <cstddef>
#include <string>

namespace glimora {

// Raises EFCreateError when the folder cannot take the file and EWriteError
// when writing fails; the temporary file is removed in both cases.
void ReplaceFileContents(const std::string& FileName, const void* Data, size_t Size);

}  // namespace glimora
