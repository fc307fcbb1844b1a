/*
 * Holds a settings file as sections of key=value pairs that are read again from disk on every
 * call. Each public read goes through Read, which takes the process-wide lock, reloads the file
 * into FSections and runs the query on that fresh copy. Each write goes through Edit, which under
 * the same lock reloads, applies one change and saves. Save writes to a temporary file and renames
 * it over the real one. FSections is shared mutable state, so Load and Save are called only inside
 * Read and Edit, while the lock is held.
 */
#include "platform/IniFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// One lock for every settings file of the process: the files are small and
// touched once per operation, so nothing is gained by finer locks.
std::mutex& IniLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

void TIniFile::Load() const
{
    // Cleared first so that a file that cannot be opened yields no sections, rather than whatever
    // an earlier read left behind.
    FSections.clear();
    // A file that cannot be opened (none yet, or no regular file) reads as empty.
    std::string text;
    try {
        TFileStream file(FFileName, fmOpenRead);
        text.resize(size_t(std::max<int64_t>(file.Size(), 0)));
        // Trimmed to the bytes Read actually returned, and a negative result counts as zero. For
        // example, if Size reports 120 but Read returns 80, the text keeps 80 bytes.
        text.resize(size_t(std::max<int64_t>(file.Read(text.data(), int64_t(text.size())), 0)));
    } catch (const EFOpenError&) {
        return;
    }
    std::istringstream in(std::move(text));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte order mark is removed only at the start of the first line, so it does not
        // become part of a section or key name.
        if (first && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        // A section header's name is trimmed inside the brackets, so "[ Main ]" gives "Main". A
        // repeated header adds a second section, and Find returns the first one.
        if (t.front() == '[' && t.back() == ']') {
            FSections.push_back({Trim(t.substr(1, t.size() - 2)), {}});
            continue;
        }
        // Key lines that come before any header have no section to belong to and are dropped.
        if (FSections.empty())
            continue;
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". A line without
        // '=' is skipped.
        size_t eq = t.find('=');
        if (eq == std::string::npos)
            continue;
        FSections.back().Values.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
    }
}

void TIniFile::Save() const
{
    std::ostringstream out;
    for (const auto& s : FSections) {
        out << '[' << s.Name << "]\n";
        for (const auto& [k, v] : s.Values)
            out << k << '=' << v << '\n';
        out << '\n';
    }
    // A file without a name (no private folder to keep it in) is read as
    // empty and written nowhere.
    if (FFileName.empty())
        throw EIniFileException("The settings have no file to be written to");
    // The process id in the temporary name keeps two processes saving the same file from writing
    // into one temporary file. Within a process the lock already orders the saves.
    std::string tmp = FFileName + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << out.str();
        f.flush();
        if (!f) {
            std::remove(tmp.c_str());
            throw EIniFileException("Unable to write to " + FFileName);
        }
    }
    // The rename swaps the whole file in one step, so a reader sees either the old contents or the
    // new ones.
    if (std::rename(tmp.c_str(), FFileName.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw EIniFileException("Unable to write to " + FFileName);
    }
}

template <class Query>
auto TIniFile::Read(Query query) const
{
    std::lock_guard guard(IniLock());
    // The file is loaded under the lock, so the query answers from the file as it is now and not
    // from an earlier copy.
    Load();
    return query();
}

template <class Change>
void TIniFile::Edit(Change change)
{
    std::lock_guard guard(IniLock());
    Load();
    // If the change throws, Save is never reached and the file on disk stays as it was.
    change();
    Save();
}

void TIniFile::UpdateFile()
{
    std::lock_guard guard(IniLock());
    // A file that cannot be opened is skipped without any error.
    int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

const TIniFile::Section* TIniFile::Find(const std::string& section) const
{
    for (const auto& s : FSections)
        if (SameText(s.Name, section))
            return &s;
    return nullptr;
}

TIniFile::Section& TIniFile::FindOrAdd(const std::string& section)
{
    for (auto& s : FSections)
        if (SameText(s.Name, section))
            return s;
    // A section that is not found is appended at the end, which leaves the order of the existing
    // sections unchanged.
    FSections.push_back({section, {}});
    return FSections.back();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    return Read([&] {
        if (const Section* s = Find(section))
            for (const auto& [k, v] : s->Values)
                if (SameText(k, key))
                    return v;
        return def;
    });
}

int64_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int64_t def) const
{
    // A missing key reads as the empty string, which is handed to StrToIntDef together with def.
    return StrToIntDef(ReadString(section, key, ""), def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    // Any non-zero integer reads as true. The bool default goes in as 1 or 0.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const
{
    return StrToFloatDef(ReadString(section, key, ""), def);
}

bool TIniFile::SectionExists(const std::string& section) const
{
    return Read([&] { return Find(section) != nullptr; });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return Read([&] {
        if (const Section* s = Find(section))
            for (const auto& kv : s->Values)
                if (SameText(kv.first, key))
                    return true;
        return false;
    });
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    return Read([&] {
        std::vector<std::string> keys;
        if (const Section* s = Find(section))
            for (const auto& kv : s->Values)
                keys.push_back(kv.first);
        return keys;
    });
}

std::vector<std::string> TIniFile::ReadSections() const
{
    return Read([&] {
        std::vector<std::string> names;
        for (const auto& s : FSections)
            names.push_back(s.Name);
        return names;
    });
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(const std::string& section) const
{
    return Read([&] {
        if (const Section* s = Find(section))
            return s->Values;
        return std::vector<std::pair<std::string, std::string>>{};
    });
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Edit([&] {
        Section& s = FindOrAdd(section);
        for (auto& kv : s.Values)
            if (SameText(kv.first, key)) {
                // Only the first matching key is updated; later duplicates of it are left as they
                // are.
                kv.second = value;
                return;
            }
        // A new key is appended at the end of its section.
        s.Values.emplace_back(key, value);
    });
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value)
{
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

void TIniFile::EraseSection(const std::string& section)
{
    // Every section whose name matches is removed, duplicates included.
    Edit([&] { std::erase_if(FSections, [&](const Section& s) { return SameText(s.Name, section); }); });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    // The key is removed from every section of that name, along with each of its duplicates.
    Edit([&] {
        for (auto& s : FSections)
            if (SameText(s.Name, section))
                std::erase_if(s.Values, [&](const auto& kv) { return SameText(kv.first, key); });
    });
}

}  // namespace glimora
