// An earlier output on a card, known by the configuration files it left
// and by the names the writers give their files, never by an extension.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "layout/files/ConfigFile.h"
#include "layout/sd_output/SDOutput.Files.h"
#include "layout/sd_output/SDReadBack.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

// No configuration an output writes comes near this; a larger file, or a
// layout that unpacks larger, is no evidence and is not read further.
constexpr int64_t MaxConfigBytes = int64_t(64) << 20;
// What one search reads at most: far more than the configurations of the
// largest card take, and little enough that a folder of another user's
// making cannot hold the output up.
constexpr int64_t MaxSearchBytes = int64_t(96) << 20;
constexpr int32_t MaxSearchConfigs = 1024;

std::atomic<int64_t> BytesRead{0};

// Count bytes of Fd from Offset into Into; false when the file ends first
// or cannot be read.
bool ReadFully(int Fd, int64_t Offset, uint8_t* Into, size_t Count)
{
    size_t at = 0;
    while (at < Count) {
        const ssize_t n = ::pread(Fd, Into + at, Count - at, off_t(Offset + int64_t(at)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
        BytesRead += n;
    }
    return true;
}

class TFdCloser {
public:
    explicit TFdCloser(int Fd) : FFd(Fd) {}
    ~TFdCloser() { ::close(FFd); }
    TFdCloser(const TFdCloser&) = delete;
    TFdCloser& operator=(const TFdCloser&) = delete;

private:
    int FFd;
};

// The number a numbered scene file's name starts with ("3" of "3.dat"); 0
// for any other name.
int32_t SceneNumber(const std::string& Name)
{
    const size_t dot = Name.find('.');
    const std::string digits = Name.substr(0, dot);
    if (dot == std::string::npos || !AllDigits(digits) || digits.size() > 9)
        return 0;
    return int32_t(StrToIntDef(digits, 0));
}

// The layout part of the configuration read last: every configuration of
// one card carries the same one, read once.
struct TLayoutCache {
    bool Read = false;
    std::vector<uint8_t> Part;
    std::unique_ptr<TLEDControlHelper> Model;  // nullptr: no layout an output writes
};

// The model the layout part of a configuration image describes; nullptr
// when the part is not a layout an output writes (a line image, plain or
// packed, of at least one controller).
TLEDControlHelper* ParseLayout(const std::vector<uint8_t>& Bytes, TLayoutCache& Cache)
{
    const auto part = Bytes.begin() + ControllerBlockSize;
    if (Cache.Read && std::equal(part, Bytes.end(), Cache.Part.begin(), Cache.Part.end()))
        return Cache.Model.get();
    Cache.Read = true;
    Cache.Part.assign(part, Bytes.end());
    Cache.Model = std::make_unique<TLEDControlHelper>();
    try {
        TReadOnlyMemoryStream stream(Bytes.data(), int64_t(Bytes.size()));
        TLineHeaderBytes header{};
        TScuImage scu;
        if (ReadLayoutPart(stream, true, header, *Cache.Model, scu, MaxConfigBytes) != TLayoutPartKind::LineImage ||
            Cache.Model->ControllerCount() == 0)
            Cache.Model.reset();
    } catch (const std::exception&) {
        Cache.Model.reset();
    }
    return Cache.Model.get();
}

// The controller block an output writes for Controller.
bool BlockMatches(const std::vector<uint8_t>& Bytes, TLEDControl& Controller)
{
    TMemoryStream block;
    try {
        WriteControllerBlock(block, Controller);
    } catch (const std::exception&) {
        return false;
    }
    return block.Size() == ControllerBlockSize &&
           std::equal(Bytes.begin(), Bytes.begin() + ControllerBlockSize, static_cast<const uint8_t*>(block.Memory()));
}

// What every controller block starts with, whatever its controller: the
// mark 1, the block count, a zero.
bool LooksLikeBlock(const std::vector<uint8_t>& Block) { return Block.size() >= 3 && Block[0] == 1 && Block[2] == 0; }

bool PackedLayout(const std::vector<uint8_t>& Bytes)
{
    const size_t at = size_t(ControllerBlockSize);
    return Bytes.size() >= at + 4 &&
           (uint32_t(Bytes[at]) | uint32_t(Bytes[at + 1]) << 8 | uint32_t(Bytes[at + 2]) << 16 |
            uint32_t(Bytes[at + 3]) << 24) == PackedLayoutMarker;
}

class TEarlierCardSearch {
public:
    TEarlierCardSearch(TSDOutputFiles& Files, std::string Dir) : FFiles(Files), FDir(std::move(Dir)) {}

    // The configuration Config, and when it is one an output wrote, the
    // files and folders that output gives its controller.
    void Weigh(const std::string& Config)
    {
        if (FOpened >= MaxSearchConfigs)
            return;
        ++FOpened;
        std::vector<uint8_t> bytes;
        if (!ReadConfig(Config, bytes))
            return;
        TLEDControlHelper* model = ParseLayout(bytes, FCache);
        if (model == nullptr)
            return;
        // The output this configuration would be part of: its base name is
        // the data file's, and its place must be one that output gives it.
        const std::string name = ExtractFileName(Config);
        const std::string fileName = FDir + name.substr(0, name.size() - 4) + ".dat";
        const std::vector<std::string> configs = ConfigFinalNames(*model, fileName);
        const auto at = std::find(configs.begin(), configs.end(), Config);
        if (at == configs.end())
            return;
        const int32_t c = int32_t(at - configs.begin());
        if (!BlockMatches(bytes, *model->Controllers(c)))
            return;

        const int32_t count = model->ControllerCount();
        const bool type33 = ShapeType33(*model);
        std::set<std::string> theirs{Config};
        AddFolders(ExtractFilePath(Config));

        // The layout editor's data files of this controller, packed and
        // plain, of one scene or numbered by scene; each only where it is a
        // file the output could have written for this controller.
        const int64_t record = ReadBackFrameSize(*model, c);
        // The writer takes the head as it is asked to, whatever the model.
        const int64_t head = Rova25HeadSize;
        std::set<std::string> editor;
        for (const bool compress : {false, true}) {
            const TSDCardShape one{count, type33, compress, 1, false};
            if (const std::string single = SDDataFileName(fileName, one, c, 0);
                OutputData(single, record, head, compress))
                editor.insert(single);
            TSDCardShape many = one;
            many.Scenes = 2;
            const std::string scenes = ExtractFilePath(SDDataFileName(fileName, many, c, 0));
            for (const std::string& entry : FFiles.Names(scenes)) {
                const int32_t number = SceneNumber(entry);
                many.Scenes = std::max(2, number);
                if (number > 0 && SDDataFileName(fileName, many, c, number - 1) == scenes + entry &&
                    OutputData(scenes + entry, record, head, compress))
                    editor.insert(scenes + entry);
            }
        }
        // The simple edition's one file, where it is not one of the editor's
        // names; it never packs its configuration and writes no head.
        const TSDCardShape plainOne{count, type33, false, 1, false};
        const std::string simple = SDDataFileName(fileName, TSDCardShape{count, type33, false, 1, true}, c, 0);
        const bool simpleFound = !PackedLayout(bytes) && simple != SDDataFileName(fileName, plainOne, c, 0) &&
                                 OutputData(simple, record, 0, false);
        if (simpleFound && editor.empty()) {
            theirs.insert(simple);
        } else if (!simpleFound) {
            // The layout editor's card, or what is left of one.
            theirs.insert(editor.begin(), editor.end());
            if (const std::string update = SDUpdateFileName(fileName, plainOne, c); !update.empty() && EmptyOwn(update))
                theirs.insert(update);
            for (const std::string& sub : ControllerSubfolders(plainOne))
                AddFolders(ControllerFolder(FDir, c, count) + sub);
            for (const std::string& file : editor)
                AddFolders(ExtractFilePath(file));
        }
        // Files of both editions at once tell neither: the configuration
        // alone is the earlier output's.
        for (const std::string& path : theirs)
            if (FFiles.IsFile(path))
                (FFiles.Expects(path) ? FReplaced : FFound).insert(path);
    }

    // Whether anything the search found so far lies in Folder or below it.
    bool Found(const std::string& Folder) const
    {
        auto below = [&](const std::string& Path) { return Path.compare(0, Folder.size(), Folder) == 0; };
        return std::any_of(FFound.begin(), FFound.end(), below) ||
               std::any_of(FReplaced.begin(), FReplaced.end(), below) ||
               std::any_of(FFolders.begin(), FFolders.end(), below);
    }

    TEarlierCard Result()
    {
        TEarlierCard card;
        card.Files.assign(FFound.begin(), FFound.end());
        card.Replaced.assign(FReplaced.begin(), FReplaced.end());
        for (const std::string& folder : FFolders)
            if (FFiles.IsFolder(folder))
                card.Folders.push_back(folder);
        return card;
    }

private:
    // The whole of Config when it can be evidence: a regular file of the
    // user's own, not read before under another name, whose controller block
    // reads as one, within what one configuration and the search may take.
    bool ReadConfig(const std::string& Config, std::vector<uint8_t>& Bytes)
    {
        struct stat st {};
        const int fd = FFiles.OpenOwnFile(Config, st);
        if (fd < 0)
            return false;
        TFdCloser closer(fd);
        if (st.st_size <= ControllerBlockSize || st.st_size > MaxConfigBytes ||
            !FSeen.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second)
            return false;
        if (FBudget < ControllerBlockSize)
            return false;
        FBudget -= ControllerBlockSize;
        Bytes.resize(size_t(ControllerBlockSize));
        if (!ReadFully(fd, 0, Bytes.data(), Bytes.size()) || !LooksLikeBlock(Bytes))
            return false;
        const int64_t rest = int64_t(st.st_size) - ControllerBlockSize;
        if (rest > FBudget)
            return false;
        FBudget -= rest;
        Bytes.resize(size_t(st.st_size));
        if (!ReadFully(fd, ControllerBlockSize, Bytes.data() + ControllerBlockSize, size_t(rest)))
            return false;
        // A file that grew while it was read is read no further.
        uint8_t more = 0;
        return ::pread(fd, &more, 1, off_t(st.st_size)) == 0;
    }

    // A file of the user's own that an output could have written for a
    // controller of Record bytes a frame: a gzip member when Packed, else
    // whole frames, after a head of Head bytes or none.
    bool OutputData(const std::string& Path, int64_t Record, int64_t Head, bool Packed)
    {
        struct stat st {};
        const int fd = FFiles.OpenOwnFile(Path, st);
        if (fd < 0)
            return false;
        TFdCloser closer(fd);
        const int64_t size = int64_t(st.st_size);
        if (Packed) {
            uint8_t magic[2] = {};
            return size >= 20 && ReadFully(fd, 0, magic, 2) && magic[0] == 0x1F && magic[1] == 0x8B;
        }
        return Record > 0 && size > 0 &&
               (size % Record == 0 || (Head > 0 && size >= Head && (size - Head) % Record == 0));
    }

    // The empty "update.ini" an output writes.
    bool EmptyOwn(const std::string& Path)
    {
        struct stat st {};
        const int fd = FFiles.OpenOwnFile(Path, st);
        if (fd < 0)
            return false;
        ::close(fd);
        return st.st_size == 0;
    }

    // Folder and every folder between it and the card's own.
    void AddFolders(const std::string& Folder)
    {
        for (std::string f = Folder; f.size() > FDir.size() && f.compare(0, FDir.size(), FDir) == 0;) {
            FFolders.insert(f);
            f = ExtractFilePath(f.substr(0, f.size() - 1));
        }
    }

    TSDOutputFiles& FFiles;
    const std::string FDir;
    TLayoutCache FCache;
    std::set<std::string> FFound;
    std::set<std::string> FReplaced;
    std::set<std::string> FFolders;
    std::set<std::pair<uint64_t, uint64_t>> FSeen;  // device and inode of every file read
    int32_t FOpened = 0;
    int64_t FBudget = MaxSearchBytes;
};

}  // namespace

int64_t EarlierCardBytesRead() { return BytesRead.load(); }

TEarlierCard FindEarlierCard(TSDOutputFiles& Files, const std::string& Dir)
{
    const std::string dir = IncludeTrailingPathDelimiter(Dir);
    if (!Files.HoldCard(dir))
        return {};
    // Every folder an output puts files in, as it is now: the card's folder,
    // its numbered controller folders and their sub-folders. A link is no
    // folder of the card.
    const std::vector<std::string> subs = ControllerSubfolders(TSDCardShape{1, true, false, 1, false});
    auto withSubfolders = [&](const std::string& Parent) {
        std::vector<std::string> folders{Parent};
        for (const std::string& sub : subs)
            if (Files.IsFolder(Parent + sub))
                folders.push_back(Parent + sub);
        return folders;
    };
    TEarlierCardSearch search(Files, dir);
    // What a killed output left is put right first, a controller folder at
    // a time: a file its commit had set aside is the card's again.
    auto weigh = [&](const std::vector<std::string>& Folders) {
        Files.ClearLeftovers(Folders);
        for (const std::string& folder : Folders)
            for (const std::string& name : Files.Names(folder))
                if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0)
                    search.Weigh(folder + name);
    };
    weigh(withSubfolders(dir));
    std::vector<std::string> names = Files.Names(dir);
    std::sort(names.begin(), names.end());
    // A card has a folder a controller; more than a search weighs
    // configurations in are no card's, and are not opened. A numbered
    // folder of the user's that holds nothing of an earlier output, nor of
    // this one, is let go again: a folder of many (photos by number) never
    // holds more of them open than an output has room for.
    auto needed = [&](const std::string& Folder) {
        auto below = [&](const std::string& Path) { return Path.compare(0, Folder.size(), Folder) == 0; };
        const std::set<std::string>& expected = Files.ExpectedNames();
        return search.Found(Folder) || std::any_of(expected.begin(), expected.end(), below) ||
               std::any_of(Files.NotedFolders().begin(), Files.NotedFolders().end(), below);
    };
    int32_t numbered = 0;
    for (const std::string& name : names)
        if (AllDigits(name) && numbered < MaxSearchConfigs && Files.FolderThere(dir + name + "/")) {
            ++numbered;
            const std::string folder = dir + name + "/";
            weigh(withSubfolders(folder));
            if (!needed(folder))
                Files.Release(folder);
        }
    return search.Result();
}

}  // namespace glimora
