#include "shell/ProjectSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/FileReplace.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "shell/PlayerExe.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

std::string Tr(const char* Text) { return QCoreApplication::translate("glimora::TProjectSession", Text).toStdString(); }

const char* PartCaption(int32_t Part)
{
    static const char* const Captions[] = {
        QT_TRANSLATE_NOOP("glimora::TProjectSession", "校验块"),
        QT_TRANSLATE_NOOP("glimora::TProjectSession", "文字"),
        QT_TRANSLATE_NOOP("glimora::TProjectSession", "控制器"),
        QT_TRANSLATE_NOOP("glimora::TProjectSession", "图层"),
        QT_TRANSLATE_NOOP("glimora::TProjectSession", "播放数据"),
    };
    return Part >= 0 && Part < 5 ? Captions[Part] : "?";
}

constexpr int32_t BackupValidBit(bool Second) { return Second ? 2 : 1; }

// The advanced show kept beside the slots.
constexpr const char* KeptBackupPrefix = "backup-";

}  // namespace

// ------------------------------------------------------------ frame cells

bool ShowMovieLayout(TQxMovie& Movie, TFramePosArray& Positions)
{
    if (!Movie.FPlayData || Movie.FPlayData->FPoints.empty())
        return false;
    BuildFramePositions(*Movie.FPlayData, Positions);
    return true;
}

// --------------------------------------------------------------- TmyThread

TmyThread::TmyThread(std::function<void()> Method) : FMethod(std::move(Method)) {}

TmyThread::~TmyThread() { WaitFor(); }

void TmyThread::Start()
{
    if (FThread.joinable())
        return;
    FThread = std::thread([this] {
        if (FMethod)
            FMethod();
        FFinished = true;
    });
}

