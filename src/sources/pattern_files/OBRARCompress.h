// Packed video documents: the archive is read where it lies, in process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Classes.h"

namespace glimora {

class TFrameDataLayer;
struct TFileFramePlacement;

class TOBRARCompress {
public:
    std::string ArchiveName;
    // Percent of the archive read so far.
    std::function<void(TOBRARCompress* Sender, int32_t Percent)> OnProgress;
    bool Result = false;
    // Set when the archive could not be read.
    std::string Error;

    // True when a root entry is a safe name ending ".vid" (any case): no
    // folder part with either slash, no drive, no "..".
    static bool IsSafeVidEntry(const std::string& Name);

    // Hands the first such entry to Reader as a read-only stream bounded by
    // the entry's stated size. False when there is none or the archive is
    // unreadable (Error says which). What libarchive unpacks, the entries
    // passed over (counted once, however often a seek back passes over them
    // again) and every pass over the document, is bounded by the archive's
    // size (TUnpackBudget); EReadError (with SArchiveUnpacksTooMuch) when an
    // entry before the document or the document states more than that
    // allows, reading goes past it or Reader seeks back a second time.
    bool ReadFirstVid(const std::function<void(TStream&)>& Reader);
};

// The loader's packed branch: the first safe ".vid" entry, read as far as
// its own head allows. An archive without one, a document that is damaged,
// holds no frame, states more than its entry holds or unpacks to far more
// than the archive's size allows is refused with "文件格式错误" (and the
// file's name, then the reason) in Error, one that needs more memory
// than the system can spare with "内存不足"; the layer is left as it was.
bool ReadPackedVid(const std::string& FileName, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                   std::string& Error);

}  // namespace glimora
