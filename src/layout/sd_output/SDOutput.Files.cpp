#include "layout/sd_output/SDOutput.Files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

void SyncFolder(const std::string& Dir)
{
    // A rename is durable only once its folder is; failing here loses
    // nothing already written, so it is not reported.
    const int fd = ::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool Exists(const std::string& Path)
{
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0;
}

// What follows the stem of a name UniqueStem made and its dot; false for
// every other name.
bool AfterOurStem(const std::string& Name, std::string& Rest, int64_t& Pid)
{
    static const std::string prefix = ".sdout-";
    if (Name.compare(0, prefix.size(), prefix) != 0)
        return false;
    size_t at = prefix.size();
    auto run = [&](bool Hex) {
        const size_t from = at;
        while (at < Name.size() && (std::isdigit(static_cast<unsigned char>(Name[at])) ||
                                    (Hex && std::isxdigit(static_cast<unsigned char>(Name[at])))))
            ++at;
        return at > from;
    };
    auto mark = [&](char C) { return at < Name.size() && Name[at++] == C; };
    if (!run(false))
        return false;
    const size_t pidEnd = at;
    if (!mark('-') || !run(false) || !mark('-') || !run(true) || !mark('.'))
        return false;
    Pid = StrToIntDef(Name.substr(prefix.size(), pidEnd - prefix.size()), -1);
    Rest = Name.substr(at);
    return !Rest.empty();
}

}  // namespace

// ------------------------------------------------------------ TSDTempFile

TSDTempFile::~TSDTempFile() { Drop(); }

int64_t TSDTempFile::Read(void*, int64_t) { return 0; }

int64_t TSDTempFile::Write(const void* Buffer, int64_t Count)
{
    const char* p = static_cast<const char*>(Buffer);
    int64_t left = Count;
    while (left > 0) {
        const ssize_t n = ::write(FFd, p, size_t(std::min<int64_t>(left, int64_t(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {FFinal}, TSystemError{error});
        }
        p += n;
        left -= n;
    }
    FSize += Count;
    FWriteBack.Written(FFd, FSize);
    return Count;
}

int64_t TSDTempFile::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // Written front to back only: the position is the size so far.
    if (Offset == 0 && (Origin == soCurrent || Origin == soEnd))
        return FSize;
    throw EInvalidOperation("An output file is written front to back");
}

void TSDTempFile::Close()
{
    if (FFd < 0)
        return;
    int error = ::fsync(FFd) != 0 ? errno : 0;
    if (::close(FFd) != 0 && error == 0)
        error = errno;
    FFd = -1;
    if (error != 0)
        throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {FFinal}, TSystemError{error});
}

void TSDTempFile::Drop()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

// --------------------------------------------------------- TSDOutputFiles

TSDOutputFiles::~TSDOutputFiles()
{
    if (!FDone)
        Abort();
}

void TSDOutputFiles::MakeFolder(const std::string& Dir)
{
    std::string path = Dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return;
    // Parents first, so each folder made can be taken away child first.
    std::vector<std::string> chain;
    for (std::string p = path; !p.empty() && p != "/" && p != ".";) {
        chain.push_back(p);
        const size_t cut = p.find_last_of('/');
        if (cut == std::string::npos)
            break;
        p = p.substr(0, cut);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        struct stat st {};
        if (::stat(it->c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                throw EFCreateError(SFileInTheWay, "Cannot create folder \"%s\": a file of that name is in the way", {*it});
            continue;
        }
        if (::mkdir(it->c_str(), 0777) != 0) {
            const int error = errno;
            if (error == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            throw EFCreateError(SCannotCreateFolder, "Cannot create folder \"%s\". %s", {*it}, TSystemError{error});
        }
        FMadeFolders.push_back(*it);
    }
}

TSDTempFile& TSDOutputFiles::CreateFile(const std::string& FileName)
{
    RefuseFolder(FileName);
    const std::string stem = ExtractFilePath(FileName);
    for (int attempt = 0;; ++attempt) {
        const std::string temp = stem + UniqueStem() + "." + ExtractFileName(FileName) + ".new";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FFiles.push_back(std::make_unique<TSDTempFile>(temp, FileName, fd));
            return *FFiles.back();
        }
        const int error = errno;
        if (error != EEXIST || attempt >= 16)
            throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FileName}, TSystemError{error});
    }
}

void TSDOutputFiles::Adopt(const std::string& Temp, const std::string& FileName)
{
    RefuseFolder(FileName);
    FAdopted.emplace_back(Temp, FileName);
}

std::string TSDOutputFiles::UniqueStem()
{
    static std::atomic<uint32_t> counter{0};
    uint32_t salt = 0;
    {
        // Random enough that another program's file cannot be the one replaced.
        const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (::read(fd, &salt, sizeof salt) != ssize_t(sizeof salt))
                salt = 0;
            ::close(fd);
        }
    }
    return Format(".sdout-%d-%d-%x", {int64_t(::getpid()), int64_t(++counter), int64_t(salt)});
}

