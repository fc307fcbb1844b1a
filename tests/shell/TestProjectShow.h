// Shows for the project container and session suites: a small show with two
// layers of three scenes, a master with sub-controllers and labelled lamps,
// and the byte images of its parts as each owner writes them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ListFactoryScope.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/Classes.h"
#include "shell/fileMovie.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora::test {

using Bytes = std::vector<uint8_t>;

// A folder of its own for one test, outside the per-user folder: the block
// store keeps its file in the per-user folder for the whole run, so tests
// here never move that folder.
class TTempFolder {
public:
    TTempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-project-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            FDir = tmpl + "/";
    }
    ~TTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Dir() const { return FDir; }

private:
    std::string FDir;
};

inline Bytes StreamBytes(TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

inline uint32_t U32At(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void PutU32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A player program stand-in: MZ, the PE header at 0x40, one section of 0x200
// raw bytes at 0x200: 1024 bytes.
inline const Bytes& PEFixture()
{
    static const Bytes b = [] {
        Bytes f(1024, 0);
        f[0] = 'M';
        f[1] = 'Z';
        PutU32(f, 0x3C, 0x40);
        std::memcpy(f.data() + 0x40, "PE\0\0", 4);
        f[0x46] = 1;                     // NumberOfSections
        PutU32(f, 0x58 + 16, 0x200);     // SizeOfRawData
        PutU32(f, 0x58 + 20, 0x200);     // PointerToRawData
        return f;
    }();
    return b;
}

// A frame whose pixels follow Seed, so every frame differs.
inline TFrameData* SeededFrame(int32_t W, int32_t H, int Seed)
{
    auto* f = new TFrameData(H, W);
    for (size_t i = 0; i < f->ByteSize(); ++i)
        f->Bits[i] = uint8_t((i / 3 % 7) * 30 + Seed * 11 + i % 3);
    return f;
}

// A layer of Side x Side holding one empty scene of that size, given as the
// scene (its Owner is the layer, which no show holds yet).
inline TSectionCompress* NewSceneLayer(int32_t Side)
{
    auto* layer = new TFrameDataLayer;
    layer->SetWidth(Side);
    layer->SetHeight(Side);
    auto* scene = new TSectionCompress;
    scene->Owner = layer;
    scene->SetFrameSize(Side, Side);
    layer->AddSection(scene);
    return scene;
}

// As NewSceneLayer, the scene holding Frames frames of noise that no codec
// shrinks and no other seed shares.
inline TSectionCompress* NoiseSceneLayer(int32_t Side, int Frames, uint32_t Seed)
{
    TSectionCompress* scene = NewSceneLayer(Side);
    std::mt19937 noise(Seed);
    for (int n = 0; n < Frames; ++n) {
        auto* f = new TFrameData(Side, Side);
        for (size_t i = 0; i < f->ByteSize(); ++i)
            f->Bits[i] = uint8_t(noise());
        scene->AddFrame(f);
    }
    scene->CommitFrame();
    return scene;
}

// As NewSceneLayer of 1 x 1, the scene holding Frames frames each unlike the
// one before it: nothing packs them, and reading them takes a while.
inline TSectionCompress* UnequalSceneLayer(int32_t Frames)
{
    TSectionCompress* scene = NewSceneLayer(1);
    for (int32_t i = 0; i < Frames; ++i) {
        auto* f = new TFrameData(1, 1);
        f->Bits[0] = uint8_t(i);
        f->Bits[1] = uint8_t(i >> 8);
        f->Bits[2] = uint8_t(i >> 16);
        scene->AddFrame(f);
    }
    scene->CommitFrame();
    return scene;
}

// The objects of one show: what the editors own, and the document that
// points at them.
struct TShowObjects {
    TFrameDataLayers Layers;
    TLEDControlHelper Wiring;
    TQxMovie Movie;

    TShowObjects()
    {
        Movie.FFrameData = &Layers;
        Movie.FControllerSet = &Wiring;
    }
    ~TShowObjects()
    {
        Layers.FreeAll();
        Movie.FFrameData = nullptr;
        Movie.FControllerSet = nullptr;
    }

    // Seed varies every part, so two filled shows differ everywhere.
    // Frames of W x H: above 8192 bytes they live in the block store.
    void Fill(int Seed, int32_t W = 64, int32_t H = 48)
    {
        for (int l = 0; l < 2; ++l) {
            auto* layer = new TFrameDataLayer;
            layer->SetWidth(W);
            layer->SetHeight(H);
            layer->CellWidth = 10;
            layer->CellHeight = 10;
            layer->Visible = l == 0;
            for (int s = 0; s < 3; ++s) {
                auto* section = new TSectionCompress;
                section->Owner = layer;
                section->SetFrameSize(W, H);
                layer->AddSection(section);
                for (int f = 0; f < s + 1; ++f)
                    section->AddFrame(SeededFrame(W, H, Seed + l * 10 + s * 3 + f));
                section->CommitFrame();
            }
            Layers.AddLayer(layer);
        }

        auto* sd = new TSDControl;
        sd->SetControlType(1);
        sd->SetColorOrder(Seed % 6);
        for (int i = 0; i < 3; ++i)
            sd->GetComs()->at(0)->Add(new TLnfData);
        Wiring.AddController(sd);
        auto* master = new TMasterControl;
        master->SetControlType(9);
        for (int i = 0; i < 2; ++i) {
            auto* sub = new TSDFenControl;
            sub->SetControlType(i & 1 ? 11 : 2);
            sub->SetMaster(master);
        }
        Wiring.AddController(master);
        Wiring.SetGridSize(20 + Seed, 12 + Seed, false);

        TPlayData& play = Movie.PlayData();
        play.FitGrid(20 + Seed, 12 + Seed);
        play.FPoints = {{10.0f + Seed, 20}, {30, 40.5f}, {55, 60}};
        play.FLines = {{{10, 20}, {30, 40.5f}}, {{55, 60}}};
        play.FLabels = {"C1-P1", "\xE7\xAB\xAF\xE5\x8F\xA3" + std::to_string(Seed)};
        play.FLabelPoints = {{1, 2}, {3, 4}};
        play.FTextPoints = {{5, 6}};
    }
};

// A project of no frames on a 2 x 2 layout whose play data states a grid of
// Cols x Rows: well under 1 KB, whatever the grid.
inline void WriteGridProject(const std::string& Path, int32_t Cols, int32_t Rows)
{
    TShowObjects show;
    show.Wiring.SetGridSize(2, 2, false);
    show.Movie.PlayData().FitGrid(Cols, Rows);
    show.Movie.PlayData().FPoints = {{1, 1}};
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(Path);
}

inline Bytes LayersBytes(TFrameDataLayers& Layers)
{
    TMemoryStream m;
    Layers.SaveToStream(m);
    return StreamBytes(m);
}

inline Bytes WiringBytes(TLEDControlHelper& Wiring)
{
    TMemoryStream m;
    Wiring.SaveToStream(m);
    return StreamBytes(m);
}

inline Bytes PlayBytes(const TPlayData& Play)
{
    TMemoryStream m;
    Play.SaveToStream(m);
    return StreamBytes(m);
}

// Everything a load may change, as bytes: a damaged load must leave it equal.
// The layer stack's bytes come out of the block store, so a store that lost
// the show's frames shows here too.
struct TShowImage {
    Bytes Layers, Wiring, Play;
    explicit TShowImage(TShowObjects& Show)
        : Layers(LayersBytes(Show.Layers)), Wiring(WiringBytes(Show.Wiring)), Play(PlayBytes(Show.Movie.PlayData()))
    {
    }
    friend bool operator==(const TShowImage&, const TShowImage&) = default;
};

}  // namespace glimora::test
