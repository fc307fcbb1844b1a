// The advanced window's project: its show document, the open and save of
// project files, and the two crash-recovery backups "0.zur" and "1.zur" that a
// worker thread writes in the background and the next start offers again,
// with the shows kept beside them ("backup-*.zur", TKeptShow) where the two
// slots were another run's.
// No widgets: the window forwards its operations here and reaches back to its
// editors through TProjectEditors.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drawing/raster/LampDots.h"
#include "shell/KeptShows.h"
#include "shell/fileMovie.h"

namespace glimora {

class TFrameDataLayer;
class TFrameDataLayers;
class TLEDControlHelper;
class TPlayData;
class TQxMovie;

// When the show's play data has lamps, fills Positions and returns True; the
// window then updates its output range and repaints. Otherwise Positions is
// left alone.
bool ShowMovieLayout(TQxMovie& Movie, TFramePosArray& Positions);

// What the window does for the project: the editors' objects and the steps
// an open takes on them. The window implements it with the real layout editor
// and frame generator; every call but PostToWindow comes on the window thread.
class TProjectEditors {
public:
    virtual ~TProjectEditors() = default;

    // The frame generator's layer stack and the layout editor's wiring model.
    virtual TFrameDataLayers& GeneratorLayers() = 0;
    virtual TLEDControlHelper& LayoutWiring() = 0;
    // The layer the frame generator shows (its active one); nullptr for none.
    virtual TFrameDataLayer* ShownLayer() = 0;

    // The frame generator's preview and the window's playback timer off.
    virtual void StopPlayback() = 0;
    // TFrameCreate.ClearAll. The session then gives back the blocks that no
    // show, history or clipboard holds any more.
    virtual void ResetGenerator() = 0;
    // The layout editor after a load: SetLayoutSize (grid size, no redraw),
    // RebuildOccupancy, SetCurrentPort (none), AfterProjectLoad, ShowSpacing,
    // ApplyModelKind.
    virtual void LayoutLoaded(int32_t GridWidth, int32_t GridHeight) = 0;
    // The frame generator after a load: its active layer the first visible
    // one, SyncActiveLayer, preview off, RebuildLayerTabs, ResetSceneIndex,
    // UpdateFrameCount.
    virtual void GeneratorLoaded() = 0;
    // After the frame positions were filled (ShowMovieLayout): the host's
    // output range and view, then the window: frame scroll range, the layout
    // page, the scene menu, the centred view.
    virtual void WindowLoaded() = 0;
    // The layout editor rebuilds Movie's play data from its ports
    // (TLineFrame.UpdatePlayData, forced, all ports).
    virtual void UpdatePlayData(TQxMovie& Movie) = 0;
    // Runs Task on the window thread later (a queued call); the backup
    // worker calls it from its own thread.
    virtual void PostToWindow(std::function<void()> Task) = 0;
    // A show file that is no project: a player program (OpenPlayerExe) or a
    // pattern file, video document or ".tol" file (TFrameCreate.OpenPatternFile).
    virtual void OpenOtherShowFile(const std::string& FileName, bool PlayerProgram) = 0;
    virtual void BuildSceneMenu() = 0;
    // The show was written to its project file (FProjectFile), whichever
    // question or menu asked for the save.
    virtual void ShowSaved() {}
    // After the block store lost frames: the frame generator's undo steps
    // and clipboard come back from the files that hold them.
    virtual void BringBackHeldFrames() {}
    // After the answer to a loss, which may have taken frames out of the
    // frame generator's scenes: its frame count and the frame it shows.
    virtual void LostFramesAnswered() {}
    // Runs Read, the read of the show file FileName, while the window shows
    // how far it is and lets the user stop it (TOpenProgress); when Read
    // says it has a show to put in place, then Place, which puts it there
    // and can no longer be stopped, with the line still up until the window
    // is ready.
    virtual void ReadShowing(const std::string& FileName, const std::function<bool()>& Read,
                             const std::function<void()>& Place)
    {
        (void)FileName;
        if (Read())
            Place();
    }
};

// A thread that runs one method and is joined by its owner: the destructor
// waits for it.
class TmyThread {
public:
    explicit TmyThread(std::function<void()> Method);
    ~TmyThread();
    TmyThread(const TmyThread&) = delete;
    TmyThread& operator=(const TmyThread&) = delete;

    void Start();
    void WaitFor();
    bool Started() const { return FThread.joinable(); }
    bool Finished() const { return FFinished.load(); }

