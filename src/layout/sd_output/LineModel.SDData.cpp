// The layout editor's SD-card writers: which frames go into which files,
// with which head, rendered by the chip renderer one frame index at a time
// for every controller.
#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/resource.h>

#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/files/ConfigFile.h"
#include "layout/sd_output/DeflatePool.h"
#include "layout/sd_output/GzipWriter.h"
#include "layout/editor/LineModel.h"
#include "layout/files/LineModelFiles.h"
#include "layout/sd_output/SDOutput.Files.h"
#include "layout/sd_output/SDOutput.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/BusyScope.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

// Bytes a controller's records are gathered into before its lane takes them,
// and the most the lanes may have waiting.
constexpr size_t LaneChunk = size_t(256) << 10;
constexpr size_t LaneBacklog = size_t(16) << 20;
// Descriptors the program keeps for itself beside the output's files.
constexpr int64_t DescriptorReserve = 32;

// Collects one controller's records for the pool.
class TRecordSink : public TStream {
public:
    std::vector<uint8_t> Data;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        const auto* p = static_cast<const uint8_t*>(Buffer);
        Data.insert(Data.end(), p, p + Count);
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return int64_t(Data.size()); }
};

// One controller's file of a scene: its records gather in Sink, then go
// through the 8 KiB writer or the gzip member onto the file.
struct TOutputLane {
    TSDTempFile& File;
    TRecordSink Sink;
    std::unique_ptr<TBufferedWriter> Plain;
    std::unique_ptr<TGzipWriter> Packed;

    TOutputLane(TSDTempFile& AFile, bool Compress, const std::string& StoredName, uint32_t Stamp) : File(AFile)
    {
        if (Compress)
            Packed = std::make_unique<TGzipWriter>(File, StoredName, Stamp);
        else
            Plain = std::make_unique<TBufferedWriter>(&File, 8192);
    }

    void Put(const std::vector<uint8_t>& Chunk, bool Last)
    {
        if (Packed) {
            Packed->Write(Chunk.data(), Chunk.size());
            if (Last)
                Packed->Finish();
        } else {
            Plain->WriteBuffer(Chunk.data(), int64_t(Chunk.size()));
            if (Last)
                Plain->Flush();
        }
        // Closed scene by scene, so a show of many scenes never holds more
        // than one scene's files open.
        if (Last)
            File.Close();
    }

    // Chunks go back and forth between the renderer and the lane instead of
    // being allocated afresh: fresh pages for every chunk cost more than the
    // copy into them.
    std::vector<uint8_t> TakeSpare()
    {
        std::lock_guard<std::mutex> lock(FSpareLock);
        if (FSpares.empty())
            return {};
        std::vector<uint8_t> v = std::move(FSpares.back());
        FSpares.pop_back();
        return v;
    }
    void GiveBack(std::vector<uint8_t>&& Chunk)
    {
        Chunk.clear();
        std::lock_guard<std::mutex> lock(FSpareLock);
        FSpares.push_back(std::move(Chunk));
    }

private:
    std::mutex FSpareLock;
    std::vector<std::vector<uint8_t>> FSpares;
};

// The renderer goes back to its default settings whatever happens to the scene.
class TRendererScope {
public:
    TRendererScope(TZqLEDChipTool& Tool, TLEDControlHelper& Model) : FTool(Tool), FModel(Model) {}
    ~TRendererScope() { FTool.Reset(FModel); }
    TRendererScope(const TRendererScope&) = delete;
    TRendererScope& operator=(const TRendererScope&) = delete;

private:
    TZqLEDChipTool& FTool;
    TLEDControlHelper& FModel;
};

int64_t OpenDescriptors()
{
    int64_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        ::closedir(d);
    }
    return n;
}

std::string LessExtension(const std::string& FileName)
{
    return FileName.size() > 4 ? FileName.substr(0, FileName.size() - 4) : std::string();
}

// Ends an output at a question before anything is written: Cancel (the
// dialog stays to change the folder) and No about the user's own files.
struct TOutputCancelled {};
struct TOutputDeclined {};

