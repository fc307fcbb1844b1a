// Every form and popup of the advanced window and the simple edition on a
// real X server with a window manager, in each of the three languages: each
// dialog lies where it belongs, each popup menu touches the control that
// opened it, no caption is wider than its control and no caption is left in
// another language. Positions are read from the X server itself, since a
// window manager may place a window elsewhere than the toolkit believes.
// One screenshot per form goes to the folder given as the first argument.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTreeView>
#include <cerrno>
#include <cstdlib>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "FakeFlashPlayer.h"
#include "ScriptedPrompts.h"
#include "SwfWriter.h"
#include "TestVideoClips.h"
#include "controls/FlatControls.h"
#include "controls/QtUserPrompts.h"
#include "controls/Panels.h"
#include "controls/QtUserPrompts.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/schedule/CommandFrm.h"
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "shell/ProjectSession.h"
#include "layout/schedule/TimeListFrm.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/pattern_editor/NewFrame.h"
#include "sources/screen_capture/Screenshots.h"
#include "sources/screen_capture/snap.h"
#include "sources/flash_import/swfInputUnit.h"

using namespace glimora;

namespace {

QString ShotDir;
// This run's own folder for the files the walk opens: several runs of the
// walk go on at once, each in its own language.
std::filesystem::path WorkDir;

// ------------------------------------------------------- the X server's view

xcb_connection_t* XConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Where the X server has a widget, in root coordinates.
QRect XRect(const QWidget* W)
{
    xcb_connection_t* c = XConnection();
    const QWidget* top = W->window();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto cookie = xcb_translate_coordinates(c, xcb_window_t(top->winId()), root, 0, 0);
    xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(c, cookie, nullptr);
    QPoint origin;
    if (r != nullptr) {
        origin = QPoint(r->dst_x, r->dst_y);
        free(r);
    }
    return QRect(origin + W->mapTo(top, QPoint(0, 0)), W->size());
}

// The window with its frame, as the window manager draws it.
QRect XFrame(const QWidget* W)
{
    const QRect inner = W->geometry();
    const QRect outer = W->frameGeometry().contains(inner) ? W->frameGeometry() : inner;
    return XRect(W).adjusted(outer.left() - inner.left(), outer.top() - inner.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
}

// The child of the root window that holds W's window: its frame, where the
// window manager frames it.
xcb_window_t FrameOf(const QWidget* W)
{
    xcb_connection_t* c = XConnection();
    xcb_window_t win = xcb_window_t(W->window()->winId());
    for (;;) {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr);
        if (r == nullptr)
            return win;
        const xcb_window_t parent = r->parent, root = r->root;
        free(r);
        if (parent == root || parent == XCB_NONE)
            return win;
        win = parent;
    }
}

// The window manager's frame around W's window, where the X server has it;
// the window itself while it is not framed.
QRect XManagedFrame(const QWidget* W)
{
    xcb_connection_t* c = XConnection();
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, FrameOf(W)), nullptr);
    if (g == nullptr)
        return XRect(W->window());
    // The frame is a child of the root window: its place is in root coordinates.
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    free(g);
    return r;
}

// Whether the window manager has taken W's window on: it frames and places
// a window before it sets the window's WM_STATE to normal, so a place read
// from then on is the window manager's answer, not the one the program
// asked it for.
bool Managed(const QWidget* W)
{
    xcb_connection_t* c = XConnection();
    static const xcb_atom_t state = [c] {
        static const char name[] = "WM_STATE";
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = r != nullptr ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return atom;
    }();
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(W->window()->winId()), state, XCB_ATOM_ANY, 0, 1), nullptr);
    constexpr uint32_t NormalState = 1;
    const bool normal = r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 4 &&
                        *static_cast<const uint32_t*>(xcb_get_property_value(r)) == NormalState;
    free(r);
    return normal;
}

// Whether the X server stacks Upper's window above Lower's.
bool StacksAbove(const QWidget* Upper, const QWidget* Lower)
{
    xcb_connection_t* c = XConnection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (r == nullptr)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(r);
    const int count = xcb_query_tree_children_length(r);
    const xcb_window_t up = FrameOf(Upper), low = FrameOf(Lower);
    int upper = -1, lower = -1;
    // Bottom first.
    for (int i = 0; i < count; ++i) {
        if (children[i] == up)
            upper = i;
        if (children[i] == low)
            lower = i;
    }
    free(r);
    return upper >= 0 && lower >= 0 && upper > lower;
}

std::string Str(const QRect& R)
{
    return "(" + std::to_string(R.x()) + ", " + std::to_string(R.y()) + ", " + std::to_string(R.width()) + " x " +
           std::to_string(R.height()) + ")";
}

// How long a window may take to be mapped, exposed and placed: the window
// manager and the X server take their time on a busy machine, so the bound
// only keeps a window that never comes from holding the run.
constexpr int kSettleMs = 60000;

// Waits, boundedly, until the window is mapped, exposed and its place
// settled as Test asks; the window manager places it in its own time.
bool WaitFor(const std::function<bool()>& Test) { return QTest::qWaitFor(Test, kSettleMs); }

// --------------------------------------------------------------- captions

// A caption and the width its control gives it.
struct TCaption {
    QString Text;
    int Needed = 0;
    int Given = 0;
    QString Owner;
};

QString Plain(QString Text)
{
    Text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return Text;
}

int Advance(const QWidget* W, const QString& Text)
{
    int widest = 0;
    for (const QString& line : Plain(Text).split(QLatin1Char('\n')))
        widest = std::max(widest, W->fontMetrics().horizontalAdvance(line));
    return widest;
}

QString Name(const QWidget* W)
{
    QString n = W->objectName().isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : W->objectName();
    for (const QWidget* p = W->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty()) {
            n = p->objectName() + "/" + n;
            break;
        }
    return n;
}

// Every caption a visible control of Form shows, with its room.
std::vector<TCaption> Captions(QWidget* Form)
{
    std::vector<TCaption> all;
    QList<QWidget*> widgets = Form->findChildren<QWidget*>();
    widgets.prepend(Form);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(Form) && w != Form)
            continue;
        auto add = [&](const QString& Text, int Needed, int Given) {
            if (!Plain(Text).trimmed().isEmpty())
                all.push_back({Text, Needed, Given, Name(w)});
        };
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->pixmap().isNull() && !l->wordWrap() && l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text()))
                add(l->text(), Advance(l, l->text()), l->contentsRect().width() - 2 * l->margin());
        } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
            add(b->text(), b->sizeHint().width(), b->width());
        } else if (auto* b = qobject_cast<QRadioButton*>(w)) {
            add(b->text(), b->sizeHint().width(), b->width());
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            add(b->text(), Advance(b, b->text()) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4) + 6, b->width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            add(g->title(), Advance(g, g->title()) + 12, g->width());
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            if (h->orientation() == Qt::Horizontal && h->model() != nullptr)
                for (int i = 0; i < h->count(); ++i)
                    if (!h->isSectionHidden(i)) {
                        const QString t = h->model()->headerData(i, Qt::Horizontal).toString();
                        add(t, Advance(h, t) + 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h),
                            h->sectionSize(i));
                    }
        } else if (auto* d = qobject_cast<TDefineCheckBox*>(w)) {
            add(d->Caption(), CheckBoxSize(d->fontMetrics(), Plain(d->Caption())).width(), d->width());
        } else if (auto* p = qobject_cast<TPanel*>(w)) {
            if (p->ShowCaption() && qobject_cast<TBitCheckBox*>(p) == nullptr) {
                int icon = 0;
                if (auto* bp = qobject_cast<TBitpanel*>(p); bp != nullptr && !bp->BitGlyph().isNull())
                    icon = bp->BitGlyph().width() + 6;
                add(p->Caption(), Advance(p, p->Caption()) + icon, p->width());
            }
        }
    }
    return all;
}