    std::function<void()> FMethod;

private:
    std::thread FThread;
    std::atomic<bool> FFinished{false};
};

// Created suspended; Start runs it.
std::unique_ptr<TmyThread> CreateMethodThread(std::function<void()> Method);

// The window's timers, so tests can run a whole backup cycle at once.
struct TBackupTimings {
    uint32_t StartDelayMs = 100;     // the host's one-shot start step
    uint32_t TickIntervalMs = 60000;  // tmrBuck
    int32_t ThrottleMs = 100;        // sleep per transfer slice of a backup
    int32_t TickLimit = 15;          // a backup on every (TickLimit + 1)th tick
};

// Load on File; an error it raises comes back as a refusal with its text.
TQXLoadResult RunProjectLoad(const std::function<TQXLoadResult(TQXFile& File)>& Load, TQXFile& File);
// What the user is told of a refused load, in the language in force: why the
// file could not be read, or that its format is wrong.
std::string RefusalText(const TQXLoadResult& Result);
// What the user is told of a load that skipped parts: which ones.
std::string SkippedPartsText(const TQXLoadResult& Result);

// The question before a modified show is dropped, for both editions: Yes
// runs SaveAs and goes on only when it went through, No goes on, Cancel
// stops. Returns whether the caller may go on.
bool AskToSaveFirst(const std::function<bool()>& SaveAs);
// The file dialogs' type of projects, in the language in force; one text in
// both editions.
std::string ProjectFileFilter();

class TProjectSession {
public:
    // Backups larger than this (compressed frames in bytes) are not written.
    static constexpr int64_t BackupSizeLimit = 0xC800000;

    explicit TProjectSession(TProjectEditors& Editors, TBackupTimings Timings = {});
    // Cancels and joins a running backup.
    ~TProjectSession();
    TProjectSession(const TProjectSession&) = delete;
    TProjectSession& operator=(const TProjectSession&) = delete;

    TQxMovie& Movie() { return *FMovie; }
    // The show's frames: the frame generator's layers.
    TFrameDataLayers& Layers() { return FEditors.GeneratorLayers(); }
    const TBackupTimings& Timings() const { return FTimings; }

    // ---- project files
    // Checks the whole file first; a refused file is reported ("文件格式错误")
    // and nothing changes. Parts the file lets the reader skip are named to
    // the user. Returns whether the show was replaced. With Refused, a
    // refusal is handed back there instead of told.
    bool OpenProject(const std::string& FileName, TQXLoadResult* Refused = nullptr);
    // A player program's show: the trailer and the whole container are
    // checked before anything changes; a file that is neither a bare program
    // (nothing happens) nor a player with a show is reported ("文件格式错误").
    // Returns whether the show was replaced.
    bool OpenPlayerExe(const std::string& FileName);
    // The show as a project save prepares it, behind the player program, in
    // FileName (mode 0755). False when it could not be written (reported;
    // nothing is left behind).
    bool ExportPlayerExe(const std::string& FileName, int32_t LanguageID);
    // The open dialog, then a project (recognised by its content first, then
    // by ".zur" in the name), a player program or a pattern file; the scene
    // menu is rebuilt in every case. Returns whether a project was opened.
    // Every kind replaces the frames or the whole show: the window asks about
    // a changed show before the dialog (TLayoutHost::RunReplacingDialog).
    bool OpenShowFile();
    static bool IsProjectFile(const std::string& FileName);
    // False when the file could not be written (reported; flags unchanged).
    // Frames whose stored bytes are lost are named, and the file is left as
    // it was (OfferReplaceLostFrames).
    bool SaveProject(const std::string& FileName);
    // OfferReplaceLostFrames for the frame generator's layers, once its undo
    // steps and clipboard came back from their files.
    bool OfferReplaceLostFrames();
    // The save dialog, then SaveProject; or, with the type "VID", the scene
    // the frame generator shows as a VID document (which leaves the show as
    // modified as it was). ProjectOnly offers the project type alone, for a
    // save that has to keep the whole show. False when cancelled or failed.
    bool SaveProjectAs(bool ProjectOnly = false);
    // The shown scene as a VID document; a scene without frames is refused
    // (reported). False when nothing was written.
    bool SaveShownScene(const std::string& FileName);
    // The file the show was last opened from (a project or a player
    // program) or saved to; empty before either.
    const std::string& ProjectFile() const { return FProjectFile; }
    // The question before the show is dropped (new layout, open, a backup's
    // restore, close), put only when the show was modified (AskToSaveFirst
    // with SaveProjectAs). Returns whether the caller may go on; a running
    // backup is stopped when it goes on.
    bool ConfirmDiscard();
    // The show differs from what was last opened, saved or started empty,
    // or is a restored backup that no project file holds yet.
    bool ShowModified();
    // What the show holds now counts as kept (after an open, a save, the
    // window's start).
    void MarkShowSaved();
    // The project file named on the command line: after the save question,
    // as the menu's open.
    bool OpenProjectAsked(const std::string& FileName);