// Paths under Dir as the question lists them, one a line.
std::string ListUnder(const std::string& Dir, const std::vector<std::string>& Paths)
{
    const std::string root = IncludeTrailingPathDelimiter(Dir);
    std::string list;
    for (const std::string& path : Paths)
        list += (list.empty() ? "" : "\n") + (path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path);
    return list;
}

TPromptAnswer AskAboutFiles(TSDOutputFiles& Files, const std::string& Question, const std::string& List)
{
    if (Files.OnBusy)
        Files.OnBusy(false);
    const TPromptAnswer answer = UserPrompts().MessageBoxWithDetails(Question, List, LangStr(SInfo),
                                                                     TPromptButtons::YesNoCancel, TPromptIcon::Question);
    if (Files.OnBusy)
        Files.OnBusy(true);
    return answer;
}

// Every folder of Paths, with Dir.
std::vector<std::string> FoldersOf(const std::string& Dir, const std::vector<std::string>& Paths)
{
    std::vector<std::string> folders{Dir};
    for (const std::string& path : Paths)
        if (std::find(folders.begin(), folders.end(), ExtractFilePath(path)) == folders.end())
            folders.push_back(ExtractFilePath(path));
    return folders;
}

// Before anything is written, what the card's folder holds at the names
// the writers gave (TSDOutputFiles::Expect) is weighed: a file an earlier
// output is proven to have written there is replaced, as that output's;
// any other is the user's, and all of them are named in one question:
// Yes replaces them, No and Cancel end the output with the folder as it
// was. Then what an earlier output left that this one would not replace
// goes with it, when the user agrees: kept, the card would mix two shows.
// That question names every file an answer of Yes removes, and offers to
// end the output instead.
void AskBeforeWriting(TSDOutputFiles& Files, const std::string& Dir)
{
    const TEarlierCard earlier = FindEarlierCard(Files, Dir);
    Files.RefuseBlockedFolders();
    std::vector<std::string> users;
    for (const std::string& path : Files.Present(Files.ExpectedNames()))
        if (!std::binary_search(earlier.Replaced.begin(), earlier.Replaced.end(), path))
            users.push_back(path);
    Files.MayReplace(earlier.Replaced);
    if (!users.empty()) {
        // A card that would refuse the output anyway is refused before the
        // user is asked anything about it.
        Files.RefuseUnwritable(FoldersOf(Dir, users));
        Files.RefuseOthersInSharedFolders(users);
        const std::string question =
            users.size() == 1
                ? Format(QCoreApplication::translate(
                             "glimora::TLineFrame",
                             "“%s”中已有1个同名的文件，它不是先前输出的文件，这次的输出会替换它。是否替换?")
                             .toStdString(),
                         {Dir})
                : Format(QCoreApplication::translate(
                             "glimora::TLineFrame",
                             "“%s”中已有%d个同名的文件，它们不是先前输出的文件，这次的输出会替换它们。是否替换?")
                             .toStdString(),
                         {Dir, int64_t(users.size())});
        const TPromptAnswer answer = AskAboutFiles(Files, question, ListUnder(Dir, users));
        if (answer == TPromptAnswer::Cancel)
            throw TOutputCancelled{};
        if (answer != TPromptAnswer::Yes)
            throw TOutputDeclined{};
        Files.MayReplace(users);
    }

    // The folders a killed output's note names go with the earlier card
    // they were part of, only when the user agrees to that; with no file of
    // an earlier card back in the card, nothing is left to ask about them.
    // What the question names is what goes: a file that takes one's name
    // meanwhile stays, and the output with it.
    Files.Present({earlier.Files.begin(), earlier.Files.end()});
    if (earlier.Files.empty()) {
        Files.RemoveAtCommit({}, Files.NotedFolders());
        return;
    }
    std::vector<std::string> folders = earlier.Folders;
    folders.insert(folders.end(), Files.NotedFolders().begin(), Files.NotedFolders().end());
    Files.RefuseUnwritable(FoldersOf(Dir, earlier.Files));
    const std::string question = earlier.Files.size() == 1
                                     ? Format(LangStr(SEarlierCardFile), {Dir})
                                     : Format(LangStr(SEarlierCardFiles), {Dir, int64_t(earlier.Files.size())});
    const TPromptAnswer answer = AskAboutFiles(Files, question, ListUnder(Dir, earlier.Files));
    if (answer == TPromptAnswer::Cancel)
        throw TOutputCancelled{};
    if (answer == TPromptAnswer::Yes)
        Files.RemoveAtCommit(earlier.Files, folders);
}

