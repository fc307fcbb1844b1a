// Pages, tools, scenes, keys and the frameless window's own frame.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>
#include <QWindow>

#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/dialogs/LEDTypeFrm.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "layout/editor/LinePoints.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"
#include "layout/dialogs/GridDialogs.h"
#include "shell/App.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "sources/effect_text/Font.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

bool TMainHighFrm::ShowAdvancedWindow()
{
    FModel.FShown = true;
    pnl->layout()->setContentsMargins(0, 0, 0, 0);
    showMaximized();
    lst1->setCurrentIndex(0);
    lst2->setCurrentIndex(0);
    FModel.FPage = hpLayout;
    MoveMarkerUnder(lbl1);
    if (FSession->FBackupRestored)
        return false;
    return RestoreBackupProject();
}

void TMainHighFrm::SetEditMode(int32_t Mode)
{
    FModel.SetEditMode(Mode);
    MarkEditMode();
}

void TMainHighFrm::MarkEditMode()
{
    // Also when the tool stays: a click on a tool's button flips its action's
    // check mark by itself.
    QAction* actions[7] = {actInsert, actSelect, actXiangFan, actlink, actLineDel, actplaceParste, actArray};
    for (int32_t m = emInsert; m <= emArray; ++m)
        actions[m - 1]->setChecked(FModel.ModeChecked(m));
}

void TMainHighFrm::SetDragMode(bool Value)
{
    FLineFrame->ImgView->SetDragModed(Value);
    btcptnpnl22->SetChecked(Value);
}

void TMainHighFrm::SelectInsertTool()
{
    Points().ActionInsertExecute();
    actInsert->setChecked(true);
    for (QAction* a : {actlink, actXiangFan, actLineDel, actSelect})
        a->setChecked(false);
    SetEditMode(emInsert);
}

void TMainHighFrm::SetCanvasSize(int32_t Width, int32_t Height)
{
    FModel.FCanvasWidth = Width;
    FModel.FCanvasHeight = Height;
}

bool TMainHighFrm::ChipPartlySet() const { return FLineFrame->Model().ChipPartlySet(); }

void TMainHighFrm::Warn(const std::string& Text)
{
    UserPrompts().MessageBox(Text, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
}

int TMainHighFrm::Modal(QDialog& Dialog) { return RunModal ? RunModal(Dialog) : 0; }

void TMainHighFrm::SetPage(int32_t Page)
{
    if (Page < hpLayout || Page > hpOutput)
        return;
    if (!FModel.PageAllowed(Page, ChipPartlySet())) {
        Warn(LangStr(SGoOnSetupIC));
        return;
    }
    FModel.FPage = Page;
    lst1->setCurrentIndex(Page);
    switch (Page) {
    case hpLayout:
        FFrameCreate->SetPlaying(false);
        Timer2->stop();
        HideEffectWindow();
        break;
    case hpPattern:
        Timer2->stop();
        UpdatePlayData(FLineFrame->Model(), false, false);
        ShowEffectWindow();
        break;
    case hpOutput:
        FFrameCreate->SetPlaying(false);
        UpdatePlayData(FLineFrame->Model(), false, true);
        HideEffectWindow();
        btscrlbr1->SetPosition(0);
        FitOutputPreview();
        break;
    }
    lst2->setCurrentIndex(Page);
    MoveMarkerUnder(Page == hpLayout ? lbl1 : Page == hpPattern ? lbl3 : lbl4);
    if (!FModel.FToolStripPinned) {
        pnl1->setFocus();
        pnl3->show();
    }
}

void TMainHighFrm::PageLabelClick(int32_t Tag) { SetPage(Tag); }

void TMainHighFrm::PageLabelDoubleClick()
{
    FModel.FToolStripPinned = !FModel.FToolStripPinned;
    pnl3->setVisible(FModel.FToolStripPinned);
}

void TMainHighFrm::ShowEffectWindow()
{
    // Before the window is first shown there is no pattern page to work on.
    if (!FModel.FShown)
        return;
    ShowEffectEditor();
}

void TMainHighFrm::ShowEffectEditor()
{
    THYFrm& editor = EffectEditor();
    editor.PrepareShow();
    editor.show();
    // At the right edge of the screen, vertically centred, clear of the
    // pattern view's middle; placed once shown, when its layout has given it
    // its size and the window manager its frame.
    QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s != nullptr) {
        const QRect area = s->geometry();
        const QRect frame = editor.frameGeometry();
        editor.move(area.x() + area.width() - frame.width(), area.y() + (area.height() - frame.height()) / 2);
    }
}