void TSDOutputFiles::RefuseFolder(const std::string& FileName)
{
    struct stat st {};
    if (::stat(FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EFCreateError(SFolderInTheWay, "Cannot create file \"%s\": a folder of that name is in the way", {FileName});
}

void TSDOutputFiles::Expect(const std::string& FileName)
{
    RefuseFolder(FileName);
    FExpectedFolders.push_back(ExtractFilePath(FileName));
}

void TSDOutputFiles::ClearLeftovers()
{
    for (const std::string& dir : FExpectedFolders) {
        if (!FClearedFolders.insert(dir).second)
            continue;
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
            while (const dirent* e = ::readdir(d))
                names.emplace_back(e->d_name);
            ::closedir(d);
        }
        bool changed = false;
        for (const std::string& name : names) {
            std::string rest;
            const std::string path = dir + name;
            struct stat st {};
            int64_t pid = -1;
            if (!AfterOurStem(name, rest, pid) || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            // Another output still running writes and commits these.
            if (pid != ::getpid() && !ProcessEnded(pid))
                continue;
            const bool aside = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".old") == 0;
            if (rest == "old") {
                // Set aside by an older commit that did not keep the name in
                // it: where it belongs cannot be told, so it stays.
                continue;
            }
            if (aside) {
                const std::string owner = dir + rest.substr(0, rest.size() - 4);
                if (!Exists(owner)) {
                    // The commit was killed between moving it aside and
                    // placing its successor: this is the user's only copy.
                    changed = ::rename(path.c_str(), owner.c_str()) == 0 || changed;
                    continue;
                }
            }
            changed = ::unlink(path.c_str()) == 0 || changed;
        }
        if (changed)
            SyncFolder(dir);
    }
    FExpectedFolders.clear();
}

void TSDOutputFiles::Commit()
{
    for (auto& f : FFiles)
        f->Close();
    std::vector<std::pair<std::string, std::string>> moves;  // temporary, real name
    for (auto& f : FFiles)
        moves.emplace_back(f->TempName(), f->FinalName());
    for (auto& m : FAdopted)
        moves.push_back(m);

    // Each old file steps aside before its successor takes the name, and
    // goes for good only once every successor is in place: a rename that
    // fails puts back the ones done so far, and the card is as it was.
    struct TStep {
        std::string Aside;  // where the old file waits; empty when there was none
        bool Placed = false;
    };
    std::vector<TStep> steps(moves.size());
    auto undo = [&] {
        for (size_t i = steps.size(); i-- > 0;) {
            const auto& [temp, name] = moves[i];
            if (steps[i].Placed)
                ::rename(name.c_str(), temp.c_str());
            if (!steps[i].Aside.empty())
                ::rename(steps[i].Aside.c_str(), name.c_str());
        }
    };
    std::set<std::string> folders;
    for (size_t i = 0; i < moves.size(); ++i) {
        const auto& [temp, name] = moves[i];
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            // The aside name tells whose it is, so a commit that is killed
            // before it ends can be put right by the next output.
            const std::string aside = ExtractFilePath(name) + UniqueStem() + "." + ExtractFileName(name) + ".old";
            if (::rename(name.c_str(), aside.c_str()) != 0) {
                const int error = errno;
                undo();
                throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {name}, TSystemError{error});
            }
            steps[i].Aside = aside;
        }
        if (::rename(temp.c_str(), name.c_str()) != 0) {
            const int error = errno;
            undo();
            throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {name}, TSystemError{error});
        }
        steps[i].Placed = true;
        folders.insert(ExtractFilePath(name));
    }
    for (const TStep& step : steps)
        if (!step.Aside.empty())
            ::unlink(step.Aside.c_str());
    // Side by side: the file system commits folders synced together in one
    // go, where one after another each waits for its own commit.
    std::vector<std::thread> syncs;
    for (const std::string& d : folders) {
        try {
            syncs.emplace_back([&d] { SyncFolder(d); });
        } catch (const std::system_error&) {
            SyncFolder(d);
        }
    }
    for (std::thread& t : syncs)
        t.join();
    FDone = true;
}

void TSDOutputFiles::Abort()
{
    for (auto& f : FFiles) {
        f->Drop();
        ::unlink(f->TempName().c_str());
    }
    for (auto& [temp, name] : FAdopted)
        ::unlink(temp.c_str());
    for (auto it = FMadeFolders.rbegin(); it != FMadeFolders.rend(); ++it)
        ::rmdir(it->c_str());
    FFiles.clear();
    FAdopted.clear();
    FMadeFolders.clear();
    FDone = true;
}

}  // namespace glimora
