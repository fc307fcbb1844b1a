// Settings files: sections of key=value lines, UTF-8. Every write is saved at
// once through a temporary file and a rename, so a crash never leaves half a file.
//
// Several objects may stand for one file (the host's settings and the dialogs'
// own sections), and a backup thread writes beside the window thread. So no
// object trusts a copy: a read sees the file as it is now (the file is small
// and read once per operation, so it is simply read again), and a write
// re-reads the file, changes its one key and saves it, all under one lock for
// the whole process. Nobody writes back a stale copy of another's keys.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace glimora {

class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int64_t ReadInteger(const std::string& section, const std::string& key, int64_t def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const;  // the keys, in file order
    std::vector<std::string> ReadSections() const;
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;

    // Raise EIniFileException when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int64_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFloat(const std::string& section, const std::string& key, double value);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // Pushes the saved file through to the disk.
    void UpdateFile();

private:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    void Load() const;
    void Save() const;
    // A query or a change on the file as it is now, under the process's lock.
    template <class Query>
    auto Read(Query query) const;
    template <class Change>
    void Edit(Change change);
    const Section* Find(const std::string& section) const;
    Section& FindOrAdd(const std::string& section);

    std::string FFileName;
    // The file as last read: sections are kept in file order, so a write
    // leaves the rest of the file as it was.
    mutable std::vector<Section> FSections;
};

}  // namespace glimora