// Every text the form shows, for the language check: captions, cells,
// items, menu entries.
QStringList Texts(QWidget* Form)
{
    QStringList texts;
    for (const TCaption& c : Captions(Form))
        texts << c.Text;
    for (QWidget* w : Form->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(Form))
            continue;
        if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    if (t->item(r, c) != nullptr)
                        texts << t->item(r, c)->text();
        } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
            for (QTreeWidgetItemIterator it(t); *it != nullptr; ++it)
                texts << (*it)->text(0);
        } else if (auto* tb = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tb->count(); ++i)
                texts << tb->tabText(i);
        } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
            // Font lists name fonts in their own languages.
            static const QStringList fonts = QFontDatabase::families();
            for (int i = 0; i < cb->count(); ++i)
                if (!fonts.contains(cb->itemText(i)))
                    texts << cb->itemText(i);
        }
    }
    return texts;
}

QStringList MenuTexts(QMenu* Menu)
{
    QStringList texts;
    for (QAction* a : Menu->actions())
        if (a->isVisible() && !a->isSeparator()) {
            texts << a->text();
            if (a->menu() != nullptr)
                texts << MenuTexts(a->menu());
        }
    return texts;
}

// The characters that Simplified Chinese writes differently: those of the
// sources that the Traditional Chinese language file never uses.
const std::set<char32_t>& SimplifiedOnly()
{
    static const std::set<char32_t> only = [] {
        auto chars = [](const QString& File, const QString& Tag) {
            QFile f(File);
            f.open(QIODevice::ReadOnly);
            const QString text = QString::fromUtf8(f.readAll());
            std::set<char32_t> set;
            QRegularExpression element("<" + Tag + "[^>]*>([^<]*)</" + Tag + ">");
            for (auto it = element.globalMatch(text); it.hasNext();)
                for (char32_t ch : it.next().captured(1).toUcs4())
                    if (ch >= 0x4E00 && ch <= 0x9FFF)
                        set.insert(ch);
            return set;
        };
        const QString ts = QStringLiteral(GLIMORA_SOURCE_DIR "/resources/lang/CHT.ts");
        std::set<char32_t> source = chars(ts, "source");
        const std::set<char32_t> traditional = chars(ts, "translation");
        for (char32_t ch : traditional)
            source.erase(ch);
        return source;
    }();
    return only;
}

// What a text must not hold in a language: Han characters in English,
// Simplified-only characters in Traditional Chinese, English words in
// either Chinese.
QString ForeignPart(const QString& Text, int Language)
{
    if (Language == 1) {
        for (char32_t ch : Text.toUcs4())
            if (ch >= 0x3400 && ch <= 0x9FFF)
                return QString::fromUcs4(&ch, 1);
        return {};
    }
    if (Language == 2) {
        for (char32_t ch : Text.toUcs4())
            if (SimplifiedOnly().count(ch) != 0)
                return QString::fromUcs4(&ch, 1);
    }
    // Chip, colour-order and file-type names stay as they are written, and
    // so does the product's name; so do the About box's web and mail addresses.
    if (Text.contains(QLatin1String("://")) || Text.contains(QLatin1Char('@')))
        return {};
    // A file's name, which the title strip shows in brackets and a message
    // in quotes, is the user's.
    static const QRegularExpression fileName(QStringLiteral("\\[[^\\]]*\\.[A-Za-z0-9]+\\]|“[^”]*”|「[^」]*」"));
    const QString text = QString(Text).remove(fileName);
    static const QRegularExpression word(QStringLiteral("\\b[A-Za-z][a-z]{3,}\\b"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (w != QString::fromLatin1(SProductName))
            return w;
    }
    return {};
}

// ------------------------------------------------------------ the walk

class TFormsWalk {
public:
    explicit TFormsWalk(const char* Edition) : FEdition(Edition) {}

    int Language = 0;
    std::vector<std::string> Opened;

    // A form shown and settled: its place, captions and language; then the
    // screen is saved. Expected: where the form belongs, in root coordinates.
    void CheckForm(QWidget* Form, const QString& What, const std::function<QRect()>& Expected)
    {
        Opened.push_back(What.toStdString());
        SCOPED_TRACE(Label(What));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form, kSettleMs)) << "never shown";
        ASSERT_TRUE(WaitFor([&] { return Managed(Form); })) << "the window manager never took it on";
        const bool placed = WaitFor([&] { return Near(XFrame(Form), Expected()); });
        EXPECT_TRUE(placed) << "lies at " << Str(XFrame(Form)) << ", belongs at " << Str(Expected());
        CheckCaptions(Form);
        CheckLanguage(Texts(Form), What);
        Shot(What);
    }

    // A popup menu opened by Opener: it touches Opener.
    void CheckMenu(QMenu* Menu, QWidget* Opener, const QString& What, bool InLanguage = true)
    {
        Opened.push_back(What.toStdString());
        SCOPED_TRACE(Label(What));
        ASSERT_TRUE(WaitFor([&] { return Menu->isVisible(); })) << "never opened";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Menu, kSettleMs));
        const bool touches = WaitFor([&] { return XRect(Menu).adjusted(-2, -2, 2, 2).intersects(XRect(Opener)); });
        EXPECT_TRUE(touches) << "menu at " << Str(XRect(Menu)) << ", its control at " << Str(XRect(Opener));
        if (InLanguage)
            CheckLanguage(MenuTexts(Menu), What);
        Shot(What);
        Menu->hide();
        WaitFor([&] { return !Menu->isVisible(); });
    }

    // Centred over Parent, or over the screen without one.
    static std::function<QRect()> CentredOver(QWidget* Form, QWidget* Parent)
    {
        return [Form, Parent] {
            const QRect area = Parent != nullptr ? XFrame(Parent->window()) : Form->screen()->geometry();
            QRect r(QPoint(0, 0), XFrame(Form).size());
            r.moveCenter(area.center());
            return r;
        };
    }

    // One of the program's message boxes: its text and buttons in the
    // language, and room for its whole title in the window manager's title
    // bar (openbox: a bold 8-point sans title between an icon and three buttons).
    void CheckMessageBox(QMessageBox* Box, const QString& What)
    {
        Opened.push_back(What.toStdString());
        SCOPED_TRACE(Label(What));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Box, kSettleMs)) << "never shown";
        // Framed: the title bar lies above the box.
        EXPECT_TRUE(WaitFor([&] { return XManagedFrame(Box).top() < XRect(Box).top(); })) << "never framed";
        QStringList texts{Box->windowTitle(), Box->text(), Box->informativeText()};
        for (QAbstractButton* b : Box->buttons())
            texts << b->text();
        CheckLanguage(texts, What);
        QFont titleFont(QStringLiteral("sans"));
        titleFont.setPointSize(8);
        titleFont.setBold(true);
        const QRect frame = XManagedFrame(Box);
        const int titleBar = XRect(Box).top() - frame.top();
        const int needed = QFontMetrics(titleFont).horizontalAdvance(Box->windowTitle()) + 5 * titleBar;
        EXPECT_GE(frame.width(), needed) << "the title \"" << Box->windowTitle().toStdString()
                                         << "\" is cut in a box " << frame.width() << " px wide";
        Shot(What);
    }

    void Shot(const QString& What)
    {
        QApplication::processEvents();
        QString file = What;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        screen.save(QDir(ShotDir).filePath(QStringLiteral("%1-%2-%3.png").arg(FEdition).arg(Language).arg(file)));
    }

    void CheckLanguage(const QStringList& Texts, const QString& What)
    {
        for (const QString& t : Texts) {
            const QString bad = ForeignPart(t, Language);
            EXPECT_TRUE(bad.isEmpty()) << Label(What) << ": \"" << t.toStdString() << "\" holds \""
                                       << bad.toStdString() << "\"";
        }
    }

    std::string Label(const QString& What) const
    {
        return std::string(FEdition) + " / language " + std::to_string(Language) + " / " + What.toStdString();
    }

    // About its place: the toolkit centres a framed dialog with a guess at
    // the frame, off by its title bar.
    static bool Near(const QRect& Seen, const QRect& Wanted)
    {
        return std::abs(Seen.center().x() - Wanted.center().x()) <= 64 &&
               std::abs(Seen.center().y() - Wanted.center().y()) <= 64 &&
               QGuiApplication::primaryScreen()->geometry().contains(Seen);
    }

    void CheckCaptions(QWidget* Form)
    {
        for (const TCaption& c : Captions(Form))
            EXPECT_LE(c.Needed, c.Given) << c.Owner.toStdString() << " \"" << c.Text.toStdString() << "\" needs "
                                         << c.Needed << " px, has " << c.Given;
        for (QSlider* s : Form->findChildren<QSlider*>())
            if (s->isVisibleTo(Form) && s->orientation() == Qt::Horizontal) {
                EXPECT_GE(s->width(), s->sizeHint().width() / 2) << Name(s).toStdString() << " is too narrow to drag";
            }
    }


    const char* FEdition;
};

