// The play schedule as the schedule dialog edits it, without the dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wiring/PlayListUnit.h"

namespace glimora {

class TTimeList {
public:
    const std::vector<TTimeRec>& Records() const { return FRecords; }
    int32_t Count() const { return int32_t(FRecords.size()); }

    void AddRec(const TTimeRec& Rec) { FRecords.push_back(Rec); }
    // Nothing for an index outside the list (no row selected).
    void ReplaceRec(int32_t Index, const TTimeRec& Rec);
    // Deletes the records of the given indices, bottom one first; duplicates
    // and indices outside the list are ignored.
    void DeleteRecs(std::vector<int32_t> Indices);

    // The grid text of every record, rows numbered from 1.
    std::vector<std::array<std::string, 6>> Cells() const;

    // Where a save dialog's answer puts the file: a "QD" folder beside the
    // chosen name, the name "PLAY" when none was typed.
    static std::string SaveTarget(const std::string& Chosen);
    // Creates the "QD" folder and writes every record, also none, so the
    // card's older schedule is cleared. Returns the path written; raises
    // EFCreateError or EWriteError and leaves any older file as it was.
    std::string SaveTo(const std::string& Chosen) const;
    // Replaces the list by the file's records; a file that cannot be read
    // raises EStreamError and leaves the list as it was.
    void LoadFrom(const std::string& FileName);

private:
    std::vector<TTimeRec> FRecords;
};

}  // namespace glimora
