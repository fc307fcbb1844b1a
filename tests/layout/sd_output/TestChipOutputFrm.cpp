// The SD output dialog offscreen, with scripted prompts and a host standing
// in for the frame generator.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "TestSDSupport.h"
#include "controls/FlatControls.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/schedule/TimeListFrm.h"
#include "wiring/ChipTableUnit.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;
using namespace line_test;
namespace fs = std::filesystem;

namespace {

// A host whose channel order text is whatever the test puts in Text; the dialog reads it in editor
// mode.
class TGeneratorHost : public TChipOutputHost {
public:
    std::string Text;
    std::string ChannelOrderText() override { return Text; }
};

class TChipOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A chip table of three names with their codes, written into the fresh home and loaded
        // before any controller is given a chip key.
        std::ofstream(home.Dir() + "/chips.ini") << "DMX512,1\nUCS1903,3\nWS2811,5\n";
        LoadChipTableFromFile(home.Dir() + "/chips.ini");
        Ctrl = AddSD(Line, 3);
        Ctrl->SetChipKey(ChipKeyOf("DMX512"));
        Fill(Port(Line, 0), 4);
        Frm = std::make_unique<TChipOutputFrm>(Line, &Host);
        // The writer is replaced by one that records each call and returns WriterAnswer, so most
        // tests write no files and can choose the outcome.
        Frm->Model().Writer = [this](const TSDOutputCall& Call) {
            Calls.push_back(Call);
            return WriterAnswer;
        };
        // Shown, so that isVisible checks reflect the dialog's own show and hide rules.
        Frm->show();
    }
    void TearDown() override
    {
        // The dialog is destroyed while the chip table is still loaded.
        Frm.reset();
        FreeChipTable();
    }

    // The sequence the advanced window runs before showing the dialog.
    void OpenForEditor()
    {
        Frm->SetSimpleMode(false);
        Frm->SetLanguage(0);
        Frm->UpdateFromModel();
    }
    std::string Chosen(const std::string& Name) { return Out() + "/" + Name; }
    std::string Out() const { return home.Dir() + "/out"; }
    void ChooseFile(const std::string& Name)
    {
        // The out folder is created, so the chosen path's folder exists when the queued answer is
        // used.
        fs::create_directories(Out());
        Prompts.FileAnswers.push_back(std::vector<std::string>{Chosen(Name)});
    }
    // Closed means the dialog ended with Accepted; a test resets this with setResult(0) between
    // runs.
    bool Closed() const { return Frm->result() == QDialog::Accepted; }

    TFreshHome home;
    TScriptedPrompts Prompts;
    TGeneratorHost Host;
    TLineModel Line;
    TSDControl* Ctrl = nullptr;
    std::unique_ptr<TChipOutputFrm> Frm;
    std::vector<TSDOutputCall> Calls;
    TSDResult WriterAnswer = TSDResult::Written;
};

}  // namespace

TEST_F(TChipOutputTest, ControlsAsCreated)
{
    EXPECT_EQ(Frm->windowTitle().toStdString(), "SD数据输出");
    EXPECT_EQ(Frm->edt1->text().toStdString(), "DMX512");
    EXPECT_TRUE(Frm->edt1->isReadOnly());
    // Six colour orders, with GRB at index 2.
    EXPECT_EQ(Frm->cbb2->count(), 6);
    EXPECT_EQ(Frm->cbb2->itemText(2).toStdString(), "GRB");
    EXPECT_EQ(Frm->edt2->text().toStdString(), "QD");
    EXPECT_EQ(Frm->edt17->text().toStdString(), "1.0");
    EXPECT_EQ(Frm->se11->minimum(), 10);
    // The field shows se11 divided by ten with one decimal: 25 shows as 2.5, so the range 10 to 39
    // gives 1.0 to 3.9.
    EXPECT_EQ(Frm->se11->maximum(), 39);
    EXPECT_EQ(Frm->se13->value(), 255);
    EXPECT_EQ(Frm->se1->maximum(), 5000);
    EXPECT_EQ(Frm->se2->maximum(), 100);
    // Simple mode until the host says otherwise.
    EXPECT_TRUE(Frm->Model().SimpleMode());
    EXPECT_TRUE(Frm->cbb2->isVisible());
    EXPECT_FALSE(Frm->Edit1->isVisible());
    EXPECT_FALSE(Frm->lbl3->isVisible());
    // No language has been chosen yet, so the id is -1.
    EXPECT_EQ(Frm->Model().LanguageId(), -1);

    Frm->se11->setValue(25);
    EXPECT_EQ(Frm->edt17->text().toStdString(), "2.5");
}