// Presses the left button on a control, as a user opens its menu: the
// pointer goes where the X server has the control first.
void Press(QWidget* W)
{
    const QPoint centre = XRect(W).center();
    QCursor::setPos(centre);
    WaitFor([&] { return QCursor::pos() == centre; });
    QTest::mousePress(W, Qt::LeftButton, {}, QPoint(W->width() / 2, W->height() / 2));
}

void Release(QWidget* W) { QTest::mouseRelease(W, Qt::LeftButton, {}, QPoint(W->width() / 2, W->height() / 2)); }

template <class T>
T* Find(QObject* Owner, const char* Name)
{
    T* found = Owner->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(found, nullptr) << Name;
    return found;
}

void AddFrames(TSection* Scene, int32_t Width, int32_t Height)
{
    for (int f = 0; f < 4; ++f) {
        auto* frame = new TFrameData(Height, Width);
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x)
                frame->SetPixelRGB(y, x, TRGBBytes{uint8_t(y * 20), uint8_t(x * 10 + f * 60), uint8_t(255 - x * 10)});
        Scene->AddFrame(frame);
    }
}

// Runs a modal dialog as the program does, checks it from inside its own
// loop and closes it.
int RunChecked(QDialog& D, const std::function<void(QDialog&)>& Check)
{
    QTimer::singleShot(0, &D, [&D, &Check] {
        if (Check)
            Check(D);
        D.done(0);
    });
    return D.exec();
}

// Runs what opens a dialog with its own exec(): the dialog is checked from
// inside its loop and closed. False when none came up in time.
bool RunOwnModal(const std::function<void()>& Open, const std::function<void(QDialog&)>& Check)
{
    bool seen = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d != nullptr && d->isVisible()) {
            poll.stop();
            seen = true;
            Check(*d);
            d->done(0);
        } else if (clock.elapsed() > kSettleMs) {
            poll.stop();
        }
    });
    poll.start();
    Open();
    poll.stop();
    return seen;
}

// A top-level window of the given name, wherever its owner keeps it.
QWidget* TopLevel(const char* Name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(Name))
            return w;
    return nullptr;
}

// Right-clicks a node of a layout tree, as a user opens its menu.
void RightClickNode(QTreeWidget* Tree, QTreeWidgetItem* Item)
{
    Tree->scrollToItem(Item);
    Tree->setCurrentItem(Item);
    const QPoint at = Tree->visualItemRect(Item).center();
    QCursor::setPos(XRect(Tree->viewport()).topLeft() + at);
    QTest::mousePress(Tree->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(Tree->viewport(), Qt::RightButton, {}, at);
    // The context menu event a right click brings with it.
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, Tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Tree->viewport(), &context);
}

// ------------------------------------------------------- advanced window

// The window is made active as a click on its strip would: the tool window
// Editor stays above it. Then a dialog shown while Editor is up comes above it.
struct TOverTool {
    TFormsWalk& Walk;
    TMainHighFrm& Frm;
    QWidget& Editor;
    QString Name;

    void FromWindow() const
    {
        // openbox may turn down an application's activation whose time stamp
        // is older than the editor's own mapping; a click would not be.
        bool active = false;
        for (int attempt = 0; attempt < 3 && !active; ++attempt) {
            Frm.activateWindow();
            active = WaitFor([&] { return Frm.isActiveWindow(); });
        }
        ASSERT_TRUE(active);
        EXPECT_TRUE(WaitFor([&] { return StacksAbove(&Editor, &Frm); })) << Name.toStdString() << " went under the window";
    }
    void Over(QWidget& D, const QString& What) const
    {
        SCOPED_TRACE(Walk.Label(What));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&D, kSettleMs)) << "never shown";
        EXPECT_TRUE(Editor.isVisible());
        EXPECT_TRUE(WaitFor([&] { return StacksAbove(&D, &Editor); })) << "under " << Name.toStdString();
        Walk.Shot(What);
    }
    // A message box, with the program's own prompts.
    void Box() const
    {
        TQtUserPrompts prompts;
        SetUserPrompts(&prompts);
        FromWindow();
        EXPECT_TRUE(RunOwnModal(
            [] { UserPrompts().MessageBox(LangStr(SSDSaveOK), LangStr(SInfo), TPromptButtons::Ok, TPromptIcon::Information); },
            [&](QDialog& D) { Over(D, QStringLiteral("box over ") + Name); }))
            << "no box came up";
        SetUserPrompts(nullptr);
    }
};

