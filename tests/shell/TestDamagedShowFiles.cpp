// Damaged show files opened as a user opens them: a project through the
// session, a pattern file through the pattern editor. Each file is made by
// the program's own save (the two read-only pattern kinds by the test
// writers of their documents) and then damaged where its writer put the
// count or length in question. A damaged file is refused with its reason, or
// opened with the part it skipped named; it is never opened as a smaller
// show with nothing said, and the file itself is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "FrameGeneratorTestUtil.h"
#include "ScriptedPrompts.h"
#include "TestProjectEditors.h"
#include "TestVidSupport.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;
using namespace glimora::test;

namespace {

enum class TKind { Project, Vid, Tol, Qdf };
enum class TOutcome { Opens, Refused, Skips };

// Where each writer put what a row damages, found from the writer's own
// output and constants.
struct TPlaces {
    Bytes File;
    size_t Entry(int Part) const { return TQXFile::HeaderSize + 8 + size_t(TQXFile::IndexEntrySize) * size_t(Part); }
    size_t PartAt(int Part) const { return U32At(File, Entry(Part)); }
    size_t PartLength(int Part) const { return U32At(File, Entry(Part) + 4); }
    // Behind part 3's marker: the layer count, then the first layer.
    size_t LayerCount() const { return PartAt(3) + 4; }
    size_t FirstLayer() const { return LayerCount() + 4; }
    size_t LayerHeaderLength() const { return FirstLayer() + 4; }
    size_t FirstSectionCount(TFrameDataLayer& Layer) const
    {
        TMemoryStream header;
        Layer.WriteHeader(header);
        return FirstLayer() + size_t(header.Size());
    }
    // Behind part 4's marker: the kind, the header length, the header, the
    // lamp count.
    size_t PlayLampCount() const { return PartAt(4) + 8 + 4 + U32At(File, PartAt(4) + 8); }
};

Bytes WithWord(Bytes B, size_t At, uint32_t V)
{
    PutU32(B, At, V);
    return B;
}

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

class DamagedShowFilesTest : public TProjectSessionTest {};

}  // namespace

TEST_F(DamagedShowFilesTest, ADamagedFileIsRefusedOrNamesWhatItSkippedAndStaysAsItWas)
{
    using enum TOutcome;
    const std::string dir = FFolder.Dir();

    // The project: the program's save of a filled show of one layer, as most
    // shows are. Behind a one-layer stack nothing else is read, so a count
    // taken as "none" would leave the rest unread and pass for whole.
    TShowObjects source;
    source.Fill(1);
    source.Layers.Delete(1);
    ASSERT_EQ(source.Layers.Count(), 1);
    {
        TQXFile file;
        file.FShow = &source.Movie;
        file.SaveToFile(dir + "saved.zur");
    }
    TPlaces project{ReadFileBytes(dir + "saved.zur")};
    const size_t firstSections = project.FirstSectionCount(*source.Layers.GetLayer(0));
    ASSERT_EQ(U32At(project.File, project.LayerCount()), uint32_t(source.Layers.Count()));
    ASSERT_EQ(U32At(project.File, firstSections), uint32_t(source.Layers.GetLayer(0)->Count()));
    ASSERT_EQ(U32At(project.File, project.PlayLampCount()), uint32_t(source.Movie.PlayData().FPoints.size()));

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
    const std::vector<TRow> rows = {
        {"intact project", TKind::Project, same, Opens},
        {"layer header length -1", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.LayerHeaderLength(), 0xFFFFFFFF); }, Refused,
         SProjectLayersDamaged},
        {"layer count -1", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.LayerCount(), 0xFFFFFFFF); }, Refused,
         SProjectLayersDamaged},
        {"section count -1", TKind::Project,
         [&](const TPlaces& P) { return WithWord(P.File, firstSections, 0xFFFFFFFF); }, Refused,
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
         [&](const TPlaces& P) { return WithWord(P.File, firstSections, uint32_t(P.PartLength(3))); }, Refused,
         SProjectLayersDamaged},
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
             // The part moved to the file's end, with bytes behind its records.
             Bytes b = P.File;
             const Bytes part(P.File.begin() + long(P.PartAt(3)), P.File.begin() + long(P.PartAt(3) + P.PartLength(3)));
             PutU32(b, P.Entry(3), uint32_t(b.size()));
             PutU32(b, P.Entry(3) + 4, uint32_t(part.size() + 16));
             b.insert(b.end(), part.begin(), part.end());
             b.insert(b.end(), 16, 0xA5);
             return b;
         },
         Opens},
        {"layer part failing its index checksum", TKind::Project,
         [](const TPlaces& P) { return WithWord(P.File, P.Entry(3) + 8, 0x12345678); }, Skips},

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
        const TPlaces& places = row.Kind == TKind::Project ? project
                                : row.Kind == TKind::Vid   ? vid
                                : row.Kind == TKind::Tol   ? tol
                                                           : qdf;
        const char* ext = row.Kind == TKind::Project ? ".zur"
                          : row.Kind == TKind::Vid   ? ".vid"
                          : row.Kind == TKind::Tol   ? ".tol"
                                                     : ".qdf";
        const std::string path = dir + "opened" + ext;
        const Bytes written = row.Damage(places);
        WriteFileBytes(path, written);
        FPrompts.Shown.clear();

        if (row.Kind == TKind::Project) {
            FEditors.Show.Layers.FreeAll();
            FEditors.Show.Fill(4);
            const TShowImage before(FEditors.Show);
            FEditors.Calls.clear();
            const bool opened = FSession.OpenProject(path);
            EXPECT_EQ(opened, row.Outcome != Refused);
            if (row.Outcome == Opens) {
                // Every frame the show was saved with.
                EXPECT_EQ(LayersBytes(FEditors.Show.Layers), LayersBytes(source.Layers));
                EXPECT_EQ(FrameTotal(FEditors.Show.Layers), FrameTotal(source.Layers));
                EXPECT_TRUE(FPrompts.Shown.empty());
            } else if (row.Outcome == Skips) {
                EXPECT_EQ(FPrompts.Shown.size(), 1u);
                EXPECT_EQ(FPrompts.Shown.empty() ? "" : FPrompts.Shown[0].Text, "文件部分损坏，以下内容未读入：图层");
            } else {
                EXPECT_TRUE(FEditors.Calls.empty());
                EXPECT_TRUE(TShowImage(FEditors.Show) == before);
                EXPECT_EQ(FPrompts.Shown.size(), 1u);
                if (!FPrompts.Shown.empty()) {
                    EXPECT_EQ(FPrompts.Shown[0].Text, LangStr(row.Reason));
                    EXPECT_EQ(FPrompts.Shown[0].Caption, LangStr(SWarning));
                }
            }
        } else {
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