TEST_F(TChipOutputTest, EditorModeShowsThePinText)
{
    Host.Text = "G1R1B1W1";
    // Index 2 is GRB in the colour list.
    Line.FModel->FChannelOrderIndex = 2;
    OpenForEditor();
    EXPECT_FALSE(Frm->Model().SimpleMode());
    EXPECT_TRUE(Frm->Edit1->isVisible());
    EXPECT_TRUE(Frm->lbl3->isVisible());
    // With no pin text of its own, the model shows the host's channel order text.
    EXPECT_EQ(Frm->Edit1->text().toStdString(), "G1R1B1W1");
    // The model's colour order is in the list, so the list shows it.
    EXPECT_TRUE(Frm->cbb2->isVisible());
    EXPECT_EQ(Frm->cbb2->currentIndex(), 2);

    // A pin text of the model's own wins over the generator's.
    Line.FModel->SetPinText("R3G3B3");
    Frm->SetSimpleMode(false);
    EXPECT_EQ(Frm->Edit1->text().toStdString(), "R3G3B3");

    // Switching to simple mode hides the pin text again but keeps the list.
    Frm->SetSimpleMode(true);
    EXPECT_TRUE(Frm->cbb2->isVisible());
    EXPECT_FALSE(Frm->Edit1->isVisible());
}

TEST_F(TChipOutputTest, UpdateFromModelByPortOrders)
{
    TSDControl* second = AddSD(Line, 3);
    second->SetChipKey(ChipKeyOf("UCS1903"));
    Ctrl->SetChipKey(ChipKeyOf("WS2811"));
    Line.FModel->FChannelOrderIndex = -1;
    OpenForEditor();
    // The chip field shows the first controller's chip, WS2811, not the second's.
    EXPECT_EQ(Frm->edt1->text().toStdString(), "WS2811");
    EXPECT_TRUE(Frm->edt1->isEnabled());
    // With FChannelOrderIndex at -1 the model has no colour order, so the list is hidden.
    EXPECT_FALSE(Frm->cbb2->isVisible());  // no colour order yet
    EXPECT_TRUE(Frm->Edit1->isEnabled());

    // Some ports with their own order: the list may not override them.
    Port(Line, 0)->FColorOrder = 2;
    Frm->UpdateFromModel();
    EXPECT_TRUE(Frm->cbb2->isVisible());
    // Once one port has its own order, both the list and the pin text are disabled.
    EXPECT_FALSE(Frm->cbb2->isEnabled());
    EXPECT_FALSE(Frm->Edit1->isEnabled());

    // Every port: the list is there but the pin text is not for typing.
    for (TCom* p : Line.FModel->Coms())
        p->FColorOrder = 1;
    Frm->UpdateFromModel();
    // Once every port has an order, the list is enabled again, but the pin text stays off.
    EXPECT_TRUE(Frm->cbb2->isEnabled());
    EXPECT_FALSE(Frm->Edit1->isEnabled());

    // Chips given in the editor's tree: the chip field is off.
    Line.FModel->FChipsFromEditor = true;
    Frm->UpdateFromModel();
    EXPECT_FALSE(Frm->edt1->isEnabled());
    // Both the chip field and btpnl1 are disabled.
    EXPECT_FALSE(Frm->btpnl1->isEnabled());
}

TEST_F(TChipOutputTest, ColourOrderFillsThePinText)
{
    OpenForEditor();
    const struct {
        const char* Before;
        int Index;
        const char* After;
    } cases[] = {
        {"", 3, "G1B1R1"},
        {"R1G1B1", 4, "B1R1G1"},
        {"R1G1B1W1", 3, "R1G1B1W1"},
        {"R3G3", 1, "R3G3"},
    };
    for (const auto& c : cases) {
        Frm->Edit1->setText(c.Before);
        Frm->cbb2->setCurrentIndex(c.Index);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a
        // user's choice would emit it.
        emit Frm->cbb2->activated(c.Index);
        // An empty text, or three channels numbered 1, is rewritten in the chosen order: index 3
        // gives G1B1R1 and index 4 gives B1R1G1. A text with W, or with other numbers or another
        // channel count, stays as typed.
        EXPECT_EQ(Frm->Edit1->text().toStdString(), c.After) << c.Before;
    }
    // The simple mode has no pin text to fill.
    Frm->SetSimpleMode(true);
    Frm->Edit1->setText("");
    emit Frm->cbb2->activated(3);
    // In simple mode, activated leaves the pin text empty.
    EXPECT_EQ(Frm->Edit1->text().toStdString(), "");
}

