// Settings files: sections of key=value lines, UTF-8. Every write is saved at
// once through a temporary file and a rename, so a crash never leaves half a file.
#pragma once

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

private:
    struct Section {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    void Load();
    void Save() const;
    const Section* Find(const std::string& section) const;
    Section& FindOrAdd(const std::string& section);

    std::string FFileName;
    std::vector<Section> FSections;
};

}  // namespace glimora