void ShowFailure(const std::exception& Error)
{
    const std::string text = QCoreApplication::translate("glimora::TLineFrame", "SD卡数据保存失败：%s").toStdString();
    UserPrompts().MessageBox(Format(text, {ExceptionText(Error)}), LangStr(SError), TPromptButtons::Ok,
                             TPromptIcon::Error);
}

// The files of one output, then its configuration files; everything or nothing.
TSDResult RunOutput(TLEDControlHelper& Model, const TSDOutputEnv& Env,
                    const std::function<void(TSDOutputFiles& Files)>& Write)
{
    try {
        TBusyScope busy(Env.OnBusy);
        ResetMessagePump();
        TSDOutputFiles files;
        files.OnBusy = Env.OnBusy;
        try {
            Write(files);
        } catch (...) {
            Model.ClearBuffers();
            throw;
        }
        files.Commit();
        return TSDResult::Written;
    } catch (const TOutputCancelled&) {
        return TSDResult::Refused;
    } catch (const TOutputDeclined&) {
        return TSDResult::Declined;
    } catch (const Exception& e) {
        ShowFailure(e);
        return TSDResult::Failed;
    }
}

}  // namespace

// ---------------------------------------------------------------- pieces

void RefuseEmptyOutput(int64_t Frames)
{
    // Data files of no frames and the configuration beside them would make
    // a card that looks done and plays nothing.
    if (Frames <= 0)
        throw EWriteError(SNoFramesToWrite, "The show has no frames to write");
}

std::vector<std::string> ConfigFinalNames(TLEDControlHelper& Model, const std::string& FileName)
{
    return ConfigFileNames(LessExtension(FileName) + ".cfg", Model, false);
}

bool EnsureDescriptors(int32_t Files, std::string& Error)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    const int64_t need = OpenDescriptors() + Files + DescriptorReserve;
    auto fits = [&](rlim_t Value) { return Value == RLIM_INFINITY || need <= int64_t(Value); };
    if (fits(limit.rlim_cur))
        return true;
    if (fits(limit.rlim_max)) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return true;
    }
    const QString text =
        QCoreApplication::translate("glimora::TLineFrame", "控制器太多：要同时打开%d个文件，系统只允许%d个");
    Error = Format(text.toStdString(), {need, int64_t(limit.rlim_max)});
    return false;
}

std::string ControllerFolder(const std::string& Dir, int32_t Index, int32_t Count)
{
    return Count == 1 ? Dir : Dir + PadIndex(Index + 1, Count) + "/";
}

std::string SceneFileName(const std::string& Folder, const std::string& Base, int32_t Scene, int32_t Scenes)
{
    return Scenes == 1 ? Folder + Base + ".dat" : Folder + IntToStr(Scene + 1) + ".dat";
}

bool ShapeType33(const TLEDControlHelper& Model)
{
    return Model.ControllerCount() > 0 && Model.Controllers(0)->FControlType == 33;
}

std::vector<std::string> ControllerSubfolders(const TSDCardShape& Shape)
{
    if (Shape.Type33 && !Shape.Compress && !Shape.Simple)
        return {"APP/", "ENCODE/", "VIDEO/"};
    return {};
}

std::string SDDataFileName(const std::string& FileName, const TSDCardShape& Shape, int32_t C, int32_t S)
{
    if (Shape.Simple)
        return Shape.Controllers == 1 ? FileName
                                      : Format("%s_%s.dat", {LessExtension(FileName), PadIndex(C + 1, Shape.Controllers)});
    // The plain form of type 33 keeps its data in the controller's VIDEO folder.
    const bool video = Shape.Type33 && !Shape.Compress;
    const std::string folder = ControllerFolder(ExtractFilePath(FileName), C, Shape.Controllers) + (video ? "VIDEO/" : "");
    const std::string name = SceneFileName(folder, FileBaseName(FileName), S, Shape.Scenes);
    return Shape.Compress ? LessExtension(name) + ".zip" : name;
}