// What the pattern page asks while the effect editor is up comes above the
// editor, opened from the window as a click on its strip opens it: a message
// box, the save dialog and the SD output. The editor itself stays above the
// window, which still fits a screen 1280 pixels wide.
void WalkOverEffectEditor(TFormsWalk& Walk, TMainHighFrm& Frm, THYFrm& Editor)
{
    const TOverTool tool{Walk, Frm, Editor, QStringLiteral("the effect editor")};
    auto fromWindow = [&] { tool.FromWindow(); };
    auto over = [&](QWidget& D, const QString& What) { tool.Over(D, What); };
    tool.Box();
    TQtUserPrompts prompts;
    SetUserPrompts(&prompts);
    fromWindow();
    EXPECT_TRUE(RunOwnModal([&] { Find<QAction>(&Frm, "actsaveHY")->trigger(); },
                            [&](QDialog& D) { over(D, QStringLiteral("save dialog over the effect editor")); }))
        << "no save dialog came up";
    SetUserPrompts(nullptr);
    fromWindow();
    bool seen = false;
    const std::function<int(QDialog&)> walking = Frm.RunModal;
    Frm.RunModal = [&](QDialog& D) {
        return RunChecked(D, [&](QDialog& Shown) {
            seen = true;
            over(Shown, QStringLiteral("SD output over the effect editor"));
        });
    };
    Frm.ShowOutputDialog();
    Frm.RunModal = walking;
    EXPECT_TRUE(seen) << "the SD output never opened";
    EXPECT_LE(Frm.minimumSizeHint().width(), 1280) << Walk.Label("the advanced window with its effect editor");
}

void WalkAdvanced(TFormsWalk& Walk, TMainFrm& Host, TMainHighFrm& Frm)
{
    // Each modal dialog is shown as exec() shows it, checked and closed.
    std::function<void(QDialog&)> onModal;
    Frm.RunModal = [&](QDialog& D) { return RunChecked(D, onModal); };
    auto modal = [&](const QString& What, const std::function<void()>& Open,
                     const std::function<void(QDialog&)>& Inside = {}) {
        bool seen = false;
        onModal = [&](QDialog& D) {
            seen = true;
            Walk.CheckForm(&D, What, TFormsWalk::CentredOver(&D, &Frm));
            if (Inside)
                Inside(D);
        };
        Open();
        onModal = nullptr;
        EXPECT_TRUE(seen) << What.toStdString() << " never opened";
    };

    // The window's own menus, opened by their buttons.
    struct TMenuButton {
        QMenu* Menu;
        const char* Button;
    };
    for (const TMenuButton& m : {TMenuButton{Frm.pm1, "Bitpanel1"}, TMenuButton{Frm.pm3, "btpnl4"},
                                 TMenuButton{Frm.pm4, "btnScenes"}}) {
        QWidget* button = Find<QWidget>(&Frm, m.Button);
        Press(button);
        // The language menu names each language in its own.
        Walk.CheckMenu(m.Menu, button, m.Menu->objectName(), m.Menu != Frm.pm3);
        Release(button);
    }
    for (int language : {1, 2}) {
        const QString own = Frm.pm3->actions()[language]->text();
        EXPECT_TRUE(ForeignPart(own, language).isEmpty()) << own.toStdString() << ": " << ForeignPart(own, language).toStdString();
    }

    modal("settings", [&] { QTest::keyClick(&Frm, Qt::Key_X, Qt::ShiftModifier); });
    modal("schedule", [&] { Find<QAction>(&Frm, "mnuTimeList")->trigger(); }, [&](QDialog& D) {
        auto& list = static_cast<TTimeListFrm&>(D);
        if (list.List().Count() == 0) {
            TTimeRec rec;
            rec.SetKind(tkDate);
            rec.SetDate(12, 14);
            rec.SetTime(8, 5);
            rec.SetBrightness(80);
            list.AddRec(rec);
            Walk.CheckForm(&D, "schedule with a date command", TFormsWalk::CentredOver(&D, &Frm));
        }
        const std::function<void(QDialog&)> check = [&](QDialog& C) {
            Walk.CheckForm(&C, "play command", TFormsWalk::CentredOver(&C, &D));
        };
        list.RunCommandFrm = [&](TCommandFrm& C) { return RunChecked(C, check); };
        list.AddClick();
    });

    // The SD dialog twice: a second opening finds it where the first did.
    for (int time = 1; time <= 2; ++time)
        modal(QStringLiteral("SD output %1").arg(time), [&] { Frm.ShowOutputDialog(); }, [&](QDialog& D) {
            auto& sd = static_cast<TChipOutputFrm&>(D);
            Press(sd.btpnl1);
            // The chip groups are captioned in the language, in its script.
            Walk.CheckMenu(sd.pm1, sd.edt1, QStringLiteral("SD output chip menu %1").arg(time));
            Release(sd.btpnl1);
            if (time == 2) {
                // Dragged to a corner, the dialog's play list comes up over it,
                // not in the middle of the screen.
                const QPoint corner = sd.screen()->availableGeometry().topLeft() + QPoint(20, 20);
                sd.move(corner);
                ASSERT_TRUE(WaitFor([&] { return (XFrame(&sd).topLeft() - corner).manhattanLength() < 40; }))
                    << "the SD dialog never moved";
                const std::function<void(QDialog&)> check = [&](QDialog& L) {
                    Walk.CheckForm(&L, "play list of a moved SD dialog", TFormsWalk::CentredOver(&L, &sd));
                };
                sd.RunTimeListFrm = [&](TTimeListFrm& L) { return RunChecked(L, check); };
                sd.btpnl3Click();
            }
        });

    {
        TScriptedPrompts prompts;
        // Not saving the show first.
        prompts.Answers = {TPromptAnswer::No};
        modal("new layout", [&] { Find<QAction>(&Frm, "actNewLine")->trigger(); });
    }
    modal("grid layout", [&] { Frm.ShowGridDialog(false); });
    modal("array", [&] { Frm.OpenArrayDialog(); });
    modal("colour tool", [&] { Find<QAction>(&Frm, "mnuColorTool")->trigger(); });

    // The pin settings stay open beside the layout.
    Find<QAction>(&Frm, "mnuPins")->trigger();
    QWidget* pins = Frm.findChild<QWidget*>("RGBFrm");
    ASSERT_NE(pins, nullptr);
    Walk.CheckForm(pins, "pin settings", TFormsWalk::CentredOver(pins, &Frm));
    pins->hide();

    // The video import, on a clip made for the test.
    const std::string clip = videoclips::TClips::Get().File("mpeg4.avi");
    ASSERT_FALSE(clip.empty()) << "ffmpeg made no clip";
    {
        TScriptedPrompts prompts;
        prompts.FileAnswers.push_back(std::vector<std::string>{clip});
        modal("video import", [&] { Find<QAction>(&Frm, "actHYMovie")->trigger(); });
    }

    // The dialogs the window's parts run themselves.
    auto ownModal = [&](const QString& What, const std::function<void()>& Open, QWidget* Parent) {
        const bool seen = RunOwnModal(Open, [&](QDialog& D) { Walk.CheckForm(&D, What, TFormsWalk::CentredOver(&D, Parent)); });
        EXPECT_TRUE(seen) << What.toStdString() << " never opened";
    };
    ownModal("about", [&] { QTest::mouseClick(Frm.btpnl6, Qt::LeftButton, {}, Frm.btpnl6->rect().center()); }, &Frm);
    ownModal("new pattern", [&] { Find<QAction>(&Frm, "actnewHY")->trigger(); }, &Frm);
    ownModal("mask", [&] { Find<QAction>(&Frm, "mnuMask")->trigger(); }, &Frm);

    // The LED type editor first comes up over the window, and stays above
    // it when the user goes back to the layout.
    Find<QAction>(&Frm, "mnuLEDType")->trigger();
    QWidget* ledType = TopLevel("FrmLEDType");
    ASSERT_NE(ledType, nullptr);
    Walk.CheckForm(ledType, "LED type", TFormsWalk::CentredOver(ledType, &Frm));
    {
        SCOPED_TRACE(Walk.Label("LED type over the window"));
        ASSERT_TRUE(WaitFor([&] { return ledType->isActiveWindow(); }));
        // As a click on the layout does: the window manager raises the
        // window and gives it the focus.
        // openbox may turn down an application's activation whose time stamp
        // is older than the editor's own mapping; a click would not be.
        bool active = false;
        for (int attempt = 0; attempt < 3 && !active; ++attempt) {
            Frm.raise();
            Frm.activateWindow();
            active = WaitFor([&] { return Frm.isActiveWindow(); });
        }
        ASSERT_TRUE(active);
        EXPECT_TRUE(WaitFor([&] { return StacksAbove(ledType, &Frm); })) << "buried behind the window";
        EXPECT_TRUE(ledType->isVisible());
        Walk.Shot("LED type over the window");
    }
    ledType->hide();

    // The layout tree's node menus: a controller's, a port's and the tree's own.
    {
        TLineFrame& editor = Frm.LineEditor();
        QTreeWidget* tree = editor.tv1;
        QTreeWidgetItem* controller = tree->topLevelItem(0);
        ASSERT_NE(controller, nullptr);
        tree->expandAll();
        RightClickNode(tree, controller);
        // Its chip submenu's groups too are in the language's script (as in the SD dialog).
        Walk.CheckMenu(editor.pm1, tree, "layout controller menu");
        QTreeWidgetItem* port = controller;
        while (port->childCount() > 0)
            port = port->child(0);
        if (port != controller) {
            RightClickNode(tree, port);
            Walk.CheckMenu(editor.pm3, tree, "layout port menu");
        }
        const QPoint below(4, tree->viewport()->height() - 4);
        QContextMenuEvent context(QContextMenuEvent::Mouse, below, tree->viewport()->mapToGlobal(below));
        QApplication::sendEvent(tree->viewport(), &context);
        Walk.CheckMenu(editor.pm2, tree, "layout tree menu");
    }

    // The tool windows of the pattern page.
    Frm.SetPage(1);
    Walk.CheckForm(&Frm, "pattern page", [&Frm] { return XFrame(&Frm); });
    QAction* actHY = Find<QAction>(&Frm, "actHY");
    THYFrm* hy = Frm.findChild<THYFrm*>();
    if (hy == nullptr || hy->isHidden())
        actHY->trigger();
    hy = Frm.findChild<THYFrm*>();
    ASSERT_NE(hy, nullptr);
    Walk.CheckForm(hy, "effect editor", [hy] {
        const QRect screen = hy->screen()->geometry();
        const QSize size = hy->frameGeometry().size();
        return QRect(QPoint(screen.width() - size.width(), (screen.height() - size.height()) / 2), size);
    });
    QTest::mouseClick(hy->btpnl1, Qt::LeftButton, {}, QPoint(hy->btpnl1->width() / 2, hy->btpnl1->height() / 2));
    Walk.CheckMenu(hy->pm1, hy->Edit1, "effect editor menu");
    WalkOverEffectEditor(Walk, Frm, *hy);
    Find<QAction>(&Frm, "actFont")->trigger();
    QWidget* font = Frm.findChild<QWidget*>("FontFrm");
    ASSERT_NE(font, nullptr);
    Walk.CheckForm(font, "effect text", TFormsWalk::CentredOver(font, &Frm));
    TOverTool{Walk, Frm, *font, QStringLiteral("the effect text window")}.Box();
    Find<QAction>(&Frm, "actFont")->trigger();

    // The screen capture: the rectangle over the whole screen and its tool
    // window; closing the tool window brings the advanced window back.
    Find<QAction>(&Frm, "actSpot")->trigger();
    TScreenshotsFrm* capture = Frm.ScreenshotsForm();
    ASSERT_NE(capture, nullptr) << "the capture never started";
    QWidget* picker = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TsnapFrm*>(w) != nullptr && w->isVisible())
            picker = w;
    ASSERT_NE(picker, nullptr);
    Walk.CheckForm(picker, "capture rectangle", [picker] { return picker->screen()->geometry(); });
    Walk.CheckForm(capture, "capture tools", [capture] { return XFrame(capture); });
    capture->close();
    EXPECT_TRUE(WaitFor([&] { return Frm.isVisible() && !picker->isVisible(); })) << "the capture stays open";
    Frm.SetPage(0);
    (void)Host;
}

