// The pattern readers' files also hold the editor's own steps, which call
// into the rest of the editor, the picture loader and the Flash browser. No
// reader under fuzzing reaches them: each stops the run if it ever is.
#include <cstdio>
#include <cstdlib>

#include <QJsonValue>

#include "effects/Effect.h"
#include "sources/FlashBrowser.h"
#include "sources/NewFrameModel.h"

namespace glimora {

namespace {

[[noreturn]] void NotForReaders(const char* What)
{
    std::fprintf(stderr, "a pattern reader reached %s\n", What);
    std::abort();
}

}  // namespace

TSection* TFrameCreateModel::CurrentSection() const { NotForReaders("the editor's scene"); }
void TFrameCreateModel::ScrollBar1Change() { NotForReaders("the editor's scroll bar"); }
void TFrameCreateModel::UpdateFrameCount() { NotForReaders("the editor's frame count"); }
void TFrameCreateModel::SaveUndo() { NotForReaders("the editor's undo"); }
void TFrameCreateModel::Notify(uint32_t) { NotForReaders("the editor's views"); }

int32_t TFlashBrowser::CallTimeOutMs = 0;
int32_t TFlashBrowser::LoadTimeOutMs = 0;
std::shared_ptr<TFlashBrowser> TFlashBrowser::Shared() { NotForReaders("the Flash browser"); }
QJsonValue TFlashBrowser::Evaluate(const std::string&, int32_t) { NotForReaders("the Flash browser"); }
std::string TFlashBrowser::ServeMovie(const std::string&, std::vector<uint8_t>) { NotForReaders("the Flash browser"); }
void TFlashBrowser::SetPlayerSize(const std::string&, int32_t, int32_t) { NotForReaders("the Flash browser"); }
void TFlashBrowser::Snapshot(const std::string&, TBitmap32&) { NotForReaders("the Flash browser"); }

void LoadPictureFile(TBitmap32&, const std::string&) { NotForReaders("the picture loader"); }

}  // namespace glimora