TEST_F(TChipOutputTest, TypedPinText)
{
    OpenForEditor();
    Frm->Edit1->clear();
    Frm->Edit1->setFocus();
    QTest::keyClicks(Frm->Edit1, "r1 g1");
    // Letters are upper-cased and the space becomes X.
    EXPECT_EQ(Frm->Edit1->text().toStdString(), "R1XG1");
    QTest::keyClicks(Frm->Edit1, "a-z#b");
    // Of "a-z#b" only the b is kept, as B.
    EXPECT_EQ(Frm->Edit1->text().toStdString(), "R1XG1B");
    QTest::keyClick(Frm->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(Frm->Edit1->text().toStdString(), "R1XG1");
}

TEST_F(TChipOutputTest, ChipMenuSkipsALineWithoutCode)
{
    const std::string file = home.Dir() + "/CtrlType.ini";
    // The file starts with a UTF-8 byte order mark. ORPHAN comes before any group heading and
    // BROKEN has no numeric code, so neither appears in the menu.
    std::ofstream(file) << "\xEF\xBB\xBFORPHAN,1\n常用:\nDMX512,1\nBROKEN,x\nUCS1903,3\n其它:\nWS2811,5\n";
    Frm->Model().BuildChipMenuFrom(file);
    Frm->ChipMenuChanged();
    const QList<QAction*> groups = Frm->pm1->actions();
    // The two group headings make two submenus.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->text().toStdString(), "常用");
    const QList<QAction*> items = groups[0]->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->text().toStdString(), "UCS1903");
    items[1]->trigger();
    // Choosing a chip puts its name into edt1.
    EXPECT_EQ(Frm->edt1->text().toStdString(), "UCS1903");

    // The menu is built again only when the language changes.
    Frm->Model().FChipMenu.clear();
    // SetLanguage returns true and rebuilds the menu from that language's file only when the
    // language changes. A repeated call returns false and leaves the cleared menu empty.
    EXPECT_TRUE(Frm->Model().SetLanguage(1));
    EXPECT_EQ(Frm->Model().FChipMenu.size(), ReadChipMenu(ChipMenuFileName(1)).size());
    Frm->Model().FChipMenu.clear();
    EXPECT_FALSE(Frm->Model().SetLanguage(1));
    EXPECT_TRUE(Frm->Model().FChipMenu.empty());
    EXPECT_TRUE(Frm->Model().SetLanguage(0));
    EXPECT_EQ(Frm->Model().FChipMenu.size(), ReadChipMenu(ChipMenuFileName(0)).size());
}

TEST_F(TChipOutputTest, NoChipType)
{
    OpenForEditor();
    Frm->edt1->clear();
    // An empty chip field stops the output before the save dialog: one information message, no
    // writer call, and the dialog stays open.
    Frm->btpnl2Click();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "请选择芯片类型");
    EXPECT_EQ(Prompts.Shown[0].Caption, "信息");
    EXPECT_TRUE(Prompts.FileDialogs.empty());
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(Closed());
}

TEST_F(TChipOutputTest, CancelledSaveWritesNothing)
{
    OpenForEditor();
    // A nullopt answer cancels the save dialog.
    Prompts.FileAnswers.push_back(std::nullopt);
    Frm->btpnl2Click();
    ASSERT_EQ(Prompts.FileDialogs.size(), 1u);
    const TFileDialogOptions& o = Prompts.FileDialogs[0];
    // The default name and filter, with dat as the default extension.
    EXPECT_EQ(o.FileName, "QDZ1.dat");
    EXPECT_EQ(o.Filter, "SD文件 (*.dat)|*.dat");
    EXPECT_EQ(o.DefaultExt, "dat");
    EXPECT_EQ(o.InitialDir, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Prompts.Shown.empty());
    // Nothing is created, not even the out folder.
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_FALSE(Closed());
}

