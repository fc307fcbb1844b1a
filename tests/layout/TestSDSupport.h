// A small show and layout for the SD-card writer tests: a layout editor
// model whose show document refers to a layer stack built here, a fresh
// per-user folder to write into, and scripted prompts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FreshHome.h"
#include "ListFactoryScope.h"
#include "ScriptedPrompts.h"
#include "TestLayoutFilesSupport.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/LineModel.h"
#include "layout/sd_output/SDOutput.h"

namespace sd_test {

using namespace glimora;
using namespace layout_test;
namespace fs = std::filesystem;

using TPixelFn = std::function<TRGBBytes(int32_t Frame, int32_t X, int32_t Y)>;

inline constexpr uint32_t NeutralCurve = 10 | 0 << 8 | 255 << 16;
inline constexpr uint32_t TestStamp = 0x5F3759DF;

// Every file and folder under Root, relative, folders with a trailing "/".
inline std::set<std::string> Tree(const std::string& Root)
{
    std::set<std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Root, ec); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), Root).generic_string();
        all.insert(it->is_directory() ? rel + "/" : rel);
    }
    return all;
}

// Every file under Root with its bytes, by the names Tree gives.
inline std::map<std::string, std::vector<uint8_t>> Contents(const std::string& Root)
{
    std::map<std::string, std::vector<uint8_t>> all;
    for (const std::string& name : Tree(Root))
        if (name.back() != '/')
            all[name] = ReadFileBytes(Root + name);
    return all;
}

inline void AddLamp(TCom* Port, int32_t X, int32_t Y) { Port->Add(CellPoint(X, Y)); }

// A layer of Width x Height with one section per entry of Scenes, each of
// that many frames, pixels from Pixel; the caller adds it to a layer stack.
inline TFrameDataLayer* MakeLayer(int32_t Width, int32_t Height, TPixelRGBType Kind, std::vector<int32_t> Scenes,
                                  const TPixelFn& Pixel = {})
{
    auto* layer = new TFrameDataLayer;
    layer->SetWidth(Width);
    layer->SetHeight(Height);
    layer->PixelType = Kind;
    for (int32_t frames : Scenes) {
        auto* s = new TSection;
        s->SetFrameSize(Width, Height);
        s->PixelType = Kind;
        s->Owner = layer;
        for (int32_t f = 0; f < frames; ++f) {
            auto* frame = new TFrameData(Height, Width);
            if (Pixel)
                for (int32_t y = 0; y < Height; ++y)
                    for (int32_t x = 0; x < Width; ++x)
                        frame->SetPixelRGB(y, x, Pixel(f, x, y));
            s->AddFrame(frame);
        }
        layer->AddSection(s);
    }
    return layer;
}

class SDOutputTest : public ::testing::Test {
protected:
    SDOutputTest()
    {
        FMovie->FFrameData = &FLayers;
        FLine.FMovie = FMovie.get();
        FEnv.Clock = [] { return TestStamp; };
    }
    ~SDOutputTest() override
    {
        // The document only refers to the layers; they go with the test.
        FMovie->FFrameData = nullptr;
    }

    TLEDControlHelper& Model() { return *FLine.FModel; }
    std::string Card() const { return FHome.Dir() + "/card/"; }
    std::string Dir() const { return Card() + "QD/"; }
    std::string DataName(const std::string& Name = "QDZ1.dat") const { return Dir() + Name; }

    // A layer (MakeLayer) added to the show.
    TFrameDataLayer* AddLayer(int32_t Width, int32_t Height, TPixelRGBType Kind, std::vector<int32_t> Scenes,
                              const TPixelFn& Pixel = {})
    {
        TFrameDataLayer* layer = MakeLayer(Width, Height, Kind, std::move(Scenes), Pixel);
        FLayers.AddLayer(layer);
        return layer;
    }

    TSDResult Write(bool Compress = false, bool Head = false, int32_t Fade = 0, int32_t Start = 0,
                    const std::string& Name = "QDZ1.dat")
    {
        return WriteSDData(FLine, Model(), DataName(Name), false, Compress, Head, Fade, Start, NeutralCurve, FEnv);
    }

    test::TListFactoryScope FLists;
    TFreshHome FHome;
    TScriptedPrompts FPrompts;
    TLineModel FLine;
    TFrameDataLayers FLayers;
    std::unique_ptr<TQxMovie> FMovie = std::make_unique<TQxMovie>();
    TSDOutputEnv FEnv;
};

}  // namespace sd_test