void TmyThread::WaitFor()
{
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

std::unique_ptr<TmyThread> CreateMethodThread(std::function<void()> Method)
{
    return std::make_unique<TmyThread>(std::move(Method));
}

// ---------------------------------------------------------- TProjectSession

// What the window thread and a worker share; posted results find out through
// it whether the session still exists.
struct TProjectSession::TShared {
    std::atomic<bool> Cancel{false};
    // The fingerprint of the show the last backup that went through holds,
    // or of the show last opened or saved; empty when neither counts (no
    // backup on offer for a show no file holds).
    std::string BackedUp;
    // Bumped by every orderly save or close, so a backup that finishes after
    // one does not claim again that there is something to restore.
    std::atomic<uint32_t> Generation{0};
};

// The copy of the show a worker writes: taken on the window thread, so the
// worker never reads what the editors change.
struct TProjectSession::TBackupJob {
    std::string FileName;
    int32_t ValidBit = 1;
    uint32_t Generation = 0;
    std::string Fingerprint;
    // Why the write failed, in the language in force.
    std::string Error;
    std::unique_ptr<TFrameDataLayers> Layers;
    TLEDControlHelper Wiring;
    TQxMovie Movie;

    ~TBackupJob()
    {
        if (Layers)
            Layers->FreeAll();
        Movie.FFrameData = nullptr;
        Movie.FControllerSet = nullptr;
    }
};

TProjectSession::TProjectSession(TProjectEditors& Editors, TBackupTimings Timings)
    : FBackupFolder(PrivateUserDataDir()),
      FBackupTickLimit(Timings.TickLimit),
      FEditors(Editors),
      FTimings(Timings),
      FMovie(std::make_unique<TQxMovie>()),
      FShared(std::make_shared<TShared>())
{
    // What the editors hold when the session starts is nothing to ask about.
    MarkShowSaved();
}

TProjectSession::~TProjectSession()
{
    CancelBackup();
    if (FSlotsLock >= 0)
        ::close(FSlotsLock);
    FMovie->FFrameData = nullptr;
    FMovie->FControllerSet = nullptr;
}

void TProjectSession::PointMovieAtEditors()
{
    FMovie->FFrameData = &FEditors.GeneratorLayers();
    FMovie->FControllerSet = &FEditors.LayoutWiring();
}

class TProjectSession::TWritePlayData {
public:
    explicit TWritePlayData(TProjectSession& Session) : FMovie(*Session.FMovie)
    {
        Session.PointMovieAtEditors();
        // The copy carries what a rebuild keeps of the old play data (kind,
        // scale, text height; an empty layout's origin), as the stored form
        // holds it.
        auto own = std::make_unique<TPlayData>();
        {
            TMemoryStream copy;
            FMovie.PlayData().SaveToStream(copy);
            copy.SetPosition(0);
            own->LoadFromStream(copy);
        }
        FWindows = std::exchange(FMovie.FPlayData, std::move(own));
        try {
            TPlayData& play = FMovie.PlayData();
            const TLEDControlHelper& wiring = *FMovie.FControllerSet;
            try {
                play.FitGrid(wiring.FGridWidth, wiring.FGridHeight);
            } catch (const EPlayDataError&) {
                // An empty layout has no grid to fit; the play data keeps its old one.
            }
            play.Clear();
            Session.FEditors.UpdatePlayData(FMovie);
        } catch (...) {
            FMovie.FPlayData = std::move(FWindows);
            throw;
        }
    }
    ~TWritePlayData() { FMovie.FPlayData = std::move(FWindows); }
    TWritePlayData(const TWritePlayData&) = delete;
    TWritePlayData& operator=(const TWritePlayData&) = delete;

private:
    TQxMovie& FMovie;
    std::unique_ptr<TPlayData> FWindows;
};

std::string SkippedPartsText(const TQXLoadResult& Result)
{
    std::string names;
    for (int32_t part : Result.Skipped) {
        if (!names.empty())
            names += Tr("、");
        names += Tr(PartCaption(part));
    }
    return Format(Tr("文件部分损坏，以下内容未读入：%s"), {names});
}

void TProjectSession::ReportSkipped(const TQXLoadResult& Result)
{
    UserPrompts().Show(SkippedPartsText(Result), LangStr(SWarning), TPromptIcon::Warning);
}

bool TProjectSession::OpenProject(const std::string& FileName, TQXLoadResult* Refused)
{
    if (!OpenContainer(FileName, [&](TQXFile& File) { return File.LoadFromFile(FileName); }, Refused))
        return false;
    FProjectFile = FileName;
    MarkShowSaved();
    return true;
}

bool TProjectSession::OpenPlayerExe(const std::string& FileName)
{
    int64_t start = 0;
    TPlayerFileKind kind = TPlayerFileKind::Refused;
    try {
        kind = FindPlayerShow(FileName, start);
    } catch (const std::exception& e) {
        // Only the system stops the look for the show (the file is gone, or
        // no right to read it): said as it is, not as a format error.
        UserPrompts().Show(ExceptionText(e), LangStr(SWarning), TPromptIcon::Warning);
        return false;
    }
    if (kind == TPlayerFileKind::Bare)
        return false;
    if (kind == TPlayerFileKind::Refused) {
        UserPrompts().Show(LangStr(SFileFormatError), LangStr(SWarning), TPromptIcon::Warning);
        return false;
    }
    const bool opened = OpenContainer(FileName, [&](TQXFile& File) {
        TQXLoadResult result;
        if (LoadPlayerShow(FileName, File, *File.FShow, &result) != TPlayerFileKind::Show && result.Ok()) {
            result.Status = TQXLoadStatus::Refused;
            result.Message = "The player program has no show";
        }
        return result;
    });
    if (!opened)
        return false;
    // The show is the player program's now, not the project's opened before.
    FProjectFile = FileName;
    MarkShowSaved();
    return true;
}

bool TProjectSession::ExportPlayerExe(const std::string& FileName, int32_t LanguageID)
{
    try {
        // Given back before any box below is shown over the preview.
        const TWritePlayData play(*this);
        TQXFile file;
        file.FShow = FMovie.get();
        WritePlayerProgram(FileName, LanguageID, file);
    } catch (const EBlockLost& e) {
        // Named as the lost-frames question names them, not as the one
        // block the write met.
        UserPrompts().Show(LostFramesRefusal(FEditors.GeneratorLayers(), e), LangStr(SWarning), TPromptIcon::Error);
        return false;
    } catch (const std::exception& e) {
        UserPrompts().Show(ExceptionText(e), LangStr(SWarning), TPromptIcon::Error);
        return false;
    }
    return true;
}

TQXLoadResult RunProjectLoad(const std::function<TQXLoadResult(TQXFile& File)>& Load, TQXFile& File)
{
    TQXLoadResult result;
    try {
        result = Load(File);
    } catch (const std::exception& e) {
        result.Status = TQXLoadStatus::Refused;
        result.Message = ExceptionText(e);
    }
    return result;
}

std::string RefusalText(const TQXLoadResult& Result)
{
    if (!Result.Unreadable.English().empty())
        return Result.Unreadable.Text();
    return Result.Reason.English().empty() ? LangStr(SFileFormatError) : Result.Reason.Text();
}

bool TProjectSession::OpenContainer(const std::string& FileName,
                                    const std::function<TQXLoadResult(TQXFile& File)>& Load, TQXLoadResult* Refused)
{
    CancelBackup();
    // The file is read once, whole, and held aside: a file that is refused,
    // or cut short while it is read, leaves the editors, the show and the
    // block store as they were.
    PointMovieAtEditors();
    TQXFile file;
    file.FShow = FMovie.get();
    file.FHoldRead = true;
    TQXLoadResult loaded;
    // The show before is let go only once the read is done, which was the
    // last the user could stop; its frames go back to the store once the new
    // show is in place, in one pass over every frame held.
    const auto place = [&] {
        TReleaseOnce release;
        FEditors.StopPlayback();
        FEditors.ResetGenerator();
        FFramePositions.clear();
        ReleaseUnusedBlocks();
        PointMovieAtEditors();
        file.FShow = FMovie.get();
        file.ApplyHeldRead();
        release.Release();

        FCanvasWidth = FMovie->PlayData().FCols;
        FCanvasHeight = FMovie->PlayData().FRows;
        FEditors.LayoutLoaded(FMovie->FControllerSet->FGridWidth, FMovie->FControllerSet->FGridHeight);
        FEditors.GeneratorLoaded();
        ShowMovieLayout(*FMovie, FFramePositions);
        FEditors.WindowLoaded();
    };
    FEditors.ReadShowing(
        FileName,
        [&] {
            loaded = RunProjectLoad(Load, file);
            return loaded.Ok();
        },
        place);
    if (!loaded.Ok()) {
        if (Refused != nullptr)
            *Refused = loaded;
        else if (!loaded.Stopped)
            UserPrompts().Show(RefusalText(loaded), LangStr(SWarning), TPromptIcon::Warning);
        return false;
    }

    if (loaded.Status == TQXLoadStatus::LoadedWithSkips)
        ReportSkipped(loaded);
    return true;
}

bool TProjectSession::IsProjectFile(const std::string& FileName)
{
    try {
        TFileStream file(FileName, fmOpenRead);
        char magic[6] = {};
        if (file.Read(magic, 6) != 6)
            return false;
        return std::memcmp(magic, "qdqx\x01\x00", 6) == 0;
    } catch (const EStreamError&) {
        return false;
    }
}

bool TProjectSession::OpenShowFile()
{
    FEditors.StopPlayback();
    TFileDialogOptions options;
    options.Filter = "*.zur;*.qdf;*.vid;*.tol|*.zur;*.qdf;*.vid;*.tol";
    std::string name;
    if (!UserPrompts().OpenFile(options, name))
        return false;
    const std::string lower = LowerCase(name);
    bool project = false;
    if (IsProjectFile(name) || lower.find(".zur") != std::string::npos)
        project = OpenProject(name);
    else
        FEditors.OpenOtherShowFile(name, lower.find(".exe") != std::string::npos);
    FEditors.BuildSceneMenu();
    return project;
}

bool TProjectSession::SaveProject(const std::string& FileName)
{
    try {
        // Given back before any question below is shown over the preview.
        const TWritePlayData play(*this);
        TQXFile file;
        file.FShow = FMovie.get();
        file.SaveToFile(FileName);
    } catch (const EBlockLost& e) {
        // The question names the lost frames; a read found lost that no
        // frame of the show refers to is told as it is.
        if (FindLostFrames(FEditors.GeneratorLayers()).empty())
            UserPrompts().Show(ExceptionText(e), LangStr(SWarning), TPromptIcon::Error);
        else if (OfferReplaceLostFrames())
            // Black frames stand where the user agreed to them: the save the
            // user asked for goes on.
            return SaveProject(FileName);
        return false;
    } catch (const std::exception& e) {
        UserPrompts().Show(ExceptionText(e), LangStr(SWarning), TPromptIcon::Error);
        return false;
    }
    ClearBackupFlags();
    FProjectFile = FileName;
    MarkShowSaved();
    FEditors.ShowSaved();
    return true;
}

bool TProjectSession::SaveProjectAs(bool ProjectOnly)
{
    FEditors.StopPlayback();
    TFileDialogOptions options;
    options.Filter = ProjectFileFilter();
    if (!ProjectOnly)
        options.Filter += "|" + FileTypeFilter(SVidFiles, "vid");
    options.DefaultExt = "zur";
    std::string name;
    if (!UserPrompts().SaveFile(options, name))
        return false;
    if (options.FilterIndex == 2)
        return SaveShownScene(name);
    return SaveProject(name);
}

bool TProjectSession::SaveShownScene(const std::string& FileName)
{
    // A VID document holds one scene of one layer; the project stays unsaved.
    TFrameDataLayer* layer = FEditors.ShownLayer();
    TSection* scene = layer != nullptr ? layer->GetCurrentSection() : nullptr;
    if (scene == nullptr || scene->Count() == 0) {
        UserPrompts().Show(LangStr(SNoFramesToWrite), LangStr(SWarning), TPromptIcon::Warning);
        return false;
    }
    std::string error;
    if (!SaveVid(FileName, FEditors.GeneratorLayers(), *layer, error)) {
        UserPrompts().Show(error, LangStr(SWarning), TPromptIcon::Error);
        return false;
    }
    return true;
}

std::string ProjectFileFilter() { return Tr("工程文件(*.zur)|*.zur"); }

bool AskToSaveFirst(const std::function<bool()>& SaveAs)
{
    const TPromptAnswer answer = UserPrompts().MessageBox(LangStr(SSaveCurrentFile), LangStr(SInfo),
                                                          TPromptButtons::YesNoCancel, TPromptIcon::Question);
    if (answer == TPromptAnswer::Cancel)
        return false;
    return answer != TPromptAnswer::Yes || SaveAs();
}

bool TProjectSession::OfferReplaceLostFrames()
{
    FEditors.BringBackHeldFrames();
    const bool whole = glimora::OfferReplaceLostFrames(FEditors.GeneratorLayers());
    FEditors.LostFramesAnswered();
    return whole;
}

bool TProjectSession::ConfirmDiscard()
{
    if (ShowModified() && !AskToSaveFirst([this] { return SaveProjectAs(true); }))
        return false;
    CancelBackup();
    return true;
}

std::string TProjectSession::Fingerprint()
{
    // The show a save writes: the editors' layers and wiring. Its play data
    // is rebuilt from that wiring at every save, so an empty one stands in.
    struct TSavedShow : TQxMovie {
        ~TSavedShow() override
        {
            FFrameData = nullptr;
            FControllerSet = nullptr;
        }
    } saved;
    saved.FFrameData = &FEditors.GeneratorLayers();
    saved.FControllerSet = &FEditors.LayoutWiring();
    return ShowFingerprint(saved);
}

bool TProjectSession::ShowModified()
{
    // A show that cannot even be looked at counts as changed: the close asks.
    try {
        return ModifiedAt(Fingerprint());
    } catch (const std::exception&) {
        return true;
    }
}

bool TProjectSession::ModifiedAt(const std::string& Now) const
{
    return FRestoredUnsaved || Now != FSavedFingerprint;
}

void TProjectSession::MarkShowSaved()
{
    FSavedFingerprint = Fingerprint();
    FRestoredUnsaved = false;
    // A show a file holds needs no backup.
    FShared->BackedUp = FSavedFingerprint;
}

bool TProjectSession::OpenProjectAsked(const std::string& FileName)
{
    return ConfirmDiscard() && OpenProject(FileName);
}

// ------------------------------------------------------------------ backups

std::string TProjectSession::GetBackupFileName() const
{
    // Without a private folder there is no backup to write or to bring back.
    return FBackupFolder.empty() ? std::string() : FBackupFolder + (FBackupToggle ? "1.zur" : "0.zur");
}

namespace {

// The settings' backup flags: a backup on disk, which of the two is valid.
void ClearBackupBits()
{
    TSettings& s = Settings();
    s.SetDataBuckFileBit(0, false);
    s.SetDataBuckFileBit(1, false);
    s.SetDataBuckFileBit(2, false);
}

// A backup into the slot of ValidBit went through. The other slot keeps
// counting: its older backup is what the next start falls back on when this
// one cannot be read. Bit 3, the slot the restore prefers while both count,
// names the newest, so that is what comes back first. It is set before the
// slot's valid bit: in between the other slot is the only one that counts.
void MarkBackupGood(int32_t ValidBit)
{
    TSettings& s = Settings();
    s.SetDataBuckFileBit(3, ValidBit == BackupValidBit(true));
    s.SetDataBuckFileBit(ValidBit, true);
    s.SetDataBuckFileBit(0, true);
}

}  // namespace

bool TProjectSession::TakeBackupSlots()
{
    if (FSlotsLock >= 0)
        return true;
    if (FBackupFolder.empty())
        return false;
    // The lock goes with the process, however it ends.
    const int fd = ::open(FBackupFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only a lock another run holds counts: where the file system cannot lock
    // a folder at all (some network homes), backups go on as for a run alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    FSlotsLock = fd;
    return true;
}

void TProjectSession::ClearBackupFlags()
{
    // A kept show this run brought back is in a file now, or was let go.
    FKept.LetGo();
    // A backup this run neither wrote nor brought back holds another run's
    // show (one the simple edition never offered to restore): it stays on
    // offer for the next start that does.
    if (FHoldsBackup) {
        ClearBackupBits();
        FBackupToggle = false;
        FHoldsBackup = false;
    }
    ++FShared->Generation;
    FShared->BackedUp.clear();
}

bool TProjectSession::OfferedSlotIsSecond()
{
    TSettings& s = Settings();
    bool second = s.GetDataBuckFileBit(3);
    if (!s.GetDataBuckFileBit(BackupValidBit(second)))
        second = !second;
    return second;
}

bool TProjectSession::RestoreBackupProject()
{
    FBackupRestored = true;
    TSettings& s = Settings();
    // The backup on offer in the slots may be that of another run going on
    // beside this one: only a run that may take the slots brings it back.
    std::string name;
    bool second = false;
    if (s.GetDataBuckFileBit(0) && TakeBackupSlots()) {
        second = OfferedSlotIsSecond();
        FBackupToggle = second;
        name = GetBackupFileName();
        // This run's backups go into the other slot: the one on offer stays
        // whole until a newer one is complete.
        FBackupToggle = !second;
    }
    const std::vector<std::string> kept = TKeptShow::OnOffer(FBackupFolder, KeptBackupPrefix);
    const auto tellOthers = [](size_t Others) {
        if (const std::string waiting = WaitingShowsText(Others); !waiting.empty())
            UserPrompts().Show(waiting, LangStr(SInfo), TPromptIcon::Information);
    };
    // The newest show on offer comes back first; the others wait for later
    // starts, and nothing this run writes goes over them.
    if (!kept.empty() && TKeptShow::ChangedAt(kept.front()) > TKeptShow::ChangedAt(name)) {
        if (!ConfirmDiscard())
            return false;
        for (const std::string& k : kept) {
            // Another run starting beside this one may have taken it.
            if (!FKept.Take(k))
                continue;
            // Unread, nothing older comes back in its place.
            if (!FKept.Read([this](const std::string& Path, TQXLoadResult& R) { return OpenProject(Path, &R); }))
                return false;
            FRestoredUnsaved = true;
            // The backup in the slots, which this run holds now, becomes a
            // kept show too: a second start brings it back as it does the
            // others, rather than wait for this run to end.
            if (!name.empty())
                SetAsideUnseenBackup();
            tellOthers(TKeptShow::OnOffer(FBackupFolder, KeptBackupPrefix).size());
            return true;
        }
    }
    if (name.empty())
        return false;
    // Declined, the backup stays on offer for the next start.
    const bool asked = FileExists(name);
    if (asked && !ConfirmDiscard())
        return false;
    // Until a backup is brought back this run holds none: a run that ends
    // unasked while it tells why one cannot be read, or while it offers the
    // older, leaves them on offer for the next start.
    const auto broughtBack = [this] {
        FHoldsBackup = true;
        // The restored show is on disk only in this backup: it stays on offer
        // until it is saved or let go.
        FRestoredUnsaved = true;
    };
    // Read with the user's say where the file is not to blame.
    const auto read = [this](const std::string& Name) {
        return ReadShowOnOffer([&](TQXLoadResult& R) { return OpenProject(Name, &R); });
    };
    // A file gone is passed over as one set aside is.
    const TOfferedRead newest = FileExists(name) ? read(name) : TOfferedRead::Damaged;
    if (newest == TOfferedRead::Opened) {
        broughtBack();
        tellOthers(kept.size());
        return true;
    }
    // Not read now for no fault of its own: it stays in its slot with its
    // flags, this run holds no backup, and the older one is not offered in
    // its place. The next start offers it again (or, once this run backs up,
    // as a kept show).
    if (newest == TOfferedRead::KeptOnOffer)
        return false;
    // Its own bytes refused, and the user told why: the file stays for
    // whoever can read it, under a name no backup goes over and the restore
    // offers no more.
    const auto setAsideUnread = [this](const std::string& Name) {
        RenameKeptToOwner(Name, TKeptShow::NewName(FBackupFolder, KeptBackupPrefix) + ".unread");
    };
    if (FileExists(name))
        setAsideUnread(name);
    // The newest is out of the slots. An older good backup in the other one
    // is offered in its place: brought back, it stays on offer as a restored
    // backup does, and this run's first backup goes into the slot the newest
    // left, so that one is good before any goes over the older; not now, it
    // waits out of the slots for the next start, where no backup goes over it.
    s.SetDataBuckFileBit(BackupValidBit(second), false);
    const std::string older = FBackupFolder + (second ? "0.zur" : "1.zur");
    if (s.GetDataBuckFileBit(BackupValidBit(!second)) && FileExists(older)) {
        const QDateTime made = QDateTime::fromMSecsSinceEpoch(TKeptShow::ChangedAt(older) / 1000000);
        const std::string offer = Format(LangStr(SOlderBackupOffer), {made.toString("yyyy-MM-dd hh:mm").toStdString()});
        if (UserPrompts().MessageBox(offer, LangStr(SInfo), TPromptButtons::YesNo, TPromptIcon::Question) ==
                TPromptAnswer::Yes &&
            (asked || ConfirmDiscard())) {
            FBackupToggle = second;
            const TOfferedRead olderRead = read(older);
            if (olderRead == TOfferedRead::Opened) {
                broughtBack();
                tellOthers(kept.size());
                return true;
            }
            // Left in its slot, the one that counts now, for the next start.
            if (olderRead == TOfferedRead::KeptOnOffer) {
                FBackupToggle = !second;
                return false;
            }
            setAsideUnread(older);
        } else {
            RenameKeptToOwner(older, TKeptShow::NewName(FBackupFolder, KeptBackupPrefix));
        }
    }
    tellOthers(kept.size());
    // Nothing that could be brought back: nothing to offer again. The show
    // before the restore is still in place; as the start or its file holds it
    // it needs no backup, which the next start would bring back for nothing.
    FHoldsBackup = true;
    ClearBackupFlags();
    if (!ShowModified())
        MarkShowSaved();
    return true;
}

bool TProjectSession::SetAsideUnseenBackup()
{
    TSettings& s = Settings();
    if (FHoldsBackup || !s.GetDataBuckFileBit(0))
        return true;
    // The one the restore would take, and the older good one the other slot
    // holds beside it: that one is what is left when the newest cannot be
    // read, so it waits too. The rename keeps its time: among the shows on
    // offer each stays where it was, the newest first.
    const bool offeredSecond = OfferedSlotIsSecond();
    bool moved = false;
    for (const bool second : {offeredSecond, !offeredSecond}) {
        const std::string slot = FBackupFolder + (second ? "1.zur" : "0.zur");
        if ((second != offeredSecond && !s.GetDataBuckFileBit(BackupValidBit(second))) || !FileExists(slot))
            continue;
        if (RenameKeptToOwner(slot, TKeptShow::NewName(FBackupFolder, KeptBackupPrefix)) != 0)
            return false;
        moved = true;
    }
    // Flags that name no file are left to the slot choice, as before.
    if (moved) {
        ClearBackupBits();
        FBackupToggle = false;
    }
    return true;
}

bool TProjectSession::FitsBackup(const TFrameDataLayers& Layers)
{
    int64_t total = 0;
    for (int i = 0; i < Layers.Count(); ++i)
        if (const TFrameDataLayer* l = Layers.GetLayer(i))
            total += l->GetCompressedSize();
    return total <= BackupSizeLimit;
}

bool TProjectSession::BackupPending() { return Fingerprint() != FShared->BackedUp; }

bool TProjectSession::BackupRunning() const { return FBackupThread && !FBackupThread->Finished(); }

void TProjectSession::ReapBackup()
{
    if (FBackupThread && FBackupThread->Finished()) {
        FBackupThread.reset();
        FJob.reset();
    }
}

void TProjectSession::CancelBackup()
{
    if (!FBackupThread)
        return;
    FShared->Cancel = true;
    FBackupThread->WaitFor();
    FBackupThread.reset();
    FJob.reset();
    FShared->Cancel = false;
}

std::unique_ptr<TProjectSession::TBackupJob> TProjectSession::PrepareBackupJob(bool KeepAside, std::string* Why)
{
    // Frames whose stored bytes are lost make no backup: the last good one
    // stays on offer.
    const auto lost = FindLostFrames(FEditors.GeneratorLayers());
    if (!lost.empty()) {
        if (Why != nullptr)
            *Why = LostFramesMessage(lost).Text();
        return nullptr;
    }
    const bool inSlots = TakeBackupSlots() && SetAsideUnseenBackup();
    if (!inSlots && !KeepAside)
        return nullptr;
    TSettings& settings = Settings();
    // A kept show of its own sets no flag: 0.
    int32_t bit = 0;
    bool second = FBackupToggle;
    if (inSlots) {
        // The slot that alone holds a good backup (after a backup that failed
        // or was cut short) is never the one given up for the next: the other
        // slot takes it.
        if (settings.GetDataBuckFileBit(BackupValidBit(second)) &&
            !settings.GetDataBuckFileBit(BackupValidBit(!second)))
            second = !second;
        bit = BackupValidBit(second);
        settings.SetDataBuckFileBit(bit, false);
    }
    if (settings.GetDataBuckFileBit(5))
        return nullptr;
    TFrameDataLayers& layers = FEditors.GeneratorLayers();
    if (!FitsBackup(layers)) {
        if (Why != nullptr)
            *Why = LangStr(SShowTooLargeToKeep);
        return nullptr;
    }

    auto job = std::make_unique<TBackupJob>();
    if (inSlots) {
        FBackupToggle = second;
        job->FileName = GetBackupFileName();
    } else {
        job->FileName = TKeptShow::NewName(FBackupFolder, KeptBackupPrefix);
    }
    job->ValidBit = bit;
    job->Generation = FShared->Generation;
    try {
        // The copy stores the frame being edited; a store that refuses it
        // leaves no backup to write, and the last good one on offer.
        job->Layers.reset(layers.Clone());
    } catch (const std::exception& e) {
        if (Why != nullptr)
            *Why = ExceptionText(e);
        return nullptr;
    }
    {
        TMemoryStream copy;
        FEditors.LayoutWiring().SaveToStream(copy);
        copy.SetPosition(0);
        job->Wiring.LoadFromStream(copy);
    }
    {
        const TWritePlayData play(*this);
        TMemoryStream copy;
        FMovie->PlayData().SaveToStream(copy);
        copy.SetPosition(0);
        job->Movie.PlayData().LoadFromStream(copy);
    }
    job->Movie.FFrameData = job->Layers.get();
    job->Movie.FControllerSet = &job->Wiring;
    return job;
}

void TProjectSession::tmrBuckTimer()
{
    if (FBackupTicks < FBackupTickLimit) {
        ++FBackupTicks;
        return;
    }
    // A long edit that keeps the window painted is in the middle of its
    // work: the backup waits for the next tick.
    if (InMessagePump())
        return;
    FBackupTicks = 0;
    ReapBackup();
    if (FBackupThread)
        return;
    std::string fingerprint = Fingerprint();
    if (fingerprint == FShared->BackedUp)
        return;
    auto job = PrepareBackupJob();
    if (!job)
        return;
    job->Fingerprint = std::move(fingerprint);

    FJob = std::move(job);
    FShared->Cancel = false;
    FBackupThread = CreateMethodThread([this] { BackupThreadProc(); });
    FBackupThread->Start();
    FBackupToggle = !FBackupToggle;
}

bool TProjectSession::BackupNow()
{
    FNotKept.clear();
    // A backup cut short leaves its slot as it was; the slot this one writes
    // is the other, so the last good backup stays whatever happens here.
    CancelBackup();
    // Whether the show changed decides, whatever changed it: a kept show
    // needs none, and one the last good backup holds has it already.
    // One that cannot be looked at counts as changed, and is backed up as far
    // as it can be read.
    std::string fingerprint;
    try {
        fingerprint = Fingerprint();
    } catch (const std::exception&) {
        fingerprint.clear();
    }
    // A show its file holds needs no backup, and one this run wrote of a
    // show changed since back to the file's holds nothing to bring back: the
    // run ends as an orderly close of that show does.
    if (!ModifiedAt(fingerprint)) {
        ClearBackupFlags();
        return false;
    }
    // Backups the user turned off keep nothing, as the user chose.
    if (Settings().GetDataBuckFileBit(5))
        return false;
    // A folder that stands in for the per-user folder goes with the run, and
    // every backup written there with it: the show cannot be kept.
    if (const std::string why = GoesWithTheRun(FBackupFolder); !why.empty()) {
        FNotKept = Format(LangStr(SShowNotKept), {why});
        return false;
    }
    if (fingerprint == FShared->BackedUp)
        return false;
    std::string why;
    auto job = PrepareBackupJob(true, &why);
    if (!job) {
        if (!why.empty())
            FNotKept = Format(LangStr(SShowNotKept), {why});
        return false;
    }
    FJob = std::move(job);
    const int32_t throttle = FTimings.ThrottleMs;
    FTimings.ThrottleMs = 0;
    const bool ok = SaveBackupProject(FJob->FileName);
    FTimings.ThrottleMs = throttle;
    if (ok && FJob->ValidBit != 0) {
        MarkBackupGood(FJob->ValidBit);
        FHoldsBackup = true;
        FBackupToggle = !FBackupToggle;
        FKept.LetGo();
    } else if (ok) {
        // Kept beside the slots: the one this run brought back, if any, is
        // older than this.
        FKept.LetGo();
        FKept.Take(FJob->FileName);
    } else {
        FNotKept = Format(LangStr(SShowNotKept), {FJob->Error});
    }
    if (ok)
        FShared->BackedUp = std::move(fingerprint);
    FJob.reset();
    return ok;
}

bool TProjectSession::SaveBackupProject(const std::string& FileName)
{
    if (!FJob)
        return false;
    TQXFile file;
    file.FShow = &FJob->Movie;
    file.FThrottleMs = FTimings.ThrottleMs;
    file.FBackup = true;
    try {
        file.SaveToFileThrottled(FileName, &FShared->Cancel, TFileReaders::OwnerOnly);
        return true;
    } catch (const std::exception& e) {
        FJob->Error = ExceptionText(e);
        return false;
    }
}

void TProjectSession::BackupThreadProc()
{
    if (!FJob)
        return;
    const bool ok = SaveBackupProject(FJob->FileName);
    std::weak_ptr<TShared> shared = FShared;
    const int32_t bit = FJob->ValidBit;
    const uint32_t generation = FJob->Generation;
    // The session lives while its shared part does: both go on the window
    // thread, where this runs.
    FEditors.PostToWindow([this, shared, ok, bit, generation, fingerprint = FJob->Fingerprint] {
        auto alive = shared.lock();
        // A backup that failed leaves the show to the next tick, and the
        // backup on offer (an earlier run's, maybe) to whoever holds it.
        if (!alive || !ok)
            return;
        if (alive->Generation == generation) {
            MarkBackupGood(bit);
            alive->BackedUp = fingerprint;
            FHoldsBackup = true;
            // A kept show this run brought back is older than this backup.
            FKept.LetGo();
        }
    });
}

}  // namespace glimora