std::string SDUpdateFileName(const std::string& FileName, const TSDCardShape& Shape, int32_t C)
{
    if (!Shape.Type33 || Shape.Compress || Shape.Simple)
        return std::string();
    return ControllerFolder(ExtractFilePath(FileName), C, Shape.Controllers) + "update.ini";
}

void WriteRova25Head(TStream& Stream, int32_t Frames, int32_t Ports)
{
    uint8_t head[Rova25HeadSize] = {};
    const uint32_t n = uint32_t(Frames);
    head[0] = uint8_t(n >> 24);
    head[1] = uint8_t(n >> 16);
    head[2] = uint8_t(n >> 8);
    head[3] = uint8_t(n);
    const uint16_t p = uint16_t(Ports * 2);
    head[4] = uint8_t(p >> 8);
    head[5] = uint8_t(p);
    Stream.WriteBuffer(head, sizeof head);
}

void WriteSDDataTree(TLEDControlHelper& Model, TFrameDataLayers* Layers, const std::string& FileName, uint32_t Gamma,
                     int32_t StartBrightness, int32_t FadeFrames, bool Rova25Head, bool Compress,
                     TSDOutputFiles& Files, uint32_t Stamp, int32_t Workers)
{
    TFrameDataLayer* first = Layers != nullptr && Layers->Count() > 0 ? Layers->GetLayer(0) : nullptr;
    int64_t total = 0;
    for (int32_t s = 0; first != nullptr && s < first->Count(); ++s)
        total += Layers->MaxSectionFrameCount(s);
    RefuseEmptyOutput(total);
    const std::string dir = ExtractFilePath(FileName);
    const std::string base = FileBaseName(FileName);
    const int32_t count = Model.ControllerCount();
    const int32_t scenes = first->Count();
    const TSDCardShape shape{count, ShapeType33(Model), Compress, scenes, false};
    auto dataName = [&](int32_t c, int32_t s) { return SDDataFileName(FileName, shape, c, s); };
    // A name taken by a folder would fail the output at its end: it is
    // refused before anything is written.
    for (int32_t c = 0; c < count; ++c) {
        const std::string update = SDUpdateFileName(FileName, shape, c);
        if (!update.empty())
            Files.Expect(update);
        for (int32_t s = 0; s < scenes; ++s)
            Files.Expect(dataName(c, s));
    }
    AskBeforeWriting(Files, dir);
    Files.ClearLeftovers();

    Files.MakeFolder(dir);
    for (int32_t c = 0; c < count; ++c) {
        const std::string folder = ControllerFolder(dir, c, count);
        Files.MakeFolder(folder);
        for (const std::string& sub : ControllerSubfolders(shape))
            Files.MakeFolder(folder + sub);
        const std::string update = SDUpdateFileName(FileName, shape, c);
        if (!update.empty())
            Files.CreateFile(update).Close();
    }

    const bool alignOff = !Settings().GetSculptAlign();
    for (int32_t s = 0; s < scenes; ++s) {
        const int32_t frames = Layers->MaxSectionFrameCount(s);
        std::vector<std::unique_ptr<TChipSection>> views;
        TSectionArray sections;
        int32_t white = 0;
        for (int i = 0; i < Layers->Count(); ++i) {
            TFrameDataLayer* layer = Layers->GetLayer(i);
            if (layer == nullptr)
                continue;
            if (layer->PixelType == ptRGBW)
                white = layer->WhitePosition();
            views.emplace_back(layer->CreateChipSection(s, frames));
            views.back()->PixelType = TPixelRGBType(layer->PixelType);
            views.back()->Owner = layer;
            sections.push_back(views.back().get());
        }

        // One lane a controller: the window thread renders each frame index
        // for every controller, the lanes write (plain) or pack and write
        // (gzip) each controller's records in order and make the file durable.
        std::vector<std::unique_ptr<TOutputLane>> lanes;
        for (int32_t c = 0; c < count; ++c) {
            TSDTempFile& file = Files.CreateFile(dataName(c, s));
            const std::string stored = Compress ? GzipStoredName(ExtractFileName(SceneFileName("", base, s, scenes))) : "";
            lanes.push_back(std::make_unique<TOutputLane>(file, Compress, stored, Stamp));
            if (Rova25Head && !Compress) {
                const TComList* ports = Model.Controllers(c)->GetComs();
                WriteRova25Head(lanes.back()->Sink, frames, ports != nullptr ? int32_t(ports->size()) : 0);
            }
            if (white > 0)
                Model.Controllers(c)->SetPortMode(white);
        }

        TZqLEDChipTool tool;
        TRendererScope reset(tool, Model);
        tool.FExactSampling = alignOff;
        tool.Prepare(Model, sections);
        tool.SetCurveBytes(Gamma);
        tool.SetFade(FadeFrames, frames, StartBrightness);

        TDeflatePool pool(Workers > 0 ? Workers : TDeflatePool::DefaultWorkers(count), count, LaneBacklog);
        auto hand = [&](int32_t c, bool Last) {
            TOutputLane* lane = lanes[size_t(c)].get();
            std::vector<uint8_t> chunk = lane->TakeSpare();
            chunk.swap(lane->Sink.Data);
            const size_t weight = chunk.size();
            pool.Submit(c, weight, [lane, Last, chunk = std::move(chunk)]() mutable {
                lane->Put(chunk, Last);
                lane->GiveBack(std::move(chunk));
            });
        };
        for (int32_t f = 0; f < frames; ++f) {
            for (int32_t c = 0; c < count; ++c) {
                tool.RenderFrame(Model.Controllers(c), lanes[size_t(c)]->Sink, f);
                if (lanes[size_t(c)]->Sink.Data.size() >= LaneChunk)
                    hand(c, false);
            }
            PumpMessages();
        }
        for (int32_t c = 0; c < count; ++c)
            hand(c, true);
        pool.Wait();
    }
}

