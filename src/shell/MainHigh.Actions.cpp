// The window's actions, its four popup menus and their captions.
#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "controls/CustomForms.h"
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "layout/editor/LinePoints.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"
#include "shell/App.h"
#include "shell/MainHigh.h"
#include "sources/effect_text/Font.h"
#include "sources/pattern_editor/ColorTool.h"
#include "sources/pattern_editor/FrameCreateCalls.h"
#include "sources/effect_editor/HYModel.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

// Makes an action whose parent is the window, so the window deletes it. A null Handler leaves the
// action unconnected, so triggering it does nothing (as with actoutPreview); otherwise each
// trigger runs Handler through Guarded.
QAction* TMainHighFrm::NewAction(const char* Name, const std::function<void()>& Handler)
{
    auto* a = new QAction(this);
    a->setObjectName(Name);
    if (Handler)
        connect(a, &QAction::triggered, this, [Handler] { Guarded(Handler); });
    // Adding the action to the window lets its shortcut fire while the window is active;
    // actoutSave's Ctrl+S with WindowShortcut context depends on this.
    addAction(a);
    return a;
}

// Each call reads the point editor of the current FLineFrame. Any handler that uses it must not
// fire before FLineFrame exists.
TLinePoints& TMainHighFrm::Points() { return PointEditorOf(*FLineFrame); }

