// The layout editor's SD-card writers: which frames go into which files,
// with which head, rendered by the chip renderer one frame index at a time
// for every controller.
#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <sys/resource.h>

#include "data/StreamDecorators.h"
#include "drawing/QxMovieUnit.h"
#include "layout/ConfigFile.h"
#include "layout/DeflatePool.h"
#include "layout/GzipWriter.h"
#include "layout/LineModel.h"
#include "layout/LineModelFiles.h"
#include "layout/SDOutput.Files.h"
#include "layout/SDOutput.h"
#include "layout/SDOutput.Tree.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

// Looks texts up under the line frame's translation context.
std::string Tr(const char* Text) { return QCoreApplication::translate("glimora::TLineFrame", Text).toStdString(); }

// Bytes a controller's records are gathered into before the pool deflates them.
constexpr size_t DeflateChunk = size_t(256) << 10;
// Submit blocks while more than 16 MiB of gathered records wait to be deflated, which bounds how
// far rendering runs ahead of compression.
constexpr size_t DeflateBacklog = size_t(16) << 20;
// Descriptors the program keeps for itself beside the output's files.
constexpr int64_t DescriptorReserve = 32;

// Calls the hook with true on entry and false on leave, also when an exception unwinds. It holds
// only a reference, so the hook must outlive the scope.
class TBusyScope {
public:
    explicit TBusyScope(const std::function<void(bool)>& Hook) : FHook(Hook)
    {
        if (FHook)
            FHook(true);
    }
    ~TBusyScope()
    {
        if (FHook)
            FHook(false);
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    const std::function<void(bool)>& FHook;
};

// Collects one controller's records for the pool.
class TRecordSink : public TStream {
public:
    // Grows with each Write; hand() swaps it out, leaving it empty for the next records.
    std::vector<uint8_t> Data;
    // Nothing is read back and Seek only reports the size: the sink just appends.
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        const auto* p = static_cast<const uint8_t*>(Buffer);
        Data.insert(Data.end(), p, p + Count);
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return int64_t(Data.size()); }
};

// The renderer goes back to its default settings whatever happens to the scene.
class TRendererScope {
public:
    TRendererScope(TZqLEDChipTool& Tool, TLEDControlHelper& Model) : FTool(Tool), FModel(Model) {}
    // Reset runs while the tool is still alive, because the scope is declared after the tool and
    // destroyed before it.
    ~TRendererScope() { FTool.Reset(FModel); }
    TRendererScope(const TRendererScope&) = delete;
    TRendererScope& operator=(const TRendererScope&) = delete;

private:
    TZqLEDChipTool& FTool;
    TLEDControlHelper& FModel;
};

// Counts entries of /proc/self/fd other than . and ..; returns 0 when the directory cannot be
// opened.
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
    // Drops the last four characters, e.g. "show.dat" gives "show"; a name of four characters or
    // fewer gives an empty string.
    return FileName.size() > 4 ? FileName.substr(0, FileName.size() - 4) : std::string();
}

void ShowFailure(const std::exception& Error)
{
    UserPrompts().MessageBox(Format(Tr("SD卡数据保存失败：%s"), {std::string(Error.what())}), LangStr(SError),
                             TPromptButtons::Ok, TPromptIcon::Error);
}

// The files of one output, then its configuration files; everything or nothing.
TSDResult RunOutput(TLEDControlHelper& Model, const TSDOutputEnv& Env,
                    const std::function<void(TSDOutputFiles& Files)>& Write)
{
    // If Write throws, the model's buffers are cleared before the exception goes on, and Commit is
    // skipped. An Exception becomes a message and Failed; any other exception leaves this
    // function.
    try {
        TBusyScope busy(Env.OnBusy);
        ResetMessagePump();
        TSDOutputFiles files;
        try {
            Write(files);
        } catch (...) {
            Model.ClearBuffers();
            throw;
        }
        files.Commit();
        return TSDResult::Written;
    } catch (const Exception& e) {
        ShowFailure(e);
        return TSDResult::Failed;
    }
}

}  // namespace

// ---------------------------------------------------------------- pieces

bool EnsureDescriptors(int32_t Files, std::string& Error)
{
    rlimit limit{};
    // When the limit cannot be read the check is skipped and the output goes ahead.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    // Example: 40 descriptors open and 100 controllers need 40 + 100 + 32 = 172.
    const int64_t need = OpenDescriptors() + Files + DescriptorReserve;
    auto fits = [&](rlim_t Value) { return Value == RLIM_INFINITY || need <= int64_t(Value); };
    if (fits(limit.rlim_cur))
        return true;
    // The soft limit is raised to the hard one when that is enough; a failing setrlimit falls
    // through to the error.
    if (fits(limit.rlim_max)) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return true;
    }
    Error = Format(Tr("控制器太多：要同时打开%d个文件，系统只允许%d个"), {need, int64_t(limit.rlim_max)});
    return false;
}

std::string ControllerFolder(const std::string& Dir, int32_t Index, int32_t Count)
{
    // A single controller writes straight into Dir; otherwise each gets a subfolder named by
    // PadIndex of its one-based index.
    return Count == 1 ? Dir : Dir + PadIndex(Index + 1, Count) + "/";
}

