/*
 * Implements an output tile whose right-edge picker holds either channel order labels or a W/Y
 * toggle. Which one is chosen by calling InitColorOrder or InitWhiteYellow after construction.
 * Order and WPosition are read from the label tags in child order, and ApplyOrder writes them back
 * to the labels. Selecting a tile deselects its sibling tiles. While Draggable, drops swap label
 * channels within one picker, or swap the vertical places of two tiles, and the dragged widget is
 * identified by its address in the drag data.
 */
#include "controls/CustomPanelEx.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace glimora {

namespace {

const QString TileDragFormat = QStringLiteral("application/x-glimora-tile-drag");
constexpr int PickerWidth = 60;

}  // namespace

int32_t OrderCode(int First, int Second)
{
    // Row is the first channel and column the second, and equal channels give -1. For example, G
    // then R gives 2, and OrderChannels(2) maps back to G,R,B.
    static const int codes[3][3] = {{-1, 0, 1}, {2, -1, 3}, {4, 5, -1}};
    if (First < 0 || First > 2 || Second < 0 || Second > 2)
        return -1;
    return codes[First][Second];
}

std::array<int, 3> OrderChannels(int32_t Order)
{
    // Index i is an order code; the first two channels of each entry give i back through
    // OrderCode.
    static const std::array<int, 3> orders[6] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    return Order >= 0 && Order < 6 ? orders[Order] : orders[0];
}

void FourChannelOrder(const std::array<int, 4>& Tags, int32_t& WPosition, int32_t& Order)
{
    WPosition = 0;
    for (int i = 0; i < 4; ++i)
        if (Tags[size_t(i)] == chWhite) {
            WPosition = i + 1;
            break;
        }
    // Without a W label, Order keeps the value it had.
    if (WPosition == 0)
        return;
    // a and b are the first two non-W positions. For example, tags R,W,G,B give WPosition 2, a 0
    // and b 2, so Order is OrderCode(R,G) = 0.
    int a = WPosition == 1 ? 1 : 0;
    int b = WPosition <= 2 ? 2 : 1;
    Order = OrderCode(Tags[size_t(a)], Tags[size_t(b)]);
}

TColor ChannelColor(int Tag)
{
    static const TColor colours[4] = {255, 65280, 16711680, 16777215};
    // Indexed by channel tag; any other tag gives 0.
    return Tag >= 0 && Tag < 4 ? colours[Tag] : 0;
}

// ------------------------------------------------------------- TOrderLabel

TOrderLabel::TOrderLabel(QWidget* Parent) : QLabel(Parent) { setAutoFillBackground(true); }

void TOrderLabel::SetChannel(int Tag)
{
    FTag = Tag;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(ChannelColor(Tag)));
    setPalette(pal);
}

void TOrderLabel::mousePressEvent(QMouseEvent*)
{
    if (OnMouseDown)
        OnMouseDown(this);
}

// ---------------------------------------------------------- TCustomPanelEx

TCustomPanelEx::TCustomPanelEx(QWidget* Parent) : TPanel(Parent)
{
    SetColor(NormalColor);
    SetBevelOuter(TBevelCut::bvNone);
    // A press on the tile body selects it.
    OnMouseDown = [this](QObject*, const TMouseInfo&) { SetSelected(true); };
    for (TPanel** picker : {&Picker3, &Picker4}) {
        *picker = new TPanel(this);
        (*picker)->SetBevelOuter(TBevelCut::bvNone);
        (*picker)->SetColor(NormalColor);
        (*picker)->SetShowCaption(false);
    }
    // Both pickers share one rectangle, and the three-channel one shows first.
    Picker4->hide();
    PlacePickers();
}

void TCustomPanelEx::PlacePickers()
{
    // Inset 3 pixels from top, bottom and right; only one picker is visible at a time.
    for (TPanel* p : {Picker3, Picker4})
        p->setGeometry(width() - PickerWidth - 3, 3, PickerWidth, height() - 6);
}

void TCustomPanelEx::resizeEvent(QResizeEvent* E)
{
    TPanel::resizeEvent(E);
    PlacePickers();
}

void TCustomPanelEx::InitColorOrder()
{
    for (int i = 0; i < 3; ++i) {
        auto* l = new TOrderLabel(Picker3);
        // Three 20-pixel labels fill the 60-pixel picker, as four 15-pixel labels do below; they
        // start as R,G,B and R,G,B,W.
        l->setGeometry(i * 20, 0, 20, Picker3->height());
        l->SetChannel(i);
        l->OnMouseDown = [this](TOrderLabel* label) { LabelMouseDown(label); };
        // The tile filters each label's events to take drag-enter and drop on it.
        l->installEventFilter(this);
        l->show();
    }
    for (int i = 0; i < 4; ++i) {
        auto* l = new TOrderLabel(Picker4);
        l->setGeometry(i * 15, 0, 15, Picker4->height());
        l->SetChannel(i);
        l->OnMouseDown = [this](TOrderLabel* label) { LabelMouseDown(label); };
        l->installEventFilter(this);
        l->show();
    }
    // Must come before SetFourChannel, which ignores tiles without order labels.
    FHasOrderLabels = true;
    SetFourChannel(false);
    SetSelected(true);
}