void TMainHighFrm::HideEffectWindow()
{
    if (FHYFrm != nullptr)
        FHYFrm->hide();
}

void TMainHighFrm::SetPlayTimer(bool Value)
{
    if (Value)
        Timer2->start();
    else
        Timer2->stop();
}

void TMainHighFrm::ShowOutputDialog()
{
    // The writers take the frames and the wiring from the show document; until
    // a project was saved or opened it refers to neither editor.
    FSession->PointMovieAtEditors();
    if (FChipOutputFrm == nullptr)
        FChipOutputFrm = new TChipOutputFrm(FLineFrame->Model(), this, this);
    FChipOutputFrm->SetSimpleMode(false);
    FChipOutputFrm->SetLanguage(FHost->LanguageIndex());
    FChipOutputFrm->UpdateFromModel();
    Modal(*FChipOutputFrm);
}

std::string TMainHighFrm::ChannelOrderText() { return FFrameCreate->GetChannelOrderText(); }

void TMainHighFrm::actoutOutputExecute()
{
    const std::string refusal =
        OutputRefusal(FLineFrame->Model().ChipPartlySet(), FLineFrame->Model().PortOrderPartlySet());
    if (!refusal.empty()) {
        Warn(refusal);
        return;
    }
    ShowOutputDialog();
}

// ------------------------------------------------------------------ scenes

namespace {

// One scene's entry in the scene menu and the scene list, as the window makes
// it; Pick runs when it is chosen.
void AddSceneEntry(QMenu& Menu, QComboBox& List, QObject& Receiver, const std::string& Text, bool Checked,
                   std::function<void()> Pick)
{
    QAction* a = Menu.addAction(QString::fromStdString(Text));
    a->setCheckable(true);
    a->setChecked(Checked);
    QObject::connect(a, &QAction::triggered, &Receiver, std::move(Pick));
    List.addItem(QString::fromStdString(Text));
}

}  // namespace

int64_t TMainHighFrm::SceneEntryBytes()
{
    // Measured once, a batch at once (the menu's and the list's own lists
    // grow with them), with the texts the menu gives them.
    static const int64_t bytes = [] {
        constexpr int Batch = 64;
        const THighSceneList list = BuildSceneList(std::vector<bool>(Batch));
        const int64_t made = HeapBytesMade(
            [&] {
                auto menu = std::make_shared<QMenu>();
                // The menu owns the list, so both are held while measured.
                auto* scenes = new QComboBox(menu.get());
                for (size_t i = 0; i < list.Items.size(); ++i)
                    AddSceneEntry(*menu, *scenes, *menu, list.Items[i], false, [tag = int32_t(i)] { (void)tag; });
                return std::shared_ptr<void>(menu);
            },
            Batch * int64_t(sizeof(QAction)));
        return made / Batch;
    }();
    return bytes;
}

void TMainHighFrm::BuildSceneMenu()
{
    std::vector<bool> selected;
    if (TFrameDataLayer* layer = FFrameCreate->Model().FActiveLayer)
        for (int i = 0; i < layer->Count(); ++i)
            selected.push_back(layer->GetSection(i)->Selected);
    const THighSceneList list = BuildSceneList(selected);
    pm4->clear();
    const QSignalBlocker quiet(cbb1);
    cbb1->clear();
    for (size_t i = 0; i < list.Items.size(); ++i)
        AddSceneEntry(*pm4, *cbb1, *this, list.Items[i], list.Checked[i],
                      [this, tag = int32_t(i)] { SelectScene(tag); });
    cbb1->setVisible(list.ComboVisible);
    if (list.ComboVisible)
        cbb1->setCurrentIndex(list.Active);
    btnScenes->SetCaption(QString::fromStdString(list.Caption));
    FitCaption(btnScenes);
}

void TMainHighFrm::SelectScene(int32_t Index)
{
    TFrameDataLayer* layer = FFrameCreate->Model().FActiveLayer;
    if (layer == nullptr || Index < 0 || Index >= layer->Count())
        return;
    FFrameCreate->SelectScene(Index);
    BuildSceneMenu();
}

void TMainHighFrm::cbb1Change()
{
    if (cbb1->isVisible())
        SelectScene(cbb1->currentIndex());
}

// -------------------------------------------------------------------- keys

bool TMainHighFrm::TextFieldFocused() const
{
    QWidget* w = QApplication::focusWidget();
    if (w == nullptr)
        return false;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
        return true;
    auto* combo = qobject_cast<QComboBox*>(w);
    return combo != nullptr && combo->isEditable();
}

