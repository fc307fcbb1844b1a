// Shows kept when a run ended unasked where the usual place could not take
// them: another run held the backup slots, or the simple edition's own file
// held a show this run never brought back. Each is a project file of its own
// in the private per-user folder ("<Prefix><time>-<pid>-<n>.zur"); nothing
// ever writes over one. A start brings back the newest that no live run
// holds, and the run holds it (a lock on the file, gone with the process)
// until its show is saved, let go or kept anew; the others wait for later
// starts.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace glimora {

struct TQXLoadResult;

// How a start's read of a show on offer (a backup, a kept show, the simple
// edition's last show) ended.
enum class TOfferedRead {
    Opened,
    // Its reader refused the file's own bytes; the user was told why, and
    // the caller sets it aside.
    Damaged,
    // Something else stopped every read (the block store failed under it,
    // memory, the system) and the user chose not to try again now: it stays
    // where it is, on offer for the next start, and nothing is brought back
    // in its place.
    KeptOnOffer,
};

// Reads a show on offer with Open, which hands back its refusal instead of
// telling it. Where the file is not to blame the user is told the cause and
// asked whether to read it again at once; either answer keeps it on offer.
TOfferedRead ReadShowOnOffer(const std::function<bool(TQXLoadResult& Refused)>& Open);

// What a start that brought back a kept show tells of the shows still
// waiting: Others more kept shows and, with ClosedShow, the show the last
// close saved, which comes back after them; and that a second start now
// brings back the next (each start takes the newest one no live run holds).
// Empty when none waits.
std::string WaitingShowsText(size_t Others, bool ClosedShow = false);

class TKeptShow {
public:
    TKeptShow() = default;
    // The file stays: a run that ends without letting go leaves it on offer.
    ~TKeptShow();
    TKeptShow(const TKeptShow&) = delete;
    TKeptShow& operator=(const TKeptShow&) = delete;

    // The kept shows of Prefix in Folder that no live run holds, newest first.
    static std::vector<std::string> OnOffer(const std::string& Folder, const std::string& Prefix);
    // A fresh name for a show kept now; empty without a folder.
    static std::string NewName(const std::string& Folder, const std::string& Prefix);
    // The modification time of Path in nanoseconds; -1 when there is no such file.
    static int64_t ChangedAt(const std::string& Path);

    // Holds the kept show at Path for this run, letting go of one held
    // before. False when another run holds it or it is gone.
    bool Take(const std::string& Path);
    // The kept show this run holds; empty for none.
    const std::string& Held() const { return FPath; }
    // Its show is in a file, was let go, or is kept anew: the file goes.
    void LetGo();
    // It could not be read: it is no longer offered, and stays beside the
    // others under a name no start takes.
    void SetAside();
    // Reads the kept show held with Open (ReadShowOnOffer): one whose own
    // bytes were refused is set aside; one something else kept from being
    // read is let go of, still on offer for another start. True when read.
    bool Read(const std::function<bool(const std::string& Path, TQXLoadResult& Refused)>& Open);

private:
    void Release();

    std::string FPath;
    int FFd = -1;
    dev_t FDev = 0;
    ino_t FIno = 0;
};

}  // namespace glimora
