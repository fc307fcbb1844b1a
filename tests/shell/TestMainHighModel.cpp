// The advanced window's decisions without widgets: the key map by page, the
// scene list, the resize band, the import and help file choices.
#include <gtest/gtest.h>

#include "shell/MainHighModel.h"

using namespace glimora;

namespace {

// Shorthand modifier sets for the key table; each row's set is matched as a whole, so Ctrl+Shift
// is its own case and not "Ctrl plus more".
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;

// One table row: page, Qt key code and modifiers in, expected action out; THighKey::None means the
// key is left unhandled on that page.
struct TKeyCase {
    int32_t Page;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    THighKey Expected;
};

}  // namespace

TEST(MainHighKeys, EachPageMapsItsOwnKeys)
{
    // Layout takes both a letter and an arrow for moves (A and Left both give LayoutMoveLeft),
    // while on the pattern page Ctrl+A and bare A map to nothing, and the output page only fits on
    // Home.
    const TKeyCase cases[] = {
        {hpLayout, Qt::Key_Z, Ctrl, THighKey::LayoutUndo},
        {hpLayout, Qt::Key_Y, Ctrl, THighKey::LayoutRedo},
        {hpLayout, Qt::Key_Z, CtrlShift, THighKey::LayoutRedo},
        {hpLayout, Qt::Key_A, Ctrl, THighKey::LayoutSelectAll},
        {hpLayout, Qt::Key_V, Ctrl, THighKey::LayoutPaste},
        {hpLayout, Qt::Key_A, None, THighKey::LayoutMoveLeft},
        {hpLayout, Qt::Key_Left, None, THighKey::LayoutMoveLeft},
        {hpLayout, Qt::Key_D, None, THighKey::LayoutMoveRight},
        {hpLayout, Qt::Key_W, None, THighKey::LayoutMoveUp},
        {hpLayout, Qt::Key_Down, None, THighKey::LayoutMoveDown},
        {hpLayout, Qt::Key_Delete, None, THighKey::LayoutDelete},
        {hpLayout, Qt::Key_Escape, None, THighKey::LayoutDeselect},
        {hpLayout, Qt::Key_Home, None, THighKey::LayoutFit},
        // Letters with Ctrl act only as the Ctrl rows; Ctrl+Shift only redoes.
        {hpLayout, Qt::Key_D, Ctrl, THighKey::None},
        {hpLayout, Qt::Key_Left, Ctrl, THighKey::None},
        {hpLayout, Qt::Key_C, CtrlShift, THighKey::None},
        {hpLayout, Qt::Key_B, None, THighKey::None},
        {hpPattern, Qt::Key_Z, Ctrl, THighKey::PatternUndo},
        {hpPattern, Qt::Key_Z, CtrlShift, THighKey::PatternRedo},
        {hpPattern, Qt::Key_Y, Ctrl, THighKey::PatternRedo},
        {hpPattern, Qt::Key_A, Ctrl, THighKey::None},
        {hpPattern, Qt::Key_X, Ctrl, THighKey::PatternCut},
        {hpPattern, Qt::Key_Delete, None, THighKey::PatternDelete},
        {hpPattern, Qt::Key_Space, None, THighKey::PatternTogglePlay},
        {hpPattern, Qt::Key_P, None, THighKey::PatternPlay},
        {hpPattern, Qt::Key_B, None, THighKey::PatternRegion},
        {hpPattern, Qt::Key_E, None, THighKey::PatternEffect},
        {hpPattern, Qt::Key_G, None, THighKey::PatternCapture},
        {hpPattern, Qt::Key_I, None, THighKey::PatternImport},
        {hpPattern, Qt::Key_O, None, THighKey::PatternOverwrite},
        {hpPattern, Qt::Key_T, None, THighKey::PatternText},
        {hpPattern, Qt::Key_A, None, THighKey::None},
        {hpPattern, Qt::Key_B, Ctrl, THighKey::None},
        {hpOutput, Qt::Key_Home, None, THighKey::OutputFit},
        {hpOutput, Qt::Key_Z, Ctrl, THighKey::None},
        {hpOutput, Qt::Key_B, None, THighKey::None},
        // Shift+X opens the settings from every page; X alone or with Ctrl+Shift does not.
        {hpLayout, Qt::Key_X, Shift, THighKey::Settings},
        {hpPattern, Qt::Key_X, Shift, THighKey::Settings},
        {hpOutput, Qt::Key_X, Shift, THighKey::Settings},
        {hpOutput, Qt::Key_X, None, THighKey::None},
        {hpLayout, Qt::Key_X, CtrlShift, THighKey::None},
        {hpLayout, Qt::Key_Z, Qt::AltModifier, THighKey::None},
    };
    // The last argument false means no text field has focus; the streamed page, key and modifiers
    // name the failing row, since one loop checks all rows.
    for (const TKeyCase& c : cases)
        EXPECT_EQ(MapHighKey(c.Page, c.Key, c.Modifiers, false), c.Expected)
            << "page " << c.Page << " key " << c.Key << " modifiers " << int(c.Modifiers);
}

