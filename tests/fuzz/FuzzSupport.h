// What the stream fuzzers share: hostile bytes are either fed as they come
// or used as edits to a sound stream that a writer made, so that much of the
// time goes on damage close to real files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/Classes.h"

namespace glimora::fuzz {

using Bytes = std::vector<uint8_t>;

// The per-user folder of the run: made fresh from Pattern (mkdtemp's
// "XXXXXX" at its end), removed at exit. The file block store keeps frames
// in it when FileBlockStore is set, so no Memhold is started.
inline const std::string& ScratchHome(const char* Pattern = nullptr, bool FileBlockStore = false)
{
    static std::string home;
    if (Pattern != nullptr) {
        std::string made = Pattern;
        if (::mkdtemp(made.data()) == nullptr)
            std::abort();
        home = made;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        });
        ::setenv("GLIMORA_HOME", home.c_str(), 1);
        if (FileBlockStore)
            ::setenv("GLIMORA_BLOCK_STORE", "bigtable", 1);
    }
    return home;
}

// Byte triples from Data[From] on give a position and a value mixed into S;
// a value of 0 cuts S there.
inline void Damage(Bytes& S, const uint8_t* Data, size_t Size, size_t From)
{
    for (size_t i = From; i + 2 < Size && !S.empty(); i += 3) {
        const size_t at = (size_t(Data[i]) | size_t(Data[i + 1]) << 8) % S.size();
        if (Data[i + 2] == 0)
            S.resize(at);
        else
            S[at] ^= Data[i + 2];
    }
}

// A file descriptor with the given bytes, for the readers that take files.
struct MemFile {
    explicit MemFile(const Bytes& b)
    {
        fd = ::memfd_create("fuzz", 0);
        if (fd >= 0 && !b.empty() && ::write(fd, b.data(), b.size()) != ssize_t(b.size())) {
            ::close(fd);
            fd = -1;
        }
    }
    ~MemFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd); }
    int fd;
};

template <typename T>
Bytes Saved(T& Object)
{
    TMemoryStream m;
    Object.SaveToStream(m);
    return Bytes(m.Memory(), m.Memory() + m.Size());
}

template <typename T>
void Load(T& Object, const Bytes& B)
{
    TReadOnlyMemoryStream s(B.data(), int64_t(B.size()));
    Object.LoadFromStream(s);
}

[[noreturn]] inline void Fail(const char* What)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
}

// Replaces File with the given bytes, for the readers that open files by name.
inline void WriteInput(const std::string& File, const uint8_t* Data, size_t Size)
{
    std::FILE* f = std::fopen(File.c_str(), "wb");
    if (f == nullptr || std::fwrite(Data, 1, Size, f) != Size || std::fclose(f) != 0)
        Fail("cannot write the input file");
}

// Fails, showing where the bytes part, when a second save differs from the first.
inline void CheckSame(const Bytes& First, const Bytes& Second, const char* What)
{
    if (First == Second)
        return;
    size_t at = 0;
    while (at < First.size() && at < Second.size() && First[at] == Second[at])
        ++at;
    std::fprintf(stderr, "sizes %zu and %zu, first difference at %zu:\n", First.size(), Second.size(), at);
    for (const Bytes* b : {&First, &Second}) {
        for (size_t i = at < 16 ? 0 : at - 16; i < at + 16 && i < b->size(); ++i)
            std::fprintf(stderr, i == at ? "[%02x]" : " %02x", (*b)[i]);
        std::fprintf(stderr, "\n");
    }
    Fail(What);
}

}  // namespace glimora::fuzz