// Must run before CreateMenus, which puts actNewLine, actOutOpen, actoutSave, actSaveLine,
// actsaveHY and actoutOutput into pm1. The handlers capture only this, so they reach FLineFrame
// and FFrameCreate when they fire, not when they are made.
void TMainHighFrm::CreateActions()
{
    actNewLine = NewAction("actNewLine", [this] { actNewLineExecute(); });
    actOpenLine = NewAction("actOpenLine", [this] { N4Click(FLineFrame->Model()); });
    actSaveLine = NewAction("actSaveLine", [this] { N5Click(FLineFrame->Model()); });

    // Makes each given action checkable and joins them in one exclusive group owned by the window.
    // The group is returned so a caller can keep it, as FInsertModes does.
    auto exclusive = [this](std::initializer_list<QAction*> Actions) {
        auto* g = new QActionGroup(this);
        g->setExclusive(true);
        for (QAction* a : Actions) {
            a->setCheckable(true);
            g->addAction(a);
        }
        return g;
    };
    // Group 5: rows or columns; group 6: one way or snake.
    actRow = NewAction("actRow", [this] { FLineFrame->Model().FLinkByRows = 1; });
    actCol = NewAction("actCol", [this] { FLineFrame->Model().FLinkByRows = 0; });
    exclusive({actRow, actCol});
    actRow->setChecked(true);
    actDanXiang = NewAction("actDanXiang", [this] { FLineFrame->Model().FLinkZigzag = 0; });
    actsnake = NewAction("actsnake", [this] { FLineFrame->Model().FLinkZigzag = 1; });
    exclusive({actDanXiang, actsnake});
    actsnake->setChecked(true);

    // ShowNewDialog is tested before the call because it may be empty. Here and in the two opens
    // below, the scene menu is rebuilt after the dialog, since the dialog may have replaced the
    // pattern whose scenes it lists.
    actnewHY = NewAction("actnewHY", [this] {
        if (FFrameCreate->ShowNewDialog)
            FFrameCreate->ShowNewDialog();
        BuildSceneMenu();
    });
    actOpenHY = NewAction("actOpenHY", [this] {
        FFrameCreate->OpenPatternDialog(true);
        BuildSceneMenu();
    });
    actsaveHY = NewAction("actsaveHY", [this] { FFrameCreate->SavePatternDialog(); });
    actDRHY = NewAction("actDRHY", [this] {
        // Differs from actOpenHY only in the flag passed to OpenPatternDialog.
        FFrameCreate->OpenPatternDialog(false);
        BuildSceneMenu();
    });

    // The layout tools: each mirrors the editor's tool on its action.
    actInsert = NewAction("actInsert", [this] { MarkEditMode(); });
    // Checkable like the six tools at the loop below. None of these seven is placed in an
    // exclusive group here.
    actInsert->setCheckable(true);
    actSelect = NewAction("actSelect", [this] {
        Points().ActionSelectExecute();
        SetEditMode(emSelect);
    });
    actlink = NewAction("actlink", [this] {
        Points().actionLinkExecute();
        SetEditMode(emLink);
    });
    actXiangFan = NewAction("actXiangFan", [this] {
        Points().ActionQuFanExecute();
        SetEditMode(emReverse);
    });
    actLineDel = NewAction("actLineDel", [this] {
        // With a selection it deletes and the tool stays; without one the
        // editor enters delete mode and tells the window.
        Points().actDelExecute();
        MarkEditMode();
    });
    // A tool that opens its dialog at once is marked before the dialog
    // shows, so the previous tool's mark is not left beside it meanwhile.
    auto withToolDialog = [this](int32_t Mode, const std::function<void()>& Dialog) {
        // The second call marks the tool again once the dialog has returned.
        SetEditMode(Mode);
        Dialog();
        SetEditMode(Mode);
    };
    actplaceParste = NewAction("actplaceParste", [this, withToolDialog] {
        // Module placement: the grid dialog builds the block, the view holds it at the mouse.
        Points().FinishEdit();
        FLineFrame->Model().RedrawView();
        withToolDialog(emPlacement, [this] { ShowGridDialog(false); });
    });
    actArray = NewAction("actArray", [this, withToolDialog] {
        // Without a selection the editor waits for one and opens the dialog itself.
        const bool waits = FLineFrame->Model().NeedSelection();
        withToolDialog(emArray, [this, waits] {
            if (!waits)
                OpenArrayDialog();
        });
    });
    for (QAction* a : {actSelect, actlink, actXiangFan, actLineDel, actplaceParste, actArray})
        a->setCheckable(true);
    actDXF = NewAction("actDXF", [this] { actDXFExecute(); });
    actHMirror = NewAction("actHMirror", [this] { Points().actHMirrorExecute(); });
    actVMirror = NewAction("actVMirror", [this] { Points().actVMirrorExecute(); });

    // Group 7: several points per cell or one.
    actOverride = NewAction("actOverride", [this] {
        // The model and btnOverlap are kept in step. The initial tick on actSingle does not run
        // this pair of handlers, so neither the model nor the button is set at creation.
        FLineFrame->Model().SetUniquePoints(false);
        btnOverlap->SetChecked(true);
    });
    actSingle = NewAction("actSingle", [this] {
        FLineFrame->Model().SetUniquePoints(true);
        btnOverlap->SetChecked(false);
    });
    exclusive({actOverride, actSingle});
    actSingle->setChecked(true);

    // Group 8: where new frames go.
    actAddMode = NewAction("actAddMode", [this] { SetInsertMode(1); });
    actInsertMode = NewAction("actInsertMode", [this] { SetInsertMode(0); });
    actOver = NewAction("actOver", [this] { SetInsertMode(2); });
    FInsertModes = exclusive({actAddMode, actInsertMode, actOver});

    actHYMovie = NewAction("actHYMovie", [this] { actHYMovieExecute(); });
    actHY = NewAction("actHY", [this] { actHYExecute(); });
    actblock = NewAction("actblock", [this] { actblockExecute(); });
    actblock->setCheckable(true);
    // The font window is made on first use, linked to the pattern model, and then kept. Later
    // triggers toggle it: when hidden, it starts its preview and shows centred over the window,
    // closing a visible effect editor first; when shown, it closes.
    actFont = NewAction("actFont", [this] {
        if (FFontFrm == nullptr) {
            FFontFrm = new TFontFrm(*FFrameCalls, this);
            LinkFontDialog(FFrameCreate->Model(), *FFontFrm);
        }
        // The text window previews into the same grid as the effect editor:
        // only one of them runs at a time.
        if (FHYFrm != nullptr)
            FHYFrm->PageControl1->setCurrentIndex(0);
        if (FFontFrm->isHidden()) {
            if (FHYFrm != nullptr && FHYFrm->isVisible())
                FHYFrm->close();
            FFontFrm->StartPreview();
            CentreOver(*FFontFrm, this);
            FFontFrm->show();
        } else {
            FFontFrm->close();
        }
    });
    actSpot = NewAction("actSpot", [this] { actSpotExecute(); });

    actOutOpen = NewAction("actOutOpen", [this] { OpenShowFile(); });
    actoutSave = NewAction("actoutSave", [this] { SaveProjectAs(); });
    // With WindowShortcut context, Ctrl+S works while any widget of this window has focus.
    actoutSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actoutSave->setShortcutContext(Qt::WindowShortcut);
    actoutPreview = NewAction("actoutPreview", nullptr);
    actoutOutput = NewAction("actoutOutput", [this] { actoutOutputExecute(); });
}

