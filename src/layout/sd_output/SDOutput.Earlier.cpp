// An earlier output on a card, known by the configuration files it left
// and by the names the writers give their files, never by an extension.
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "layout/files/ConfigFile.h"
#include "layout/sd_output/SDOutput.Files.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

// No configuration an output writes comes near this; a larger file, or a
// layout that unpacks larger, is no evidence and is not read further.
constexpr int64_t MaxConfigBytes = int64_t(64) << 20;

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

class TEarlierCardSearch {
public:
    TEarlierCardSearch(TSDOutputFiles& Files, std::string Dir) : FFiles(Files), FDir(std::move(Dir)) {}

    // The configuration Config, and when it is one an output wrote, the
    // files and folders that output gives its controller.
    void Weigh(const std::string& Config)
    {
        std::vector<uint8_t> bytes;
        if (!FFiles.ReadSmallFile(Config, MaxConfigBytes, bytes) || int64_t(bytes.size()) <= ControllerBlockSize)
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
        for (const bool compress : {false, true}) {
            const TSDCardShape one{count, type33, compress, 1, false};
            theirs.insert(SDDataFileName(fileName, one, c, 0));
            const std::string update = SDUpdateFileName(fileName, one, c);
            if (!update.empty())
                theirs.insert(update);
            for (const std::string& sub : ControllerSubfolders(one))
                AddFolders(ControllerFolder(FDir, c, count) + sub);
            // Every scene count of two or more numbers the scene files.
            TSDCardShape many = one;
            many.Scenes = 2;
            const std::string scenes = ExtractFilePath(SDDataFileName(fileName, many, c, 0));
            AddFolders(scenes);
            for (const std::string& entry : FFiles.Names(scenes)) {
                many.Scenes = std::max(2, SceneNumber(entry));
                if (SceneNumber(entry) > 0 && SDDataFileName(fileName, many, c, SceneNumber(entry) - 1) == scenes + entry)
                    theirs.insert(scenes + entry);
            }
        }
        theirs.insert(SDDataFileName(fileName, TSDCardShape{count, type33, false, 1, true}, c, 0));
        for (const std::string& path : theirs)
            if (!FFiles.Expects(path) && FFiles.IsFile(path))
                FFound.insert(path);
    }

    TEarlierCard Result()
    {
        TEarlierCard card;
        card.Files.assign(FFound.begin(), FFound.end());
        for (const std::string& folder : FFolders)
            if (FFiles.IsFolder(folder))
                card.Folders.push_back(folder);
        return card;
    }

private:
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
    std::set<std::string> FFolders;
};

}  // namespace

TEarlierCard FindEarlierCard(TSDOutputFiles& Files, const std::string& Dir)
{
    const std::string dir = IncludeTrailingPathDelimiter(Dir);
    if (!Files.HoldCard(dir))
        return {};
    // Every folder an output puts files in, as it is now: the card's folder,
    // its numbered controller folders and their sub-folders. A link is no
    // folder of the card.
    std::vector<std::string> folders{dir};
    const std::vector<std::string> subs = ControllerSubfolders(TSDCardShape{1, true, false, 1, false});
    auto addSubfolders = [&](const std::string& Parent) {
        for (const std::string& sub : subs)
            if (Files.IsFolder(Parent + sub))
                folders.push_back(Parent + sub);
    };
    addSubfolders(dir);
    std::vector<std::string> names = Files.Names(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (AllDigits(name) && Files.IsFolder(dir + name + "/")) {
            folders.push_back(dir + name + "/");
            addSubfolders(dir + name + "/");
        }
    // What a killed output left is put right first: a file its commit had
    // set aside is the card's again.
    Files.ClearLeftovers(folders);

    TEarlierCardSearch search(Files, dir);
    for (const std::string& folder : folders)
        for (const std::string& name : Files.Names(folder))
            if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0)
                search.Weigh(folder + name);
    return search.Result();
}

}  // namespace glimora