void TCustomPanelEx::InitWhiteYellow()
{
    auto* toggle = new TPanel(Picker3);
    toggle->setObjectName(QStringLiteral("WYToggle"));
    toggle->setGeometry(0, 0, PickerWidth, 20);
    toggle->SetBevelOuter(TBevelCut::bvNone);
    toggle->SetColor(clWhite);
    toggle->SetCaption(QStringLiteral("W"));
    toggle->OnClick = [this](QObject*) {
        // Clicks are ignored while the tile is not selected.
        if (FSelected)
            ToggleWY();
    };
    toggle->show();
    FWYColor = clWhite;
    FIsWhite = true;
    FHasOrderLabels = false;
}

// Found by object name; null for a tile set up with order labels.
TPanel* TCustomPanelEx::WYToggle() const { return Picker3->findChild<TPanel*>(QStringLiteral("WYToggle")); }

std::vector<TOrderLabel*> TCustomPanelEx::Labels(TPanel* Picker) const
{
    std::vector<TOrderLabel*> labels;
    // Child order is creation order, which is the left-to-right placement; drops swap tags, not
    // widgets, so this order holds.
    for (QObject* o : Picker->children())
        if (auto* l = qobject_cast<TOrderLabel*>(o))
            labels.push_back(l);
    return labels;
}

std::array<int, 4> TCustomPanelEx::Channels4() const
{
    // Missing labels leave -1 entries.
    std::array<int, 4> tags{-1, -1, -1, -1};
    auto labels = Labels(Picker4);
    for (size_t i = 0; i < labels.size() && i < 4; ++i)
        tags[i] = labels[i]->Tag();
    return tags;
}

int32_t TCustomPanelEx::GetRGBOrder() const
{
    if (!FHasOrderLabels)
        return -1;
    auto labels = Labels(Picker3);
    if (labels.size() < 2)
        return -1;
    // Only the first two labels decide the code; the third holds the remaining channel.
    return OrderCode(labels[0]->Tag(), labels[1]->Tag());
}

void TCustomPanelEx::RecomputeOrder()
{
    if (!FFourChannel) {
        Order = GetRGBOrder();
        return;
    }
    FourChannelOrder(Channels4(), WPosition, Order);
}

void TCustomPanelEx::SetFourChannel(bool Value)
{
    // Ignored without order labels; repeating the current mode neither recomputes nor fires
    // OnOrderChange.
    if (!FHasOrderLabels || Value == FFourChannel)
        return;
    FFourChannel = Value;
    Picker3->setVisible(!Value);
    Picker4->setVisible(Value);
    // Leaving four channels clears the W position.
    if (!Value)
        WPosition = 0;
    RecomputeOrder();
    if (OnOrderChange)
        OnOrderChange(this);
}

void TCustomPanelEx::ToggleWY()
{
    if (!WYEnabled)
        return;
    TPanel* toggle = WYToggle();
    if (!toggle)
        return;
    // The toggle's colour is its state: each call flips between clWhite with caption W and the
    // other colour with caption Y.
    if (toggle->Color() == clWhite) {
        toggle->SetColor(65535);
        toggle->SetCaption(QStringLiteral("Y"));
        FIsWhite = false;
    } else {
        toggle->SetColor(clWhite);
        toggle->SetCaption(QStringLiteral("W"));
        FIsWhite = true;
    }
    FWYColor = toggle->Color();
    if (OnWhiteChange)
        OnWhiteChange(this);
}

void TCustomPanelEx::SetWhite(bool Value)
{
    // Acts only when the picker's sole child is the toggle, as InitWhiteYellow leaves it.
    if (Value == FIsWhite || Picker3->children().size() != 1 || !WYToggle())
        return;
    ToggleWY();
    FIsWhite = Value;
}

void TCustomPanelEx::SetSelected(bool Value)
{
    if (Value == FSelected)
        return;
    FSelected = Value;
    TColor c = Value ? SelectedColor : NormalColor;
    SetColor(c);
    Picker3->SetColor(c);
    Picker4->SetColor(c);
    if (!Value)
        return;
    // Selection is exclusive among sibling tiles. Clearing the others fires nothing, since
    // OnSelect runs only on selection and only after the siblings are cleared.
    if (parentWidget())
        for (QObject* o : parentWidget()->children())
            if (auto* tile = qobject_cast<TCustomPanelEx*>(o); tile && tile != this)
                tile->SetSelected(false);
    if (OnSelect)
        OnSelect(this);
}