    // ---- backups
    // The newest show on offer, opened at the start (after the save question
    // of a changed show): the backup in the slots, when no other run holds
    // them, or a kept show no live run holds. False when none is on offer or
    // the question was cancelled. What it brings back stays on offer until it
    // is saved or let go (a kept one also until this run's own backup went
    // through); this run's backups go into the other slot. The user is told
    // how many more wait for later starts.
    bool RestoreBackupProject();
    // The worker's write of the snapshot the tick prepared; False when it
    // failed or was cancelled (the file then stays as it was).
    bool SaveBackupProject(const std::string& FileName);
    void BackupThreadProc();
    std::string GetBackupFileName() const;
    // Whether the compressed frames of Layers total at most BackupSizeLimit.
    static bool FitsBackup(const TFrameDataLayers& Layers);
    void tmrBuckTimer();
    // The show the backup on offer holds was saved or let go: nothing is
    // offered at the next start. Leaves a backup this run does not hold.
    void ClearBackupFlags();
    // Stops a running backup (its file stays as it was) and joins the worker.
    void CancelBackup();
    // For a run that ends unasked (a termination signal, a lost display):
    // the show of the moment written at once into the backup slot that does
    // not hold the last good backup, or into a kept show of its own where
    // another run holds the slots, within the size limit and unless the user
    // turned backups off. True when one was written. A changed show it could
    // not keep leaves the reason in FNotKept.
    bool BackupNow();
    // Why the last BackupNow could not keep the changed show, in the language
    // in force; empty when it was kept or needed no keeping.
    std::string FNotKept;
    bool BackupRunning() const;
    // Whether the show differs from the one the last backup that went
    // through holds (or, since, an open or save kept).
    bool BackupPending();

    // Where "0.zur" and "1.zur" live: the per-user folder.
    std::string FBackupFolder;

    // ---- state the window shows
    TFramePosArray FFramePositions;
    int32_t FCanvasWidth = 0;
    int32_t FCanvasHeight = 0;
    std::string FProjectFile;
    bool FBackupToggle = false;
    bool FBackupRestored = false;
    // The backup flags describe this run's show: it brought a backup back or
    // wrote one. Only then may a save or a let-go show clear them.
    bool FHoldsBackup = false;
    int32_t FBackupTicks = 0;
    int32_t FBackupTickLimit;

    // The show document refers to the editors' frames and wiring, as every
    // writer of the show expects.
    void PointMovieAtEditors();

private:
    struct TBackupJob;
    struct TShared;

    // While it lives the show holds play data of its own for a write: a copy
    // of the window's refitted to the wiring model's grid and rebuilt by the
    // layout editor from every port. The window's own, which the output
    // preview paints through the frame positions built on it, is set aside
    // and comes back when it goes, whatever the write did.
    class TWritePlayData;
    // Reads a container with Load once, held aside, and then into the editors.
    bool OpenContainer(const std::string& FileName, const std::function<TQXLoadResult(TQXFile& File)>& Load,
                       TQXLoadResult* Refused = nullptr);
    void ReportSkipped(const TQXLoadResult& Result);
    void ReapBackup();
    // The copy of the show a backup writes, taken on the window thread; nil
    // when the show is too large or backups are off, or when the slots are
    // another run's and KeepAside is false. With KeepAside, a run that cannot
    // have the slots writes a kept show of its own. Clears the slot's bit.
    // Why, where given, says why no job was made when that keeps a changed show from being kept.
    std::unique_ptr<TBackupJob> PrepareBackupJob(bool KeepAside = false, std::string* Why = nullptr);
    // Which slot the restore takes from the flags: the second ("1.zur") or not.
    static bool OfferedSlotIsSecond();
    // A backup on offer in the slots that this run neither wrote nor brought
    // back holds a show the user has not seen: before this run's backups take
    // the slots it becomes a kept show of its own, still on offer. False when
    // it could not be moved.
    bool SetAsideUnseenBackup();

    TProjectEditors& FEditors;
    TBackupTimings FTimings;
    std::unique_ptr<TQxMovie> FMovie;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TBackupJob> FJob;
    std::unique_ptr<TmyThread> FBackupThread;
    std::string FSavedFingerprint;
    // The digest of what a project save writes (ShowFingerprint).
    std::string Fingerprint();
    // ShowModified for a show whose Fingerprint is Now.
    bool ModifiedAt(const std::string& Now) const;

    // A restored backup is held by no project file until it is saved.
    bool FRestoredUnsaved = false;

    // Whether this run holds the two backup slots, taken at its first restore
    // or backup and kept until it ends: another run of the same user at the
    // same time neither writes over this run's backups nor takes or lets go
    // of the one on offer, and this run does the same for it.
    bool TakeBackupSlots();
    // The per-user folder, locked while this run holds the slots; -1 before.
    int FSlotsLock = -1;
    // The kept show this run brought back, or kept at its unasked end.
    TKeptShow FKept;
};

}  // namespace glimora