// ------------------------------------------------------- message boxes

// Runs Open with the program's own dialogs; each message box that comes up
// is checked and closed with its escape button. Answers how many came.
int RunBoxes(TFormsWalk& Walk, const QString& What, const std::function<void()>& Open)
{
    int boxes = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box->property("checked").toBool())
            return;
        box->setProperty("checked", true);
        ++boxes;
        Walk.CheckMessageBox(box, QStringLiteral("%1 box %2").arg(What).arg(boxes));
        box->reject();
    });
    poll.start();
    Open();
    poll.stop();
    return boxes;
}

// Drawings no reader should accept as they are, written for the walk.
std::vector<std::pair<std::string, std::string>> HostileDrawings()
{
    auto pairs = [](std::initializer_list<std::pair<int, std::string>> Pairs) {
        std::string s;
        for (const auto& [code, value] : Pairs)
            s += Format("%3d\r\n", {code}) + value + "\r\n";
        return s;
    };
    const std::string head = pairs({{0, "SECTION"}, {2, "ENTITIES"}});
    const std::string tail = pairs({{0, "ENDSEC"}, {0, "EOF"}});
    const std::string circle = pairs({{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}});
    return {
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24)},
        {"no ENDSEC", head + circle},
        {"empty", head + tail},
        {"not a number", head + pairs({{0, "CIRCLE"}, {10, "1,5"}, {20, "2"}, {40, "1"}}) + tail},
        {"vertex count", head + pairs({{0, "LWPOLYLINE"}, {90, "2147483647"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}}) +
                             circle + tail},
        {"label above 255", head + circle + pairs({{0, "TEXT"}, {10, "0"}, {20, "0"}, {1, "300-p1"}}) + tail},
    };
}