TEST(MainHighKeys, AFocusedTextFieldKeepsItsTyping)
{
    // With a focused text field every page gives up plain editing and navigation keys, so typing
    // in the field is not stolen.
    for (int key : {int(Qt::Key_A), int(Qt::Key_Left), int(Qt::Key_Delete), int(Qt::Key_Space), int(Qt::Key_Home)})
        for (int32_t page : {hpLayout, hpPattern, hpOutput})
            EXPECT_EQ(MapHighKey(page, key, Qt::NoModifier, true), THighKey::None) << key;
    // Focus also blocks the global Shift+X settings key and Ctrl shortcuts, not just bare keys.
    EXPECT_EQ(MapHighKey(hpLayout, Qt::Key_X, Qt::ShiftModifier, true), THighKey::None);
    EXPECT_EQ(MapHighKey(hpLayout, Qt::Key_Z, Qt::ControlModifier, true), THighKey::None);
}

TEST(MainHighScenes, ListFollowsTheSelectedFlags)
{
    // One flag gives one item, named by its 1-based position; the combo stays hidden for a single
    // scene, and the caption carries the active scene's 1-based number.
    THighSceneList one = BuildSceneList({true});
    ASSERT_EQ(one.Items.size(), 1u);
    EXPECT_EQ(one.Items[0], "场景1");
    EXPECT_FALSE(one.ComboVisible);
    EXPECT_EQ(one.Caption, "场景( 1 )");

    // Items are named by position whatever the flags; only the second is checked, so Active is
    // 0-based 1 while the caption shows 2, and the combo shows because there are three items.
    THighSceneList three = BuildSceneList({false, true, false});
    EXPECT_EQ(three.Items, (std::vector<std::string>{"场景1", "场景2", "场景3"}));
    EXPECT_EQ(three.Active, 1);
    EXPECT_TRUE(three.ComboVisible);
    EXPECT_EQ(three.Caption, "场景( 2 )");

    // The last checked one is the active scene; none checked leaves the bare caption.
    EXPECT_EQ(BuildSceneList({true, false, true}).Active, 2);
    // No checked flag gives Active -1 and a caption without the parenthesised number.
    THighSceneList none = BuildSceneList({false, false});
    EXPECT_EQ(none.Active, -1);
    EXPECT_EQ(none.Caption, "场景");
    // An empty flag list yields no items.
    EXPECT_TRUE(BuildSceneList({}).Items.empty());
}

