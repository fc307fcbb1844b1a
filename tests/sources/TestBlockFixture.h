// The pattern editor with a plain grid and frames of known colours, for the
// block and colour tool tests.
#pragma once

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <string>
#include <vector>

#include "../common/ScriptedPrompts.h"
#include "FrameGeneratorTestUtil.h"
#include "platform/Settings.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora::test {

// Frames of 4 x 3; frame i is red level 10 (i + 1). The region R is the
// cells (1, 1) .. (2, 2); "out" is cell (0, 0), "in" is cell (2, 1).
struct TBlockFixture : ::testing::Test {
    static constexpr int32_t W = 4, H = 3;
    TSettings Ini{TSettings::DefaultFileName()};
    TScriptedPrompts Prompts;
    TFrameCreateModel M;
    TPlainFrameGrid Grid;

    void SetUp() override
    {
        SetSettings(&Ini);
        Ini.SetLayerCount(3);
        M.SetGrid(&Grid);
        M.Setup();
        M.NewPattern(W, H);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        M.SetGrid(nullptr);
        SetSettings(nullptr);
    }

    TSection& S() { return *M.CurrentSection(); }
    void Frames(int32_t N) { AddNumberedFrames(S(), W, H, N); }
    void Region()
    {
        Grid.FRegionMode = true;
        Grid.FSelectionVisible = true;
        Grid.FSelectionCells = TRect{1, 1, 3, 3};
    }
    // "out/in" red levels of every frame.
    std::vector<std::string> Marks()
    {
        std::vector<std::string> r;
        for (int i = 0; i < S().Count(); ++i)
            r.push_back(std::to_string(PixelOf(S(), i, 0, 0).R) + "/" + std::to_string(PixelOf(S(), i, 2, 1).R));
        return r;
    }
    std::vector<uint8_t> Stack()
    {
        TMemoryStream m;
        M.FLayers->SaveToStream(m);
        const auto* p = static_cast<const uint8_t*>(m.Memory());
        return std::vector<uint8_t>(p, p + m.Size());
    }
    std::vector<uint8_t> ClipboardBytes() { return TFrameCreateModel::ClipboardBlockPayload(*M.FClipboard); }
};

// "out/in" marks of frames of one level each.
inline std::vector<std::string> Same(std::initializer_list<int> Levels)
{
    std::vector<std::string> r;
    for (int l : Levels)
        r.push_back(std::to_string(l) + "/" + std::to_string(l));
    return r;
}

}  // namespace glimora::test
