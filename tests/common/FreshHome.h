// Points GLIMORA_HOME at a new, empty folder for one scope, so a test starts
// without settings and leaves none behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "TestEnv.h"

class TFreshHome {
public:
    TFreshHome()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-home-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            FDir = tmpl;
        FEnv = std::make_unique<TEnvVar>("GLIMORA_HOME", FDir.c_str());
    }
    ~TFreshHome()
    {
        FEnv.reset();
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
    }
    TFreshHome(const TFreshHome&) = delete;
    TFreshHome& operator=(const TFreshHome&) = delete;

    const std::string& Dir() const { return FDir; }

private:
    std::string FDir;
    std::unique_ptr<TEnvVar> FEnv;
};

// The whole text of a file; empty when it cannot be read.
inline std::string FileText(const std::string& FileName)
{
    std::ifstream in(FileName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
