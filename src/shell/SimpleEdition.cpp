/*
 * Implements the simple edition's logic as free functions: mapping steps to pages and playback
 * stops, frame-bar arithmetic, the view zoom limit and extents, the controller tree, port-capacity
 * queries and updates, label colours and texts, and the wiring picture. Functions that walk ports
 * call RebuildComs on the TLEDControlHelper first, then iterate Coms. Tree nodes hold non-owning
 * pointers to controllers and ports. CurrentPort points into the returned tree's own node vectors,
 * so a copy of the tree still points into the original.
 */
#include "shell/SimpleEdition.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <Qt>
#include <algorithm>
#include <cmath>

#include "controls/ControlTypes.h"
#include "drawing/text/OutlineText.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

int32_t ClampToInt32(int64_t Value)
{
    // Saturates a 64-bit value to the int32 range, so INT32_MAX + 1 becomes INT32_MAX.
    return int32_t(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// Drops the first character, not the first byte, so a name that starts
// with a Chinese character stays valid UTF-8.
std::string WithoutFirstCharacter(const std::string& Name)
{
    if (Name.empty())
        return Name;
    size_t next = 1;
    // UTF-8 continuation bytes have the top bits 10, so they are skipped after the lead byte; for
    // a three-byte character next goes from 1 to 3.
    while (next < Name.size() && (uint8_t(Name[next]) & 0xC0) == 0x80)
        ++next;
    return Name.substr(next);
}

// The simple tree hides the spare ports of small controllers: the user
// wires only the first of one to three ports.
void AddPortNodes(TSimpleTreeNode& Parent, TComList* Ports)
{
    if (Ports == nullptr)
        return;
    // Fewer than four ports show min(size, 1): zero ports show none and 1 to 3 show one. Four or
    // more show all, so 3 gives 1 and 4 gives 4.
    const size_t shown = Ports->size() < 4 ? std::min<size_t>(Ports->size(), 1) : Ports->size();
    for (size_t i = 0; i < shown; ++i) {
        TCom* port = (*Ports)[i];
        // Only listed ports get FShown set; hidden ones are left as they were.
        port->FShown = true;
        TSimpleTreeNode node;
        node.Text = port->GetDescription();
        node.Port = port;
        Parent.Children.push_back(std::move(node));
    }
}

// Searched after the tree is complete: nodes move while their lists grow.
// The last marked port wins, as in the layout editor's tree.
const TSimpleTreeNode* FindCurrentPort(const std::vector<TSimpleTreeNode>& Nodes)
{
    const TSimpleTreeNode* found = nullptr;
    for (const TSimpleTreeNode& node : Nodes) {
        if (node.Port != nullptr && node.Port->FSelected)
            found = &node;
        // An inner match replaces any earlier one, so the last match in depth-first order wins.
        if (const TSimpleTreeNode* inner = FindCurrentPort(node.Children))
            found = inner;
    }
    return found;
}

}  // namespace

// ------------------------------------------------------------------ steps

TStepSelection SelectStep(TSimpleStep Step, bool AdvancedChecked)
{
    TStepSelection selection;
    // The advanced switch returns the defaults: Page -1 and no playback stopped.
    if (AdvancedChecked)
        return selection;
    selection.Page = int32_t(Step);
    // Each playback stops unless its own step is chosen, so Video stops only the output playback
    // and Layout stops both.
    selection.StopVideoPlayback = Step != TSimpleStep::Video;
    selection.StopOutputPlayback = Step != TSimpleStep::Output;
    return selection;
}

// ------------------------------------------------------------- frame bars

int32_t NextPlayPosition(int32_t Position, int32_t Max)
{
    if (Max <= 0)
        return -1;
    // With Max 10, position 9 gives 10, while 10 and 12 both give 1.
    return Position >= Max ? 1 : Position + 1;
}

int32_t ArrowKeyStep(int Key)
{
    switch (Key) {
    case Qt::Key_Right:
    case Qt::Key_Down: return 1;
    case Qt::Key_Left:
    case Qt::Key_Up: return -1;
    default: return 0;
    }
}

int32_t ClampBarPosition(int32_t Position, int32_t Step, int32_t Min, int32_t Max)
{
    // The sum is done in 64 bits so a large Step cannot overflow. Min is applied last, so Min wins
    // if it exceeds Max.
    const int64_t position = int64_t(Position) + Step;
    return ClampToInt32(std::max<int64_t>(Min, std::min<int64_t>(Max, position)));
}

TFrameSpan ClampFrameSpan(int32_t First, int32_t Count, int32_t Frames)
{
    const int64_t first = std::max<int64_t>(First, 0);
    // First -2, Count 5, Frames 10 gives first 0 and end 3, so {0, 3}. A negative Count or First
    // at or past Frames gives end <= first and an empty span.
    const int64_t end = std::min<int64_t>(int64_t(First) + Count, Frames);
    if (end <= first)
        return TFrameSpan{};
    return TFrameSpan{int32_t(first), int32_t(end - first)};
}

int32_t FrameBarMax(int32_t Frames) { return Frames > 0 ? Frames - 1 : 0; }

// ------------------------------------------------------------------ views

float ViewMaxScale(float DotRadius, float CurrentMaxScale)
{
    // A negative radius from a damaged file would give a negative limit.
    if (!(DotRadius > 0) || DotRadius * CurrentMaxScale >= 50)
        return 16;
    return 50 / DotRadius;
}

TFloatRect JoinExtents(const TFloatRect& A, const TFloatRect& B)
{
    // NaN edges count as empty, since the comparisons fail.
    const auto empty = [](const TFloatRect& R) { return !(R.Right > R.Left) || !(R.Bottom > R.Top); };
    if (empty(B))
        return A;
    if (empty(A))
        return B;
    return TFloatRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                      std::max(A.Bottom, B.Bottom)};
}

