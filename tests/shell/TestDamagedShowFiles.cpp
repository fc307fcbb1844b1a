// Damaged show files opened as a user opens them: a project through the
// advanced window's session and through the simple edition, the same show
// behind a player program through the session, a pattern file through the
// pattern editor. Each file is made by the program's own save (the two
// read-only pattern kinds by the test writers of their documents) and then
// damaged where its writer put the count or length in question. A damaged
// file is refused with its reason, or opened with the part it skipped named;
// it is never opened as a smaller show with nothing said, and the file itself
// is left as it was.
#include <gtest/gtest.h>

#include <QDialog>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FrameGeneratorTestUtil.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestProjectEditors.h"
#include "TestVidSupport.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "data/block_store/ReallocUtils.h"
#include "data/codecs/BlockCodecs.h"
#include "data/frames/StreamDecorators.h"
#include "shell/Main.h"
#include "shell/PlayerExe.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;
using namespace glimora::test;

namespace {

enum class TKind { Project, TwoScenes, Vid, Tol, Qdf };
enum class TOutcome { Opens, Refused, Skips };

// Where each writer put what a row damages, found from the writer's own
// output and constants. Start is where the container begins: 0 in a project
// file, behind the program in a player program; its offsets count from the
// file's start either way.
struct TPlaces {
    Bytes File;
    size_t Start = 0;
    size_t PartCountAt() const { return Start + TQXFile::HeaderSize + 4; }
    size_t Entry(int Part) const
    {
        return Start + TQXFile::HeaderSize + 8 + size_t(TQXFile::IndexEntrySize) * size_t(Part);
    }
    size_t PartAt(int Part) const { return U32At(File, Entry(Part)); }
    size_t PartLength(int Part) const { return U32At(File, Entry(Part) + 4); }
    // Behind part 3's marker: the layer count, then the first layer.
    size_t LayerCount() const { return PartAt(3) + 4; }
    size_t FirstLayer() const { return LayerCount() + 4; }
    size_t LayerHeaderLength() const { return FirstLayer() + 4; }
    size_t FirstSectionCount() const { return LayerHeaderLength() + 4 + U32At(File, LayerHeaderLength()); }
    // The frame count of the first layer's section Index, walked to over the
    // sections before it: version, header length, header (frame width at 3,
    // height at 7), count, then records one by one for frames above
    // SmallFrameBytes, else one packed stream.
    size_t FrameCount(int Index) const
    {
        size_t at = FirstSectionCount() + 4;
        for (int s = 0;; ++s) {
            const size_t header = at + 8;
            const size_t count = header + U32At(File, at + 4);
            if (s == Index)
                return count;
            const int64_t frameBytes = int64_t(U32At(File, header + 3)) * U32At(File, header + 7) * 3;
            at = count + 4;
            for (uint32_t r = 0; frameBytes > SmallFrameBytes && r < U32At(File, count); ++r) {
                at += 1;
                at += 2 + size_t(File[at] | File[at + 1] << 8);
                at += 4 + U32At(File, at);
            }
            if (frameBytes <= SmallFrameBytes && U32At(File, count) > 0)
                at += 4 + U32At(File, at);
        }
    }
    // Behind part 4's marker: the kind, the header length, the header, the
    // lamp count.
    size_t PlayLampCount() const { return PartAt(4) + 8 + 4 + U32At(File, PartAt(4) + 8); }
};

// The file with its controller count set to Count: the set is unpacked, the
// count behind the 36-byte header and the settings blob set, and the set
// packed again as a new part 2 at the file's end.
Bytes WithControllerCount(const TPlaces& P, uint32_t Count)
{
    const size_t part = P.PartAt(2);
    const uint32_t blockSize = U32At(P.File, part + 8);
    TMemoryStream packed;
    packed.WriteBuffer(P.File.data() + part + 16, U32At(P.File, part + 12));
    packed.SetPosition(0);
    TMemoryStream model;
    {
        TCompressStream in(&packed, false);
        in.BlockSize = int32_t(blockSize);
        uint8_t chunk[4096];
        for (int64_t n; (n = in.Read(chunk, sizeof chunk)) > 0;)
            model.WriteBuffer(chunk, n);
    }
    Bytes m = StreamBytes(model);
    PutU32(m, 36 + 4 + U32At(m, 36), Count);
    TMemoryStream repacked;
    {
        TCompressStream out(&repacked, false);
        out.BlockSize = int32_t(blockSize);
        out.WriteBuffer(m.data(), int64_t(m.size()));
        out.Flush();
    }
    Bytes b = P.File;
    PutU32(b, P.Entry(2), uint32_t(b.size()));
    PutU32(b, P.Entry(2) + 4, uint32_t(16 + repacked.Size()));
    for (uint32_t v : {0u, 0u, blockSize, uint32_t(repacked.Size())})
        b.insert(b.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    const Bytes set = StreamBytes(repacked);
    b.insert(b.end(), set.begin(), set.end());
    return b;
}

Bytes WithWord(const Bytes& B, size_t At, uint32_t V) { return WithInt32At(B, At, int32_t(V)); }

Bytes WithBigWord(Bytes B, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + size_t(i)] = uint8_t(V >> (24 - 8 * i));
    return B;
}

// A ".tol" file: big-endian count, height, width, six reserved bytes, then
// the frames of three bytes a lamp.
Bytes TolBytes(uint32_t Count, uint16_t W, uint16_t H)
{
    Bytes b(14, 0);
    b = WithBigWord(b, 0, Count);
    b[4] = uint8_t(H >> 8);
    b[5] = uint8_t(H);
    b[6] = uint8_t(W >> 8);
    b[7] = uint8_t(W);
    for (uint32_t i = 0; i < Count * W * H * 3u; ++i)
        b.push_back(uint8_t(i * 7 % 128));
    return b;
}

int32_t FrameTotal(TFrameDataLayers& Layers)
{
    int32_t n = 0;
    for (int l = 0; l < Layers.Count(); ++l)
        for (int s = 0; s < Layers.GetLayer(l)->Count(); ++s)
            n += Layers.GetLayer(l)->GetSection(s)->Count();
    return n;
}

struct TRow {
    const char* Name;
    TKind Kind;
    std::function<Bytes(const TPlaces& P)> Damage;
    TOutcome Outcome;
    // The box of a refused project says this; a pattern file's names the file.
    TLangString Reason{-1};
    // The pattern's frames after an open that went through: the file's added
    // to the two the pattern had, or the file's in their place.
    int32_t PatternFrames = 0;
};

// The simple edition on a per-user folder of its own (a process starts it
// once), and player programs of a stand-in program, beside the session.
class DamagedShowFilesTest : public TProjectSessionTest {
protected:
    TFreshHome FHome;
    std::unique_ptr<TMainFrm> FSimple;