// Every drawing and layout file of the tests' fixtures, and the hostile
// drawings, opened as the layout editor's import opens them, with the
// program's own message boxes.
void WalkBoxes(TFormsWalk& Walk, TMainHighFrm& Frm)
{
    TLineModel& line = Frm.LineEditor().Model();
    const std::filesystem::path dir = WorkDir / "forms-x11-boxes";
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (const auto& [name, text] : HostileDrawings()) {
        std::string file = (dir / (QString::fromStdString(name).replace(' ', '-').toStdString() + ".dxf")).string();
        std::ofstream(file, std::ios::binary) << text;
        files.push_back(file);
    }
    const int hostile = int(files.size());
    for (const char* folder : {"/tests/fixtures/dxf", "/tests/fixtures/dxf/layout", "/tests/fixtures/layout"})
        for (const auto& entry : std::filesystem::directory_iterator(GLIMORA_SOURCE_DIR + std::string(folder))) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".dxf" || ext == ".scu" || ext == ".cfg")
                files.push_back(entry.path().string());
        }
    TQtUserPrompts prompts;
    SetUserPrompts(&prompts);
    for (size_t i = 0; i < files.size(); ++i) {
        const QString what = QString::fromStdString(std::filesystem::path(files[i]).filename().string());
        const int boxes = RunBoxes(Walk, what, [&] { line.LoadLayoutFile(files[i]); });
        if (int(i) < hostile) {
            EXPECT_GT(boxes, 0) << what.toStdString() << " was read without a word";
        }
    }
    // The SD output's closing word.
    RunBoxes(Walk, QStringLiteral("SD saved"), [] {
        UserPrompts().MessageBox(LangStr(SSDSaveOK), LangStr(SInfo), TPromptButtons::Ok, TPromptIcon::Information);
    });
    // The import's file dialog is Qt's own, in the language too.
    const bool seen = RunOwnModal([&] { line.ImportDxf(); }, [&](QDialog& D) {
        QStringList texts;
        for (const TCaption& c : Captions(&D))
            texts << c.Text;
        auto* types = D.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr) << "not Qt's own file dialog";
        // One label per filter: all layout files, then dxf, scu and cfg.
        EXPECT_EQ(types->count(), 4);
        for (int t = 0; t < types->count(); ++t)
            texts << types->itemText(t);
        Walk.CheckLanguage(texts, QStringLiteral("drawing file dialog"));
        Walk.Shot(QStringLiteral("drawing file dialog"));
    });
    EXPECT_TRUE(seen) << "the drawing file dialog never opened";
    SetUserPrompts(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// ------------------------------------------------- file dialogs and errors

// The labels of a file dialog's filter ("label|patterns|label|patterns"),
// less the patterns they show: extensions are the formats' names.
QStringList FilterLabels(const std::string& Filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.[A-Za-z0-9]+"));
    QStringList labels;
    const QStringList parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
    for (int i = 0; i < parts.size(); i += 2)
        labels << QString(parts[i]).remove(pattern);
    return labels;
}

// Every file dialog the two windows open, answered with a cancel: each
// filter's labels in the language.
void WalkFileFilters(TFormsWalk& Walk, TMainFrm& Host, TMainHighFrm& Frm)
{
    TScriptedPrompts prompts;
    TTimeListFrm& list = TTimeListFrm::Shared(&Frm);
    const std::vector<std::pair<QString, std::function<void()>>> openers = {
        {"open file", [&] { Frm.OpenShowFile(); }},
        {"save file", [&] { Frm.SaveProjectAs(); }},
        {"merge layout", [&] { Frm.MergeLayoutClick(true); }},
        {"SD output file", [&] { Frm.load1Click(); }},
        {"save picture", [&] { Find<QAction>(&Frm, "mnuSavePicture")->trigger(); }},
        {"layout import", [&] { Frm.LineEditor().Model().ImportDxf(); }},
        {"layout save", [&] { SaveOtherFormatDialog(Frm.LineEditor().Model()); }},
        {"play list open", [&] { list.OpenClick(); }},
        {"play list save", [&] { list.SaveClick(); }},
        {"simple layout import", [&] { Host.Bitpanel2Click(); }},
        {"simple layout export", [&] { Host.btpnl3Click(); }},
        {"simple video import", [&] { Host.Bitpanel3Click(); }},
        {"simple open", [&] { Host.btpnl7Click(); }},
        {"simple save", [&] { Host.SaveSimpleShowAs(); }},
    };
    for (const auto& [what, open] : openers) {
        const size_t before = prompts.FileDialogs.size();
        open();
        EXPECT_EQ(prompts.FileDialogs.size(), before + 1) << what.toStdString() << " opened no file dialog";
        if (prompts.FileDialogs.size() > before)
            Walk.CheckLanguage(FilterLabels(prompts.FileDialogs.back().Filter), what + " filter");
    }
}

// Checks file access as a user without the superuser's rights would have
// it, for the main thread only: the superuser passes every permission check.
// A message box waits with the superuser's rights, so the toolkit reads its
// own files as usual meanwhile.
class TAsAnotherUser : public TQtUserPrompts {
public:
    TAsAnotherUser() : FOn(::geteuid() == 0)
    {
        SetUserPrompts(this);
        Become(true);
    }
    ~TAsAnotherUser() override
    {
        Become(false);
        SetUserPrompts(nullptr);
    }

    TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                             TPromptIcon Icon) override
    {
        Become(false);
        const TPromptAnswer answer = TQtUserPrompts::MessageBox(Text, Caption, Buttons, Icon);
        Become(true);
        return answer;
    }

private:
    void Become(bool Other)
    {
        if (FOn)
            ::setfsuid(Other ? 65534 : 0);
    }
    bool FOn;
};