// Builds pm1 through pm4 from the actions CreateActions made. Every text stays empty until
// RetranslateUi sets it.
void TMainHighFrm::CreateMenus()
{
    // Adds an item with an empty text. A null Handler gives a disabled item; otherwise triggers
    // run through Guarded like NewAction's.
    auto item = [this](QMenu* Menu, const char* Name, const std::function<void()>& Handler) {
        QAction* a = Menu->addAction(QString());
        a->setObjectName(Name);
        if (Handler)
            connect(a, &QAction::triggered, this, [Handler] { Guarded(Handler); });
        else
            a->setEnabled(false);
        return a;
    };
    // Wraps a scene operation so the scene menu is rebuilt after it, whether it added, deleted,
    // inserted or moved a scene.
    auto sceneOp = [this](const std::function<void()>& Op) {
        return [this, Op] {
            Op();
            BuildSceneMenu();
        };
    };

    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    pm1->addAction(actNewLine);
    pm1->addAction(actOutOpen);
    QMenu* save = pm1->addMenu(QString());
    // RetranslateUi finds this submenu by the name "mnuSave", so the name must stay as it is. The
    // same holds for "mnuScenes" below.
    save->setObjectName("mnuSave");
    save->addAction(actoutSave);
    save->addAction(actSaveLine);
    save->addAction(actsaveHY);
    mnuSavePicture = item(pm1, "mnuSavePicture", [this] {
        TFileDialogOptions o;
        o.Filter = FileTypeFilter(SBmpFiles, "bmp");
        o.DefaultExt = "bmp";
        std::string name;
        // The wiring picture is written only when the save dialog returns true with a name.
        if (UserPrompts().SaveFile(o, name))
            SaveWiringPicture(FLineFrame->Model(), name);
    });
    pm1->addAction(actoutOutput);
    mnuExportExe = item(pm1, "mnuExportExe", nullptr);
    mnuMask = item(pm1, "mnuMask", [this] { FFrameCreate->ShowMaskDialog(); });
    mnuColorTool = item(pm1, "mnuColorTool", [this] { ShowColorTool(); });
    mnuAddScene = item(pm1, "mnuAddScene", sceneOp([this] { FFrameCreate->AddScene(); }));
    mnuDeleteScene = item(pm1, "mnuDeleteScene", sceneOp([this] { FFrameCreate->DeleteScene(); }));
    QMenu* scenes = pm1->addMenu(QString());
    scenes->setObjectName("mnuScenes");
    mnuInsertScene = item(scenes, "mnuInsertScene", sceneOp([this] { FFrameCreate->InsertScene(); }));
    // Passes -1 to move the scene up and 1 to move it down.
    mnuSceneUp = item(scenes, "mnuSceneUp", sceneOp([this] { FFrameCreate->MoveScene(-1); }));
    mnuSceneDown = item(scenes, "mnuSceneDown", sceneOp([this] { FFrameCreate->MoveScene(1); }));
    mnuTimeList = item(pm1, "mnuTimeList", [this] { ShowTimeList(); });
    mnuMergeHorizontal = item(pm1, "mnuMergeHorizontal", [this] { MergeLayoutClick(true); });
    mnuMergeVertical = item(pm1, "mnuMergeVertical", [this] { MergeLayoutClick(false); });
    mnuPins = item(pm1, "mnuPins", [this] { ShowPinSettings(); });
    mnuLEDType = item(pm1, "mnuLEDType", [this] { ShowLEDTypeEditor(); });
    mnuOpenDat = item(pm1, "mnuOpenDat", nullptr);
    mnuPngSequence = item(pm1, "mnuPngSequence", [this] { ImportPngSequenceClick(); });
    mnuPasteColors = item(pm1, "mnuPasteColors", [this] { FFrameCreate->PasteColors(); });
    mnuChannels = pm1->addMenu(QString());
    mnuChannels->setObjectName("mnuChannels");
    // The R, G and B items have empty handlers: triggering one changes nothing here. pm1Popup sets
    // their ticks from the settings.
    for (const char* name : {"mnuChannelR", "mnuChannelG", "mnuChannelB"}) {
        QAction* a = item(mnuChannels, name, [] {});
        a->setCheckable(true);
    }
    // The floor-tile tool is made at start-up but offered nowhere.
    mnuFloorTile = item(pm1, "mnuFloorTile", [this] { ShowFloorTile(); });
    // Both floor-tile items are hidden and have no shortcut, so only code can trigger them.
    mnuFloorTile->setVisible(false);
    QAction* floorTile2 = item(pm1, "mnuFloorTile2", [this] { ShowFloorTile(); });
    floorTile2->setVisible(false);

    pm2 = new QMenu(this);
    pm2->setObjectName("pm2");
    auto* orders = new QActionGroup(pm2);
    // tag serves as the link order for both models and as the index into LinkOrderItems.
    // RetranslateUi names 0 to 3 as zigzag by rows, zigzag by columns, one-way by rows and one-way
    // by columns. A QActionGroup is exclusive by default, so one tick shows at a time.
    for (int tag = 0; tag < 4; ++tag) {
        QAction* a = item(pm2, "mnuLinkOrder", [this, tag] {
            FModel.FLinkOrder = tag;
            FLineFrame->Model().SetLinkOrder(tag);
            LinkOrderItems[tag]->setChecked(true);
            SelectInsertTool();
        });
        a->setCheckable(true);
        orders->addAction(a);
        LinkOrderItems[tag] = a;
    }

    pm3 = new QMenu(this);
    pm3->setObjectName("pm3");
    // The three items are the only entries in pm3, so actions()[0..2] below are these same items.
    // Index 0, 1 or 2 goes straight to the host's SetLanguage.
    for (int index = 0; index < 3; ++index)
        item(pm3, "mnuLanguage", [this, index] { FHost->SetLanguage(index); });
    // Language names stay in their own language whatever the window shows.
    pm3->actions()[0]->setText(QStringLiteral("中文"));
    pm3->actions()[1]->setText(QStringLiteral("English"));
    pm3->actions()[2]->setText(QStringLiteral("繁體"));

    // pm4 is made empty here.
    pm4 = new QMenu(this);
    pm4->setObjectName("pm4");
}