void TCustomPanelEx::ApplyOrder()
{
    if (!FHasOrderLabels)
        return;
    // An Order outside 0-5 falls back to R,G,B.
    std::array<int, 3> channels = OrderChannels(Order);
    if (!FFourChannel) {
        auto labels = Labels(Picker3);
        for (size_t i = 0; i < labels.size() && i < 3; ++i)
            labels[i]->SetChannel(channels[i]);
        return;
    }
    // A W position outside the picker puts W last.
    if (WPosition < 1 || WPosition > 4)
        WPosition = 4;
    auto labels = Labels(Picker4);
    // next walks the three colour channels and skips the W slot. For example, Order 3 with
    // WPosition 2 sets the labels to G, W, B, R.
    size_t next = 0;
    for (size_t i = 0; i < labels.size() && i < 4; ++i) {
        if (int(i) == WPosition - 1)
            labels[i]->SetChannel(chWhite);
        else
            labels[i]->SetChannel(channels[next++]);
    }
}

void TCustomPanelEx::LabelMouseDown(TOrderLabel*)
{
    if (!FSelected)
        return;
    if (!FFourChannel && parentWidget()) {
        int tiles = 0;
        for (QObject* o : parentWidget()->children())
            tiles += qobject_cast<TCustomPanelEx*>(o) != nullptr;
        // Four channels are offered only to a lone tile.
        if (tiles > 1)
            return;
    }
    // A press on any label switches between the three- and four-channel pickers. Going back from
    // four to three is never blocked.
    SetFourChannel(!FFourChannel);
}

// ----------------------------------------------------------- drag and drop

void TCustomPanelEx::SetDraggable(bool Value)
{
    FDraggable = Value;
    setAcceptDrops(Value);
    for (TPanel* picker : {Picker3, Picker4})
        for (TOrderLabel* l : Labels(picker))
            l->setAcceptDrops(Value);
}

void TCustomPanelEx::BeginDrag(QWidget* Source)
{
    if (!FDraggable || !Source)
        return;
    auto* data = new QMimeData;
    // The drag carries only the source widget's address; DraggedWidget turns it back into a widget
    // by matching it against this window's widgets.
    data->setData(TileDragFormat, QByteArray::number(quintptr(Source)));
    auto* drag = new QDrag(Source);
    drag->setMimeData(data);
    // exec runs its own event loop until the drop or cancel.
    drag->exec(Qt::MoveAction);
}

QWidget* TCustomPanelEx::DraggedWidget(const QMimeData* Data) const
{
    if (!Data || !Data->hasFormat(TileDragFormat))
        return nullptr;
    quintptr address = Data->data(TileDragFormat).toULongLong();
    // Only a widget of this window counts; the number is never trusted alone.
    for (QWidget* w : window()->findChildren<QWidget*>())
        if (quintptr(w) == address)
            return w;
    return nullptr;
}

bool TCustomPanelEx::DropLabel(TOrderLabel* Target, TOrderLabel* Source)
{
    // Both labels must share a picker, and their tags swap while the widgets stay put. For
    // example, with R,G,B, dropping R on B gives B,G,R and Order OrderCode(B,G) = 5.
    if (!FDraggable || !Target || !Source || Target == Source || Target->parent() != Source->parent())
        return false;
    int t = Target->Tag();
    Target->SetChannel(Source->Tag());
    Source->SetChannel(t);
    RecomputeOrder();
    if (OnOrderChange)
        OnOrderChange(this);
    return true;
}

bool TCustomPanelEx::DropTile(TCustomPanelEx* Source)
{
    if (!FDraggable || !Source || Source == this)
        return false;
    // Only the y coordinates are exchanged; each tile keeps its x.
    int top = y();
    move(x(), Source->y());
    Source->move(Source->x(), top);
    if (OnSwap)
        OnSwap(this, Source);
    return true;
}

void TCustomPanelEx::dragEnterEvent(QDragEnterEvent* E)
{
    // Accepts only another tile of this window; label drags are handled in eventFilter.
    if (qobject_cast<TCustomPanelEx*>(DraggedWidget(E->mimeData())))
        E->acceptProposedAction();
}

void TCustomPanelEx::dropEvent(QDropEvent* E)
{
    if (DropTile(qobject_cast<TCustomPanelEx*>(DraggedWidget(E->mimeData()))))
        E->acceptProposedAction();
}

bool TCustomPanelEx::eventFilter(QObject* Watched, QEvent* E)
{
    auto* label = qobject_cast<TOrderLabel*>(Watched);
    if (label && FDraggable) {
        if (E->type() == QEvent::DragEnter) {
            auto* de = static_cast<QDragEnterEvent*>(E);
            if (qobject_cast<TOrderLabel*>(DraggedWidget(de->mimeData())))
                de->acceptProposedAction();
            // Drag events on a label are consumed here, accepted or not, so the label itself never
            // receives them.
            return true;
        }
        if (E->type() == QEvent::Drop) {
            auto* de = static_cast<QDropEvent*>(E);
            if (DropLabel(label, qobject_cast<TOrderLabel*>(DraggedWidget(de->mimeData()))))
                de->acceptProposedAction();
            return true;
        }
    }
    return TPanel::eventFilter(Watched, E);
}

}  // namespace glimora
