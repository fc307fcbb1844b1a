#include "layout/sd_output/SDOutput.Files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <set>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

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

std::string WithSeparator(std::string Dir)
{
    if (Dir.empty())
        return "./";
    while (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir + "/";
}

std::string WithoutSeparator(std::string Dir)
{
    while (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

// The folder above Dir (given with its trailing separator), with its own.
std::string ParentOf(const std::string& Dir)
{
    const std::string name = WithoutSeparator(Dir);
    const size_t cut = name.find_last_of('/');
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

std::string LastName(const std::string& Path)
{
    const std::string name = WithoutSeparator(Path);
    const size_t cut = name.find_last_of('/');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool Under(const std::string& Path, const std::string& Dir)
{
    return !Dir.empty() && Path.size() > Dir.size() && Path.compare(0, Dir.size(), Dir) == 0;
}

// A name the commit sets FileName aside under in its folder: it tells whose
// it is, so that a commit killed before it ends can be put right.
std::string AsideName(const std::string& FileName)
{
    return TSDOutputFiles::UniqueStem() + "." + ExtractFileName(FileName) + ".old";
}

// What follows the stem of a note of the folders a commit removes.
const char* const FolderNoteKind = "folders";
// A note is a few lines; anything longer is no note of ours.
constexpr int64_t MaxFolderNote = int64_t(1) << 20;

// A name of a folder below the card's, as a note gives it: its parts are
// single names of folders, never "." or "..".
bool NotedFolderName(const std::string& Rel)
{
    if (Rel.empty() || Rel.front() == '/' || Rel.back() != '/')
        return false;
    for (size_t at = 0; at < Rel.size();) {
        const size_t end = Rel.find('/', at);
        const std::string part = Rel.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return true;
}

// The user files are made and checked as: the effective user, unless this
// thread acts for another one on the file system. setfsuid with an id no
// user has changes nothing and answers the one in force.
uid_t OwnUid() { return uid_t(::setfsuid(uid_t(-1))); }

}  // namespace

bool AllDigits(const std::string& Name)
{
    return !Name.empty() &&
           std::all_of(Name.begin(), Name.end(), [](char C) { return std::isdigit(static_cast<unsigned char>(C)); });
}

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

bool TSDOutputFiles::HoldCard(const std::string& Dir)
{
    FCardDir = WithSeparator(Dir);
    return Hold(FCardDir, false) != nullptr;
}

TFolderHandle* TSDOutputFiles::Hold(const std::string& Path, bool Make)
{
    const std::string dir = WithSeparator(Path);
    if (const auto it = FHeld.find(dir); it != FHeld.end())
        return it->second.get();
    const std::string name = WithoutSeparator(dir);
    auto handle = std::make_unique<TFolderHandle>();
    int error = 0;
    if (Under(dir, FCardDir)) {
        // Below the card's folder each folder is reached from the one above
        // it as that one is held, never by its path again.
        TFolderHandle* parent = Hold(ParentOf(dir), Make);
        if (parent == nullptr)
            return nullptr;
        error = handle->OpenIn(*parent, LastName(dir));
        if (error == ENOENT && Make) {
            const int made = parent->MakeFolder(LastName(dir));
            if (made == 0)
                FMadeFolders.push_back(dir);
            else if (made != EEXIST)
                throw EFCreateError(SCannotCreateFolder, "Cannot create folder \"%s\". %s", {name}, TSystemError{made});
            error = handle->OpenIn(*parent, LastName(dir));
        }
    } else {
        // The card's folder, or a folder outside any card: the folders
        // above it are the ones the user chose.
        error = handle->Open(dir);
        if (error == ENOENT && Make) {
            // Parents first, so each folder made can be taken away child first.
            std::vector<std::string> missing;
            for (std::string p = dir; !p.empty() && p != "/" && p != "./"; p = ParentOf(p)) {
                struct stat st {};
                if (::lstat(WithoutSeparator(p).c_str(), &st) == 0)
                    break;
                missing.push_back(p);
            }
            for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
                if (::mkdir(WithoutSeparator(*it).c_str(), 0777) == 0) {
                    FMadeFolders.push_back(*it);
                } else if (errno != EEXIST) {
                    const int made = errno;
                    throw EFCreateError(SCannotCreateFolder, "Cannot create folder \"%s\". %s",
                                        {WithoutSeparator(*it)}, TSystemError{made});
                }
            }
            error = handle->Open(dir);
        }
    }
    if (error == ENOENT && !Make)
        return nullptr;
    if (error == ELOOP || error == ENOTDIR) {
        // Not looked through: a link in the card is no folder of it.
        if (!Make && dir != FCardDir)
            return nullptr;
        if (error == ELOOP)
            throw EFCreateError(SLinkInTheWay, "Cannot create folder \"%s\": a link of that name is in the way", {name});
        throw EFCreateError(SFileInTheWay, "Cannot create folder \"%s\": a file of that name is in the way", {name});
    }
    if (error != 0) {
        if (!Make)
            return nullptr;
        throw EFCreateError(SCannotCreateFolder, "Cannot create folder \"%s\". %s", {name}, TSystemError{error});
    }
    return FHeld.emplace(dir, std::move(handle)).first->second.get();
}

void TSDOutputFiles::MakeFolder(const std::string& Dir)
{
    if (WithoutSeparator(Dir).empty())
        return;
    const std::string dir = WithSeparator(Dir);
    for (std::string p = dir; !p.empty() && p != "/" && p != "./"; p = ParentOf(p))
        FUsedFolders.insert(p);
    Hold(dir, true);
}

TSDTempFile& TSDOutputFiles::CreateFile(const std::string& FileName)
{
    if (!Expects(FileName))
        throw EInvalidOperation(Format("The output writes \"%s\", a name it did not give before writing", {FileName}));
    RefuseFolder(FileName);
    TFolderHandle* folder = Hold(ExtractFilePath(FileName), false);
    if (folder == nullptr)
        throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FileName}, TSystemError{ENOENT});
    for (int attempt = 0;; ++attempt) {
        const std::string temp = UniqueStem() + "." + ExtractFileName(FileName) + ".new";
        const int fd = folder->OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            FFiles.push_back(std::make_unique<TSDTempFile>(ExtractFilePath(FileName) + temp, FileName, fd));
            FFileFolders.push_back(folder);
            return *FFiles.back();
        }
        const int error = errno;
        if (error != EEXIST || attempt >= 16)
            throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FileName}, TSystemError{error});
    }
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
    // A link is never looked through: at a file's name it is the user's
    // entry like any file, named before it is replaced.
    struct stat st {};
    if (::lstat(FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EFCreateError(SFolderInTheWay, "Cannot create file \"%s\": a folder of that name is in the way", {FileName});
}

void TSDOutputFiles::Expect(const std::string& FileName)
{
    RefuseFolder(FileName);
    FExpectedNames.insert(FileName);
    FExpectedFolders.push_back(ExtractFilePath(FileName));
}

void TSDOutputFiles::ClearLeftovers(const std::vector<std::string>& Folders)
{
    FExpectedFolders.insert(FExpectedFolders.end(), Folders.begin(), Folders.end());
    for (const std::string& path : FExpectedFolders) {
        const std::string dir = WithSeparator(path);
        if (!FClearedFolders.insert(dir).second)
            continue;
        TFolderHandle* folder = Hold(dir, false);
        if (folder == nullptr)
            continue;
        bool changed = false;
        for (const std::string& name : folder->Names()) {
            std::string rest;
            struct stat st {};
            int64_t pid = -1;
            // Another user's file of such a name, where that user can
            // write, is none of ours to remove or give a name.
            if (!AfterOurStem(name, rest, pid) || !folder->Stat(name, st) || !S_ISREG(st.st_mode) ||
                st.st_uid != OwnUid())
                continue;
            // Another output still running writes and commits these.
            if (pid != ::getpid() && !ProcessEnded(pid))
                continue;
            if (rest == FolderNoteKind) {
                ReadNotedFolders(*folder, dir, name);
                FOldNotes.emplace_back(dir, name);
                continue;
            }
            const bool aside = rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".old") == 0;
            if (rest == "old") {
                // Set aside by an older commit that did not keep the name in
                // it: where it belongs cannot be told, so it stays.
                continue;
            }
            if (aside) {
                const std::string owner = rest.substr(0, rest.size() - 4);
                struct stat taken {};
                if (!folder->Stat(owner, taken)) {
                    // The commit was killed between moving it aside and
                    // placing its successor (or removing it): this is the
                    // user's only copy.
                    changed = folder->RenameNoReplace(name, *folder, owner) == 0 || changed;
                    continue;
                }
            }
            changed = folder->Remove(name) == 0 || changed;
        }
        if (changed)
            folder->Sync();
    }
    FExpectedFolders.clear();
}