// ------------------------------------------------------------------- tree

TSimpleTree BuildSimpleTree(TLEDControlHelper& Wiring)
{
    TSimpleTree tree;
    // No controllers gives empty Roots and a null CurrentPort.
    if (Wiring.ControllerCount() == 0)
        return tree;
    TSimpleTreeNode root;
    root.Text = Format(std::string(LangStr(SControlLEDCount)), {TotalLampCount(Wiring)});
    for (int32_t i = 0; i < Wiring.ControllerCount(); ++i) {
        TLEDControl* controller = Wiring.Controllers(i);
        TSimpleTreeNode node;
        node.Controller = controller;
        // A master keeps its full name, and its ports are listed under each sub-controller rather
        // than under the master.
        if (auto* master = dynamic_cast<TMasterControl*>(controller)) {
            node.Text = master->FName;
            for (int32_t s = 0; s < master->SubCount(); ++s) {
                TSDFenControl* sub = master->Subs(s);
                TSimpleTreeNode subNode;
                subNode.Controller = sub;
                subNode.Text = sub->FName + "[" + sub->FCaption + "]";
                AddPortNodes(subNode, sub->GetComs());
                node.Children.push_back(std::move(subNode));
            }
        } else {
            node.Text = WithoutFirstCharacter(controller->FName);
            AddPortNodes(node, controller->GetComs());
        }
        root.Children.push_back(std::move(node));
    }
    tree.Roots.push_back(std::move(root));
    // Searched only after every push_back, since growing a vector can move nodes and invalidate
    // earlier addresses.
    tree.CurrentPort = FindCurrentPort(tree.Roots);
    return tree;
}

int32_t TotalLampCount(TLEDControlHelper& Wiring) { return Wiring.PointCount(); }

bool AnyPortCapacityAbove512(TLEDControlHelper& Wiring)
{
    // The port list is rebuilt so the check sees the current wiring.
    Wiring.RebuildComs();
    return !TComs::AllPortsUpTo512(&Wiring.Coms());
}

bool AnyPortHoldsAbove512(TLEDControlHelper& Wiring) { return !Wiring.PortsFit(512); }

void SetAllPortCapacities(TLEDControlHelper& Wiring, int32_t Capacity)
{
    // Set even on ports that hold more lamps: the user was warned, and the
    // SD output refuses such a port rather than cutting its chain.
    Wiring.RebuildComs();
    for (TCom* port : Wiring.Coms())
        port->FCapacity = Capacity;
}