TEST(MainHighWindow, ResizeBandCornersEdgesAndMiddle)
{
    // An 800 by 600 window, so the right band ends at x 799 and the bottom at y 599.
    const QSize size(800, 600);
    struct TCase {
        QPoint Pos;
        Qt::Edges Edges;
        Qt::CursorShape Cursor;
    };
    // The corner zone is wider than the plain edge band: (4,4) and (795,1) are still corners, yet
    // x 2 at mid-height is already the client area; top-left and bottom-right use the forward
    // diagonal cursor, the other two corners the backward one.
    const TCase cases[] = {
        {{0, 0}, Qt::LeftEdge | Qt::TopEdge, Qt::SizeFDiagCursor},
        {{4, 4}, Qt::LeftEdge | Qt::TopEdge, Qt::SizeFDiagCursor},
        {{795, 1}, Qt::RightEdge | Qt::TopEdge, Qt::SizeBDiagCursor},
        {{1, 599}, Qt::LeftEdge | Qt::BottomEdge, Qt::SizeBDiagCursor},
        {{799, 595}, Qt::RightEdge | Qt::BottomEdge, Qt::SizeFDiagCursor},
        {{1, 300}, Qt::LeftEdge, Qt::SizeHorCursor},
        {{798, 300}, Qt::RightEdge, Qt::SizeHorCursor},
        {{400, 0}, Qt::TopEdge, Qt::SizeVerCursor},
        {{400, 599}, Qt::BottomEdge, Qt::SizeVerCursor},
        // Two pixels in is already the client area; a corner needs both edges near.
        {{2, 300}, Qt::Edges(), Qt::ArrowCursor},
        {{4, 300}, Qt::Edges(), Qt::ArrowCursor},
        {{400, 300}, Qt::Edges(), Qt::ArrowCursor},
    };
    // Both functions are checked at each point, so the edges and the cursor must agree.
    for (const TCase& c : cases) {
        EXPECT_EQ(ResizeEdgesAt(c.Pos, size), c.Edges) << c.Pos.x() << "," << c.Pos.y();
        EXPECT_EQ(ResizeCursorAt(c.Pos, size), c.Cursor) << c.Pos.x() << "," << c.Pos.y();
    }
}

TEST(MainHighWindow, ImportKindByNameFromTheSecondCharacter)
{
    // The extension is matched without regard to case; VID and tol give Pattern, swf gives Flash,
    // anything else gives Video.
    EXPECT_EQ(ImportKindOf("/tmp/Show.VID"), THighImportKind::Pattern);
    EXPECT_EQ(ImportKindOf("a.tol"), THighImportKind::Pattern);
    EXPECT_EQ(ImportKindOf("clip.swf"), THighImportKind::Flash);
    EXPECT_EQ(ImportKindOf("clip.mp4"), THighImportKind::Video);
    // A name that is only a dot and an extension counts as having no extension, because the dot is
    // searched from the second character, so it falls to Video.
    EXPECT_EQ(ImportKindOf(".vid"), THighImportKind::Video);
    EXPECT_EQ(ImportKindOf(".swf"), THighImportKind::Video);
}

TEST(MainHighWindow, HelpFileByLanguage)
{
    // Language 0 and 1 each pick their own help file; a trailing slash on the folder is not
    // doubled, and any other language gives an empty name.
    EXPECT_EQ(HelpFileName("/opt/g", 0), "/opt/g/helpchs.chm");
    EXPECT_EQ(HelpFileName("/opt/g/", 1), "/opt/g/helpEnu.chm");
    EXPECT_EQ(HelpFileName("/opt/g", 2), "");
}

TEST(MainHighWindow, OutputRefusalAndPageGuard)
{
    // The first flag chooses the IC type message when both are set; two false flags give no
    // refusal.
    EXPECT_EQ(OutputRefusal(true, true), "继续设置IC类型");
    EXPECT_EQ(OutputRefusal(false, true), "继续设置RGB顺序");
    EXPECT_EQ(OutputRefusal(false, false), "");

    // A fresh model refuses the pattern and output pages when the second argument is true, but
    // allows layout, and allows output when it is false.
    TMainHighModel m;
    EXPECT_FALSE(m.PageAllowed(hpPattern, true));
    EXPECT_FALSE(m.PageAllowed(hpOutput, true));
    EXPECT_TRUE(m.PageAllowed(hpLayout, true));
    EXPECT_TRUE(m.PageAllowed(hpOutput, false));
    m.FPage = hpPattern;
    // The guard depends on the current page: once FPage is the pattern page, output is allowed.
    EXPECT_TRUE(m.PageAllowed(hpOutput, true));

    // SetEditMode reports true only when the mode changes; repeating the same mode returns false,
    // and ModeChecked follows the current mode.
    EXPECT_TRUE(m.SetEditMode(emLink));
    EXPECT_FALSE(m.SetEditMode(emLink));
    EXPECT_TRUE(m.ModeChecked(emLink));
    EXPECT_FALSE(m.ModeChecked(emInsert));
    // 5 is binary 101, so the three checks read bit 0 first: true, false, true.
    EXPECT_EQ(ChannelChecks(5), (std::array<bool, 3>{true, false, true}));
}