// The boxes a save or an open shows when the file system says no: a folder
// the user may not write, a file the user may not read, a full disk (a small
// file system of its own where the test may mount one, else the disk's own
// error put in the save's path).
void WalkFileErrors(TFormsWalk& Walk, TMainHighFrm& Frm)
{
    namespace fs = std::filesystem;
    const fs::path dir = WorkDir / "forms-x11-files";
    fs::remove_all(dir);
    fs::create_directories(dir / "read-only");
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir / "read-only", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string locked = (dir / "locked.zur").string();
    Frm.Project().SaveProject(locked);
    fs::permissions(locked, fs::perms::none);
    TProjectSession& project = Frm.Project();
    {
        TAsAnotherUser other;
        const int readOnly = RunBoxes(Walk, QStringLiteral("read-only folder"), [&] {
            project.SaveProject((dir / "read-only" / "show.zur").string());
        });
        EXPECT_EQ(readOnly, 1) << "the save into a read-only folder said nothing";
        const int unreadable = RunBoxes(Walk, QStringLiteral("unreadable file"), [&] { project.OpenProject(locked); });
        EXPECT_EQ(unreadable, 1) << "the open of an unreadable file said nothing";
    }
    const fs::path card = dir / "full";
    fs::create_directories(card);
    const bool mounted = ::mount("tmpfs", card.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    int full = 0;
    if (mounted) {
        // Filled to the last block: the save's first write finds no room.
        std::ofstream filler(card / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
        filler.close();
        TQtUserPrompts prompts;
        SetUserPrompts(&prompts);
        full = RunBoxes(Walk, QStringLiteral("full disk"), [&] { project.SaveProject((card / "show.zur").string()); });
        SetUserPrompts(nullptr);
        ::umount(card.c_str());
    } else {
        TQtUserPrompts prompts;
        SetUserPrompts(&prompts);
        const EWriteError error(SCannotWriteFile, "Cannot write file \"%s\". %s", {(card / "show.zur").string()},
                                TSystemError{ENOSPC});
        full = RunBoxes(Walk, QStringLiteral("full disk"), [&] {
            UserPrompts().Show(ExceptionText(error), LangStr(SWarning), TPromptIcon::Error);
        });
        SetUserPrompts(nullptr);
    }
    EXPECT_EQ(full, 1) << "the save onto a full disk said nothing";
    fs::permissions(locked, fs::perms::owner_all);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Qt's own file dialog over a folder holding a folder and a file: its types,
// its file list's dates and types, all in the language.
void WalkFileDialog(TFormsWalk& Walk, TMainHighFrm& Frm)
{
    namespace fs = std::filesystem;
    const fs::path dir = WorkDir / "forms-x11-dialog";
    fs::create_directories(dir / "shows");
    std::ofstream(dir / "drawing.dxf") << "0\r\nEOF\r\n";
    // A name near the longest the file system takes: the list scrolls, the
    // dialog stays on the screen.
    std::ofstream(dir / (std::string(120, 'n') + "." + std::string(120, 'n') + ".dxf")) << "0\r\nEOF\r\n";
    TQtUserPrompts prompts;
    SetUserPrompts(&prompts);
    const bool seen = RunOwnModal([&] { Frm.LineEditor().Model().ImportDxf(); }, [&](QDialog& D) {
        auto* dialog = qobject_cast<QFileDialog*>(&D);
        ASSERT_NE(dialog, nullptr) << "not Qt's own file dialog";
        dialog->setDirectory(QString::fromStdString(dir.string()));
        auto* view = D.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        dialog->setViewMode(QFileDialog::Detail);
        QAbstractItemModel* list = view->model();
        const QModelIndex root = view->rootIndex();
        ASSERT_TRUE(WaitFor([&] { return list->rowCount(view->rootIndex()) == 3; })) << "the folder never listed";
        QApplication::processEvents();
        EXPECT_LE(D.minimumSizeHint().width(), 1280) << Walk.Label(QStringLiteral("file dialog over long names"));
        EXPECT_LE(D.frameGeometry().width(), 1280) << Walk.Label(QStringLiteral("file dialog over long names"));
        // The names are the user's; the other columns are the dialog's.
        QStringList texts;
        for (int row = 0; row < list->rowCount(view->rootIndex()); ++row)
            for (int column = 1; column < list->columnCount(view->rootIndex()); ++column)
                texts << list->index(row, column, view->rootIndex()).data().toString();
        for (int column = 0; column < list->columnCount(root); ++column)
            texts << list->headerData(column, Qt::Horizontal).toString();
        auto* types = D.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        for (int t = 0; t < types->count(); ++t)
            texts << types->itemText(t);
        Walk.CheckLanguage(texts, QStringLiteral("file dialog list"));
        Walk.Shot(QStringLiteral("file dialog list"));
    });
    EXPECT_TRUE(seen) << "the file dialog never opened";
    SetUserPrompts(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// ------------------------------------------------------- simple edition

// Every port of the tree is named by one rule, in the window's language.
void CheckPortNames(TFormsWalk& Walk, QTreeWidget* Tree)
{
    const QString port = QString::fromStdString(LangStr(SPortInfo));
    int ports = 0;
    for (QTreeWidgetItemIterator it(Tree); *it != nullptr; ++it)
        if ((*it)->parent() != nullptr && (*it)->childCount() == 0) {
            ++ports;
            EXPECT_TRUE((*it)->text(0).startsWith(port))
                << "language " << Walk.Language << ": port \"" << (*it)->text(0).toStdString() << "\"";
        }
    EXPECT_GT(ports, 0);
}

void WalkSimple(TFormsWalk& Walk, TMainFrm& Host)
{
    std::function<void(QDialog&)> onModal;
    Host.RunModal = [&](QDialog& D) { return RunChecked(D, onModal); };
    auto modal = [&](const QString& What, const std::function<void()>& Open,
                     const std::function<void(QDialog&)>& Inside = {}) {
        bool seen = false;
        onModal = [&](QDialog& D) {
            seen = true;
            Walk.CheckForm(&D, What, TFormsWalk::CentredOver(&D, &Host));
            if (Inside)
                Inside(D);
        };
        Open();
        onModal = nullptr;
        EXPECT_TRUE(seen) << What.toStdString() << " never opened";
    };

    Host.SelectLayoutStep();
    {
        // The drawing import: its file dialog speaks the window's language.
        TScriptedPrompts prompts;
        prompts.FileAnswers.push_back(std::vector<std::string>{GLIMORA_SOURCE_DIR "/tests/fixtures/dxf/basic.dxf"});
        Host.Bitpanel2Click();
        ASSERT_FALSE(prompts.FileDialogs.empty());
        Walk.CheckLanguage({QString::fromStdString(prompts.FileDialogs[0].Filter)}, "drawing file dialog");
    }
    Host.ExpandTreePanel();
    QApplication::processEvents();
    CheckPortNames(Walk, Host.tv1);
    Walk.CheckLanguage(Texts(&Host), "simple window");
    Press(Host.Image1);
    Walk.CheckMenu(Host.pm1, Host.Image1, "window menu");
    Release(Host.Image1);
    if (QTreeWidgetItem* first = Host.tv1->topLevelItem(0)) {
        Host.tv1->setCurrentItem(first);
        Host.tv1ContextMenu(Host.tv1->visualItemRect(first).center());
        Walk.CheckMenu(Host.pm2, Host.tv1, "tree menu");
    }
    {
        // The drawing changed the show: the save question comes before the
        // dialog, and the show is let go.
        TScriptedPrompts prompts;
        prompts.Answers = {TPromptAnswer::No};
        modal("layout grid", [&] { Host.Bitpanel4Click(); });
        EXPECT_EQ(prompts.Shown.size(), 1u);
    }

    Host.SelectVideoStep();
    const std::string clip = videoclips::TClips::Get().File("mpeg4.avi");
    ASSERT_FALSE(clip.empty()) << "ffmpeg made no clip";
    {
        TScriptedPrompts prompts;
        prompts.FileAnswers.push_back(std::vector<std::string>{clip});
        modal("video import", [&] { Host.Bitpanel3Click(); });
    }
    AddFrames(Host.CurrentSection(), Host.FCurrentLayer->Width, Host.FCurrentLayer->Height);
    Host.UpdateFrameScrollRange();
    QApplication::processEvents();
    Walk.CheckForm(&Host, "video step", [&Host] { return XRect(&Host); });
    {
        // A Flash movie, played by a stand-in: no browser is started.
        // The importer is made once and kept, and its players with it.
        static test::TWorld world;
        Host.MakeFlashImporter = [](QWidget* Parent) {
            return new TswfInput(Parent, [](const std::string&) { return std::make_unique<test::TFakePlayer>(world); });
        };
        const std::string movie = (WorkDir / "forms-x11.swf").string();
        swftest::WriteFile(movie, swftest::MakeSwf(swftest::TMovie{}));
        TScriptedPrompts prompts;
        prompts.FileAnswers.push_back(std::vector<std::string>{movie});
        modal("Flash import", [&] { Host.Bitpanel3Click(); });
        std::filesystem::remove(movie);
    }
    Host.btpnl15Click();
    QWidget* gallery = Host.findChild<QWidget*>("demoFrm");
    ASSERT_NE(gallery, nullptr);
    Walk.CheckForm(gallery, "pattern gallery", [gallery] { return gallery->screen()->availableGeometry(); });
    gallery->hide();
    modal("delete frames", [&] { Host.btpnl6Click(); });

    Host.SelectOutputStep();
    QApplication::processEvents();
    Walk.CheckForm(&Host, "output step", [&Host] { return XRect(&Host); });
    for (int time = 1; time <= 2; ++time)
        modal(QStringLiteral("SD output %1").arg(time), [&] { Host.btpnl10Click(); }, [&](QDialog& D) {
            auto& sd = static_cast<TChipOutputFrm&>(D);
            Press(sd.btpnl1);
            // The chip groups are captioned in the language, in its script.
            Walk.CheckMenu(sd.pm1, sd.edt1, QStringLiteral("SD output chip menu %1").arg(time));
            Release(sd.btpnl1);
        });
}

}  // namespace

// The start step shows the advanced window maximised and at once its new
// layout dialog, while the window manager has yet to maximise the window:
// the dialog, and a question over it, lie over the window as it is then.
TEST(FormsX11StartUp, DialogsLieOverTheMaximisedWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    std::ofstream(UserDataDir() + "Glimora.ini") << "[Language]\nShowVantle=0\n";
    TMainFrm host;
    host.Timer3->stop();
    TFormsWalk walk("start-up");
    TQtUserPrompts qtPrompts;
    SetUserPrompts(&qtPrompts);
    bool asked = false;
    const bool seen = RunOwnModal([&] { host.Timer3Timer(); }, [&](QDialog& D) {
        ASSERT_NE(MainHighFrm, nullptr);
        QWidget* frm = MainHighFrm;
        const QRect area = frm->screen()->availableGeometry();
        ASSERT_TRUE(WaitFor([&] { return frm->isMaximized() && XFrame(frm).size() == area.size(); }))
            << "the advanced window lies at " << Str(XFrame(frm));
        walk.CheckForm(&D, "new layout at start-up", TFormsWalk::CentredOver(&D, frm));
        // A question the dialog asks.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            poll.stop();
            asked = true;
            SCOPED_TRACE(walk.Label("question at start-up"));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box, kSettleMs));
            ASSERT_TRUE(WaitFor([&] { return Managed(box); })) << "the window manager never took it on";
            const auto expected = TFormsWalk::CentredOver(box, box->parentWidget());
            EXPECT_TRUE(WaitFor([&] { return TFormsWalk::Near(XFrame(box), expected()); }))
                << "lies at " << Str(XFrame(box)) << ", belongs at " << Str(expected());
            walk.Shot("question at start-up");
            box->done(QMessageBox::No);
        });
        poll.start();
        UserPrompts().MessageBox(LangStr(SChangeFrameSize), LangStr(SInfo), TPromptButtons::YesNo,
                                 TPromptIcon::Question);
        poll.stop();
    });
    SetUserPrompts(nullptr);
    EXPECT_TRUE(seen) << "no new layout dialog at start-up";
    EXPECT_TRUE(asked) << "the question never came up";
}

