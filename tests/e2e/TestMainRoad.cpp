// The main road through the program, in process and offscreen: a wired DXF
// drawing is imported into the layout, every controller gets a chip and a
// colour order from the controller tree's menu, a moving effect is
// previewed and committed into the scene, and the SD output dialog writes
// the card. The card's bytes are compared with the committed frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "E2ESupport.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "controls/FlatControls.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "effects/builders/ZEZuzuda.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/editor/Line.h"
#include "platform/MessageStrings.h"
#include "shell/App.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/LnfHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;
using namespace std::chrono_literals;

namespace {

using e2e::DrawingScript;
using e2e::HaveEzdxf;
using e2e::PumpUntil;

// The chip item of the controller menu's chip submenu with this caption.
QAction* ChipItem(QMenu* IC1, const QString& Caption)
{
    for (QAction* group : IC1->actions())
        if (QMenu* sub = group->menu())
            for (QAction* item : sub->actions())
                if (item->text() == Caption)
                    return item;
    return nullptr;
}

// Colour order tags of the controller menu (1..5) as the byte order on the wire.
const char* const OrderNames[] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};

uint8_t Channel(const TRGBBytes& P, char Name) { return Name == 'R' ? P.R : Name == 'G' ? P.G : P.B; }

// One committed frame, copied out of the section.
struct TFramePixels {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<TRGBBytes> Pixels;
    TRGBBytes At(int32_t X, int32_t Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
};

// Works the SD output dialog once it is up inside its modal loop: the
// settings below, the file answer, OK; a dialog that did not close is
// rejected so that the test never waits on it.
class TOutputDialogDriver : public QObject {
public:
    std::function<void(TChipOutputFrm&)> Work;
    bool Worked = false;
    bool StayedOpen = false;

    explicit TOutputDialogDriver(QWidget* Owner) : FOwner(Owner)
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }

private:
    void Poll()
    {
        auto* dialog = FOwner->findChild<TChipOutputFrm*>();
        if (dialog == nullptr || !dialog->isVisible())
            return;
        FTimer.stop();
        Worked = true;
        Work(*dialog);
        if (dialog->isVisible()) {
            StayedOpen = true;
            dialog->reject();
        }
    }

    QWidget* FOwner;
    QTimer FTimer;
};

}  // namespace