// ----------------------------------------------------------------- labels

std::vector<int32_t> BuildLabelColors(const TPlayData& PlayData)
{
    const int32_t white = SimpleRGB(255, 255, 255);
    std::vector<int32_t> colors(PlayData.FLines.size(), white);
    // Labels beyond the wire count are ignored. With 6 wires and 5 labels, wires 0 to 4 are
    // coloured and wire 4 reuses colour 0; wire 5 stays white.
    const size_t labelled = std::min(colors.size(), PlayData.FLabels.size());
    for (size_t i = 0; i < labelled; ++i)
        colors[i] = WireLabelColors[i % 4];
    return colors;
}

void BuildSimpleLabels(const TPlayData& PlayData, TTextDatasFactory& Factory,
                       std::vector<std::unique_ptr<TTextPos>>& PortLabels,
                       std::vector<std::unique_ptr<TTextPos>>& TextLabels)
{
    PortLabels.clear();
    TextLabels.clear();
    // A radius that is not positive gives height 0.
    const float size = PlayData.FDotRadius > 0 ? 5 * PlayData.FDotRadius : 0;
    auto build = [&](const std::vector<std::string>& Texts, const TFloatPointList& Points,
                     std::vector<std::unique_ptr<TTextPos>>& Out) {
        // A text without a point (a damaged file) has no place to go.
        const size_t n = std::min(Texts.size(), Points.size());
        for (size_t i = 0; i < n; ++i) {
            // Empty texts are skipped, so output positions need not match input indices.
            if (Texts[i].empty())
                continue;
            auto label = std::make_unique<TTextPos>();
            label->SetText(Texts[i], Factory, size);
            label->SetCenter(Points[i]);
            Out.push_back(std::move(label));
        }
    };
    build(PlayData.FLabels, PlayData.FLabelPoints, PortLabels);
    build(PlayData.FTexts, PlayData.FTextPoints, TextLabels);
}

// ---------------------------------------------------------- wiring picture

QImage DrawSimpleWiringPicture(TLEDControlHelper& Wiring, int32_t Cols, int32_t Rows)
{
    // The INT32_MAX / 10 checks keep Cols * 10 and Rows * 10 from overflowing.
    if (Cols <= 0 || Rows <= 0 || Cols > INT32_MAX / 10 || Rows > INT32_MAX / 10)
        return QImage();
    QImage picture(Cols * 10, Rows * 10, QImage::Format_RGB32);
    // Too large to allocate: no picture rather than a crash.
    if (picture.isNull())
        return QImage();
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect bounds = picture.rect();
    Wiring.RebuildComs();
    const TComList& ports = Wiring.Coms();
    for (size_t p = 0; p < ports.size(); ++p) {
        // Colours cycle every four ports, so port 4 reuses port 0's red.
        const QColor color = ToQColor(TColor(WiringPortColors[p % 4]));
        painter.setPen(QPen(color, 1));
        const TCom* port = ports[p];
        QPointF previous;
        for (int32_t i = 0; i < port->Count(); ++i) {
            const TLnfData* lamp = port->Lamps(i);
            // Cells of a damaged layout may lie far outside the picture:
            // work in 64 bits and clip before Qt sees the square.
            const int64_t left = int64_t(lamp->FCellX) * 10 + 3;
            const int64_t top = int64_t(lamp->FCellY) * 10 + 3;
            // Cell X -1 gives left -7, and -7 + 5 is not above 0, so that square is skipped;
            // partly visible squares are cut to the picture.
            if (left + 5 > 0 && top + 5 > 0 && left < bounds.width() && top < bounds.height())
                painter.fillRect(QRect(int(left), int(top), 5, 5).intersected(bounds), color);
            // Centres use doubles, so far-off cells cannot overflow the line coordinates.
            const QPointF centre(double(lamp->FCellX) * 10 + 5, double(lamp->FCellY) * 10 + 5);
            // previous is reset per port, so no line joins the last lamp of one port to the first
            // of the next.
            if (i > 0)
                painter.drawLine(previous, centre);
            previous = centre;
        }
    }
    // Painting ends before the image is returned, so the painter no longer holds it.
    painter.end();
    return picture;
}

}  // namespace glimora