TEST_F(TChipOutputTest, SuccessWritesIntoTheFolderAndCloses)
{
    Ctrl->SetControlType(25);
    OpenForEditor();
    Frm->edt1->setText("UCS1903");
    Frm->Savecfg->SetChecked(true);
    Frm->fltchckbx2->SetChecked(true);
    Frm->chk1->SetChecked(true);
    Frm->fltchckbx1->SetChecked(true);
    Frm->se11->setValue(25);
    Frm->se12->setValue(3);
    Frm->se13->setValue(200);
    Frm->se1->setValue(10);
    Frm->se2->setValue(40);
    // G1B1R1 is the text of colour list index 3, so it is stored as that order and the model's pin
    // text is cleared.
    Frm->Edit1->setText("G1B1R1");
    ChooseFile("abc.dat");
    Frm->btpnl2Click();

    ASSERT_EQ(Calls.size(), 1u);
    const TSDOutputCall& c = Calls[0];
    EXPECT_FALSE(c.Simple);
    EXPECT_EQ(c.Model, Line.FModel.get());
    // Written into QD, edt2's default folder, beside the chosen name.
    EXPECT_EQ(c.FileName, Out() + "/QD/abc.dat");
    EXPECT_TRUE(c.EncryptConfig);
    EXPECT_TRUE(c.Compress);
    EXPECT_TRUE(c.Rova25Head);
    EXPECT_EQ(c.FadeFrames, 10);
    EXPECT_EQ(c.StartBrightness, 40);
    // The three spin boxes are packed one byte each, se11 lowest, then se12, then se13: 25 + 3*256
    // + 200*65536 = 13107993.
    EXPECT_EQ(c.Gamma, 25u + 3u * 256 + 200u * 65536);
    // The settings reached the controllers and the encoders' pin sets.
    EXPECT_EQ(Ctrl->FChipKey, ChipKeyOf("UCS1903"));
    // chk1 sets the controller's invert flag, as in SimpleModeWritesTheSimpleModel.
    EXPECT_TRUE(Ctrl->FInvert);
    EXPECT_TRUE(Ctrl->FGamma);
    EXPECT_EQ(Ctrl->FColorOrder, 3);
    EXPECT_EQ(Line.FModel->FChannelOrderIndex, 3);
    EXPECT_EQ(Line.FModel->FPinText, "");
    // The active pin sets now point at the model's own.
    EXPECT_EQ(ActivePinSets, &Line.FModel->FPinSets);

    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "SD卡数据保存完成");
    EXPECT_EQ(Prompts.Shown[0].Caption, "信息");
    // Success shows exactly one message and accepts the dialog.
    EXPECT_TRUE(Closed());
}

TEST_F(TChipOutputTest, ChosenNameAndFolderEdit)
{
    OpenForEditor();
    const struct {
        const char* Folder;
        const char* Chosen;
        const char* Written;
    } cases[] = {
        {"", "x.dat", "/QD/x.dat"},
        {"card", "abc", "/card/abc.dat"},
        {"QD", ".dat", "/QD/QDZ1.dat"},
        {"QD", "a.txt", "/QD/a.txt.dat"},
    };
    // An empty folder box gives QD. A bare ".dat" gives the default name QDZ1.dat. A name with
    // another extension keeps it and gets .dat appended, and a bare name gets .dat.
    for (const auto& c : cases) {
        Calls.clear();
        Frm->edt2->setText(c.Folder);
        ChooseFile(c.Chosen);
        Frm->btpnl2Click();
        ASSERT_EQ(Calls.size(), 1u) << c.Chosen;
        EXPECT_EQ(Calls[0].FileName, Out() + c.Written);
    }
}

TEST_F(TChipOutputTest, BadFolderNamesAreRefused)
{
    OpenForEditor();
    // A parent step, a separator, a bare "..", and blanks: each is refused with a warning before
    // the save dialog opens.
    for (const char* name : {"../x", "a/b", "..", "  "}) {
        Prompts.Shown.clear();
        Frm->edt2->setText(name);
        ChooseFile("abc.dat");
        Frm->btpnl2Click();
        ASSERT_EQ(Prompts.Shown.size(), 1u) << name;
        EXPECT_EQ(Prompts.Shown[0].Caption, "警告");
        EXPECT_TRUE(Prompts.FileDialogs.empty()) << name;
        // The queued answer was never taken, so it is dropped before the next name.
        Prompts.FileAnswers.clear();
    }
    EXPECT_TRUE(Calls.empty());
    // The out folder exists because ChooseFile made it, and it stays empty.
    EXPECT_TRUE(fs::is_empty(Out()));
    // Nothing was written into the home folder through "../x".
    EXPECT_FALSE(fs::exists(home.Dir() + "/x"));
    EXPECT_FALSE(Closed());
}

TEST_F(TChipOutputTest, RefusedOrFailedOutputKeepsTheDialogOpen)
{
    OpenForEditor();
    for (TSDResult answer : {TSDResult::Refused, TSDResult::Failed}) {
        WriterAnswer = answer;
        ChooseFile("abc.dat");
        Frm->btpnl2Click();
        EXPECT_TRUE(Prompts.Shown.empty());  // the writers say why themselves
        EXPECT_FALSE(Closed());
        // The save button is usable again after each failure.
        EXPECT_TRUE(Frm->btpnl2->isEnabled());
    }
    // Both attempts reached the writer.
    EXPECT_EQ(Calls.size(), 2u);
}