std::string SceneFileName(const std::string& Folder, const std::string& Base, int32_t Scene, int32_t Scenes)
{
    // One scene keeps the chosen base name; several are numbered from 1, so scene 0 of 3 becomes
    // Folder + "1.dat".
    return Scenes == 1 ? Folder + Base + ".dat" : Folder + IntToStr(Scene + 1) + ".dat";
}

void WriteRova25Head(TStream& Stream, int32_t Frames, int32_t Ports)
{
    // The 768-byte head is zero but for the frame count as four big-endian bytes at 0..3 and twice
    // the port count as two big-endian bytes at 4..5. Example: 300 frames and 4 ports give 00 00
    // 01 2C 00 08.
    uint8_t head[768] = {};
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
    const std::string dir = ExtractFilePath(FileName);
    const std::string base = FileBaseName(FileName);
    const int32_t count = Model.ControllerCount();
    // Scenes are counted from the first layer; with no layers the folders are still made but
    // nothing is rendered.
    TFrameDataLayer* first = Layers != nullptr && Layers->Count() > 0 ? Layers->GetLayer(0) : nullptr;
    const int32_t scenes = first != nullptr ? first->Count() : 0;
    // Decided once, from the first controller, for every controller's folder.
    const bool rova33 = count > 0 && Model.Controllers(0)->FControlType == 33 && !Compress;

    Files.MakeFolder(dir);
    std::vector<std::string> folders(static_cast<size_t>(count));
    for (int32_t c = 0; c < count; ++c) {
        const std::string folder = ControllerFolder(dir, c, count);
        Files.MakeFolder(folder);
        folders[size_t(c)] = folder;
        // Each controller gets APP, ENCODE and VIDEO subfolders and an empty update.ini, and its
        // scene files go into VIDEO.
        if (rova33) {
            for (const char* sub : {"APP/", "ENCODE/", "VIDEO/"})
                Files.MakeFolder(folder + sub);
            Files.CreateFile(folder + "update.ini").Close();
            folders[size_t(c)] = folder + "VIDEO/";
        }
    }

    const bool alignOff = !Settings().GetSculptAlign();
    for (int32_t s = 0; s < scenes; ++s) {
        // Every layer's section view for this scene is created with the scene's largest frame
        // count.
        const int32_t frames = Layers->MaxSectionFrameCount(s);
        std::vector<std::unique_ptr<TChipSection>> views;
        TSectionArray sections;
        int32_t white = 0;
        for (int i = 0; i < Layers->Count(); ++i) {
            TFrameDataLayer* layer = Layers->GetLayer(i);
            if (layer == nullptr)
                continue;
            // With several RGBW layers, the last one's white position is the one used.
            if (layer->PixelType == ptRGBW)
                white = layer->WhitePosition();
            views.emplace_back(layer->CreateChipSection(s, frames));
            views.back()->PixelType = TPixelRGBType(layer->PixelType);
            views.back()->Owner = layer;
            sections.push_back(views.back().get());
        }

        std::vector<TSDTempFile*> files(static_cast<size_t>(count));
        for (int32_t c = 0; c < count; ++c) {
            std::string name = SceneFileName(folders[size_t(c)], base, s, scenes);
            if (Compress)
                name = LessExtension(name) + ".zip";
            // One file per controller is open for the whole scene, which is what EnsureDescriptors
            // counts on.
            files[size_t(c)] = &Files.CreateFile(name);
            // Port mode changes only when some RGBW layer has a positive white position.
            if (white > 0)
                Model.Controllers(c)->SetPortMode(white);
        }

        TZqLEDChipTool tool;
        TRendererScope reset(tool, Model);
        tool.FExactSampling = alignOff;
        tool.Prepare(Model, sections);
        tool.SetCurveBytes(Gamma);
        tool.SetFade(FadeFrames, frames, StartBrightness);

        if (!Compress) {
            std::vector<std::unique_ptr<TBufferedWriter>> writers;
            for (int32_t c = 0; c < count; ++c) {
                // Each writer buffers 8192 bytes over its file; the Flush after the last frame
                // pushes out the rest.
                writers.push_back(std::make_unique<TBufferedWriter>(files[size_t(c)], 8192));
                if (Rova25Head) {
                    const TComList* ports = Model.Controllers(c)->GetComs();
                    WriteRova25Head(*writers.back(), frames, ports != nullptr ? int32_t(ports->size()) : 0);
                }
            }
            // Frame f is rendered for every controller before frame f + 1, and messages are pumped
            // once per frame.
            for (int32_t f = 0; f < frames; ++f) {
                for (int32_t c = 0; c < count; ++c)
                    tool.RenderFrame(Model.Controllers(c), *writers[size_t(c)], f);
                PumpMessages();
            }
            for (auto& w : writers)
                w->Flush();
        } else {
            // The window thread renders; each controller's member is
            // deflated in its own lane, in record order.
            std::vector<std::unique_ptr<TGzipWriter>> members;
            for (int32_t c = 0; c < count; ++c) {
                // Every controller's member stores the same plain scene file name, without a
                // folder.
                const std::string stored = GzipStoredName(ExtractFileName(SceneFileName("", base, s, scenes)));
                members.push_back(std::make_unique<TGzipWriter>(*files[size_t(c)], stored, Stamp));
            }
            std::vector<TRecordSink> sinks(static_cast<size_t>(count));
            // Declared after members and sinks, so it is destroyed first and its threads are
            // joined before the objects its tasks point to go away. A positive Env worker count
            // wins; otherwise one worker per controller, up to the core count.
            TDeflatePool pool(Workers > 0 ? Workers : TDeflatePool::DefaultWorkers(count), DeflateBacklog);
            // Moves the controller's gathered bytes into a task on its own lane, so its member
            // gets chunks in render order. The Last task also finishes the member, even when its
            // chunk is empty.
            auto hand = [&](int32_t c, bool Last) {
                std::vector<uint8_t> chunk;
                chunk.swap(sinks[size_t(c)].Data);
                TGzipWriter* member = members[size_t(c)].get();
                const size_t weight = chunk.size();
                pool.Submit(c, weight, [member, Last, chunk = std::move(chunk)] {
                    if (!chunk.empty())
                        member->Write(chunk.data(), chunk.size());
                    if (Last)
                        member->Finish();
                });
            };
            for (int32_t f = 0; f < frames; ++f) {
                for (int32_t c = 0; c < count; ++c) {
                    tool.RenderFrame(Model.Controllers(c), sinks[size_t(c)], f);
                    // A controller adding 100 KiB per frame hands off every third frame, at 300
                    // KiB.
                    if (sinks[size_t(c)].Data.size() >= DeflateChunk)
                        hand(c, false);
                }
                PumpMessages();
            }
            for (int32_t c = 0; c < count; ++c)
                hand(c, true);
            // A deflate failure is rethrown here and leaves the scene's files unclosed on its way
            // to RunOutput.
            pool.Wait();
        }
        // Closed per scene: a show of many scenes never holds more than one
        // scene's files open.
        for (TSDTempFile* f : files)
            f->Close();
    }
}