// Needs CreateActions and CreateMenus to have run first: it writes to every action and looks up
// submenus by object name. The three window glyphs and the RGB caption are literals, so they are
// the same in every language.
void TMainHighFrm::RetranslateUi()
{
    setWindowTitle(tr("高级版"));
    lbl1->setText(tr("     造型    "));
    lbl3->setText(tr("     花样    "));
    lbl4->setText(tr("     输出    "));
    Bitpanel1->SetCaption(tr("菜单"));
    btpnl4->SetCaption(tr(" 中文"));
    btpnl5->SetCaption(tr("帮助"));
    btpnl6->SetCaption(tr("关于"));
    btpnl12->SetCaption(QStringLiteral("—"));
    btpnl13->SetCaption(QStringLiteral("□"));
    btpnl14->SetCaption(QStringLiteral("✕"));
    btpnl1->SetCaption(tr("播放"));
    btpnl2->SetCaption(tr("停止"));
    btpnl3->SetCaption(tr("输出"));

    actNewLine->setText(tr("新建造型"));
    actOpenLine->setText(tr("打开造型"));
    actSaveLine->setText(tr("保存造型"));
    actRow->setText(tr("  行   "));
    actCol->setText(tr("  列  "));
    actDanXiang->setText(tr(" 单向 "));
    actsnake->setText(tr(" 折返 "));
    actnewHY->setText(tr("新建花样"));
    actOpenHY->setText(tr("打开花样"));
    actsaveHY->setText(tr("保存花样"));
    actInsert->setText(tr("添加"));
    actlink->setText(tr("转接"));
    actXiangFan->setText(tr("顺序反向"));
    actLineDel->setText(tr("删除"));
    actDXF->setText(tr("导入DXF"));
    actAddMode->setText(tr("添加模式"));
    actInsertMode->setText(tr("插入模式"));
    actDRHY->setText(tr("导入花样"));
    actHYMovie->setText(tr("导入视频"));
    actOutOpen->setText(tr("打开文件"));
    actoutSave->setText(tr("保存文件"));
    actoutPreview->setText(tr("预览"));
    actoutOutput->setText(tr("输出"));
    actSelect->setText(tr("选择"));
    actOverride->setText(tr("造型点重复"));
    actSingle->setText(tr("造型点唯一"));
    actArray->setText(tr("阵列"));
    actplaceParste->setText(tr("模块放置"));
    actHY->setText(tr("效果制作"));
    actblock->setText(tr("区域"));
    actOver->setText(tr("覆盖模式"));
    actFont->setText(tr("特效字"));
    actSpot->setText(tr("截屏"));
    actHMirror->setText(tr("水平镜像"));
    actVMirror->setText(tr("竖直镜像"));

    btnFitLayout->SetCaption(tr("全显"));
    btcptnpnl22->SetCaption(tr("拖动"));
    btnZoomIn->SetCaption(tr("放大"));
    btnZoomOut->SetCaption(tr("缩小"));
    btnOverlap->SetCaption(tr("点重叠"));
    btnPins->SetCaption(QStringLiteral("RGB"));
    btnPatternUndo->SetCaption(tr("撤销"));
    btnPatternRedo->SetCaption(tr("恢复"));
    btnFitPattern->SetCaption(tr("全显"));
    btnFrameDelete->SetCaption(tr("删除"));

    pm1->findChild<QMenu*>("mnuSave")->setTitle(tr("保存"));
    mnuSavePicture->setText(tr("输出图片"));
    mnuExportExe->setText(tr("输出exe"));
    mnuMask->setText(tr("蒙板"));
    mnuColorTool->setText(tr("颜色处理"));
    mnuAddScene->setText(tr("添加场景"));
    mnuDeleteScene->setText(tr("删除场景"));
    pm1->findChild<QMenu*>("mnuScenes")->setTitle(tr("场景处理"));
    mnuInsertScene->setText(tr("插入场景"));
    mnuSceneUp->setText(tr("场景上移"));
    mnuSceneDown->setText(tr("场景下移"));
    mnuTimeList->setText(tr("定时列表"));
    mnuMergeHorizontal->setText(tr("水平合并造型文件"));
    mnuMergeVertical->setText(tr("竖直合并造型文件"));
    mnuPins->setText(tr("自定义脚位"));
    mnuLEDType->setText(tr("灯管类型"));
    mnuOpenDat->setText(tr("打开DAT文件"));
    mnuPngSequence->setText(tr("导入png图片序列"));
    mnuPasteColors->setText(tr("粘贴颜色"));
    mnuChannels->setTitle(tr("RGB通道"));
    // Indices 0 to 2 rely on CreateMenus having added exactly the R, G and B items, in that order.
    const QList<QAction*> channels = mnuChannels->actions();
    channels[0]->setText(QStringLiteral("R"));
    channels[1]->setText(QStringLiteral("G"));
    channels[2]->setText(QStringLiteral("B"));
    mnuFloorTile->setText(tr("地砖"));
    LinkOrderItems[0]->setText(tr("折返(行)"));
    LinkOrderItems[1]->setText(tr("折返(列)"));
    LinkOrderItems[2]->setText(tr("单向(行)"));
    LinkOrderItems[3]->setText(tr("单向(列)"));
    // Texts built from message strings follow the language too.
    BuildSceneMenu();
    // Every caption is shown whole, in whichever language.
    for (QWidget* strip : {jpline, jphy})
        for (auto* b : strip->findChildren<TBitCaptionpanel*>())
            FitCaption(b);
}

