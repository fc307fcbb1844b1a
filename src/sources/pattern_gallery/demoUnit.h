// The pattern gallery ("花样"): twenty ready-made patterns on the left, the
// chosen one playing on a grid preview, import of video documents and
// pattern files, and "添加" into the simple edition's show. TdemoModel does
// the work.
#pragma once

#include <QAction>
#include <QListWidget>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "sources/pattern_gallery/demoModel.h"

class QLabel;

namespace glimora {

class TBitScrollBar;
class TBitpanel;
class TDesign2DFrame;
class TDesignGridLink;
class TImgView32Ex;
class TPanel;

class TdemoFrm : public QWidget {
    Q_OBJECT
public:
    explicit TdemoFrm(QWidget* Parent = nullptr);
    ~TdemoFrm() override;

    TdemoModel& Model() { return *FModel; }
    TDesign2DFrame& Design() { return *FDesign; }
    // The simple edition sets its show here; without one "添加" only closes.
    void SetShow(TGalleryShow* Show) { FShow = Show; }
    void SetGridSize(int32_t Cols, int32_t Rows);
    // What the simple edition's gallery button does: the grid size, then the
    // window maximised and shown (not modally).
    void ShowGallery(int32_t Cols, int32_t Rows);

    QListWidget* ListBox1;
    TPanel* pnlTop;
    TBitpanel* btpnl1;
    TBitpanel* btpnl2;
    TBitpanel* btpnl5;
    TBitScrollBar* btscrlbr1;
    QLabel* lbl1;
    TImgView32Ex* imgvw;
    QTimer* tmr1;
    // actlsthy: the handled actions, each with its tag as data.
    QAction *actmoveL, *actmoveR, *actmoveUp, *actmoveD, *actmoveLT, *actmoveLD, *actmoveRT, *actmoveRD;
    QAction *actFGTF, *actFGTS, *actFGXF, *actFGXS, *actFGJF, *actFGJS;
    QAction *actXZZL, *actXZFL, *actXZZX, *actXZFX;

    void ListBox1Click(int32_t Item);
    void btpnl1Click();
    void btpnl2Click();
    void btpnl5Click();
    void tmr1Timer();
    void btscrlbr1Change();
    // Import of one named file, as btpnl1Click does after its dialog.
    bool ImportFile(const std::string& FileName);

protected:
    void closeEvent(QCloseEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void RetranslateUi();
    void SyncFromModel();
    QAction* NewAction(const char* Name, int32_t Tag, void (TdemoModel::*Handler)(int32_t));

    std::unique_ptr<TDesign2DFrame> FDesign;
    std::unique_ptr<TDesignGridLink> FGridLink;
    std::unique_ptr<TdemoModel> FModel;
    TGalleryShow* FShow = nullptr;
};

}  // namespace glimora