bool TMainHighFrm::FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    const THighKey k = MapHighKey(FModel.FPage, Key, Modifiers, TextFieldFocused());
    if (k == THighKey::None)
        return false;
    Guarded([&] { RunKey(k); });
    return true;
}

void TMainHighFrm::RunKey(THighKey Key)
{
    TFrameCreateModel& pattern = FFrameCreate->Model();
    switch (Key) {
    case THighKey::LayoutSelectAll: Points().actAllExecute(); break;
    case THighKey::LayoutMoveLeft: Points().MoveSelection(-1, 0); break;
    case THighKey::LayoutMoveRight: Points().MoveSelection(1, 0); break;
    case THighKey::LayoutMoveUp: Points().MoveSelection(0, -1); break;
    case THighKey::LayoutMoveDown: Points().MoveSelection(0, 1); break;
    case THighKey::LayoutDelete: Points().actDelExecute(); break;
    case THighKey::LayoutDeselect: Points().ClearSelection(true); break;
    case THighKey::LayoutFit: FLineFrame->ImgView->ZoomToFit(); break;
    case THighKey::LayoutUndo: FLineFrame->ActionUndo->trigger(); break;
    case THighKey::LayoutRedo: FLineFrame->ActionRedo->trigger(); break;
    case THighKey::LayoutCopy: FLineFrame->actionCopy->trigger(); break;
    case THighKey::LayoutCut: FLineFrame->actionCut->trigger(); break;
    case THighKey::LayoutPaste: FLineFrame->actionParste->trigger(); break;
    case THighKey::PatternUndo:
        FFrameCreate->Undo();
        BuildSceneMenu();
        break;
    case THighKey::PatternRedo:
        FFrameCreate->Redo();
        BuildSceneMenu();
        break;
    case THighKey::PatternCopy: FFrameCreate->actionCopy->trigger(); break;
    case THighKey::PatternCut: FFrameCreate->actionCut->trigger(); break;
    case THighKey::PatternPaste: FFrameCreate->actionParste->trigger(); break;
    case THighKey::PatternDelete: FFrameCreate->actdel->trigger(); break;
    case THighKey::PatternTogglePlay: FFrameCreate->SetPlaying(!pattern.Playing()); break;
    case THighKey::PatternPlay: FFrameCreate->SetPlaying(true); break;
    case THighKey::PatternFit: FFrameCreate->ImgView->ZoomToFit(); break;
    case THighKey::PatternRegion: actblock->trigger(); break;
    case THighKey::PatternEffect: actHY->trigger(); break;
    case THighKey::PatternCapture: actSpot->trigger(); break;
    case THighKey::PatternImport: actHYMovie->trigger(); break;
    case THighKey::PatternOverwrite: actOver->trigger(); break;
    case THighKey::PatternText: actFont->trigger(); break;
    case THighKey::OutputFit: FitOutputPreview(); break;
    case THighKey::Settings: ShowSettings(); break;
    case THighKey::None: break;
    }
}

// ----------------------------------------------------------- window frame

void TMainHighFrm::btpnl13Click() { ToggleMaximized(); }

void TMainHighFrm::ToggleMaximized()
{
    if (isMaximized()) {
        showNormal();
        pnl->layout()->setContentsMargins(2, 2, 2, 2);
        if (!FHost->ShowVantle())
            FHost->HideHostWidth();
    } else {
        move(0, 0);
        pnl->layout()->setContentsMargins(0, 0, 0, 0);
        showMaximized();
    }
}

void TMainHighFrm::btpnl5Click()
{
    const std::string name = HelpFileName(QCoreApplication::applicationDirPath().toStdString(), FHost->LanguageIndex());
    // No help file ships with the program; open one only when it is there.
    if (!name.empty() && QFileInfo::exists(QString::fromStdString(name)))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(name)));
}

void TMainHighFrm::btpnl14Click() { close(); }

bool TMainHighFrm::ConfirmClose()
{
    // A save the user cancelled or that failed keeps the window and the
    // backups: closing would lose the show that was meant to be kept.
    if (!ConfirmLeave())
        return false;
    // With the simple edition the window only gives way to it.
    if (FHost->ShowVantle())
        return true;
    // The host keeps the program open when its own autosave failed.
    return FHost->CloseHost();
}