// The layout editor's own writers behind the dialog.
TEST_F(TChipOutputTest, RealWriters)
{
    // Routes each call to the real writers instead of the recording stub, so Calls stays empty.
    Frm->Model().Writer = [this](const TSDOutputCall& Call) { return Frm->Model().CallWriters(Call); };
    OpenForEditor();
    // The show the writers read: one layer of one scene of one frame (a
    // show of none is refused, SDFailures).
    test::TListFactoryScope lists;
    TFrameDataLayers layers;
    layers.AddLayer(sd_test::MakeLayer(2, 2, ptRGB, {1}));
    TQxMovie movie;
    movie.FFrameData = &layers;
    Line.FMovie = &movie;
    // TDetach is declared after movie and layers, so it is destroyed first. It clears the line's
    // pointer and the movie's frame data before those locals go, because Line, a fixture member,
    // outlives the test body.
    struct TDetach {
        TLineModel& L;
        TQxMovie& M;
        ~TDetach()
        {
            L.FMovie = nullptr;
            M.FFrameData = nullptr;
        }
    } detach{Line, movie};

    // Two controllers write into the folders 1 and 2; a file standing where
    // folder 2 must go fails the output and leaves what was there.
    AddSD(Line, 3)->SetChipKey(ChipKeyOf("DMX512"));
    // Folder 1 holds an old cfg of the user's, and a plain file is made where folder 2 must go.
    fs::create_directories(Out() + "/QD/1");
    std::ofstream(Out() + "/QD/1/QDZ1.cfg") << "old";
    std::ofstream(Out() + "/QD/2") << "in the way";
    ChooseFile("QDZ1.dat");
    Frm->btpnl2Click();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Caption, "错误");
    EXPECT_FALSE(Closed());
    EXPECT_EQ(FileText(Out() + "/QD/1/QDZ1.cfg"), "old");
    // Folder 1 is left with only its old file: nothing of the output is written when a later
    // folder fails.
    EXPECT_EQ(std::distance(fs::directory_iterator(Out() + "/QD/1"), fs::directory_iterator()), 1);

    // Out of the way, the same output asks about the user's file at one of
    // its names, is written and the dialog closes.
    fs::remove(Out() + "/QD/2");
    Prompts.Shown.clear();
    // Yes answers the question about the old cfg in folder 1.
    Prompts.Answers = {TPromptAnswer::Yes};
    ChooseFile("QDZ1.dat");
    Frm->btpnl2Click();
    ASSERT_EQ(Prompts.Texts().size(), 2u);
    // The question names the old file by its place under QD.
    EXPECT_NE(Prompts.Texts()[0].find("1/QDZ1.cfg"), std::string::npos) << Prompts.Texts()[0];
    EXPECT_EQ(Prompts.Texts()[1], "SD卡数据保存完成");
    EXPECT_TRUE(fs::exists(Out() + "/QD/2/QDZ1.cfg"));
    EXPECT_NE(FileText(Out() + "/QD/1/QDZ1.cfg"), "old");
    EXPECT_TRUE(Closed());
}

TEST_F(TChipOutputTest, ModelWithoutPortsWritesNothing)
{
    Frm->Model().Writer = [this](const TSDOutputCall& Call) { return Frm->Model().CallWriters(Call); };
    // Cleared and given a master with no ports, the model gives the writers nothing to write: no
    // message, no QD folder, and the dialog stays open.
    Line.FModel->Clear();
    AddMaster(Line, 8, {});
    OpenForEditor();
    Frm->edt1->setText("DMX512");
    ChooseFile("abc.dat");
    Frm->btpnl2Click();
    EXPECT_TRUE(Prompts.Shown.empty());
    EXPECT_FALSE(fs::exists(Out() + "/QD"));
    EXPECT_FALSE(Closed());
}

TEST_F(TChipOutputTest, BadPinTextChangesNothing)
{
    OpenForEditor();
    Line.FModel->SetPinText("R3G3B3");
    // The number in this text is too large, so the text is refused before the save dialog and the
    // model's pin text stays as it was.
    Frm->Edit1->setText("R1G99999999999");
    ChooseFile("abc.dat");
    Frm->btpnl2Click();
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Prompts.FileDialogs.empty());
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Line.FModel->FPinText, "R3G3B3");
    EXPECT_FALSE(Closed());
}

TEST_F(TChipOutputTest, ChipsFromTheTreeStay)
{
    TSDControl* second = AddSD(Line, 3);
    Ctrl->SetChipKey(ChipKeyOf("WS2811"));
    second->SetChipKey(ChipKeyOf("UCS1903"));
    Line.FModel->FChipsFromEditor = true;
    OpenForEditor();
    EXPECT_FALSE(Frm->edt1->isEnabled());
    ChooseFile("abc.dat");
    Frm->btpnl2Click();
    ASSERT_EQ(Calls.size(), 1u);
    // Both controllers keep their own chips; the chip field's text is not applied to them.
    EXPECT_EQ(Ctrl->FChipKey, ChipKeyOf("WS2811"));
    EXPECT_EQ(second->FChipKey, ChipKeyOf("UCS1903"));
}

