/*
 * Pure rule functions behind the advanced window: they turn a page, key and modifiers into a
 * THighKey command, a layer's scene selection into the scene list's texts, a file name into an
 * import kind, and a window point into resize edges and a cursor. They also hold TMainHighModel's
 * edit-mode and page-leave rules. None of them touches a widget: the window passes in what it
 * reads (focus, chip state, size) and acts on the answer. MapHighKey filters focus and modifiers
 * first, then hands the key to one of four per-page tables.
 */
#include "shell/MainHighModel.h"

#include <algorithm>
#include <cctype>

#include "platform/MessageStrings.h"

namespace glimora {

namespace {

// With Shift held only Z counts, as redo, so Ctrl+Shift+Y or any other shifted letter gives None.
THighKey LayoutCtrlKey(int Key, bool Shift)
{
    if (Shift)
        return Key == Qt::Key_Z ? THighKey::LayoutRedo : THighKey::None;
    switch (Key) {
    case Qt::Key_Z: return THighKey::LayoutUndo;
    case Qt::Key_Y: return THighKey::LayoutRedo;
    case Qt::Key_A: return THighKey::LayoutSelectAll;
    case Qt::Key_C: return THighKey::LayoutCopy;
    case Qt::Key_X: return THighKey::LayoutCut;
    case Qt::Key_V: return THighKey::LayoutPaste;
    default: return THighKey::None;
    }
}

// Same shape as the layout table but without select-all, so Ctrl+A on the pattern page maps to
// None.
THighKey PatternCtrlKey(int Key, bool Shift)
{
    if (Shift)
        return Key == Qt::Key_Z ? THighKey::PatternRedo : THighKey::None;
    switch (Key) {
    case Qt::Key_Z: return THighKey::PatternUndo;
    case Qt::Key_Y: return THighKey::PatternRedo;
    case Qt::Key_C: return THighKey::PatternCopy;
    case Qt::Key_X: return THighKey::PatternCut;
    case Qt::Key_V: return THighKey::PatternPaste;
    default: return THighKey::None;
    }
}

// Arrows and WASD come in pairs, so either key of a pair moves the selection the same way.
THighKey LayoutKey(int Key)
{
    switch (Key) {
    case Qt::Key_Left:
    case Qt::Key_A: return THighKey::LayoutMoveLeft;
    case Qt::Key_Right:
    case Qt::Key_D: return THighKey::LayoutMoveRight;
    case Qt::Key_Up:
    case Qt::Key_W: return THighKey::LayoutMoveUp;
    case Qt::Key_Down:
    case Qt::Key_S: return THighKey::LayoutMoveDown;
    case Qt::Key_Delete: return THighKey::LayoutDelete;
    case Qt::Key_Escape: return THighKey::LayoutDeselect;
    case Qt::Key_Home: return THighKey::LayoutFit;
    default: return THighKey::None;
    }
}

// Only single letters, Delete, Space and Home: the pattern page has no movement keys.
THighKey PatternKey(int Key)
{
    switch (Key) {
    case Qt::Key_Delete: return THighKey::PatternDelete;
    case Qt::Key_Space: return THighKey::PatternTogglePlay;
    case Qt::Key_P: return THighKey::PatternPlay;
    case Qt::Key_Home: return THighKey::PatternFit;
    case Qt::Key_B: return THighKey::PatternRegion;
    case Qt::Key_E: return THighKey::PatternEffect;
    case Qt::Key_G: return THighKey::PatternCapture;
    case Qt::Key_I: return THighKey::PatternImport;
    case Qt::Key_O: return THighKey::PatternOverwrite;
    case Qt::Key_T: return THighKey::PatternText;
    default: return THighKey::None;
    }
}

// Only the first occurrence of Part is tested: "x.vid" finds it at 1 and passes, while ".vid"
// finds it at 0 and fails.
bool ContainsFrom(const std::string& Text, const char* Part, size_t From)
{
    size_t at = Text.find(Part);
    return at != std::string::npos && at >= From;
}

}  // namespace

THighKey MapHighKey(int32_t Page, int Key, Qt::KeyboardModifiers Modifiers, bool TextFocus)
{
    // A text field takes every key while it has the focus: typing a number
    // into a size box must not move lamps or undo the pattern.
    if (TextFocus || (Modifiers & Qt::AltModifier))
        return THighKey::None;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    const bool shift = Modifiers & Qt::ShiftModifier;
    // Every Ctrl chord is settled here and never reaches the plain tables: on the output page, or
    // for Ctrl+Shift+X, it yields None.
    if (ctrl) {
        if (Page == hpLayout)
            return LayoutCtrlKey(Key, shift);
        if (Page == hpPattern)
            return PatternCtrlKey(Key, shift);
        return THighKey::None;
    }
    // Shift+X opens the settings on every page, ahead of the page tables; Shift with any other key
    // falls through, so Shift+Left still moves lamps.
    if (shift && Key == Qt::Key_X)
        return THighKey::Settings;
    switch (Page) {
    case hpLayout: return LayoutKey(Key);
    case hpPattern: return PatternKey(Key);
    case hpOutput: return Key == Qt::Key_Home ? THighKey::OutputFit : THighKey::None;
    default: return THighKey::None;
    }
}

// One entry per scene, numbered from 1; Active is the last checked index. For example, checks
// {false,true,true} give Active 2 and the caption "<scene>( 3 )". With nothing checked, Active
// keeps its default.
THighSceneList BuildSceneList(const std::vector<bool>& Selected)
{
    THighSceneList list;
    const std::string scene = LangStr(SScene);
    for (size_t i = 0; i < Selected.size(); ++i) {
        list.Items.push_back(scene + std::to_string(i + 1));
        list.Checked.push_back(Selected[i]);
        if (Selected[i])
            list.Active = int32_t(i);
    }
    // The combo box is shown only when there are two or more scenes.
    list.ComboVisible = list.Items.size() > 1;
    list.Caption = list.Active >= 0 ? scene + "( " + std::to_string(list.Active + 1) + " )" : scene;
    return list;
}

// The chip warning wins; the port-order one is given only when every chip is set. An empty string
// lets output go on.
std::string OutputRefusal(bool ChipPartlySet, bool PortOrderPartlySet)
{
    if (ChipPartlySet)
        return LangStr(SGoOnSetupIC);
    if (PortOrderPartlySet)
        return LangStr(SGoOnSetupRGB);
    return {};
}

// Lowercasing makes ".SWF" match too; anything neither pattern nor Flash, including a name without
// extension, counts as video.
THighImportKind ImportKindOf(const std::string& FileName)
{
    std::string lower = FileName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The name tests start at the second character, so a bare ".vid" is no
    // video document.
    if (ContainsFrom(lower, ".vid", 1) || ContainsFrom(lower, ".tol", 1))
        return THighImportKind::Pattern;
    if (ContainsFrom(lower, ".swf", 1))
        return THighImportKind::Flash;
    return THighImportKind::Video;
}

// Languages other than 0 and 1 have no help file and get an empty name. A slash is added only when
// missing, e.g. "/opt/app" with 1 gives "/opt/app/helpEnu.chm".
std::string HelpFileName(const std::string& ProgramDir, int32_t Language)
{
    const char* name = Language == 0 ? "helpchs.chm" : Language == 1 ? "helpEnu.chm" : nullptr;
    if (name == nullptr)
        return {};
    std::string dir = ProgramDir;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + name;
}

// A corner needs 5 pixels on both axes, a side only 2. In a 100x80 window, (3,3) is the top-left
// corner, (1,40) the left edge, and (3,40) no edge at all.
Qt::Edges ResizeEdgesAt(QPoint Pos, QSize Size)
{
    const int x = Pos.x(), y = Pos.y(), w = Size.width(), h = Size.height();
    const bool nearLeft5 = x < 5, nearRight5 = x >= w - 5, nearTop5 = y < 5, nearBottom5 = y >= h - 5;
    if (nearLeft5 && nearTop5)
        return Qt::LeftEdge | Qt::TopEdge;
    if (nearRight5 && nearTop5)
        return Qt::RightEdge | Qt::TopEdge;
    if (nearLeft5 && nearBottom5)
        return Qt::LeftEdge | Qt::BottomEdge;
    if (nearRight5 && nearBottom5)
        return Qt::RightEdge | Qt::BottomEdge;
    Qt::Edges edges;
    if (x < 2)
        edges = Qt::LeftEdge;
    else if (x >= w - 2)
        edges = Qt::RightEdge;
    else if (y < 2)
        edges = Qt::TopEdge;
    else if (y >= h - 2)
        edges = Qt::BottomEdge;
    return edges;
}

// Opposite corners share a diagonal cursor; empty edges give the arrow.
Qt::CursorShape ResizeCursorAt(QPoint Pos, QSize Size)
{
    const Qt::Edges e = ResizeEdgesAt(Pos, Size);
    if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
        return Qt::SizeFDiagCursor;
    if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge))
        return Qt::SizeBDiagCursor;
    if (e == Qt::LeftEdge || e == Qt::RightEdge)
        return Qt::SizeHorCursor;
    if (e == Qt::TopEdge || e == Qt::BottomEdge)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// Bit 4 sets the first check, 2 the second and 1 the third, so 5 gives {true,false,true}.
std::array<bool, 3> ChannelChecks(uint8_t RGBChannel)
{
    return {(RGBChannel & 4) != 0, (RGBChannel & 2) != 0, (RGBChannel & 1) != 0};
}

// False when Mode is already in force, so a repeat changes nothing.
bool TMainHighModel::SetEditMode(int32_t Mode)
{
    if (Mode == FEditMode)
        return false;
    FEditMode = Mode;
    return true;
}

// Only leaving the layout page is checked: staying on it, or moving between other pages, is always
// allowed.
bool TMainHighModel::PageAllowed(int32_t Target, bool ChipPartlySet) const
{
    return !(FPage == hpLayout && Target != hpLayout && ChipPartlySet);
}

}  // namespace glimora