    void SetUp() override
    {
        TProjectSessionTest::SetUp();
        SetPlayerResource(PEFixture().data(), PEFixture().size());
        FSimple = std::make_unique<TMainFrm>();
        // The start step's timer would open its modal dialog from the loop a
        // long read runs while it shows its progress.
        FSimple->Timer3->stop();
        FSimple->RunModal = [](QDialog&) { return 0; };
    }
    void TearDown() override
    {
        FSimple.reset();
        SetPlayerResource(nullptr, 0);
        TProjectSessionTest::TearDown();
        FinalizeBlockStore();
    }
    // The program's own save of Show, as a project and as a player program.
    std::pair<TPlaces, TPlaces> Save(TShowObjects& Show, const std::string& Name)
    {
        TQXFile file;
        file.FShow = &Show.Movie;
        file.SaveToFile(FFolder.Dir() + Name + ".zur");
        WritePlayerProgram(FFolder.Dir() + Name + ".exe", 0, file);
        int64_t start = 0;
        EXPECT_EQ(FindPlayerShow(FFolder.Dir() + Name + ".exe", start), TPlayerFileKind::Show);
        return {TPlaces{ReadFileBytes(FFolder.Dir() + Name + ".zur")},
                TPlaces{ReadFileBytes(FFolder.Dir() + Name + ".exe"), size_t(start)}};
    }
};

}  // namespace