TEST_F(TChipOutputTest, CustomPinTextIsKeptAndMapped)
{
    OpenForEditor();
    // Six channels match none of the list's orders, so the text is kept and parsed into the pin
    // map.
    Frm->Edit1->setText("R3G3B3R2G2B2");
    ChooseFile("abc.dat");
    Frm->btpnl2Click();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Line.FModel->FPinText, "R3G3B3R2G2B2");
    EXPECT_EQ(Line.FModel->FPinMap, TLEDControlHelper::ParsePinText("R3G3B3R2G2B2"));
}

TEST_F(TChipOutputTest, SimpleModeWritesTheSimpleModel)
{
    TLEDControlHelper simple;
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(3);
    TSDControl* simpleCtrl = c.get();
    // The helper is handed the controller released from the unique_ptr.
    simple.AddController(c.release());
    simpleCtrl->SetChipKey(ChipKeyOf("WS2811"));
    // A frame to write: a show without frames is refused.
    ObjectListFactory = CreateCObjectList;
    TFrameDataLayer layer;
    layer.SetWidth(2);
    layer.SetHeight(2);
    // The scene is handed to the layer by AddSection, and the frame to the scene by AddFrame.
    auto* scene = new TSection;
    scene->SetFrameSize(2, 2);
    scene->Owner = &layer;
    scene->AddFrame(new TFrameData(2, 2));
    layer.AddSection(scene);
    Frm->SetSimpleSource(&simple, &layer);
    Frm->SetSimpleMode(true);
    Frm->UpdateFromModel();
    EXPECT_EQ(Frm->edt1->text().toStdString(), "WS2811");
    // Index 4 reaches the simple controller as FColorOrder 4.
    Frm->cbb2->setCurrentIndex(4);
    Frm->chk1->SetChecked(true);
    // A bare name, written as s.dat.
    ChooseFile("s");
    Frm->btpnl2Click();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].Simple);
    EXPECT_EQ(Calls[0].Model, &simple);
    EXPECT_EQ(Calls[0].FileName, Out() + "/QD/s.dat");
    EXPECT_EQ(simpleCtrl->FColorOrder, 4);
    EXPECT_TRUE(simpleCtrl->FInvert);
    // The layout editor's model is not touched.
    EXPECT_FALSE(Ctrl->FInvert);
    EXPECT_TRUE(Closed());

    // The simple edition's own writer: one controller writes the file chosen.
    Frm->Model().Writer = [this](const TSDOutputCall& Call) { return Frm->Model().CallWriters(Call); };
    // The result is reset, so Closed reflects only this second save.
    Frm->setResult(0);
    ChooseFile("t.dat");
    Frm->btpnl2Click();
    // The simple writer puts the data and its cfg file side by side in QD.
    EXPECT_TRUE(fs::exists(Out() + "/QD/t.dat"));
    EXPECT_TRUE(fs::exists(Out() + "/QD/t.cfg"));
    EXPECT_TRUE(Closed());
}

TEST_F(TChipOutputTest, ScheduleDialogMadeOnce)
{
    std::vector<TTimeListFrm*> opened;
    // Replaces the modal run with a hook that records which dialog would open.
    Frm->RunTimeListFrm = [&](TTimeListFrm& f) {
        opened.push_back(&f);
        return 0;
    };
    Frm->btpnl3Click();
    Frm->btpnl3Click();
    ASSERT_EQ(opened.size(), 2u);
    // Both clicks open the same dialog object.
    EXPECT_EQ(opened[0], opened[1]);
    // The run's one schedule, which other windows open too.
    EXPECT_EQ(opened[0], &TTimeListFrm::Shared(nullptr));
    // The shared dialog is made with no owner, so it has no parent widget.
    EXPECT_EQ(opened[0]->parentWidget(), nullptr);
}

// The dialog over a real show: one controller, one scene of two frames.
class TChipOutputShowTest : public sd_test::SDOutputTest {
protected:
    // The show's controller a DMX512 one, and the advanced dialog over it in
    // Chinese with the chip's name typed in.
    std::unique_ptr<TChipOutputFrm> AdvancedDmxDialog()
    {
        AddLayer(2, 2, ptRGB, {2});
        layout_test::AddSD(Model(), 3)->SetChipKey(ChipKeyOf("DMX512"));
        // Built over the line with no host.
        auto frm = std::make_unique<TChipOutputFrm>(FLine);
        frm->SetSimpleMode(false);
        frm->SetLanguage(0);
        frm->UpdateFromModel();
        // Typed in as the user would, not taken from the controller.
        frm->edt1->setText("DMX512");
        return frm;
    }
};