void TMainHighFrm::FitCaption(TBitCaptionpanel* Button)
{
    // The width is the caption's pixel width plus 10, but never below 44. For example, a 60 px
    // caption gives 70 and a 20 px caption gives 44.
    Button->setMinimumWidth(std::max(44, Button->fontMetrics().horizontalAdvance(Button->Caption()) + 10));
}

void TMainHighFrm::pm1Popup()
{
    // Runs each time pm1 opens, so the channel ticks follow the settings even if something else
    // changed them. checks holds the three flags in the items' R, G, B order.
    const std::array<bool, 3> checks = ChannelChecks(Settings().GetRGBChannel());
    const QList<QAction*> channels = mnuChannels->actions();
    for (int i = 0; i < 3; ++i)
        channels[i]->setChecked(checks[size_t(i)]);
}

void TMainHighFrm::SetInsertMode(int32_t Mode)
{
    // Any value other than 0 or 1 ticks actOver. For mode 0, btcptnpnl19 is turned on and
    // btcptnpnl20 off; for mode 2, the reverse. Mode 1, or any mode other than 0 and 2, leaves
    // both buttons as they were.
    FFrameCreate->Model().FInsertMode = Mode;
    (Mode == 1 ? actAddMode : Mode == 0 ? actInsertMode : actOver)->setChecked(true);
    if (Mode == 0) {
        btcptnpnl19->SetChecked(true);
        btcptnpnl20->SetChecked(false);
    } else if (Mode == 2) {
        btcptnpnl19->SetChecked(false);
        btcptnpnl20->SetChecked(true);
    }
}

