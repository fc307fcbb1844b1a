// Shows large enough that their frames live in Memhold, and a look at what
// Memhold holds: the bytes the store has given it and not taken back, and
// Memhold's resident memory as the system counts it.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "BoundedMemory.h"
#include "FileBytes.h"
#include "MemholdTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "memhold/MapUtils.h"
#include "shell/PlayerExe.h"

namespace glimora::test {

// The frames of the project File as a fresh read finds them.
inline Bytes FileLayers(const std::string& File)
{
    TShowObjects show;
    TQXFile file;
    file.FShow = &show.Movie;
    EXPECT_TRUE(file.LoadFromFile(File).Ok());
    return LayersBytes(show.Layers);
}

// Whether a box said Text.
inline bool Shown(const TScriptedPrompts& Prompts, const std::string& Text)
{
    return std::any_of(Prompts.Shown.begin(), Prompts.Shown.end(),
                       [&](const auto& S) { return S.Text.find(Text) != std::string::npos; });
}

// A show of the filled kind plus one layer of Frames frames of noise, Side x
// Side, that no codec shrinks and no other seed shares: about 3 MB of frames
// at the defaults. The show is written as a project, or behind the player
// stand-in as a player program. Shown: the noise layer is the only visible
// one, so the editors take its scene as the one they edit.
inline void WriteNoiseShow(const std::string& Path, uint32_t Seed, bool PlayerProgram = false, int Frames = 16,
                           int32_t Side = 256, bool Shown = false)
{
    TShowObjects show;
    show.Fill(int(Seed % 4));
    for (int l = 0; Shown && l < show.Layers.Count(); ++l)
        show.Layers.GetLayer(l)->Visible = false;
    show.Layers.AddLayer(NoiseSceneLayer(Side, Frames, Seed)->Owner);
    TQXFile file;
    file.FShow = &show.Movie;
    if (PlayerProgram)
        WritePlayerProgram(Path, 1, file);
    else
        file.SaveToFile(Path);
}

// The global block store made anew with a Memhold store of patient waits in
// place (the tests' own choice of the big-table file set aside); freed again
// at the end.
class TMemholdWatch {
public:
    TMemholdWatch() : FEnv("GLIMORA_BLOCK_STORE", nullptr)
    {
        FinalizeBlockStore();
        auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
        FMap = map.get();
        GetBlockStore().SetMapStore(std::move(map));
    }
    ~TMemholdWatch() { FinalizeBlockStore(); }
    TMemholdWatch(const TMemholdWatch&) = delete;
    TMemholdWatch& operator=(const TMemholdWatch&) = delete;

    // Whether new blocks go to Memhold on this host at all.
    bool Used() { return GetBlockStore().Is64(); }
    // The bytes Memhold holds for the store, once nothing waits to go.
    int64_t Held()
    {
        for (int i = 0; i < 1000 && FMap->PendingCount() > 0; ++i)
            FMap->FlushPending();
        return FMap->TotalSize();
    }
    // Memhold's resident memory in bytes (VmRSS, what ps shows); 0 before it runs.
    int64_t Resident()
    {
        const pid_t pid = FMap->Client().ServerPid();
        if (pid <= 0)
            return 0;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) {
                std::istringstream in(line.substr(6));
                int64_t kb = 0;
                in >> kb;
                return kb * 1024;
            }
        return 0;
    }
    // What Memhold holds besides the channel this process maps too: its
    // anonymous and file pages (RssAnon, RssFile); 0 before it runs.
    int64_t OwnResident()
    {
        const pid_t pid = FMap->Client().ServerPid();
        return pid > 0 ? int64_t(StatusBytes("RssAnon", pid) + StatusBytes("RssFile", pid)) : 0;
    }
    // Blocks waiting to go to Memhold, or on their way.
    int32_t Pending() { return FMap->PendingCount(); }
    // Requests sent to Memhold so far.
    uint32_t Requests() { return FMap->Client().RequestCount(); }

private:
    TEnvVar FEnv;
    TMapRealloc* FMap = nullptr;
};

// The file's play data damaged past any reader's bounds: the container (a
// project, or the one behind a player program) is refused only once its
// frames were read and stored.
inline void DamagePlayData(const std::string& Path)
{
    Bytes b = ReadFileBytes(Path);
    const char magic[] = "qdqx\x01";
    const auto at = std::search(b.begin(), b.end(), magic, magic + 5);
    ASSERT_NE(at, b.end());
    const auto start = size_t(at - b.begin());
    // The index follows the 46-byte header, its extra length and its count;
    // the play data is the fifth part, its offset counted from the file's
    // start. Behind its marker: kind, header size.
    const uint32_t play = U32At(b, start + 46 + 4 + 4 + 4 * 12);
    ASSERT_LT(size_t(play) + 12, b.size());
    PutU32(b, play + 8, 0x7FFFFFF0);
    WriteFileBytes(Path, b);
}

}  // namespace glimora::test
