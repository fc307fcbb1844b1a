// What the project benchmarks share: a show document over layers and a
// wiring model of its own, and a folder of this run's own for the files they
// write.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora::bench {

struct TShow {
    TFrameDataLayers Layers;
    TLEDControlHelper Wiring;
    TQxMovie Movie;
    TShow()
    {
        Movie.FFrameData = &Layers;
        Movie.FControllerSet = &Wiring;
    }
    ~TShow()
    {
        Layers.FreeAll();
        Movie.FFrameData = nullptr;
        Movie.FControllerSet = nullptr;
    }
};

// Made once per run by mkdtemp: this user's alone, under a name no one
// could take first.
inline std::string Folder()
{
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        return tmpl + "/";
    }();
    return dir;
}

}  // namespace glimora::bench