TEST_F(TChipOutputShowTest, WritesTheShowIntoTheChosenFolder)
{
    const auto frm = AdvancedDmxDialog();
    fs::create_directories(Card());
    // Card() ends with a slash, so names are appended to it directly.
    FPrompts.FileAnswers.push_back(std::vector<std::string>{Card() + "abc.dat"});
    frm->btpnl2Click();

    EXPECT_EQ(FPrompts.Texts(), std::vector<std::string>{"SD卡数据保存完成"});
    EXPECT_EQ(sd_test::Tree(Card()), (std::set<std::string>{"QD/", "QD/abc.dat", "QD/abc.cfg"}));
    // Four ports of 512 lamps: 6144 bytes a frame.
    EXPECT_EQ(fs::file_size(Dir() + "abc.dat"), 2u * 6144);
    EXPECT_EQ(frm->result(), QDialog::Accepted);
}

// The folder box names a folder of the user's holding QDZ1.dat and 1.dat,
// and the chosen name's own folder holds a QDZ1.dat too: one question names
// the file at an output's name, no other question comes; Cancel keeps the
// dialog open and No closes it, both with every file as it was; Yes
// replaces the file and keeps the user's other one.
TEST_F(TChipOutputShowTest, TheUsersFilesAreAskedAboutOnce)
{
    const auto frm = AdvancedDmxDialog();
    frm->edt2->setText("2023");
    const std::string folder = Card() + "2023/";
    fs::create_directories(folder);
    // The user's files in the output folder: QDZ1.dat sits at an output's name, 1.dat does not.
    WriteFileBytes(folder + "QDZ1.dat", std::vector<uint8_t>(27, 'a'));
    WriteFileBytes(folder + "1.dat", std::vector<uint8_t>(1000, 'b'));
    // A file at the chosen name itself, which the output never touches.
    WriteFileBytes(Card() + "QDZ1.dat", {9});
    const auto before = sd_test::Contents(Card());
    // After a blank line the question lists only the file at an output's name; 1.dat is not an
    // output name, so it is not listed.
    const std::string question =
        "“" + folder + "”中已有1个同名的文件，它不是先前输出的文件，这次的输出会替换它。是否替换?\n\nQDZ1.dat";
    for (const TPromptAnswer answer : {TPromptAnswer::Cancel, TPromptAnswer::No, TPromptAnswer::Yes}) {
        SCOPED_TRACE(int(answer));
        // Shown again each round, because No closes the dialog.
        frm->show();
        frm->setResult(0);
        FPrompts.Shown.clear();
        FPrompts.Answers = {answer};
        FPrompts.FileAnswers.push_back(std::vector<std::string>{Card() + "QDZ1.dat"});
        frm->btpnl2Click();
        ASSERT_FALSE(FPrompts.Shown.empty());
        EXPECT_EQ(FPrompts.Shown[0].Text, question);
        if (answer != TPromptAnswer::Yes) {
            EXPECT_EQ(FPrompts.Shown.size(), 1u);
            // Cancel and No leave the card byte for byte as it was.
            EXPECT_EQ(sd_test::Contents(Card()), before);
            EXPECT_EQ(frm->isVisible(), answer == TPromptAnswer::Cancel);
            continue;
        }
        EXPECT_EQ(FPrompts.Texts(), (std::vector<std::string>{question, "SD卡数据保存完成"}));
        // Replaced by two frames of data, while the user's two other files are kept.
        EXPECT_EQ(fs::file_size(folder + "QDZ1.dat"), 2u * 6144);
        EXPECT_EQ(ReadFileBytes(folder + "1.dat"), std::vector<uint8_t>(1000, 'b'));
        EXPECT_EQ(ReadFileBytes(Card() + "QDZ1.dat"), std::vector<uint8_t>{9});
        EXPECT_EQ(frm->result(), QDialog::Accepted);
        EXPECT_FALSE(frm->isVisible());
    }
}