// Each walk runs once per language, as a test of its own: the walks of one
// language take minutes on a busy machine, and the pieces run side by side.
// A walk reaches its language through the switches the languages before it
// in kLanguages make, as a user switching through them would.
const int kLanguages[] = {1, 2, 0};

class FormsX11 : public ::testing::TestWithParam<int> {
protected:
    // Switches Host through the languages before this test's and then to it.
    template <class THost>
    void SwitchTo(THost& Host, TFormsWalk& Walk)
    {
        for (int language : kLanguages) {
            Host.SetLanguage(language);
            QApplication::processEvents();
            if (language == GetParam())
                break;
        }
        Walk.Language = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Each, FormsX11, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return std::string(Info.param == 1   ? "English"
                                                : Info.param == 2 ? "TraditionalChinese"
                                                                  : "SimplifiedChinese");
                         });

TEST_P(FormsX11, EveryFormOfTheAdvancedWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_NE(XConnection(), nullptr);
    TMainFrm host;
    // The advanced window is opened here, not by the start step.
    host.Timer3->stop();
    host.RunModal = [](QDialog&) { return 0; };
    TMainHighFrm frm(&host);
    TLineModel& line = frm.LineEditor().Model();
    line.SetLayoutSize(30, 18, true);
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 12; ++x)
            line.AddPointAtPosition(float(y % 2 != 0 ? x : 13 - x), float(y + 3));
    line.BuildTree(true);
    line.UpdatePortLabels();
    frm.FrameEditor().AddScene();
    AddFrames(frm.FrameEditor().Model().CurrentSection(), frm.FrameEditor().Model().FActiveLayer->Width,
              frm.FrameEditor().Model().FActiveLayer->Height);
    frm.FrameEditor().UpdateFrameCount();
    frm.BuildSceneMenu();
    frm.ShowAdvancedWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm, kSettleMs));

    TFormsWalk walk("advanced");
    SwitchTo(host, walk);
    walk.CheckLanguage(Texts(&frm), "window");
    WalkAdvanced(walk, host, frm);
    for (const std::string& o : walk.Opened)
        RecordProperty("opened", o);
}

TEST_P(FormsX11, EveryMessageBoxOfTheImports)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TMainFrm host;
    host.Timer3->stop();
    host.RunModal = [](QDialog&) { return 0; };
    TMainHighFrm frm(&host);
    frm.ShowAdvancedWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm, kSettleMs));
    TFormsWalk walk("boxes");
    SwitchTo(host, walk);
    WalkBoxes(walk, frm);
}

TEST_P(FormsX11, EveryFileDialogAndFileError)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TMainFrm host;
    host.Timer3->stop();
    host.RunModal = [](QDialog&) { return 0; };
    TMainHighFrm frm(&host);
    frm.RunModal = [](QDialog&) { return 0; };
    frm.ShowAdvancedWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm, kSettleMs));
    TFormsWalk walk("files");
    SwitchTo(host, walk);
    WalkFileFilters(walk, host, frm);
    WalkFileErrors(walk, frm);
    WalkFileDialog(walk, frm);
}

TEST_P(FormsX11, EveryFormOfTheSimpleEdition)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    std::ofstream(UserDataDir() + "Glimora.ini") << "[Language]\nShowVantle=1\nLevel=1\nImage=1\n";
    TMainFrm host;
    host.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kSettleMs));
    TFormsWalk walk("simple");
    SwitchTo(host, walk);
    WalkSimple(walk, host);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the tests where no X server runs.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    ObjectListFactory = CreateCObjectList;
    ShotDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(ShotDir);
    std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return 2;
    setenv("GLIMORA_HOME", tmpl.c_str(), 1);
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    // The file-error walk saves as another user into a folder of its own in
    // here: others may pass through, not list or write.
    std::string work = (std::filesystem::temp_directory_path() / "glimora-forms-XXXXXX").string();
    if (mkdtemp(work.data()) == nullptr || ::chmod(work.c_str(), 0711) != 0)
        return 2;
    WorkDir = work;
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    std::filesystem::remove_all(work, ec);
    return rc;
}
