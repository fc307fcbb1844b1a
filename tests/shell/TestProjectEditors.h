// A window double for the project session: it owns a layer stack and a
// wiring model as the frame generator and the layout editor do, logs the
// steps the session asks of it, and queues what the worker posts until the
// test runs the queue as the window thread would.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ListFactoryScope.h"
#include "ScriptedPrompts.h"
#include "TestProjectShow.h"
#include "platform/Settings.h"
#include "shell/ProjectSession.h"

namespace glimora::test {

class TProjectEditorsDouble : public TProjectEditors {
public:
    TShowObjects Show;
    std::vector<std::string> Calls;
    // What UpdatePlayData puts into the play data: one lamp per port lamp
    // would come from the layout editor; here a fixed set.
    std::vector<TFloatPoint> LayoutLamps = {{100, 100}, {200, 150}};

    TFrameDataLayers& GeneratorLayers() override { return Show.Layers; }
    TLEDControlHelper& LayoutWiring() override { return Show.Wiring; }
    TFrameDataLayer* ShownLayer() override { return Show.Layers.GetFirstVisibleLayer(); }
    // What else happens when the playback stops (another user cuts the file).
    std::function<void()> OnStopPlayback;
    void StopPlayback() override
    {
        Calls.push_back("StopPlayback");
        if (OnStopPlayback)
            OnStopPlayback();
    }
    void ResetGenerator() override
    {
        Calls.push_back("ResetGenerator");
        Show.Layers.FreeAll();
        auto* layer = new TFrameDataLayer;
        layer->AddSection(new TSectionCompress);
        Show.Layers.AddLayer(layer);
    }
    void LayoutLoaded(int32_t W, int32_t H) override
    {
        Calls.push_back("LayoutLoaded " + std::to_string(W) + "x" + std::to_string(H));
    }
    void GeneratorLoaded() override { Calls.push_back("GeneratorLoaded"); }
    void WindowLoaded() override { Calls.push_back("WindowLoaded"); }
    void UpdatePlayData(TQxMovie& Movie) override
    {
        Calls.push_back("UpdatePlayData");
        Movie.PlayData().FPoints = LayoutLamps;
    }
    void PostToWindow(std::function<void()> Task) override
    {
        std::lock_guard lock(FLock);
        FPosted.push_back(std::move(Task));
    }
    void OpenOtherShowFile(const std::string& FileName, bool PlayerProgram) override
    {
        Calls.push_back(std::string(PlayerProgram ? "OpenPlayerExe " : "OpenPatternFile ") + FileName);
    }
    void BuildSceneMenu() override { Calls.push_back("BuildSceneMenu"); }

    // Runs what was posted so far, as the window's event loop would.
    int RunPosted()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(FLock);
            tasks.swap(FPosted);
        }
        for (auto& t : tasks)
            t();
        return int(tasks.size());
    }

private:
    std::mutex FLock;
    std::deque<std::function<void()>> FPosted;
};

// A project session over the window double, with settings of its own in a
// fresh folder and the prompts answered by the test.
class TProjectSessionTest : public ::testing::Test {
protected:
    TListFactoryScope FLists;
    TTempFolder FFolder;
    TSettings FSettings{FFolder.Dir() + "Glimora.ini"};
    TScriptedPrompts FPrompts;
    TProjectEditorsDouble FEditors;
    TProjectSession FSession{FEditors};

    void SetUp() override { SetSettings(&FSettings); }
    void TearDown() override { SetSettings(nullptr); }
};

}  // namespace glimora::test
