// The effect editor's palette: the current colour list every pattern effect
// draws with, built from a grid of shades, a current colour, blends, saved
// templates and the top row of a bitmap. THYPalettes holds it without
// widgets; THYPalettePage puts its controls on a page the editor gives it.
//
// Templates come from two files of the same format: the ones shipped beside
// the program are read-only built-ins; the user's own live in the per-user
// folder, and only those are ever written.
#pragma once

#include <QObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "platform/Types.h"
#include "platform/UserPrompts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;

namespace glimora {

class TScrollBoxEx;
class TLabelEx;

inline constexpr int32_t ColorGridRows = 7;
inline constexpr int32_t ColorGridCols = 16;
using TColorGrid = std::array<std::array<TColor, ColorGridCols>, ColorGridRows>;

// The tag a template saved by the user carries.
inline constexpr int32_t UserPaletteTag = 256;

// One palette file's contents.
struct TPaletteFile {
    std::vector<TColorArray> Palettes;
    std::vector<int32_t> Tags;
};

// The palette file's bytes for these templates.
std::vector<uint8_t> EncodePaletteFile(const TPaletteFile& File);
// False (File emptied) unless the bytes are a whole, undamaged palette file:
// every count and length is checked against the bytes present.
bool DecodePaletteFile(const uint8_t* Data, size_t Size, TPaletteFile& File);

// The colour dialog's custom colours as "color.txt" keeps them, and back.
// Lines that are missing or unreadable keep the colour given.
std::string EncodeCustomColors(const TCustomColors& Colors);
void DecodeCustomColors(const std::string& Text, TCustomColors& Colors);
TCustomColors DefaultCustomColors();

class THYPalettes {
public:
    THYPalettes();

    TColorGrid FColorGrid{};
    std::vector<TColorArray> FPalettes;
    std::vector<int32_t> FPaletteTags;
    int32_t FBlendCount = 16;
    TColorArray FWorkPalette;
    // Templates 0 .. FLastBuiltIn came with the program; later ones are the
    // user's and may be deleted.
    int32_t FLastBuiltIn = -1;
    TColorArray FColors;
    int32_t FMarkerIndex = 0;
    TCustomColors FCustomColors;

    void InitColorGrid();
    static TColorArray MakeBlend(TColor C1, TColor C2, int32_t N);
    static TColorArray ResampleColors(const TColorArray& Colors, int32_t N);
    static void AppendColors(const TColorArray& Src, TColorArray& Dest);
    static void DeletePalette(std::vector<TColorArray>& Palettes, int32_t Index);
    static bool IsGreyPalette(const TColorArray& Colors);
    static bool IsYellowPalette(const TColorArray& Colors);

    // Appends the grid cells of the rectangle, row by row from R0 towards
    // R1, each row from C0 towards C1; corners are clamped to the grid.
    void AppendGridRect(int32_t C0, int32_t R0, int32_t C1, int32_t R1);
    // A Ctrl-click: a blend from the last colour to C, or C alone on an
    // empty palette.
    void AppendBlendTo(TColor C);
    // Removes the last colour; false when there was none.
    bool DeleteLastColor();
    void ClearColors();
    // Appends template Index (resampled to FBlendCount when built in);
    // false for an index outside the list.
    bool AppendTemplate(int32_t Index);
    // A copy of the palette as a new user template; false when it is empty.
    bool AddTemplate();
    // Removes user template Index; false for a built-in or missing one.
    bool RemoveTemplate(int32_t Index);
    bool CanDeleteTemplate(int32_t Index) const { return Index > FLastBuiltIn && Index < int32_t(FPalettes.size()); }

    // A white layer takes only greys and a yellow one only yellows; other
    // layers and an empty palette take anything.
    bool SuitsLayer(uint8_t PixelType) const;

    // Built-ins from BuiltInFile, then the user's templates from UserFile;
    // a missing or damaged file contributes nothing.
    void LoadPalettes(const std::string& BuiltInFile, const std::string& UserFile);
    // Writes the user's templates (even none) to FileName through a temporary
    // file; raises on failure and leaves the old file.
    void SavePalettes(const std::string& FileName) const;
    // The top row of a picture file replaces the palette; raises when the
    // file cannot be read as a picture (the palette stays).
    void LoadPaletteBitmap(const std::string& FileName);
    // A missing file keeps the colours; SaveCustomColors raises on failure.
    void LoadCustomColors(const std::string& FileName);
    void SaveCustomColors(const std::string& FileName) const;