// Temp names and final names are paired by index, so ConfigFileNames must list them in the same
// order for both stems. Each pair is adopted before SaveConfigFile writes the temp files.
void WriteConfigFiles(TLineModel& Line, TLEDControlHelper& Model, const std::string& FileName, bool Compressed,
                      TSDOutputFiles& Files)
{
    const std::string cfg = LessExtension(FileName) + ".cfg";
    // The configuration writer names its files itself: it is handed a stem
    // nobody uses, and its files take their real names with the data.
    const std::string stand = ExtractFilePath(FileName) + TSDOutputFiles::UniqueStem() + ".cfg";
    const std::vector<std::string> finals = ConfigFileNames(cfg, Model, false);
    const std::vector<std::string> temps = ConfigFileNames(stand, Model, false);
    for (size_t i = 0; i < temps.size(); ++i) {
        Files.MakeFolder(ExtractFilePath(temps[i]));
        Files.Adopt(temps[i], finals[i]);
    }
    // Compressed carries WriteSDData's EncryptConfig flag, and false from the simple writer.
    SaveConfigFile(Line, stand, Model, false, Compressed);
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
    // With no ports, nothing is written and no message is shown.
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
    // Checked before any file is made.
    if (!EnsureDescriptors(Model.ControllerCount(), error)) {
        UserPrompts().MessageBox(error, LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
        return TSDResult::Refused;
    }
    // One stamp serves the whole output, so every gzip member carries the same time; Env.Clock
    // supplies it when set.
    const uint32_t stamp = Env.Clock ? Env.Clock() : uint32_t(std::time(nullptr));
    return RunOutput(Model, Env, [&](TSDOutputFiles& Files) {
        WriteSDDataTree(Model, layers, FileName, Gamma, StartBrightness, FadeFrames, Rova25Head, Compress, Files,
                        stamp, Env.Workers);
        // Buffers are cleared between the data files and the configuration files.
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
    return RunOutput(Model, Env, [&](TSDOutputFiles& Files) {
        for (TCom* port : Model.Coms()) {
            // Every port's curve is set to gamma 10, low 0 and high 255, and nothing here puts the
            // old values back afterwards.
            port->FCurveGamma = 10;
            port->FCurveLow = 0;
            port->FCurveHigh = 255;
        }
        const int32_t count = Model.ControllerCount();
        Files.MakeFolder(ExtractFilePath(FileName));
        for (int32_t c = 0; c < count; ++c) {
            // Several controllers give LessExtension(FileName) + "_" + PadIndex(c + 1, count) +
            // ".dat" beside the chosen file.
            const std::string name =
                count == 1 ? FileName : Format("%s_%s.dat", {LessExtension(FileName), PadIndex(c + 1, count)});
            WriteControllerData(*Model.Controllers(c), name, Layer, Files);
            PumpMessages();
        }
        Model.ClearBuffers();
        WriteConfigFiles(Line, Model, FileName, false, Files);
    });
}

}  // namespace glimora