void TMainHighFrm::actblockExecute()
{
    // The region mode is toggled in FModel, and its new state is copied to the design view,
    // actblock and btcptnpnl17 so all four agree.
    const bool on = FModel.ToggleRegionMode();
    TDesign2DFrame& design = FFrameCreate->Design();
    design.FRegionMode = on;
    design.FSelectionVisible = false;
    // Turning region mode off also ends the preview and shows the grid size again. The repaint
    // below runs in both cases, after the selection has been hidden.
    if (!on) {
        FFrameCreate->Model().FPreviewing = false;
        FFrameCreate->Model().ShowGridSize();
    }
    design.Repaint();
    actblock->setChecked(on);
    btcptnpnl17->SetChecked(on);
}

}  // namespace glimora

namespace glimora {

THYFrm& TMainHighFrm::EffectEditor()
{
    // Made on first use. FHYCalls is created first and stays a member because the editor is built
    // on *FHYCalls, so it must outlive FHYFrm.
    if (FHYFrm == nullptr) {
        FHYCalls = std::make_unique<THYFrameModelCalls>(FFrameCreate->Model());
        FHYFrm = new THYFrm(*FHYCalls, this);
        LinkHYFrm(FFrameCreate->Model(), *FHYFrm);
    }
    return *FHYFrm;
}

void TMainHighFrm::actHYExecute()
{
    // EffectEditor() makes sure FHYFrm exists before it is used directly below. The action toggles
    // the editor: when hidden, it is shown and the effect applied with false; otherwise it is
    // closed.
    EffectEditor().PageControl1->setCurrentIndex(0);
    if (FHYFrm->isHidden()) {
        ShowEffectEditor();
        FHYFrm->ApplyEffect(false);
    } else {
        FHYFrm->close();
    }
}

void TMainHighFrm::ShowColorTool()
{
    // Its captions are set when it is made: after a language switch it is made anew.
    const int language = FHost->LanguageIndex();
    if (FColorToolFrm != nullptr && FColorToolFrm->property("language").toInt() != language) {
        delete FColorToolFrm;
        FColorToolFrm = nullptr;
    }
    if (FColorToolFrm == nullptr) {
        FColorToolFrm = new TColorToolFrm(this);
        FColorToolFrm->setProperty("language", language);
        FColorToolFrm->Generator = &FFrameCreate->Model();
    }
    // The frame range is taken from the pattern's ScrollBar1 on every opening, before the modal
    // run.
    FColorToolFrm->InitFrameRange(*FFrameCreate->ScrollBar1);
    Modal(*FColorToolFrm);
}

}  // namespace glimora
