// The effect-text dialog without its widgets: the text settings it edits and
// what each control does with them.
#pragma once

#include <string>
#include <vector>

#include "effects/builders/ZEZuzuda.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/FrameCreateCalls.h"

namespace glimora {

class TFontFrmModel {
public:
    explicit TFontFrmModel(TFrameCreateCalls& Calls) : FCalls(Calls) {}

    // The settings as the dialog opens: the given face, size, width ratio,
    // spacing and text, red, one step and one frame per position.
    void FormCreate(const std::string& FontName, int32_t Size, int32_t Scale, int32_t Spacing,
                    const std::vector<std::string>& Lines);

    // Each control's change writes its setting and shows the text again.
    void cbb1Change(const std::string& FontName);
    void se1Change(int32_t Size);
    void se2Change(int32_t Scale);
    void se3Change(int32_t Spacing);
    void cbb2Change(int32_t Style);
    void cbb3Change(int32_t Direction);
    void cbb4Change(int32_t ColorMode);
    // The three track bars share one handler: position, step, repeats.
    void trckbr1Change(int32_t Offset, int32_t Step, int32_t Hold);
    void chk1Click(const std::vector<std::string>& Lines, bool Reverse);
    void Memo1Change(const std::vector<std::string>& Lines);
    // Asks for a colour starting from Label1's; whether chosen or not, the
    // text takes Label1's colour and the colour mode ColorMode.
    void btn1Click(int32_t ColorMode);
    // Adds the previewed text to the scene.
    void btn2Click();
    void FormClose();

    void StartPreview();

    TFontData FontRecord;
    // The colour label's colour (red in the low byte).
    TColor Label1Color = RGB(255, 0, 0);
    TCustomColors CustomColors{};

private:
    template <class T>
    void Apply(T TFontData::*Field, T Value)
    {
        FontRecord.*Field = std::move(Value);
        StartPreview();
    }

    TFrameCreateCalls& FCalls;
};

// The new-pattern dialog's logic: grid sizes of 1 to 3000 cells.
class TNewFrameModel {
public:
    static constexpr int32_t MinCells = 1;
    static constexpr int32_t MaxCells = 3000;
    explicit TNewFrameModel(TFrameCreateCalls& Calls) : FCalls(Calls) {}
    // False, and nothing made, for a size outside the range.
    bool Button1Click(int32_t Cols, int32_t Rows);

private:
    TFrameCreateCalls& FCalls;
};

}  // namespace glimora
