// The effect editor's particle page: particles are emitted, pushed by their
// speed, acceleration, gusts and a random dance, and each frame's positions
// go into the effect record's point lists for the particle effect to draw.
// THYParticles is the simulation without widgets; THYParticlePage puts the
// page's controls on a panel the editor gives it.
#pragma once

#include <QObject>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Types.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace glimora {

class TActionParams;

// The page's controls as the simulation reads them. A combo's index is -1
// when the user typed into it; its text is then what was typed.
struct TParticleControls {
    int32_t StartXIndex = 0;  // ComboBox1: 0 "随机", 1 "中间"
    std::string StartXText;
    int32_t StartYIndex = 0;  // ComboBox2: 0 "顶上", 1 "中间", 2 "底下"
    std::string StartYText;
    int32_t SpeedXIndex = 0;  // ComboBox3: 0 "随机"
    std::string SpeedXText;
    int32_t SpeedYIndex = 0;  // cbb4: 0 "随机", 1 "sqrt"
    std::string SpeedYText;
    std::string AccX = "15", AccY = "5";
    int32_t WindDirection = 2;  // cbb7: 0 "东风", 1 "西风", 2 "随机", 3 "无"
    std::string WindPeriod = "3";
    std::string WindForce = "36";
    std::string MinX = "0", MinY = "25", MaxX = "30", MaxY = "128";
    std::string Speed = "50";
    bool RandomDance = true;
    int32_t FrameCount = 500;
    int32_t ParticleWidth = 16;
    int32_t ParticleHeight = 16;
};

// The particle templates Descent, Conduit and Sparge (0..2) applied to
// Controls; the frame count and particle size stay.
void ApplyParticleTemplate(int32_t Index, TParticleControls& Controls);

class THYParticles {
public:
    // ReadParticleSettings' results for an area.
    bool RandomX = true;
    int32_t X0 = 0;
    int32_t Y0 = 0;
    bool RandomVX = true;
    float VX0 = 0;
    bool RandomVY = true;
    float VY0 = 0;

    int32_t FParticleFrames = 0;
    int32_t FWindDirection = 0;
    int32_t FWindPeriod = 0;
    float FWindForce = 0;
    TRect FParticleArea;

    // The random generator's state, the platform's generator run on this
    // editor's own seed; each generation reseeds it from SeedSource (the
    // clock unless a test sets it).
    int32_t FRandSeed = 0;
    std::function<int32_t()> SeedSource;

    // K particles every M frames for an emission speed.
    static void EmissionRate(int32_t Speed, int32_t& K, int32_t& M);

    // Raises EConvertError for text that is not a number.
    void ReadParticleSettings(const TParticleControls& Controls, int32_t W, int32_t H);
    // Fills Params' points, ActionType 12, Frames and particle size for Area;
    // raises EConvertError (Params untouched) for text that is not a number.
    void GenerateParticles(const TParticleControls& Controls, const TRect& Area, TActionParams& Params);

private:
    int32_t RandomInt(int32_t Range);
    double RandomUnit();
};

// What the particle page needs of the editor around it.
struct THYParticleCalls {
    // The design grid's selection when one shows, else the active layer's
    // whole area.
    std::function<TRect()> ParticleArea;
    std::function<void(bool UseLength)> ApplyEffect;
    // A particle control changed and the particles were made again (the
    // editor switches to particle mode).
    std::function<void()> ParticlesChanged;
};

// The particle page ("粒子"). It puts its controls on Page (395 x 435 pixels
// from the top-left corner) and is Page's child, so Page frees it. The record
// it fills is the editor's. "确定" (btn16) and "取消" (btn17) are the editor's
// to connect; everything else is handled here. The editor calls
// ApplyParticleTemplate(false) at every show, GenerateParticles() when the
// grid's selection no longer matches Model().FParticleArea, and
// UpdateLanguage() after a switch.
class THYParticlePage : public QObject {
    Q_OBJECT
public:
    THYParticlePage(QWidget* Page, TActionParams& Params, THYParticleCalls Calls);
    ~THYParticlePage() override;

    THYParticles& Model() { return FModel; }
    TParticleControls Controls() const;
    void SetControls(const TParticleControls& Controls);

    // Fills the page from cbbTemplet's template; with Regenerate, particles
    // are made and previewed.
    void ApplyParticleTemplate(bool Regenerate);
    // Particles for the current area into the record (raises EConvertError).
    void GenerateParticles();
    // Generate and preview; a conversion error is shown and nothing changes.
    bool GenerateAndApply();
    // Shows the picture in img1 and makes it the particle picture; raises
    // when it cannot be read.
    void LoadParticleImage(const std::string& FileName);
    void UpdateLanguage(bool OnFirstPage);

    bool FTemplateReady = false;
    std::string FParticleDir;

    // Controls by name.
    QGroupBox* grpStart = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QGroupBox* grpAcc = nullptr;
    QLineEdit* edtAccX = nullptr;
    QLineEdit* edtAccY = nullptr;
    QGroupBox* grpSpeed = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* cbb4 = nullptr;
    QLineEdit* edtMinX = nullptr;
    QLineEdit* edtMaxX = nullptr;
    QLineEdit* edtMinY = nullptr;
    QLineEdit* edtMaxY = nullptr;
    QGroupBox* grpWind = nullptr;
    QComboBox* cbb7 = nullptr;
    QComboBox* cbb8 = nullptr;
    QComboBox* cbb9 = nullptr;
    QLineEdit* edtspeed = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* cbbTemplet = nullptr;
    QSpinBox* seFrameCount = nullptr;
    QSpinBox* se16 = nullptr;
    QSpinBox* se17 = nullptr;
    QLabel* img1 = nullptr;
    QPushButton* btn15 = nullptr;
    QPushButton* btn14 = nullptr;
    QPushButton* btn16 = nullptr;
    QPushButton* btn17 = nullptr;

    void btn14Click();
    void btn15Click();
    void cbbTempletChange();
    void CheckBox1Click();
    // Every other control's change.
    void ControlChange();

private:
    void BuildControls(QWidget* Page);
    void Retranslate();

    THYParticles FModel;
    TActionParams& FParams;
    THYParticleCalls FCalls;
    std::vector<std::pair<QLabel*, const char*>> FLabels;
};

}  // namespace glimora
