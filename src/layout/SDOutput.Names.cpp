// The names of an output's files and folders.
#include <QCoreApplication>
#include <algorithm>
#include <cctype>

#include "layout/SDOutput.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

std::string Tr(const char* Text) { return QCoreApplication::translate("glimora::TLineFrame", Text).toStdString(); }

bool EndsWithDat(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    std::string tail = Name.substr(Name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".dat";
}

}  // namespace

bool ComposeSDFileName(const std::string& Chosen, const std::string& FolderText, std::string& FileName,
                       std::string& Error)
{
    const std::string folder = FolderText.empty() ? std::string("QD") : FolderText;
    // The folder edit names one folder under the chosen one; a text that
    // climbs out of it or names nothing would put the card's files elsewhere.
    const bool onlySpaces = folder.find_first_not_of(' ') == std::string::npos;
    if (folder.find_first_of("/\\") != std::string::npos || folder == "." || folder == ".." || onlySpaces) {
        Error = Format(Tr("文件夹名“%s”无效：不能含有 / 或 \\，也不能是 . 或 .."), {folder});
        return false;
    }
    std::string name = ExtractFileName(Chosen);
    if (name.empty())
        name = "QDZ1.dat";
    else if (!EndsWithDat(name))
        name += ".dat";
    FileName = IncludeTrailingPathDelimiter(ExtractFilePath(Chosen) + folder) + name;
    Error.clear();
    return true;
}

}  // namespace glimora