TEST(MainRoad, WiredDrawingToSdCard)
{
    if (!HaveEzdxf())
        GTEST_SKIP() << "/usr/bin/python3 with ezdxf is not installed";
    TFreshHome home;
    const std::string drawing = home.Dir() + "/wired.dxf";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + DrawingScript + " " + drawing).c_str()), 0);
    const std::string cardDir = home.Dir() + "/card";
    std::filesystem::create_directories(cardDir);

    static int argc = 1;
    static char name[] = "glimora";
    static char* argv[] = {name, nullptr};
    TGlimoraApplication app(argc, argv);
    TScriptedPrompts prompts;
    std::vector<TFramePixels> committed;
    // Each port's lamp cells in wiring order, by controller.
    std::vector<std::vector<std::vector<std::pair<int32_t, int32_t>>>> cells(2);
    {
        TProgramForms forms({});
        ASSERT_NE(MainFrm, nullptr);
        ASSERT_NE(MainHighFrm, nullptr);
        // With no backup the start step offers a new layout; the user closes
        // that dialog and imports a drawing instead. Every other dialog runs.
        MainHighFrm->RunModal = [](QDialog& D) {
            return qobject_cast<TsculptFrm*>(&D) != nullptr ? int(QDialog::Rejected) : D.exec();
        };
        MainFrm->Start();
        // The start step shows the advanced window and puts the host aside.
        ASSERT_TRUE(PumpUntil([] { return MainHighFrm != nullptr && MainHighFrm->isVisible(); }));
        TMainHighFrm& high = *MainHighFrm;
        TLineFrame& line = high.LineEditor();
        TLEDControlHelper& wiring = line.Controllers();

        // ---- "导入DXF"
        prompts.FileAnswers.push_back(std::vector<std::string>{drawing});
        ASSERT_TRUE(high.actDXF->isEnabled());
        high.actDXF->trigger();
        ASSERT_EQ(prompts.FileDialogs.size(), 1u) << "the import asks for its file";
        ASSERT_EQ(wiring.ControllerCount(), 2);
        const auto labels = wiring.PortLabels();
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(*labels, (std::vector<std::string>{"C1-P1", "C1-P2", "C1-P3", "C1-P4", "C2-P1", "C2-P2", "C2-P3",
                                                     "C2-P4"}));
        // Lamps per port, in wiring order, as the drawing wires them.
        const std::vector<std::vector<int>> lampsPerPort = {{8, 6, 0, 0}, {7, 0, 0, 0}};
        for (int c = 0; c < 2; ++c) {
            const TComList& ports = *wiring.Controllers(c)->GetComs();
            ASSERT_EQ(ports.size(), 4u);
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(ports[size_t(p)]->FCapacity, 1024);
                EXPECT_EQ(ports[size_t(p)]->Count(), lampsPerPort[size_t(c)][size_t(p)])
                    << "C" << c + 1 << "-P" << p + 1;
            }
        }

        // Lamps sit on the drawing's 10-unit pitch, one grid cell apart, the
        // top row first: each wire's first and last lamp.
        const std::pair<int32_t, int32_t> ends[3][2] = {{{0, 0}, {7, 0}}, {{7, 1}, {2, 1}}, {{0, 2}, {6, 2}}};
        const TCom* wired[3] = {wiring.Controllers(0)->GetComs()->at(0), wiring.Controllers(0)->GetComs()->at(1),
                                wiring.Controllers(1)->GetComs()->at(0)};
        for (int w = 0; w < 3; ++w) {
            const TLnfData* first = wired[w]->Lamps(0);
            const TLnfData* last = wired[w]->Lamps(wired[w]->Count() - 1);
            EXPECT_EQ(std::make_pair(first->FCellX, first->FCellY), ends[w][0]) << "wire " << w + 1;
            EXPECT_EQ(std::make_pair(last->FCellX, last->FCellY), ends[w][1]) << "wire " << w + 1;
        }

        // ---- chip and colour order from the controller tree's menu
        const int orderTag[2] = {2, 5};  // GRB, BGR
        for (int c = 0; c < 2; ++c) {
            TLEDControl* controller = wiring.Controllers(c);
            QTreeWidgetItem* item = line.ItemOf(controller);
            ASSERT_NE(item, nullptr);
            line.tv1->setCurrentItem(item);
            ASSERT_EQ(line.PrepareNodeMenu(), line.pm1) << "a controller node opens the controller menu";
            QAction* chip = ChipItem(line.IC1, "WS2811");
            ASSERT_NE(chip, nullptr) << "the chip menu lists WS2811";
            chip->trigger();
            line.ControllerOrders[orderTag[c]]->trigger();
            EXPECT_TRUE(controller->HasChip());
            EXPECT_EQ(controller->FColorOrder, orderTag[c]);
        }
        EXPECT_FALSE(line.Model().ChipPartlySet());

        // ---- a moving effect, previewed and committed
        high.PageLabelClick(hpPattern);
        ASSERT_EQ(high.Model().FPage, hpPattern) << "every controller has a chip, so the pattern page opens";
        high.actHY->trigger();
        auto* effects = high.findChild<THYFrm*>();
        ASSERT_NE(effects, nullptr);
        // Channels unlike each other in every colour, so an order mix-up shows.
        effects->PalettePage().Model().FColors = {0xFF1050E0, 0xFFE01060, 0xFF30F018, 0xFF8040C8};
        TFrameCreateModel& frames = high.FrameEditor().Model();
        ASSERT_NE(frames.FActiveLayer, nullptr);
        TActionParams move;
        move.ActionType = 0;  // Move: colour bands enter at the right edge and travel left
        move.SubType = 0;
        move.Step = 2;
        frames.FUseLength = false;
        frames.FInsertMode = 0;
        frames.PreviewEffect(move);
        ASSERT_NE(frames.FPreview, nullptr);
        const int32_t previewFrames = frames.FPreview->Count();
        ASSERT_GT(previewFrames, 1);
        ASSERT_LE(previewFrames, 20) << "a few frames keep the card small";
        frames.CommitPreview(true);
        TSection* scene = frames.CurrentSection();
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->Count(), previewFrames);
        for (int32_t f = 0; f < scene->Count(); ++f) {
            const TFrameData* frame = scene->GetFrame(f);
            ASSERT_NE(frame, nullptr);
            TFramePixels copy{frame->Width, frame->Height, {}};
            for (int32_t y = 0; y < frame->Height; ++y)
                for (int32_t x = 0; x < frame->Width; ++x)
                    copy.Pixels.push_back(frame->GetPixelRGB(y, x));
            committed.push_back(std::move(copy));
        }
        effects->close();

        // ---- "输出": OK with gamma and fades off, brightness 100, into "QD"
        prompts.FileAnswers.push_back(std::vector<std::string>{cardDir + "/QDZ1.dat"});
        TOutputDialogDriver driver(&high);
        driver.Work = [](TChipOutputFrm& D) {
            EXPECT_FALSE(D.edt1->isEnabled()) << "every controller keeps the chip its tree menu gave";
            D.fltchckbx1->SetChecked(false);
            D.chk1->SetChecked(false);
            D.fltchckbx2->SetChecked(false);
            D.se11->setValue(10);
            D.se12->setValue(0);
            D.se13->setValue(255);
            D.se1->setValue(0);
            D.se2->setValue(100);
            D.edt2->setText("QD");
            D.btpnl2Click();
        };
        high.actoutOutput->trigger();
        EXPECT_TRUE(driver.Worked) << "the output dialog was shown";
        EXPECT_FALSE(driver.StayedOpen) << "the output did not finish; last message: "
                                        << (prompts.Shown.empty() ? std::string() : prompts.Texts().back());
        ASSERT_EQ(prompts.FileDialogs.size(), 2u);
        ASSERT_FALSE(prompts.Shown.empty());
        EXPECT_EQ(prompts.Texts().back(), LangStr(SSDSaveOK));

        for (int c = 0; c < 2; ++c)
            for (TCom* port : *wiring.Controllers(c)->GetComs()) {
                cells[size_t(c)].emplace_back();
                for (int i = 0; i < port->Count(); ++i)
                    cells[size_t(c)].back().emplace_back(port->Lamps(i)->FCellX, port->Lamps(i)->FCellY);
            }
    }
    FinalizeBlockStore();

    // ---- the card: one folder per controller, one scene each
    namespace fs = std::filesystem;
    const fs::path qd = fs::path(cardDir) / "QD";
    std::set<std::string> folders;
    for (const auto& e : fs::directory_iterator(qd))
        folders.insert(e.path().filename().string());
    EXPECT_EQ(folders, (std::set<std::string>{"1", "2"}));

    // Four ports of 1024 lamps: 3072 bytes a port, 12288 a frame.
    const size_t portBytes = 3072, frameBytes = 4 * portBytes;
    const char* const orders[2] = {OrderNames[2], OrderNames[5]};
    size_t lit = 0;
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("controller " + std::to_string(c + 1));
        const fs::path folder = qd / std::to_string(c + 1);
        std::set<std::string> files;
        for (const auto& e : fs::directory_iterator(folder))
            files.insert(e.path().filename().string());
        EXPECT_EQ(files, (std::set<std::string>{"QDZ1.cfg", "QDZ1.dat"}));
        const std::string cfg = FileText((folder / "QDZ1.cfg").string());
        ASSERT_GT(cfg.size(), 8000u);
        EXPECT_EQ(cfg[0], 1);
        EXPECT_EQ(cfg[1], 2) << "4 x 1024 lamps are two blocks of 2048";
        EXPECT_EQ(cfg.substr(2, 4), std::string("\0\1\1\0", 4)) << "WS2811 (code 1) for both blocks";

        const std::string dat = FileText((folder / "QDZ1.dat").string());
        ASSERT_EQ(dat.size(), committed.size() * frameBytes);
        for (size_t f = 0; f < committed.size(); ++f)
            for (size_t p = 0; p < 4; ++p) {
                const auto& portCells = cells[size_t(c)][p];
                const size_t base = f * frameBytes + p * portBytes;
                for (size_t i = 0; i < portCells.size(); ++i) {
                    const auto [x, y] = portCells[i];
                    ASSERT_TRUE(x >= 0 && y >= 0 && x < committed[f].Width && y < committed[f].Height)
                        << "lamp " << i << " of port " << p + 1 << " lies outside the pattern";
                    const TRGBBytes pixel = committed[f].At(x, y);
                    lit += pixel.R + pixel.G + pixel.B > 0;
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(uint8_t(dat[base + 3 * i + size_t(k)]), Channel(pixel, orders[c][k]))
                            << "frame " << f << ", port " << p + 1 << ", lamp " << i << ", byte " << k;
                }
                // Past the last lamp the port's buffer stays zero.
                for (size_t b = base + 3 * portCells.size(); b < base + portBytes; ++b)
                    ASSERT_EQ(dat[b], 0) << "frame " << f << ", port " << p + 1 << ", byte " << b - base;
            }
    }
    EXPECT_GT(lit, committed.size() * 4) << "the effect lit the lamps in many frames";
}