bool TSDOutputFiles::IsFolder(const std::string& Dir) { return Hold(Dir, false) != nullptr; }

bool TSDOutputFiles::FolderThere(const std::string& Dir)
{
    const std::string dir = WithSeparator(Dir);
    const TFolderHandle* parent = Hold(ParentOf(dir), false);
    struct stat st {};
    return parent != nullptr && parent->Stat(LastName(dir), st) && S_ISDIR(st.st_mode);
}

void TSDOutputFiles::Release(const std::string& Dir)
{
    const std::string dir = WithSeparator(Dir);
    if (dir == FCardDir || !Under(dir, FCardDir))
        return;
    auto below = [&](const std::string& Path) { return Path.compare(0, dir.size(), dir) == 0; };
    for (const TFolderHandle* folder : FFileFolders)
        for (const auto& [path, held] : FHeld)
            if (held.get() == folder && below(path))
                return;
    for (auto it = FHeld.lower_bound(dir); it != FHeld.end() && below(it->first);)
        it = FHeld.erase(it);
}

std::vector<std::string> TSDOutputFiles::Present(const std::set<std::string>& Names)
{
    std::vector<std::string> present;
    for (const std::string& name : Names) {
        const TFolderHandle* folder = Hold(ExtractFilePath(name), false);
        struct stat st {};
        if (folder != nullptr && folder->Stat(ExtractFileName(name), st) && !S_ISDIR(st.st_mode)) {
            present.push_back(name);
            FSeen[name] = TSeen{st.st_dev, st.st_ino, st.st_ctim};
        }
    }
    return present;
}

