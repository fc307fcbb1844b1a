// The names of an output's files and folders.
#include <QCoreApplication>

#include "layout/sd_output/SDOutput.h"
#include "platform/SysUtils.h"

namespace glimora {

bool ComposeSDFileName(const std::string& Chosen, const std::string& FolderText, std::string& FileName,
                       std::string& Error)
{
    const std::string folder = FolderText.empty() ? std::string("QD") : FolderText;
    // The folder edit names one folder under the chosen one; a text that
    // climbs out of it or names nothing would put the card's files elsewhere.
    const bool onlySpaces = folder.find_first_not_of(' ') == std::string::npos;
    if (folder.find_first_of("/\\") != std::string::npos || folder == "." || folder == ".." || onlySpaces) {
        Error = Format(QCoreApplication::translate("glimora::TLineFrame",
                                                   "文件夹名“%s”无效：不能含有 / 或 \\，也不能是 . 或 ..")
                           .toStdString(),
                       {folder});
        return false;
    }
    std::string name = ExtractFileName(Chosen);
    // A name that is only the extension would leave the files without a base
    // name, hidden on the card.
    if (name.empty() || SameText(name, ".dat"))
        name = "QDZ1.dat";
    else if (!SameText(ExtractFileExt(name), ".dat"))
        name += ".dat";
    FileName = IncludeTrailingPathDelimiter(ExtractFilePath(Chosen) + folder) + name;
    Error.clear();
    return true;
}

}  // namespace glimora