void WriteConfigFiles(TLineModel& Line, TLEDControlHelper& Model, const std::string& FileName, bool Compressed,
                      TSDOutputFiles& Files)
{
    // Written like the data files, in the folders the output holds: each
    // is its controller's block and the layout part all of them share.
    const std::vector<std::string> names = ConfigFinalNames(Model, FileName);
    TMemoryStream part;
    WriteLayoutPart(Line, part, Model, Compressed);
    for (size_t i = 0; i < names.size(); ++i) {
        Files.MakeFolder(ExtractFilePath(names[i]));
        TSDTempFile& file = Files.CreateFile(names[i]);
        WriteControllerBlock(file, *Model.Controllers(int32_t(i)));
        file.WriteBuffer(part.Memory(), part.Size());
        file.Close();
    }
}

void WriteControllerData(TLEDControl& Controller, const std::string& FileName, TFrameDataLayer& Layer,
                         TSDOutputFiles& Files)
{
    TSDTempFile& file = Files.CreateFile(FileName);
    {
        TBufferedWriter writer(&file, 8192);
        TZqLEDChipTool tool;
        tool.FFrameSource = Layer.GetCurrentSection();
        tool.FController = &Controller;
        tool.BindController(writer);
        writer.Flush();
    }
    file.Close();
}

// --------------------------------------------------------------- writers

