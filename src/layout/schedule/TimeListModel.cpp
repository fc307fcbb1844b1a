/*
 * Holds the schedule's records and their table text, and maps a chosen file name to the file the
 * schedule is saved as, in a QD folder beside it.
 */
#include "layout/schedule/TimeListModel.h"

#include <algorithm>

#include "platform/FileReplace.h"
#include "platform/SysUtils.h"

namespace glimora {

void TTimeList::ReplaceRec(int32_t Index, const TTimeRec& Rec)
{
    // An index outside the list is ignored.
    if (Index >= 0 && Index < Count())
        FRecords[size_t(Index)] = Rec;
}

void TTimeList::DeleteRecs(std::vector<int32_t> Indices)
{
    // Deleting from the highest index down keeps the lower indices valid, and the sort puts
    // duplicates together for unique; {1, 3, 1} deletes record 3, then record 1.
    std::sort(Indices.begin(), Indices.end(), std::greater<>());
    Indices.erase(std::unique(Indices.begin(), Indices.end()), Indices.end());
    for (int32_t i : Indices)
        if (i >= 0 && i < Count())
            FRecords.erase(FRecords.begin() + i);
}

std::vector<std::array<std::string, 6>> TTimeList::Cells() const
{
    std::vector<std::array<std::string, 6>> cells;
    cells.reserve(FRecords.size());
    for (size_t i = 0; i < FRecords.size(); ++i)
        cells.push_back(TimeRecCells(FRecords[i], int32_t(i + 1)));
    return cells;
}

std::string TTimeList::SaveTarget(const std::string& Chosen)
{
    std::string name = ExtractFileName(Chosen);
    // A path with no file name gets "PLAY", with no extension.
    if (name.empty())
        name = "PLAY";
    return ExtractFilePath(Chosen) + "QD/" + name;
}

std::string TTimeList::SaveTo(const std::string& Chosen) const
{
    std::string target = SaveTarget(Chosen);
    std::string folder = ExtractFilePath(target);
    ForceSaveFolder(folder);
    SavePlayList(target, FRecords);
    return target;
}

void TTimeList::LoadFrom(const std::string& FileName) { FRecords = LoadPlayList(FileName); }

}  // namespace glimora
