// The pattern gallery without its window: twenty ready-made effects built at
// the gallery's grid size, their colour lists, playback over a slider, the
// import of video documents and pattern files into the gallery's own layer,
// and adding the previewed frames to the simple edition's show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"

namespace glimora {

class TFrameGridLink;

// What the gallery's "添加" needs of the simple edition; the simple edition
// implements it and hands it to the gallery.
class TGalleryShow {
public:
    virtual ~TGalleryShow() = default;
    // The show's one layer; nil adds nothing.
    virtual TFrameDataLayer* ShowLayer() = 0;
    // Its frame slider's position: where the frames go.
    virtual int32_t FramePosition() const = 0;
    // After frames came in: update the frame range, scroll to the last
    // frame, mark the show modified.
    virtual void FramesAdded() = 0;
};

class TdemoModel {
public:
    static constexpr int32_t ItemCount = 20;
    static constexpr int32_t GradientRows = 7;

    // Grid: the preview grid the frames are shown on; not owned.
    explicit TdemoModel(TFrameGridLink& Grid);
    ~TdemoModel();
    TdemoModel(const TdemoModel&) = delete;
    TdemoModel& operator=(const TdemoModel&) = delete;

    std::unique_ptr<TFrameDataLayer> FPreviewLayer;
    // 0 x 0 until SetGridSize.
    int32_t GridWidth = 0;
    int32_t GridHeight = 0;
    TColorArray FColors;
    int32_t FGradientSteps = 16;
    std::vector<TColorArray> FGradientTable;

    // btscrlbr1 and lbl1.
    int32_t SliderPos = 0;
    int32_t SliderMax = 0;
    std::string Lbl1 = "1";
    // tmr1.
    bool Playing = false;

    void SetGridSize(int32_t Cols, int32_t Rows);
    void UseBasicColors();
    void BuildGradientTable();
    void UseGradientColors();
    // Kind 0 fill-move, 1 gradient, 3 ring, 4 rotation.
    void BuildEffect(int32_t Kind, int32_t SubType);
    void ListBox1Click(int32_t Item);
    void actmoveLExecute(int32_t Tag);
    void actFGTFExecute(int32_t Tag);
    void actXZZLExecute(int32_t Tag);

    TSection* CurrentSection() const;
    int32_t FrameCount() const;
    void UpdateFrameRange();
    void SetSliderPos(int32_t Pos);
    void SetPlaying(bool On) { Playing = On; }
    void RestartPlayback();
    void TimerTick();

    // A ".vid" or ".tol" name (any case) into the emptied gallery layer,
    // scaled to the grid when one was set; False with Error set when the
    // file cannot be read (the gallery stays as it was), False without an
    // error for a name of neither kind.
    bool ImportFile(const std::string& FileName, std::string& Error);
    // The previewed frames into Show at its frame position; returns how many.
    int32_t AddToShow(TGalleryShow& Show);

private:
    std::unique_ptr<TFrameDataLayer> NewLayer(int32_t Width, int32_t Height, bool WithSection) const;
    void ShowFrame();

    TFrameGridLink& FGrid;
};

}  // namespace glimora