TEST_F(DamagedShowFilesTest, ADamagedFileIsRefusedOrNamesWhatItSkippedAndStaysAsItWas)
{
    using enum TOutcome;
    const std::string dir = FFolder.Dir();

    // The project: the program's save of a filled show of one layer, as most
    // shows are, its frames above the size that is packed. Behind a one-layer
    // stack nothing else is read, so a count taken as "none" would leave the
    // rest unread and pass for whole.
    TShowObjects source;
    source.Fill(1);
    source.Layers.Delete(1);
    ASSERT_EQ(source.Layers.Count(), 1);
    const auto [project, projectExe] = Save(source, "saved");
    // Two scenes of twelve small frames each, packed scene by scene.
    TShowObjects twoScenes;
    {
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(16);
        layer->SetHeight(12);
        for (int s = 0; s < 2; ++s) {
            auto* scene = new TSectionCompress;
            scene->Owner = layer;
            scene->SetFrameSize(16, 12);
            layer->AddSection(scene);
            for (int f = 0; f < 12; ++f)
                scene->AddFrame(SeededFrame(16, 12, s * 12 + f));
            scene->CommitFrame();
        }
        twoScenes.Layers.AddLayer(layer);
        twoScenes.Wiring.SetGridSize(16, 12, false);
        twoScenes.Movie.PlayData().FitGrid(16, 12);
        twoScenes.Movie.PlayData().FPoints = {{5, 5}, {15, 5}};
    }
    const auto [scenes, scenesExe] = Save(twoScenes, "scenes");
    for (const TPlaces* p : {&project, &projectExe, &scenes, &scenesExe}) {
        ASSERT_EQ(U32At(p->File, p->PartCountAt()), uint32_t(TQXFile::PartCount));
        ASSERT_EQ(U32At(p->File, p->PartAt(3)), TQXFile::PartMarker);
        ASSERT_EQ(U32At(p->File, p->PlayLampCount()), p == &project || p == &projectExe ? 3u : 2u);
    }
    ASSERT_EQ(U32At(project.File, project.LayerCount()), 1u);
    ASSERT_EQ(U32At(project.File, project.FirstSectionCount()), 3u);
    ASSERT_EQ(U32At(project.File, project.FrameCount(2)), 3u);
    ASSERT_EQ(U32At(scenes.File, scenes.FirstSectionCount()), 2u);
    ASSERT_EQ(U32At(scenes.File, scenes.FrameCount(0)), 12u);
    ASSERT_EQ(U32At(scenes.File, scenes.FrameCount(1)), 12u);

    // The pattern files: a video document saved by the pattern editor.
    TFrameCreateModel saver;
    saver.Setup();
    saver.NewPattern(6, 4);
    AddNumberedFrames(*saver.CurrentSection(), 6, 4, 3);
    saver.UpdateFrameCount();
    {
        std::string error;
        ASSERT_TRUE(saver.SavePatternFile(dir + "saved.vid", 2, error)) << error;
    }
    TPlaces vid{ReadFileBytes(dir + "saved.vid")};
    // The writer's scene count word, and the first scene's frame count behind
    // the table of one scene.
    const size_t vidScenes = 18;
    const size_t vidFirstCount = size_t(VidTableOffset) + 8 + size_t(VidSceneCountOffset);
    ASSERT_EQ(U32At(vid.File, vidScenes), 1u);
    ASSERT_EQ(U32At(vid.File, vidFirstCount), 3u);
    TPlaces tol{TolBytes(3, 6, 4)};
    TQdfSpec qdfSpec;
    TPlaces qdf{QdfFile(qdfSpec)};
    const size_t qdfCount = 16 + qdfSpec.Channel.size() + 8;
    ASSERT_EQ(U32At(qdf.File, qdfCount), qdfSpec.Count);

    const auto same = [](const TPlaces& P) { return P.File; };
    const auto zero = [](size_t (TPlaces::*At)() const) {
        return [At](const TPlaces& P) { return WithWord(P.File, (P.*At)(), 0); };
    };
    const auto zeroLength = [](int Part) {
        return [Part](const TPlaces& P) { return WithWord(P.File, P.Entry(Part) + 4, 0); };
    };
    const auto lowered = [](size_t (TPlaces::*At)(int) const, int Index) {
        return [At, Index](const TPlaces& P) {
            return WithWord(P.File, (P.*At)(Index), U32At(P.File, (P.*At)(Index)) - 1);
        };
    };
    const std::vector<TRow> rows = {
        {"intact project", TKind::Project, same, Opens},
        {"intact two-scene project", TKind::TwoScenes, same, Opens},
        // Zeroed: each stated the part or records the writer wrote.
        {"index part count 0", TKind::Project, zero(&TPlaces::PartCountAt), Refused, SProjectBlockDamaged},
        {"checked block length 0", TKind::Project, zeroLength(0), Refused, SProjectBlockDamaged},
        {"controller set length 0", TKind::Project, zeroLength(2), Refused, SProjectWiringDamaged},
        // Behind the two zero words and the block size, the length of what
        // the part packs.
        {"controller set's packed length 0", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.PartAt(2) + 12, 0); }, Refused, SProjectWiringDamaged},
        {"controller set length 8", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(2) + 4, 8); }, Refused, SProjectWiringDamaged},
        {"layer part length 0", TKind::Project, zeroLength(3), Refused, SProjectLayersDamaged},
        {"play data length 0", TKind::Project, zeroLength(4), Refused, SProjectPlayDamaged},
        {"layer part offset 0", TKind::Project, [](const TPlaces& P) { return WithWord(P.File, P.Entry(3), 0); },
         Refused, SProjectLayersDamaged},
        {"layer part over the index", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(3), uint32_t(P.Entry(2))); }, Refused,
         SProjectLayersDamaged},
        {"layer count 0", TKind::Project, zero(&TPlaces::LayerCount), Refused, SProjectLayersDamaged},
        {"section count 0", TKind::Project, zero(&TPlaces::FirstSectionCount), Refused, SProjectLayersDamaged},
        {"last section's frame count 0", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.FrameCount(2), 0); }, Refused, SProjectLayersDamaged},
        {"play data lamp count 0", TKind::Project, zero(&TPlaces::PlayLampCount), Refused, SProjectPlayDamaged},
        {"controller count 0", TKind::Project, [](const TPlaces& P) { return WithControllerCount(P, 0); }, Refused,
         SProjectWiringDamaged},
        {"controller count 2 -> 1", TKind::Project, [](const TPlaces& P) { return WithControllerCount(P, 1); },
         Refused, SProjectWiringDamaged},
        // Lowered: a whole record of the count's kind is left in the part.
        {"scene count 2 -> 1", TKind::TwoScenes,
         [](const TPlaces& P) { return WithWord(P.File, P.FirstSectionCount(), 1); }, Refused,
         SProjectLayersDamaged},
        {"first scene's frame count 12 -> 11", TKind::TwoScenes, lowered(&TPlaces::FrameCount, 0), Refused,
         SProjectLayersDamaged},
        {"last scene's frame count 12 -> 11", TKind::TwoScenes, lowered(&TPlaces::FrameCount, 1), Refused,
         SProjectLayersDamaged},
        {"last section's frame count 3 -> 2", TKind::Project, lowered(&TPlaces::FrameCount, 2), Refused,
         SProjectLayersDamaged},
        {"section count 3 -> 2", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.FirstSectionCount(), 2); }, Refused,
         SProjectLayersDamaged},
        // Negative and past the part.
        {"layer header length -1", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.LayerHeaderLength(), 0xFFFFFFFF); }, Refused,
         SProjectLayersDamaged},
        {"layer count -1", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.LayerCount(), 0xFFFFFFFF); }, Refused,
         SProjectLayersDamaged},
        {"section count -1", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.FirstSectionCount(), 0xFFFFFFFF); }, Refused,
         SProjectLayersDamaged},
        {"16 bytes of the first layer flipped", TKind::Project,
         [](const TPlaces& P) {
             Bytes b = P.File;
             for (size_t i = P.FirstLayer(); i < P.FirstLayer() + 16; ++i)
                 b[i] ^= 0xFF;
             return b;
         },
         Refused, SProjectLayersDamaged},
        {"one layer more than the part holds", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.LayerCount(), U32At(P.File, P.LayerCount()) + 1); },
         Refused, SProjectLayersDamaged},
        {"a section count past its part", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.FirstSectionCount(), uint32_t(P.PartLength(3))); },
         Refused, SProjectLayersDamaged},
        {"play data lamp count -1", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.PlayLampCount(), 0xFFFFFFFF); }, Refused,
         SProjectPlayDamaged},
        {"play data lamp count past its part", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.PlayLampCount(), uint32_t(P.PartLength(4))); }, Refused,
         SProjectPlayDamaged},
        {"layer part's index entry past the file", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(3), uint32_t(P.File.size())); }, Refused,
         SProjectIndexDamaged},
        {"layer part's length past the file", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(3) + 4, uint32_t(P.File.size())); }, Refused,
         SProjectIndexDamaged},
        {"bytes after the layer stack's last record", TKind::Project,
         [](const TPlaces& P) {
             // The part moved to the file's end, with bytes behind its records
             // that make no record of any count the stack ends in, and summed
             // again as a writer of such parts would.
             Bytes b = P.File;
             Bytes part(P.File.begin() + long(P.PartAt(3)), P.File.begin() + long(P.PartAt(3) + P.PartLength(3)));
             part.insert(part.end(), 16, 0xA5);
             PutU32(b, P.Entry(3), uint32_t(b.size()));
             PutU32(b, P.Entry(3) + 4, uint32_t(part.size()));
             PutU32(b, P.Entry(3) + 8, Adler32(0, part.data(), int64_t(part.size())));
             b.insert(b.end(), part.begin(), part.end());
             return b;
         },
         Opens},
        {"layer part failing its index checksum", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(3) + 8, 0x12345678); }, Refused,
         SProjectLayersDamaged},
        {"checked block failing its index checksum", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(0) + 8, 0x12345678); }, Skips},

        {"intact video document", TKind::Vid, same, Opens, {-1}, 5},
        {"video document's scene count -1", TKind::Vid,
         [&](const TPlaces& P) { return WithWord(P.File, vidScenes, 0xFFFFFFFF); }, Refused},
        {"video document's frame count -1", TKind::Vid,
         [&](const TPlaces& P) { return WithWord(P.File, vidFirstCount, 0xFFFFFFFF); }, Refused},
        {"video document's frame count past the file", TKind::Vid,
         [&](const TPlaces& P) { return WithWord(P.File, vidFirstCount, 4); }, Refused},
        {"intact tol file", TKind::Tol, same, Opens, {-1}, 5},
        {"tol frame count -1", TKind::Tol, [](const TPlaces& P) { return WithBigWord(P.File, 0, 0xFFFFFFFF); },
         Refused},
        {"tol frame count past the file", TKind::Tol, [](const TPlaces& P) { return WithBigWord(P.File, 0, 4); },
         Refused},
        {"intact qdf file", TKind::Qdf, same, Opens, {-1}, int32_t(qdfSpec.Count)},
        {"qdf frame count -1", TKind::Qdf, [&](const TPlaces& P) { return WithWord(P.File, qdfCount, 0xFFFFFFFF); },
         Refused},
        {"qdf frame count past the file", TKind::Qdf,
         [&](const TPlaces& P) { return WithWord(P.File, qdfCount, qdfSpec.Count + 1); }, Refused},
    };

    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const bool isProject = row.Kind == TKind::Project || row.Kind == TKind::TwoScenes;
        if (isProject) {
            TShowObjects& saved = row.Kind == TKind::Project ? source : twoScenes;
            const TPlaces& zur = row.Kind == TKind::Project ? project : scenes;
            const TPlaces& exe = row.Kind == TKind::Project ? projectExe : scenesExe;
            const Bytes zurBytes = row.Damage(zur);
            const Bytes exeBytes = row.Damage(exe);
            WriteFileBytes(dir + "opened.zur", zurBytes);
            WriteFileBytes(dir + "opened.exe", exeBytes);
            // The advanced window's open of the project and of the player
            // program, then the simple edition's open of the project.
            for (const char* open : {"advanced", "player program", "simple"}) {
                SCOPED_TRACE(open);
                const bool simple = std::string(open) == "simple";
                TFrameDataLayers& layers = simple ? *FSimple->FLayers : FEditors.Show.Layers;
                if (!simple) {
                    FEditors.Show.Layers.FreeAll();
                    FEditors.Show.Fill(4);
                }
                const Bytes layersBefore = LayersBytes(layers);
                const Bytes playBefore = PlayBytes(simple ? FSimple->FMovie->PlayData() : FEditors.Show.Movie.PlayData());
                const std::unique_ptr<TShowImage> before =
                    simple ? nullptr : std::make_unique<TShowImage>(FEditors.Show);
                FEditors.Calls.clear();
                FPrompts.Shown.clear();
                const bool opened = simple                               ? FSimple->OpenProject(dir + "opened.zur")
                                    : std::string(open) == "advanced" ? FSession.OpenProject(dir + "opened.zur")
                                                                      : FSession.OpenPlayerExe(dir + "opened.exe");
                EXPECT_EQ(opened, row.Outcome != Refused);
                if (row.Outcome == Opens) {
                    // Every frame the show was saved with.
                    EXPECT_EQ(LayersBytes(layers), LayersBytes(saved.Layers));
                    EXPECT_EQ(FrameTotal(layers), FrameTotal(saved.Layers));
                    EXPECT_TRUE(FPrompts.Shown.empty());
                } else if (row.Outcome == Skips) {
                    EXPECT_EQ(FPrompts.Shown.size(), 1u);
                    EXPECT_EQ(FPrompts.Shown.empty() ? "" : FPrompts.Shown[0].Text, "文件部分损坏，以下内容未读入：校验块");
                } else {
                    EXPECT_TRUE(FEditors.Calls.empty());
                    EXPECT_EQ(LayersBytes(layers), layersBefore);
                    EXPECT_EQ(PlayBytes(simple ? FSimple->FMovie->PlayData() : FEditors.Show.Movie.PlayData()),
                              playBefore);
                    if (before) {
                        EXPECT_TRUE(TShowImage(FEditors.Show) == *before);
                    }
                    EXPECT_EQ(FPrompts.Shown.size(), 1u);
                    if (!FPrompts.Shown.empty()) {
                        EXPECT_EQ(FPrompts.Shown[0].Text, LangStr(row.Reason));
                        EXPECT_EQ(FPrompts.Shown[0].Caption, LangStr(SWarning));
                    }
                }
            }
            // No open writes to the file it reads.
            EXPECT_EQ(ReadFileBytes(dir + "opened.zur"), zurBytes);
            EXPECT_EQ(ReadFileBytes(dir + "opened.exe"), exeBytes);
            continue;
        }
        const TPlaces& places = row.Kind == TKind::Vid ? vid : row.Kind == TKind::Tol ? tol : qdf;
        const char* ext = row.Kind == TKind::Vid ? ".vid" : row.Kind == TKind::Tol ? ".tol" : ".qdf";
        const std::string path = dir + "opened" + ext;
        const Bytes written = row.Damage(places);
        WriteFileBytes(path, written);
        {
            TFrameCreateModel model;
            model.Setup();
            model.NewPattern(5, 3);
            AddNumberedFrames(*model.CurrentSection(), 5, 3, 2);
            model.UpdateFrameCount();
            TMemoryStream m;
            model.FLayers->SaveToStream(m);
            const Bytes before = m.Bytes();
            std::string error;
            const bool opened = model.OpenPatternFile(path, error);
            EXPECT_EQ(opened, row.Outcome == Opens) << error;
            if (row.Outcome == Opens) {
                EXPECT_TRUE(error.empty()) << error;
                EXPECT_EQ(model.CurrentSection()->Count(), row.PatternFrames);
            } else {
                // Refused with the file named, and the pattern as it was.
                EXPECT_NE(error.find(path), std::string::npos) << error;
                TMemoryStream after;
                model.FLayers->SaveToStream(after);
                EXPECT_EQ(after.Bytes(), before);
            }
        }
        // No open writes to the file it reads.
        EXPECT_EQ(ReadFileBytes(path), written);
    }
}