bool TMainHighFrm::ConfirmLeave()
{
    if (!FSession->ConfirmDiscard())
        return false;
    // What the user let go is not asked about again, and an orderly end
    // leaves no backup to offer at the next start.
    FSession->MarkShowSaved();
    ClearBackupFlags();
    // The LED type window's pins stay as its own close keeps them.
    if (FLEDTypeFrm != nullptr)
        FLEDTypeFrm->KeepPins();
    return true;
}

void TMainHighFrm::actNewLineExecute()
{
    Timer2->stop();
    StartNewLayout();
}

void TMainHighFrm::StartNewLayout()
{
    // Every way into the dialog (the menu, the start step, the simple
    // edition's switch) asks before it opens.
    RunReplacingDialog([this] {
        FSculptFrm->LoadSettings();
        Modal(*FSculptFrm);
    });
}

bool TMainHighFrm::ShowModified() { return FSession->ShowModified(); }

bool TMainHighFrm::AskToSaveShow() { return FSession->ConfirmDiscard(); }

void TMainHighFrm::closeEvent(QCloseEvent* Event)
{
    // The close button and the window manager's close ask alike: accepting
    // unasked would end the window and leave the program running without one.
    if (!ConfirmClose()) {
        Event->ignore();
        return;
    }
    Timer2->stop();
    FFrameCreate->SetPlaying(false);
    if (FFontFrm != nullptr)
        FFontFrm->hide();
    if (FHYFrm != nullptr)
        FHYFrm->close();
    if (FHost->ShowVantle()) {
        FHost->AdvancedWindowClosed();
        FHost->ShowHost();
    }
    Event->accept();
}

void TMainHighFrm::LanguageSwitched()
{
    FLineFrame->Model().ReloadChipMenu();
    FLineFrame->Model().ShowTotalPoints();
    // The hover texts name a port, which the switch has just renamed.
    FLineFrame->Model().RestateStatusBar();
    BuildSceneMenu();
    btscrlbr1Change();
    ShowTopBar();
}

void TMainHighFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    else if (Event->type() == QEvent::WindowStateChange) {
        if (isMinimized() && FHost->ShowVantle()) {
            FHost->MinimizeHost();
            FHost->ShowHost();
        }
    }
    QWidget::changeEvent(Event);
}

void TMainHighFrm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (FViewsFitted)
        return;
    FViewsFitted = true;
    // The editors were sized to nothing when they made their first grids;
    // once the window has its size both views are fitted again.
    QTimer::singleShot(0, this, [this] {
        FLineFrame->ImgView->CenterView();
        FLineFrame->RedrawView();
    });
}

void TMainHighFrm::mousePressEvent(QMouseEvent* Event)
{
    const Qt::Edges edges = ResizeEdgesAt(Event->position().toPoint(), size());
    if (edges != Qt::Edges() && Event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(Event);
}

void TMainHighFrm::mouseMoveEvent(QMouseEvent* Event)
{
    const Qt::CursorShape shape = ResizeCursorAt(Event->position().toPoint(), size());
    if (shape != Qt::ArrowCursor)
        setCursor(shape);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(Event);
}

bool TMainHighFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    auto* target = qobject_cast<QWidget*>(Watched);
    if (Event->type() == QEvent::KeyPress && (target == this || isAncestorOf(target))) {
        auto* k = static_cast<QKeyEvent*>(Event);
        if (FormKeyDown(k->key(), k->modifiers()))
            return true;
    }
    auto* label = qobject_cast<QLabel*>(Watched);
    if (label != nullptr && (label == lbl1 || label == lbl3 || label == lbl4)) {
        switch (Event->type()) {
        case QEvent::MouseButtonPress: PageLabelClick(label->property("Tag").toInt()); return true;
        case QEvent::MouseButtonDblClick: PageLabelDoubleClick(); return true;
        case QEvent::Enter: PaintLabel(label, true); break;
        case QEvent::Leave: PaintLabel(label, false); break;
        default: break;
        }
    }
    // The pattern view takes its size when its page is first shown.
    if (Watched == jvstndrdpg2 && Event->type() == QEvent::Show && !FPatternFitted) {
        FPatternFitted = true;
        QTimer::singleShot(0, this, [this] {
            FFrameCreate->ImgView->ZoomToFit();
            FFrameCreate->ImgView->CenterView();
            FFrameCreate->ImgView->Redraw();
        });
    }
    if (Watched == pnl1) {
        if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton &&
            windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            return true;
        }
        if (Event->type() == QEvent::MouseButtonDblClick) {
            ToggleMaximized();
            return true;
        }
        if (Event->type() == QEvent::FocusOut && !FModel.FToolStripPinned)
            pnl3->hide();
    }
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace glimora
