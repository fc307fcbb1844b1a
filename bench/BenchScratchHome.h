// The main of benchmarks whose frames go to the big-table file, in a
// per-user folder of their own that is removed afterwards.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"

namespace glimora::bench {

inline int RunInScratchHome(int argc, char** argv, const char* Folder)
{
    ObjectListFactory = CreateCObjectList;
    const std::string home = (std::filesystem::temp_directory_path() / Folder).string();
    std::filesystem::create_directories(home);
    setenv("GLIMORA_HOME", home.c_str(), 0);
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeBlockStore();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}

}  // namespace glimora::bench