namespace {

// Where the layer part of a saved container puts each count and record,
// walked from the part's start as the writer laid them down.
struct TStackMap {
    struct TScene {
        size_t FrameCount = 0;  // the count's place
        bool Large = false;     // one record per frame, else one packed stream
        size_t LastSize = 0;    // the last record's size, or the packed stream's length
    };
    struct TLayer {
        size_t SceneCount = 0;
        std::vector<TScene> Scenes;
    };
    std::vector<TLayer> Layers;

    TStackMap(const Bytes& File, size_t PartAt)
    {
        size_t at = PartAt + 4;
        const uint32_t layers = U32At(File, at);
        at += 4;
        for (uint32_t l = 0; l < layers; ++l) {
            TLayer layer;
            at += 8 + U32At(File, at + 4);
            layer.SceneCount = at;
            const uint32_t scenes = U32At(File, at);
            at += 4;
            for (uint32_t s = 0; s < scenes; ++s) {
                const size_t header = at + 8;
                const int64_t frameBytes = int64_t(U32At(File, header + 3)) * U32At(File, header + 7) * 3;
                TScene scene;
                scene.FrameCount = header + U32At(File, at + 4);
                scene.Large = frameBytes > SmallFrameBytes;
                const uint32_t frames = U32At(File, scene.FrameCount);
                at = scene.FrameCount + 4;
                for (uint32_t r = 0; scene.Large && r < frames; ++r) {
                    at += 1;
                    at += 2 + size_t(File[at] | File[at + 1] << 8);
                    scene.LastSize = at;
                    at += 4 + U32At(File, at);
                }
                if (!scene.Large && frames > 0) {
                    scene.LastSize = at;
                    at += 4 + U32At(File, at);
                }
                layer.Scenes.push_back(scene);
            }
            Layers.push_back(layer);
        }
    }
};

// A show of layers of the given sizes, each holding scenes of the given frame
// counts, every frame different.
struct TLayerSpec {
    int32_t W, H;
    std::vector<int> Frames;
};

void FillLayers(TShowObjects& Show, const std::vector<TLayerSpec>& Specs)
{
    int seed = 0;
    for (const TLayerSpec& spec : Specs) {
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(spec.W);
        layer->SetHeight(spec.H);
        layer->CellWidth = layer->CellHeight = 10;
        for (int frames : spec.Frames) {
            auto* scene = new TSectionCompress;
            scene->Owner = layer;
            scene->SetFrameSize(spec.W, spec.H);
            layer->AddSection(scene);
            for (int f = 0; f < frames; ++f)
                scene->AddFrame(SeededFrame(spec.W, spec.H, ++seed));
            scene->CommitFrame();
        }
        Show.Layers.AddLayer(layer);
    }
    Show.Wiring.SetGridSize(64, 48, false);
    Show.Movie.PlayData().FitGrid(64, 48);
    Show.Movie.PlayData().FPoints = {{5, 5}, {15, 5}, {40, 30}};
}

Bytes WithoutChecksums(const TPlaces& P)
{
    Bytes b = P.File;
    for (int part = 0; part < TQXFile::PartCount; ++part)
        PutU32(b, P.Entry(part) + 8, 0);
    return b;
}

// The Adler-32 from 0 of every part, as Python's zlib reckons it, against
// each index entry's checksum field: "part: sum field" a line.
std::string ZlibPartSums(const std::string& Path, size_t Start)
{
    const std::string script =
        "import sys, struct, zlib\n"
        "b = open(sys.argv[1], 'rb').read(); s = int(sys.argv[2])\n"
        "for p in range(5):\n"
        "    o, n, c = struct.unpack_from('<III', b, s + 54 + 12 * p)\n"
        "    print(p, zlib.adler32(b[o:o + n], 0), c)\n";
    const std::string command = "/usr/bin/python3 -c \"$GLIMORA_SCRIPT\" '" + Path + "' " + std::to_string(Start);
    ::setenv("GLIMORA_SCRIPT", script.c_str(), 1);
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p) != nullptr)
            out += line;
        ::pclose(p);
    }
    ::unsetenv("GLIMORA_SCRIPT");
    return out;
}

