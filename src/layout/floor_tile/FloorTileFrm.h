// The floor-tile tool: sends a prepared image to a tile over a serial port,
// on a worker thread so the window stays live, with a progress gauge.
#pragma once

#include <QWidget>
#include <memory>

#include "wiring/FloorTileUnit.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QThread;

namespace glimora {

class TfloortileFrm : public QWidget {
    Q_OBJECT
public:
    explicit TfloortileFrm(QWidget* Parent = nullptr);
    ~TfloortileFrm() override;

    void btn2Click();
    bool Sending() const { return FThread != nullptr; }
    // Stops a transfer before its next packet and waits for the worker.
    void StopSending();

    QSpinBox* se1;
    QSpinBox* se2;
    QComboBox* se3;
    QSpinBox* se4;
    QPushButton* btn2;
    QProgressBar* Gauge1;

signals:
    void SendProgress(int Percent);
    void SendFinished(int Result, const QString& Error);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    void Finished(int Result, const QString& Error);

    QLabel* FLabels[4];
    std::unique_ptr<TTileSender> FSender;
    QThread* FThread = nullptr;
};

}  // namespace glimora