TSDResult WriteSDData(TLineModel& Line, TLEDControlHelper& Model, const std::string& FileName, bool EncryptConfig,
                      bool Compress, bool Rova25Head, int32_t FadeFrames, int32_t StartBrightness, uint32_t Gamma,
                      const TSDOutputEnv& Env)
{
    if (Model.Coms().empty())
        return TSDResult::Refused;
    TFrameDataLayers* layers = Line.FMovie != nullptr ? Line.FMovie->FFrameData : nullptr;
    const TPortExcess excess = FindPortExcess(Model, layers);
    if (excess.Port > 0 &&
        UserPrompts().MessageBox(Format(LangStr(SFengKongCountError), {excess.Port, excess.Limit}),
                                 LangStr(SWarning), TPromptButtons::OkCancel,
                                 TPromptIcon::Warning) == TPromptAnswer::Ok)
        return TSDResult::Refused;
    std::string error;
    // Each controller's file of a scene is open at once, and its folder and
    // their sub-folders are held for the whole output.
    const TSDCardShape shape{Model.ControllerCount(), ShapeType33(Model), Compress, 1, false};
    if (!EnsureDescriptors(Model.ControllerCount() * int32_t(2 + ControllerSubfolders(shape).size()), error)) {
        UserPrompts().MessageBox(error, LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
        return TSDResult::Refused;
    }
    const uint32_t stamp = Env.Clock ? Env.Clock() : uint32_t(std::time(nullptr));
    return RunOutput(Model, Env, [&](TSDOutputFiles& Files) {
        for (const std::string& name : ConfigFinalNames(Model, FileName))
            Files.Expect(name);
        // Frames the block store lost are named before anything is written,
        // and so are those a read finds lost on the way.
        if (layers != nullptr)
            RaiseIfFramesLost(*layers);
        try {
            WriteSDDataTree(Model, layers, FileName, Gamma, StartBrightness, FadeFrames, Rova25Head, Compress, Files,
                            stamp, Env.Workers);
        } catch (const EBlockLost&) {
            if (layers != nullptr)
                RaiseIfFramesLost(*layers);
            throw;
        }
        Model.ClearBuffers();
        WriteConfigFiles(Line, Model, FileName, EncryptConfig, Files);
    });
}

TSDResult WriteSDDataSimple(TLineModel& Line, TLEDControlHelper& Model, TFrameDataLayer& Layer,
                            const std::string& FileName, const TIntegerArray& /*PinMap*/, const TSDOutputEnv& Env)
{
    if (Model.Coms().empty())
        return TSDResult::Refused;
    const TPortExcess excess = FindPortExcessSimple(Model);
    if (excess.Port > 0) {
        UserPrompts().MessageBox(Format(LangStr(SFengKongCountError), {excess.Port, excess.Limit}), LangStr(SWarning),
                                 TPromptButtons::OkCancel, TPromptIcon::Warning);
        return TSDResult::Refused;
    }
    // The configurations' folders are held for the whole output; the data
    // files are written one at a time.
    std::string error;
    if (!EnsureDescriptors(Model.ControllerCount() + 1, error)) {
        UserPrompts().MessageBox(error, LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
        return TSDResult::Refused;
    }
    return RunOutput(Model, Env, [&](TSDOutputFiles& Files) {
        const TSection* frames = Layer.GetCurrentSection();
        RefuseEmptyOutput(frames != nullptr ? frames->Count() : 0);
        RaiseIfFramesLost(Layer);
        for (TCom* port : Model.Coms()) {
            port->FCurveGamma = 10;
            port->FCurveLow = 0;
            port->FCurveHigh = 255;
        }
        const int32_t count = Model.ControllerCount();
        std::vector<std::string> names = ConfigFinalNames(Model, FileName);
        const TSDCardShape shape{count, ShapeType33(Model), false, 1, true};
        for (int32_t c = 0; c < count; ++c)
            names.push_back(SDDataFileName(FileName, shape, c, 0));
        for (const std::string& name : names)
            Files.Expect(name);
        AskBeforeWriting(Files, ExtractFilePath(FileName));
        Files.ClearLeftovers();
        Files.MakeFolder(ExtractFilePath(FileName));
        try {
            for (int32_t c = 0; c < count; ++c) {
                WriteControllerData(*Model.Controllers(c), names[names.size() - size_t(count) + size_t(c)], Layer,
                                    Files);
                PumpMessages();
            }
        } catch (const EBlockLost&) {
            RaiseIfFramesLost(Layer);
            throw;
        }
        Model.ClearBuffers();
        WriteConfigFiles(Line, Model, FileName, false, Files);
    });
}

}  // namespace glimora