class LayerCountsTest : public DamagedShowFilesTest {};

}  // namespace

// Shows of two and three layers whose first layers' frames are stored one
// record each, saved by the program, then damaged where a count, a record
// size or any bytes of a part lie: with the checksums the save writes and
// with every checksum field set to 0 again, as every file written before
// carried them. A count or size changed in any layer, not only the last, is
// refused or named; so are changed bytes when the file carries checksums.
TEST_F(LayerCountsTest, EveryLoweredCountOrChangedPartIsRefusedOrNamed)
{
    using enum TOutcome;
    const std::string dir = FFolder.Dir();
    if (std::system("/usr/bin/python3 -c 'import zlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    const std::vector<std::vector<TLayerSpec>> shows = {
        {{64, 48, {5, 5}}, {16, 16, {6, 6}}},
        {{16, 16, {6, 6}}, {64, 48, {5, 5}}},
        {{64, 48, {3, 4}}, {72, 40, {2, 3}}, {16, 16, {4, 5}}},
    };
    for (size_t n = 0; n < shows.size(); ++n) {
        SCOPED_TRACE("show " + std::to_string(n));
        TShowObjects saved;
        FillLayers(saved, shows[n]);
        const auto [zur, exe] = Save(saved, "layers" + std::to_string(n));
        // The save proves every part to any reader of the format.
        for (const TPlaces* p : {&zur, &exe}) {
            const std::string path = dir + "layers" + std::to_string(n) + (p == &zur ? ".zur" : ".exe");
            std::string want;
            for (int part = 0; part < TQXFile::PartCount; ++part) {
                const Bytes bytes(p->File.begin() + long(p->PartAt(part)),
                                  p->File.begin() + long(p->PartAt(part) + p->PartLength(part)));
                if (part != 1) {
                    EXPECT_NE(U32At(p->File, p->Entry(part) + 8), 0u) << part;
                }
                want += std::to_string(part) + " " + std::to_string(U32At(p->File, p->Entry(part) + 8)) + " " +
                        std::to_string(U32At(p->File, p->Entry(part) + 8)) + "\n";
            }
            EXPECT_EQ(ZlibPartSums(path, p->Start), want);
        }

        struct TDamage {
            std::string Name;
            std::function<Bytes(const TPlaces& P)> Edit;
            bool Structural;  // a count or a size: found without the checksums too
        };
        std::vector<TDamage> damages;
        const TStackMap map(zur.File, zur.PartAt(3));
        for (size_t l = 0; l < map.Layers.size(); ++l) {
            const std::string layer = "layer " + std::to_string(l + 1);
            for (size_t s = 0; s < map.Layers[l].Scenes.size(); ++s) {
                const std::string scene = layer + " scene " + std::to_string(s + 1) + "'s frame count ";
                const auto count = [l, s](const TPlaces& P) {
                    return TStackMap(P.File, P.PartAt(3)).Layers[l].Scenes[s].FrameCount;
                };
                for (const auto& [what, to] : std::vector<std::pair<std::string, std::function<uint32_t(uint32_t)>>>{
                         {"lowered by one", [](uint32_t v) { return v - 1; }},
                         {"set to 1", [](uint32_t) { return 1u; }},
                         {"set to 0", [](uint32_t) { return 0u; }}})
                    damages.push_back({scene + what,
                                       [count, change = to](const TPlaces& P) {
                                           const size_t at = count(P);
                                           return WithWord(P.File, at, change(U32At(P.File, at)));
                                       },
                                       true});
            }
            damages.push_back({layer + "'s scene count lowered",
                               [l](const TPlaces& P) {
                                   const size_t at = TStackMap(P.File, P.PartAt(3)).Layers[l].SceneCount;
                                   return WithWord(P.File, at, U32At(P.File, at) - 1);
                               },
                               true});
            const auto lastSize = [l](const TPlaces& P) {
                return TStackMap(P.File, P.PartAt(3)).Layers[l].Scenes.back().LastSize;
            };
            damages.push_back({layer + "'s last record size 0",
                               [lastSize](const TPlaces& P) { return WithWord(P.File, lastSize(P), 0); }, true});
            damages.push_back({layer + "'s last record size lowered by one",
                               [lastSize](const TPlaces& P) {
                                   return WithWord(P.File, lastSize(P), U32At(P.File, lastSize(P)) - 1);
                               },
                               true});
        }
        // Sixteen zero bytes at a quarter, half and three quarters of each
        // part (the checked block's only bytes that are not zero lie at its
        // start), moved on to where they change something.
        for (int part : {0, 2, 3, 4})
            for (int quarter : {0, 1, 2, 3}) {
                if (part == 0 && quarter > 0)
                    continue;
                damages.push_back({"16 zero bytes in part " + std::to_string(part) + " at " +
                                       std::to_string(quarter) + "/4",
                                   [part, quarter](const TPlaces& P) {
                                       Bytes b = P.File;
                                       const size_t len = P.PartLength(part);
                                       size_t at = P.PartAt(part) + std::min(len * size_t(quarter) / 4, len - 16);
                                       while (std::all_of(b.begin() + long(at), b.begin() + long(at + 16),
                                                          [](uint8_t v) { return v == 0; }))
                                           at = at + 16 <= P.PartAt(part) + len - 16 ? at + 16
                                                                                     : P.PartAt(part);
                                       std::fill(b.begin() + long(at), b.begin() + long(at + 16), 0);
                                       return b;
                                   },
                                   false});
            }

        for (const bool checksums : {true, false}) {
            SCOPED_TRACE(checksums ? "with checksums" : "checksums 0");
            const auto plain = [checksums](const TPlaces& P) {
                return checksums ? P : TPlaces{WithoutChecksums(P), P.Start};
            };
            std::vector<TDamage> rows = {{"intact", [](const TPlaces& P) { return P.File; }, true}};
            rows.insert(rows.end(), damages.begin(), damages.end());
            for (const TDamage& row : rows) {
                if (!checksums && !row.Structural)
                    continue;
                SCOPED_TRACE(row.Name);
                const bool intact = row.Name == "intact";
                const Bytes zurBytes = row.Edit(plain(zur));
                const Bytes exeBytes = row.Edit(plain(exe));
                ASSERT_TRUE(intact || zurBytes != plain(zur).File);
                WriteFileBytes(dir + "opened.zur", zurBytes);
                WriteFileBytes(dir + "opened.exe", exeBytes);
                for (const char* open : {"advanced", "player program", "simple"}) {
                    SCOPED_TRACE(open);
                    const bool simple = std::string(open) == "simple";
                    TFrameDataLayers& layers = simple ? *FSimple->FLayers : FEditors.Show.Layers;
                    const Bytes before = LayersBytes(layers);
                    FPrompts.Shown.clear();
                    const bool opened = simple                            ? FSimple->OpenProject(dir + "opened.zur")
                                        : std::string(open) == "advanced" ? FSession.OpenProject(dir + "opened.zur")
                                                                          : FSession.OpenPlayerExe(dir + "opened.exe");
                    if (intact) {
                        EXPECT_TRUE(opened);
                        EXPECT_EQ(LayersBytes(layers), LayersBytes(saved.Layers));
                        EXPECT_TRUE(FPrompts.Shown.empty());
                        continue;
                    }
                    // Refused with the show before in place, or opened with
                    // the part left out named: never a show smaller or
                    // changed with nothing said.
                    ASSERT_EQ(FPrompts.Shown.size(), 1u);
                    if (opened) {
                        EXPECT_NE(FPrompts.Shown[0].Text.find("未读入"), std::string::npos) << FPrompts.Shown[0].Text;
                        EXPECT_EQ(LayersBytes(layers), LayersBytes(saved.Layers));
                    } else {
                        EXPECT_EQ(LayersBytes(layers), before);
                        EXPECT_NE(FPrompts.Shown[0].Text.find("没有打开"), std::string::npos)
                            << FPrompts.Shown[0].Text;
                    }
                }
                // No open writes to the file it reads.
                EXPECT_EQ(ReadFileBytes(dir + "opened.zur"), zurBytes);
                EXPECT_EQ(ReadFileBytes(dir + "opened.exe"), exeBytes);
            }
        }
    }
}