// The same question in each edition's dialog and in each language, one
// file or several, its save dialog asking nothing of its own: the folder
// box names a folder of the user's with files at the output's names.
// Cancel keeps the dialog open and No closes it, both with every file as
// it was; Yes writes what a fresh output writes.
TEST_F(TChipOutputShowTest, BothEditionsAskTheSameQuestionInEachLanguage)
{
    TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, {2});
    layout_test::AddSD(Model(), 3)->SetChipKey(ChipKeyOf("DMX512"));
    TLEDControlHelper simple;
    layout_test::AddSD(simple, 3)->SetChipKey(ChipKeyOf("DMX512"));
    struct TRow {
        const char* Name;
        bool Simple;
        const char* Language;  // the compiled language file; none for Simplified Chinese
        std::vector<std::string> Users;
        std::string Question;  // %s: the folder
    };
    const std::vector<TRow> rows = {
        {"editor, Chinese, one", false, "", {"QDZ1.dat"},
         "“%s”中已有1个同名的文件，它不是先前输出的文件，这次的输出会替换它。是否替换?"},
        {"simple, Chinese, two", true, "", {"QDZ1.dat", "QDZ1.cfg"},
         "“%s”中已有2个同名的文件，它们不是先前输出的文件，这次的输出会替换它们。是否替换?"},
        {"editor, English, two", false, "lang/1033/ENU.qm", {"QDZ1.dat", "QDZ1.cfg"},
         "\"%s\" already holds 2 files of the same names that no earlier output made. This output would replace "
         "them. Replace them?"},
        {"simple, English, one", true, "lang/1033/ENU.qm", {"QDZ1.cfg"},
         "\"%s\" already holds a file of the same name that no earlier output made. This output would replace it. "
         "Replace it?"},
        {"simple, Traditional Chinese, two", true, "lang/1028/CHT.qm", {"QDZ1.dat", "QDZ1.cfg"},
         "「%s」中已有2個同名的檔案，它們不是先前輸出的檔案，這次的輸出會取代它們。是否取代?"},
    };
    const std::string folder = Card() + "2023/";
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        QTranslator language;
        // A translator is installed only for rows that name a language file; the Simplified
        // Chinese rows use the source texts.
        if (*r.Language != 0) {
            // Asserted, so a row whose language did not load stops before a question in the wrong
            // language is compared.
            ASSERT_TRUE(language.load(QString::fromStdString(ProgramDir() + r.Language)));
            QCoreApplication::installTranslator(&language);
        }
        fs::remove_all(Card());
        fs::create_directories(folder);
        for (const std::string& name : r.Users)
            WriteFileBytes(folder + name, std::vector<uint8_t>(name.begin(), name.end()));
        // A file at no output name, which must survive every answer.
        WriteFileBytes(folder + "photo.jpg", {1});
        const auto before = sd_test::Contents(Card());
        std::string list;
        // The names are listed sorted, the set dropping repeats, each after a newline; one more
        // newline separates the list from the question.
        for (const std::string& name : std::set<std::string>(r.Users.begin(), r.Users.end()))
            list += "\n" + name;
        const std::string question = Format(r.Question, {folder}) + "\n" + list;

        TChipOutputFrm frm(FLine);
        frm.SetSimpleMode(r.Simple);
        // Only the simple dialog gets the simple helper and the layer.
        if (r.Simple)
            frm.SetSimpleSource(&simple, layer);
        frm.SetLanguage(0);
        frm.UpdateFromModel();
        frm.edt1->setText("DMX512");
        frm.edt2->setText("2023");
        for (const TPromptAnswer answer : {TPromptAnswer::Cancel, TPromptAnswer::No, TPromptAnswer::Yes}) {
            SCOPED_TRACE(int(answer));
            frm.show();
            frm.setResult(0);
            FPrompts.Shown.clear();
            FPrompts.FileDialogs.clear();
            FPrompts.Answers = {answer};
            FPrompts.FileAnswers.push_back(std::vector<std::string>{Card() + "QDZ1.dat"});
            frm.btpnl2Click();
            ASSERT_EQ(FPrompts.FileDialogs.size(), 1u);
            // The save dialog itself must not ask about replacing; only the dialog's own question
            // does.
            EXPECT_FALSE(FPrompts.FileDialogs[0].AskReplace);
            ASSERT_FALSE(FPrompts.Shown.empty());
            EXPECT_EQ(FPrompts.Shown[0].Text, question);
            // Three buttons, so that Cancel and No can behave differently.
            EXPECT_EQ(FPrompts.Shown[0].Buttons, TPromptButtons::YesNoCancel);
            if (answer != TPromptAnswer::Yes) {
                EXPECT_EQ(FPrompts.Shown.size(), 1u);
                EXPECT_EQ(sd_test::Contents(Card()), before);
                EXPECT_EQ(frm.isVisible(), answer == TPromptAnswer::Cancel);
                continue;
            }
            EXPECT_EQ(FPrompts.Shown.size(), 2u);
            // What the edition writes, with the settings the dialog gave
            // it, into a folder of its own.
            const std::string elsewhere = FHome.Dir() + "/fresh/";
            fs::remove_all(elsewhere);
            ASSERT_EQ(r.Simple ? WriteSDDataSimple(FLine, simple, *layer, elsewhere + "QDZ1.dat", {}, FEnv)
                               : WriteSDData(FLine, Model(), elsewhere + "QDZ1.dat", false, false, false, 0, 0,
                                             sd_test::NeutralCurve, FEnv),
                      TSDResult::Written);
            const auto fresh = sd_test::Contents(elsewhere);
            auto expected = before;
            for (const auto& [name, bytes] : fresh)
                expected["2023/" + name] = bytes;
            // photo.jpg and every other file the output does not name stay as they were.
            EXPECT_EQ(sd_test::Contents(Card()), expected);
            EXPECT_EQ(frm.result(), QDialog::Accepted);
        }
        // Removed at the end of each row, so the next row starts in Chinese.
        QCoreApplication::removeTranslator(&language);
    }
}