    // The files: shipped templates beside the program, the user's own and the
    // custom colours in the per-user folder.
    static std::string BuiltInPaletteFile();
    static std::string UserPaletteFile();
    static std::string CustomColorsFile();
};

// What the palette page needs of the editor around it.
struct THYPaletteCalls {
    // Preview the effect again with the new palette.
    std::function<void(bool UseLength)> ApplyEffect;
    // "清空": stop playing, drop the preview, clear the grid and redraw.
    std::function<void()> ClearPreview;
    // The active layer's pixel type (ptRW 2, ptRY 3 are checked).
    std::function<uint8_t()> ActiveLayerPixelType;
};

// The palette half of the editor's first page. It puts its controls on Page
// (they take 390 x 335 pixels from its top-left corner) and is Page's child,
// so Page frees it; the editor keeps a plain pointer. The editor hands
// Colors() to the frame generator as the effect palette, asks
// CheckLayerPalette() before every preview, calls PrepareShow() before it is
// shown, DrawColorGrid() at every show and UpdateLanguage() after a switch.
// Files default to the program's own; tests name theirs.
class THYPalettePage : public QObject {
    Q_OBJECT
public:
    struct TFiles {
        std::string BuiltIn = THYPalettes::BuiltInPaletteFile();
        std::string User = THYPalettes::UserPaletteFile();
        std::string CustomColors = THYPalettes::CustomColorsFile();
    };

    THYPalettePage(QWidget* Page, THYPaletteCalls Calls);
    THYPalettePage(QWidget* Page, THYPaletteCalls Calls, TFiles Files);
    ~THYPalettePage() override;

    THYPalettes& Model() { return FModel; }
    // The current palette, FColors: what the frame generator previews with.
    const TColorArray& Colors() const { return FModel.FColors; }

    // Checked before every preview; shows the refusal and answers false.
    bool CheckLayerPalette();
    // Before the editor is shown: custom colours loaded, tiles scrolled to the end.
    void PrepareShow();
    // At every show.
    void DrawColorGrid();
    // After a language switch: the texts again and the strip drawn empty.
    void UpdateLanguage();

    // Controls by name.
    QLabel* Image1 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lbl2 = nullptr;
    QLabel* lbl3 = nullptr;
    QComboBox* cbb1 = nullptr;
    QLabel* lbl4 = nullptr;
    QLineEdit* edt1 = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* lbl13 = nullptr;
    QWidget* Panel1 = nullptr;
    TScrollBoxEx* FTemplateTiles = nullptr;
    QMenu* pm2 = nullptr;
    QAction* N27 = nullptr;
    int32_t N27Tag = 0;

    // Handlers, as the user's actions reach them (tests call them too).
    void Image1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Image1MouseMove(int X, int Y);
    void Image1MouseUp(int X, int Y);
    void Image2MouseDown(Qt::KeyboardModifiers Shift, int X, int Y);
    void Image2MouseMove(int X, int Y);
    void Image2MouseUp(int X, int Y);
    void lbl2Click();
    void cbb1Change();
    void Button1Click();
    void Button2Click();
    void btn2Click();
    void Button3Click();
    void TemplateSelect(int32_t Index);
    // A right-button press on tile Index: offers "删除" for a user template.
    // Returns whether the menu was offered; Popup false only arms N27.
    bool TemplateMouseDown(int32_t Index, QPoint GlobalPos, bool Popup = true);
    void N27Click();

    TColor CurrentColor() const { return FCurrentColor; }
    void SetCurrentColor(TColor C);
    // The drag rectangle on the grid, while one is dragged.
    bool Selecting() const { return FSelecting; }
    bool MarkerDrag() const { return FMarkerDrag; }
    QPoint MarkerPoint() const { return FMarkerPoint; }
    // Cell width and row height of the grid as drawn.
    int32_t CellWidth() const;
    int32_t RowHeight() const;
    // The last save's failure, or empty.
    const std::string& LastError() const { return FLastError; }

    void DrawPalette();
    void DrawEmptyPalette();
    void DrawMarker();
    void ShowColorCount();
    void RefreshTemplateTiles();

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    void BuildControls(QWidget* Page);
    void Retranslate();
    void Changed();
    // Runs a file write; a failure is kept in LastError and shown.
    void Save(const std::function<void()>& Write);
    void MoveMarker(int X);
    int32_t StripBand() const;
    void PaintGrid();

    THYPalettes FModel;
    THYPaletteCalls FCalls;
    TFiles FFiles;
    TColor FCurrentColor = 0x0000FF;
    bool FMarkerDrag = false;
    QPoint FMarkerPoint;
    bool FSelecting = false;
    QPoint FDragStart, FDragEnd;
    int32_t FPressedRow = 0, FPressedCol = 0;
    std::string FLastError;
};

}  // namespace glimora
