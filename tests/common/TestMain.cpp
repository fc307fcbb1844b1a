// Every test program runs with its own, fresh per-user folder, so no test
// reads or leaves settings, backups or temporary files in the user's home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-test-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr)
        return 2;
    setenv("GLIMORA_HOME", dir, 1);
    // Frames stored by the codec, section and layer tests go to the big-table
    // file, so a busy machine cannot time out a Memhold read under them; the
    // Memhold store's own tests choose their store explicitly.
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