bool TSDOutputFiles::AsSeen(const std::string& Path, const struct stat& St) const
{
    const auto it = FSeen.find(Path);
    return it != FSeen.end() && it->second.Dev == St.st_dev && it->second.Ino == St.st_ino &&
           it->second.Changed.tv_sec == St.st_ctim.tv_sec && it->second.Changed.tv_nsec == St.st_ctim.tv_nsec;
}

void TSDOutputFiles::MayReplace(const std::vector<std::string>& Names)
{
    FMayReplace.insert(Names.begin(), Names.end());
}

int TSDOutputFiles::OpenOwnFile(const std::string& FileName, struct stat& St)
{
    const TFolderHandle* folder = Hold(ExtractFilePath(FileName), false);
    if (folder == nullptr)
        return -1;
    // Not held up by a pipe of that name.
    const int fd = folder->OpenFile(ExtractFileName(FileName), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // Asked of the file opened, not of its name again.
    if (::fstat(fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != OwnUid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> TSDOutputFiles::Names(const std::string& Dir)
{
    const TFolderHandle* folder = Hold(Dir, false);
    return folder != nullptr ? folder->Names() : std::vector<std::string>();
}

bool TSDOutputFiles::IsFile(const std::string& FileName)
{
    const TFolderHandle* folder = Hold(ExtractFilePath(FileName), false);
    struct stat st {};
    return folder != nullptr && folder->Stat(ExtractFileName(FileName), st) && S_ISREG(st.st_mode);
}

void TSDOutputFiles::RefuseUnwritable(const std::vector<std::string>& Dirs)
{
    for (const std::string& dir : Dirs) {
        const TFolderHandle* folder = Hold(dir, false);
        if (folder == nullptr)
            continue;
        const std::string probe = UniqueStem() + ".probe";
        const int fd = folder->OpenFile(probe, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            const int error = errno;
            throw EFCreateError(SCannotWriteFolder, "Cannot write to folder \"%s\". %s", {WithoutSeparator(dir)},
                                TSystemError{error});
        }
        ::close(fd);
        folder->Remove(probe);
    }
}

void TSDOutputFiles::RefuseOthersInSharedFolders(const std::vector<std::string>& Files)
{
    const uid_t own = OwnUid();
    if (own == 0)
        return;  // the superuser may rename anything
    for (const std::string& path : Files) {
        const TFolderHandle* folder = Hold(ExtractFilePath(path), false);
        struct stat dir {}, st {};
        if (folder == nullptr || !folder->Stat(dir) || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == own ||
            !folder->Stat(ExtractFileName(path), st) || st.st_uid == own)
            continue;
        throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {path}, TSystemError{EPERM});
    }
}

void TSDOutputFiles::RefuseBlockedFolders()
{
    for (const std::string& name : FExpectedNames) {
        // From the card's folder down, as far as the folders are there.
        std::vector<std::string> chain;
        for (std::string p = WithSeparator(ExtractFilePath(name)); Under(p, FCardDir); p = ParentOf(p))
            chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const TFolderHandle* parent = Hold(ParentOf(*it), false);
            struct stat st {};
            if (parent == nullptr || !parent->Stat(LastName(*it), st))
                break;
            if (S_ISLNK(st.st_mode))
                throw EFCreateError(SLinkInTheWay, "Cannot create folder \"%s\": a link of that name is in the way",
                                    {WithoutSeparator(*it)});
            if (!S_ISDIR(st.st_mode))
                throw EFCreateError(SFileInTheWay, "Cannot create folder \"%s\": a file of that name is in the way",
                                    {WithoutSeparator(*it)});
        }
    }
}

void TSDOutputFiles::RemoveAtCommit(std::vector<std::string> Files, std::vector<std::string> Folders)
{
    FStale = std::move(Files);
    FStaleFolders.clear();
    for (const std::string& f : Folders)
        FStaleFolders.push_back(WithSeparator(f));
}

std::string TSDOutputFiles::WriteFolderNote(const TFolderHandle& Card, const std::vector<std::string>& Folders)
{
    std::string text;
    for (const std::string& f : Folders)
        if (Under(f, FCardDir))
            text += f.substr(FCardDir.size()) + "\n";
    const std::string note = UniqueStem() + "." + FolderNoteKind;
    const int fd = Card.OpenFile(note, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return std::string();
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written) {
        Card.Remove(note);
        return std::string();
    }
    return note;
}

void TSDOutputFiles::ReadNotedFolders(const TFolderHandle& Folder, const std::string& Dir, const std::string& Note)
{
    const int fd = Folder.OpenFile(Note, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    std::string text;
    // A note another user left where they can write would have us remove
    // the user's own empty folders, which that user could not: only a note
    // of the user's own output is read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == OwnUid() && st.st_size <= MaxFolderNote) {
        text.resize(size_t(st.st_size));
        if (::read(fd, text.data(), text.size()) != ssize_t(text.size()))
            text.clear();
    }
    ::close(fd);
    // Each is held through the folder above it, so that the commit can
    // remove it there once it is empty.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string rel = text.substr(at, end - at);
        at = end + 1;
        const std::string path = WithSeparator(Dir) + rel;
        if (NotedFolderName(rel) && Hold(ParentOf(path), false) != nullptr &&
            std::find(FNotedFolders.begin(), FNotedFolders.end(), path) == FNotedFolders.end())
            FNotedFolders.push_back(path);
    }
}

void TSDOutputFiles::Commit()
{
    for (auto& f : FFiles)
        f->Close();
    struct TMove {
        TFolderHandle* Folder;
        std::string Temp;
        std::string Name;
        std::string Path;
        std::string Aside;  // where the old file waits; empty when there was none
        bool Placed = false;
    };
    std::vector<TMove> moves;
    for (size_t i = 0; i < FFiles.size(); ++i)
        moves.push_back({FFileFolders[i], ExtractFileName(FFiles[i]->TempName()),
                         ExtractFileName(FFiles[i]->FinalName()), FFiles[i]->FinalName(), {}, false});
    // A file nobody asked about or proved an earlier output's, found at a
    // name the output takes (it came, or took the place of the one asked
    // about, or changed, while the output was written), is nobody's to
    // replace: the output ends with every file as it was.
    for (const TMove& m : moves) {
        struct stat st {};
        if (m.Folder->Stat(m.Name, st) && !S_ISDIR(st.st_mode) && (FMayReplace.count(m.Path) == 0 || !AsSeen(m.Path, st)))
            throw EWriteError(SFileChangedMeanwhile, "\"%s\" changed while the output was written", {m.Path});
    }

    // An earlier card's files this output does not replace: each goes aside
    // like a replaced file, so that a failure puts it back with the others.
    struct TStale {
        TFolderHandle* Folder;
        std::string Name;
        std::string Path;
        std::string Aside;
    };
    std::vector<TStale> stale;
    {
        std::set<std::string> written;
        for (const TMove& m : moves)
            written.insert(m.Path);
        for (const std::string& path : FStale) {
            TFolderHandle* folder = written.count(path) ? nullptr : Hold(ExtractFilePath(path), false);
            struct stat st {};
            if (folder == nullptr || !folder->Stat(ExtractFileName(path), st) || !S_ISREG(st.st_mode))
                continue;
            // The user agreed to remove the file that was asked about, not
            // one that took its name since.
            if (!AsSeen(path, st))
                throw EWriteError(SFileChangedMeanwhile, "\"%s\" changed while the output was written", {path});
            stale.push_back({folder, ExtractFileName(path), path, {}});
        }
    }
    size_t setAside = 0;
    auto putBackStale = [&] {
        for (size_t i = setAside; i-- > 0;)
            stale[i].Folder->Rename(stale[i].Aside, *stale[i].Folder, stale[i].Name);
    };
    for (TStale& s : stale) {
        s.Aside = AsideName(s.Name);
        if (const int error = s.Folder->RenameNoReplace(s.Name, *s.Folder, s.Aside); error != 0) {
            putBackStale();
            throw EWriteError(SCannotRemoveFile, "Cannot remove file \"%s\". %s", {s.Path}, TSystemError{error});
        }
        ++setAside;
    }

    // Each old file steps aside before its successor takes the name, and
    // goes for good only once every successor is in place: a rename that
    // fails puts back the ones done so far, and the card is as it was.
    auto undo = [&] {
        for (size_t i = moves.size(); i-- > 0;) {
            const TMove& m = moves[i];
            if (m.Placed)
                m.Folder->Rename(m.Name, *m.Folder, m.Temp);
            if (!m.Aside.empty())
                m.Folder->Rename(m.Aside, *m.Folder, m.Name);
        }
        putBackStale();
    };
    std::set<TFolderHandle*> touched;
    for (TMove& m : moves) {
        struct stat st {};
        if (m.Folder->Stat(m.Name, st) && !S_ISDIR(st.st_mode)) {
            const std::string aside = AsideName(m.Name);
            if (const int error = m.Folder->RenameNoReplace(m.Name, *m.Folder, aside); error != 0) {
                undo();
                throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {m.Path}, TSystemError{error});
            }
            m.Aside = aside;
        }
        // Never over a file that came at the name after the look above.
        if (const int error = m.Folder->RenameNoReplace(m.Temp, *m.Folder, m.Name); error != 0) {
            undo();
            throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {m.Path}, TSystemError{error});
        }
        m.Placed = true;
        touched.insert(m.Folder);
    }
    for (const TMove& m : moves)
        if (!m.Aside.empty())
            m.Folder->Remove(m.Aside);
    // The earlier card goes a controller folder at a time (the folder with
    // its sub-folders): its data files, then its configuration files, then
    // its folders left empty that this output has no use for. A run killed
    // on the way leaves every folder it has not finished with the
    // configuration that tells the next output whose its files are.
    auto owner = [&](const std::string& Folder) {
        if (!Under(Folder, FCardDir))
            return Folder;
        const std::string rel = Folder.substr(FCardDir.size());
        const std::string first = rel.substr(0, rel.find('/'));
        return AllDigits(first) ? FCardDir + first + "/" : FCardDir;
    };
    auto isConfig = [](const std::string& Name) { return SameText(ExtractFileExt(Name), ".cfg"); };
    std::vector<size_t> order(stale.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) {
        const std::string a = owner(ExtractFilePath(stale[A].Path)), b = owner(ExtractFilePath(stale[B].Path));
        return a != b ? a < b : !isConfig(stale[A].Name) && isConfig(stale[B].Name);
    });
    std::vector<std::string> folders = FStaleFolders;
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& A, const std::string& B) {
        return std::count(A.begin(), A.end(), '/') > std::count(B.begin(), B.end(), '/');
    });
    std::set<std::string> removed;
    auto removeFolders = [&](const std::string& Owner) {
        for (const std::string& f : folders) {
            if (!Under(f, FCardDir) || removed.count(f) || (!Owner.empty() && owner(f) != Owner))
                continue;
            const bool used = std::any_of(FUsedFolders.begin(), FUsedFolders.end(),
                                          [&](const std::string& U) { return U.compare(0, f.size(), f) == 0; });
            const auto parent = FHeld.find(ParentOf(f));
            if (used || parent == FHeld.end())
                continue;
            // Only an empty folder goes; a link of that name is not one.
            if (parent->second->RemoveFolder(LastName(f)) == 0) {
                removed.insert(f);
                touched.insert(parent->second.get());
            }
        }
    };
    // The folders to go are noted first, under a name of ours in the card's
    // folder: a run killed on the way leaves the note, and the next output
    // takes away those of them it finds empty (ClearLeftovers).
    TFolderHandle* card = folders.empty() ? nullptr : Hold(FCardDir, false);
    const std::string note = card != nullptr ? WriteFolderNote(*card, folders) : std::string();
    for (size_t k = 0; k < order.size(); ++k) {
        const TStale& s = stale[order[k]];
        s.Folder->Remove(s.Aside);
        touched.insert(s.Folder);
        const std::string own = owner(ExtractFilePath(s.Path));
        if (k + 1 == order.size() || owner(ExtractFilePath(stale[order[k + 1]].Path)) != own)
            removeFolders(own);
    }
    // Those of its folders that held none of its files any more.
    removeFolders(std::string());
    if (!note.empty())
        card->Remove(note);
    // The notes of killed outputs have been answered for: what they named
    // went above when the user agreed, or stays with the card the user kept.
    for (const auto& [dir, name] : FOldNotes)
        if (TFolderHandle* folder = Hold(dir, false); folder != nullptr && folder->Remove(name) == 0)
            touched.insert(folder);

    // Side by side: the file system commits folders synced together in one
    // go, where one after another each waits for its own commit.
    std::vector<std::thread> syncs;
    for (TFolderHandle* folder : touched) {
        try {
            syncs.emplace_back([folder] { folder->Sync(); });
        } catch (const std::system_error&) {
            folder->Sync();
        }
    }
    for (std::thread& t : syncs)
        t.join();
    FDone = true;
}

void TSDOutputFiles::Abort()
{
    for (size_t i = 0; i < FFiles.size(); ++i) {
        FFiles[i]->Drop();
        FFileFolders[i]->Remove(ExtractFileName(FFiles[i]->TempName()));
    }
    for (auto it = FMadeFolders.rbegin(); it != FMadeFolders.rend(); ++it) {
        const auto parent = FHeld.find(ParentOf(*it));
        if (Under(*it, FCardDir) && parent != FHeld.end())
            parent->second->RemoveFolder(LastName(*it));
        else
            ::rmdir(WithoutSeparator(*it).c_str());
    }
    FFiles.clear();
    FFileFolders.clear();
    FMadeFolders.clear();
    FDone = true;
}

}  // namespace glimora
