/*
 * Manages shows kept on disk under names of the form <Prefix><digits>-<digits>-<digits>.zur.
 * OnOffer lists those no live run holds, newest first, and NewName picks a free name. A TKeptShow
 * takes one such file by opening it and holding an exclusive flock on that descriptor. It records
 * the device and inode, so LetGo and SetAside act only on that very file. Read runs the open
 * through ReadShowOnOffer, then sets a damaged file aside or releases the file for a later offer;
 * Release closes the descriptor, which drops the lock.
 */
#include "shell/KeptShows.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/FileReplace.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "shell/ProjectSession.h"
#include "shell/fileMovie.h"

namespace glimora {

namespace {

// "<Prefix><digits>-<digits>-<digits>.zur": the names NewName gives.
bool KeptName(const std::string& Name, const std::string& Prefix)
{
    // At least one character must lie between prefix and ".zur", and only digit runs split by
    // single dashes pass: with prefix "p", "p12-3-45.zur" passes, while "p12--3-4.zur", a leading
    // or trailing dash, or four runs fail.
    if (Name.size() <= Prefix.size() + 4 || Name.compare(0, Prefix.size(), Prefix) != 0 ||
        Name.compare(Name.size() - 4, 4, ".zur") != 0)
        return false;
    int runs = 0;
    bool inRun = false;
    for (size_t i = Prefix.size(); i < Name.size() - 4; ++i) {
        const char c = Name[i];
        if (c >= '0' && c <= '9') {
            runs += inRun ? 0 : 1;
            inRun = true;
        } else if (c == '-' && inRun) {
            inRun = false;
        } else {
            return false;
        }
    }
    return inRun && runs == 3;
}

// A regular file of this user, opened without following a link; -1 otherwise.
int OpenOwn(const std::string& Path, struct stat& St)
{
    // O_NOFOLLOW makes a final symbolic link fail to open, and the checks below run on the opened
    // file itself.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Another live run holds the file open under its lock.
bool HeldByAnother(int Fd) { return ::flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

}  // namespace

std::string WaitingShowsText(size_t Others, bool ClosedShow)
{
    std::string text;
    // No other shows and no closed show give an empty text; otherwise the lines are joined by
    // newlines and the next-show line ends them.
    if (Others > 0)
        text = Format(LangStr(SMoreKeptShows), {int64_t(Others)});
    if (ClosedShow)
        text += (text.empty() ? "" : "\n") + std::string(LangStr(SClosedShowWaits));
    if (!text.empty())
        text += "\n" + std::string(LangStr(SNextKeptShowNow));
    return text;
}

TOfferedRead ReadShowOnOffer(const std::function<bool(TQXLoadResult& Refused)>& Open)
{
    // Loops until the open succeeds, the file proves damaged, or the user answers anything but Yes
    // to retrying.
    for (;;) {
        TQXLoadResult refused;
        if (Open(refused))
            return TOfferedRead::Opened;
        if (refused.Damaged) {
            UserPrompts().Show(RefusalText(refused), LangStr(SWarning), TPromptIcon::Warning);
            return TOfferedRead::Damaged;
        }
        // Neither answer sets the file aside or brings an older show back in
        // its place: the one the window focuses is as safe as the other.
        if (UserPrompts().MessageBox(RefusalText(refused) + "\n\n" + LangStr(SShowOnOfferRetry), LangStr(SWarning),
                                     TPromptButtons::YesNo, TPromptIcon::Warning) != TPromptAnswer::Yes)
            return TOfferedRead::KeptOnOffer;
    }
}

TKeptShow::~TKeptShow() { Release(); }

int64_t TKeptShow::ChangedAt(const std::string& Path)
{
    struct stat st{};
    if (::stat(Path.c_str(), &st) != 0)
        return -1;
    // Modification time in nanoseconds since the epoch, the measure OnOffer sorts by; -1 when stat
    // fails.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::vector<std::string> TKeptShow::OnOffer(const std::string& Folder, const std::string& Prefix)
{
    std::vector<std::pair<int64_t, std::string>> found;
    if (Folder.empty())
        return {};
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!KeptName(name, Prefix))
            continue;
        struct stat st{};
        // Only the user's own regular files count, and one another run holds locked is skipped.
        const int fd = OpenOwn(Folder + name, st);
        if (fd < 0)
            continue;
        // The lock this takes goes with the descriptor.
        const bool held = HeldByAnother(fd);
        ::close(fd);
        if (!held)
            found.emplace_back(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, Folder + name);
    }
    // Pairs compare by time and then by path, both descending, so the newest file comes first.
    std::sort(found.begin(), found.end(), [](const auto& A, const auto& B) { return A > B; });
    std::vector<std::string> names;
    for (auto& f : found)
        names.push_back(std::move(f.second));
    return names;
}

std::string TKeptShow::NewName(const std::string& Folder, const std::string& Prefix)
{
    // The counter is shared by every call in the process, so names made within one second by one
    // run still differ.
    static std::atomic<uint32_t> counter{0};
    if (Folder.empty())
        return {};
    for (;;) {
        const std::string name = Folder + Prefix + std::to_string(int64_t(std::time(nullptr))) + "-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".zur";
        struct stat st{};
        // A name is returned only when lstat finds nothing there, so no existing file or link is
        // reused.
        if (::lstat(name.c_str(), &st) != 0)
            return name;
    }
}

bool TKeptShow::Take(const std::string& Path)
{
    // Whatever was held is closed first, so a failed Take leaves the object holding nothing.
    Release();
    struct stat st{};
    const int fd = OpenOwn(Path, st);
    if (fd < 0)
        return false;
    // The lock taken here stays with FFd until Release closes it; while it lasts, other runs
    // neither offer nor take this file.
    if (HeldByAnother(fd)) {
        ::close(fd);
        return false;
    }
    // Let go of by the run that held it between the look and the lock.
    struct stat now{};
    // The path must still name the inode that was opened; if it was unlinked or replaced between
    // the open and the lock, the take fails.
    if (::lstat(Path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return false;
    }
    FPath = Path;
    FFd = fd;
    FDev = st.st_dev;
    FIno = st.st_ino;
    return true;
}

void TKeptShow::LetGo()
{
    struct stat st{};
    // Only the very file taken: a name another run reused is not ours.
    if (!FPath.empty() && ::lstat(FPath.c_str(), &st) == 0 && st.st_dev == FDev && st.st_ino == FIno)
        ::unlink(FPath.c_str());
    Release();
}

void TKeptShow::SetAside()
{
    struct stat st{};
    // The new name ends in ".unread", which KeptName refuses, so OnOffer no longer lists the file.
    if (!FPath.empty() && ::lstat(FPath.c_str(), &st) == 0 && st.st_dev == FDev && st.st_ino == FIno) {
        // Kept before such files were their owner's alone, it may be readable by others.
        KeepToOwner(FFd);
        ::rename(FPath.c_str(), (FPath + ".unread").c_str());
    }
    Release();
}

bool TKeptShow::Read(const std::function<bool(const std::string& Path, TQXLoadResult& Refused)>& Open)
{
    const std::string path = FPath;
    switch (ReadShowOnOffer([&](TQXLoadResult& Refused) { return Open(path, Refused); })) {
    case TOfferedRead::Opened: return true;
    case TOfferedRead::Damaged: SetAside(); break;
    // A show the user chose not to retry stays on disk under its name and can be offered again
    // once the lock is gone.
    case TOfferedRead::KeptOnOffer: Release(); break;
    }
    return false;
}

void TKeptShow::Release()
{
    if (FFd >= 0)
        ::close(FFd);
    // Calling it again does nothing further, since FFd is -1 and FPath is empty.
    FFd = -1;
    FPath.clear();
}

}  // namespace glimora
