/*
 * Keeps the effect-text settings in one TFontData record and turns each control change into an
 * update of that record followed by StartPreview, so every change reaches the editor at once. It
 * also checks a new pattern's size before asking for the pattern to be made.
 */
#include "sources/effect_text/FontModel.h"

namespace glimora {

void TFontFrmModel::FormCreate(const std::string& FontName, int32_t Size, int32_t Scale, int32_t Spacing,
                               const std::vector<std::string>& Lines)
{
    // Every field is reset first, so no value from an earlier session stays; the fixed fields then
    // get their opening values.
    FontRecord = TFontData{};
    FontRecord.FontName = FontName;
    FontRecord.Size = Size;
    FontRecord.Color = 0xFFFF0000;
    FontRecord.Step = 1;
    FontRecord.Hold = 1;
    FontRecord.Scale = Scale;
    FontRecord.Spacing = Spacing;
    FontRecord.Lines = Lines;
    FontRecord.Offset = 0;
    FontRecord.Direction = 0;
    FontRecord.Reverse = false;
    FontRecord.Style = 0;
    FontRecord.ColorMode = 0;
}

void TFontFrmModel::StartPreview()
{
    // The record is handed over first, then the preview restarts, then playback starts.
    FCalls.PreviewText(FontRecord);
    FCalls.RestartPreview();
    FCalls.StartPlayback();
}

void TFontFrmModel::cbb1Change(const std::string& FontName) { Apply(&TFontData::FontName, FontName); }

void TFontFrmModel::se1Change(int32_t Size) { Apply(&TFontData::Size, Size); }

void TFontFrmModel::se2Change(int32_t Scale) { Apply(&TFontData::Scale, Scale); }

void TFontFrmModel::se3Change(int32_t Spacing) { Apply(&TFontData::Spacing, Spacing); }

void TFontFrmModel::cbb2Change(int32_t Style) { Apply(&TFontData::Style, Style); }

void TFontFrmModel::cbb3Change(int32_t Direction) { Apply(&TFontData::Direction, Direction); }

void TFontFrmModel::cbb4Change(int32_t ColorMode) { Apply(&TFontData::ColorMode, ColorMode); }

// Writes all three slider values at once because one handler serves all three sliders.
void TFontFrmModel::trckbr1Change(int32_t Offset, int32_t Step, int32_t Hold)
{
    FontRecord.Offset = Offset;
    FontRecord.Step = Step;
    FontRecord.Hold = Hold;
    StartPreview();
}

void TFontFrmModel::chk1Click(const std::vector<std::string>& Lines, bool Reverse)
{
    FontRecord.Lines = Lines;
    FontRecord.Reverse = Reverse;
    StartPreview();
}

void TFontFrmModel::Memo1Change(const std::vector<std::string>& Lines) { Apply(&TFontData::Lines, Lines); }

void TFontFrmModel::btn1Click(int32_t ColorMode)
{
    TPromptColor c = Label1Color;
    // A cancelled prompt leaves Label1Color as it was, yet the record's colour and mode are still
    // set and the preview restarted.
    if (UserPrompts().PickColor(c, CustomColors))
        Label1Color = c;
    FontRecord.Color = OpaqueColor(Label1Color);
    FontRecord.ColorMode = ColorMode;
    StartPreview();
}

void TFontFrmModel::btn2Click() { FCalls.CommitPreview(false); }

void TFontFrmModel::FormClose() { FCalls.StopPreview(); }

bool TNewFrameModel::Button1Click(int32_t Cols, int32_t Rows)
{
    // Both sizes must lie in 1 to 3000; 3001 by 10 returns false and makes nothing.
    if (Cols < MinCells || Cols > MaxCells || Rows < MinCells || Rows > MaxCells)
        return false;
    FCalls.NewPattern(Cols, Rows);
    return true;
}

}  // namespace glimora
