/*
 * Builds the palette controls on the editor's page and turns mouse and button input into changes
 * to the palette model FModel. Each change that alters FColors redraws the strip and the colour
 * count, then calls Changed() so the editor previews again. The grid (Image1) adds a rectangle of
 * shades or a blend. The strip (Image2) adds the current colour, or moves the marker when pressed
 * below its colour band. The template tiles append a saved template, and a right-press on a user
 * tile offers its removal. Template and custom-colour writes go through Save(), which keeps and
 * shows any failure.
 */
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <cmath>

#include "controls/ControlTypes.h"
#include "controls/CursorSets.h"
#include "controls/ScrollBoxEx.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "sources/effect_editor/HYPalette.h"

namespace glimora {

namespace {

// The grid is 16 cells of 13 pixels across (208 / 16); the label is one pixel wider so the closing
// right border line fits.
constexpr int GridWidth = 208;
constexpr int GridHeight = 113;
constexpr int StripWidth = 364;
constexpr int StripHeight = 30;
// Near-white lines drawn between the grid cells and around the grid.
constexpr QRgb GridLineColor = 0xFFFDFDFD;
// $00C8D0D4 behind the strip's colours.
const QColor StripBack(0xD4, 0xD0, 0xC8);

QColor Q(TColor C) { return ToQColor(C); }

// One pixel per colour, in a single row; the strip and the template tiles stretch this row to
// their own size.
QImage ColorRow(const TColorArray& Colors)
{
    QImage row(int(Colors.size()), 1, QImage::Format_RGB32);
    for (size_t i = 0; i < Colors.size(); ++i)
        row.setPixel(int(i), 0, Q(Colors[i]).rgb());
    return row;
}

// The blend length a typed text gives, or false when it gives none.
bool BlendLengthOf(const QString& Text, int32_t& Value)
{
    bool ok = false;
    Value = Text.toInt(&ok);
    return ok;
}

}  // namespace

THYPalettePage::THYPalettePage(QWidget* Page, THYPaletteCalls Calls) : THYPalettePage(Page, std::move(Calls), TFiles{})
{
}

THYPalettePage::THYPalettePage(QWidget* Page, THYPaletteCalls Calls, TFiles Files)
    : QObject(Page), FCalls(std::move(Calls)), FFiles(std::move(Files))
{
    // Templates are loaded before BuildControls, so RefreshTemplateTiles further down already has
    // the whole list to draw.
    FModel.LoadPalettes(FFiles.BuiltIn, FFiles.User);
    FModel.FBlendCount = 16;
    BuildControls(Page);
    DrawEmptyPalette();
    // With no colours there is no marker to place, so it starts at the left end of the band's
    // lower edge.
    FMarkerPoint = QPoint(0, StripBand());
    FModel.InitColorGrid();
    DrawColorGrid();
    RefreshTemplateTiles();
    {
        // Signals are blocked here, so selecting "32" does not run cbb1Change. The next line
        // therefore sets the blend count to match the text by hand.
        QSignalBlocker block(cbb1);
        cbb1->setCurrentIndex(2);
    }
    FModel.FBlendCount = 32;
}

THYPalettePage::~THYPalettePage() = default;

void THYPalettePage::BuildControls(QWidget* Page)
{
    Page->setFont(DialogFont());
    Image1 = new QLabel(Page);
    Image1->setGeometry(6, 4, GridWidth + 1, GridHeight);
    Image1->setMouseTracking(true);
    // The grid reports mouse moves with no button held, and its mouse events go to eventFilter
    // rather than to the label.
    Image1->setCursor(ProgramCursor(208));
    Image1->installEventFilter(this);

    lbl1 = new QLabel(Page);
    lbl1->setGeometry(226, 8, 84, 22);
    lbl2 = new QLabel(Page);
    lbl2->setGeometry(312, 8, 60, 22);
    lbl2->setAutoFillBackground(true);
    lbl2->setFrameShape(QFrame::Box);
    lbl2->installEventFilter(this);
    // lbl2 must exist before this call, because the current colour is painted into its Window
    // role; autoFillBackground makes that role visible.
    SetCurrentColor(FCurrentColor);

    lbl3 = new QLabel(Page);
    lbl3->setGeometry(226, 44, 84, 22);
    cbb1 = new QComboBox(Page);
    cbb1->setGeometry(312, 44, 60, 22);
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : {"8", "16", "32", "64", "128", "256"})
        cbb1->addItem(QString::fromLatin1(item));
    // Digits only, and few enough that one click cannot ask for gigabytes.
    cbb1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), cbb1));
    connect(cbb1, &QComboBox::editTextChanged, this, [this] { cbb1Change(); });

    lbl4 = new QLabel(Page);
    lbl4->setGeometry(226, 80, 84, 22);
    edt1 = new QLineEdit(Page);
    edt1->setGeometry(312, 80, 60, 22);
    edt1->setReadOnly(true);
    edt1->setAlignment(Qt::AlignCenter);

    Image2 = new QLabel(Page);
    Image2->setGeometry(6, GridHeight + 10, StripWidth, StripHeight);
    Image2->setMouseTracking(true);
    Image2->installEventFilter(this);

    // The buttons sit 6 pixels below the strip, which starts 10 pixels below the grid.
    const int by = GridHeight + 10 + StripHeight + 6;
    auto button = [&](int x) {
        auto* b = new QPushButton(Page);
        b->setGeometry(x, by, 85, 25);
        return b;
    };
    Button1 = button(6);
    Button2 = button(99);
    btn2 = button(192);
    Button3 = button(285);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    lbl13 = new QLabel(Page);
    lbl13->setGeometry(6, by + 31, 200, 18);
    Panel1 = new QWidget(Page);
    Panel1->setGeometry(2, by + 50, 386, 122);
    FTemplateTiles = new TScrollBoxEx(Panel1);
    // Three columns of 115-pixel tiles with 5-pixel gaps fill the panel's width less the vertical
    // scroll bar, which is always shown.
    FTemplateTiles->setGeometry(2, 0, Panel1->width() - 4, 120);
    FTemplateTiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FTemplateTiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FTemplateTiles->SetItemWidth(115);
    FTemplateTiles->SetItemHeight(25);
    FTemplateTiles->SetSpaceX(5);
    FTemplateTiles->SetSpaceY(1);
    FTemplateTiles->SetColumns(3);
    // A tile's Tag is its index in FPalettes, and TemplateSelect uses it to append that template.
    FTemplateTiles->OnSelect = [this](QObject* Sender) {
        if (auto* tile = qobject_cast<TLabelEx*>(Sender))
            TemplateSelect(tile->Tag);
    };

    pm2 = new QMenu(Page);
    // The menu's single entry; its target index is kept in N27Tag by TemplateMouseDown.
    N27 = pm2->addAction(QString());
    connect(N27, &QAction::triggered, this, [this] { N27Click(); });

    Retranslate();
}

void THYPalettePage::Retranslate()
{
    lbl1->setText(tr("当前色  "));
    lbl3->setText(tr("过度颜色数  "));
    lbl4->setText(tr("颜色总数:    "));
    Button1->setText(tr("清空"));
    Button2->setText(tr("删除"));
    btn2->setText(tr("加载"));
    Button3->setText(tr("保存"));
    lbl13->setText(tr("颜色模板"));
    N27->setText(tr("删除"));
}

// Repeats the constructor's quiet reset of cbb1 to "32". FBlendCount is not touched here, so it
// keeps whatever was typed before.
void THYPalettePage::UpdateLanguage()
{
    Retranslate();
    // The strip shows the colours in use, or says in the new language that
    // there are none.
    DrawPalette();
    QSignalBlocker block(cbb1);
    cbb1->setCurrentIndex(2);
}

// ----------------------------------------------------------------- the grid

int32_t THYPalettePage::CellWidth() const { return GridWidth / ColorGridCols; }
// Integer division: 113 / 7 is 16, so the seven rows fill 112 pixels and leave one row of pixels
// under them.
int32_t THYPalettePage::RowHeight() const { return Image1->height() / ColorGridRows; }

// Repaints the grid from FColorGrid alone, which wipes any drag rectangle or right-click mark
// drawn on top of it.
void THYPalettePage::DrawColorGrid()
{
    const int cw = CellWidth(), rh = RowHeight();
    const int w = cw * ColorGridCols + 1, h = Image1->height();
    // Width 13 * 16 + 1 = 209, so the label stays exactly as wide as the image.
    Image1->resize(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int r = 0; r < ColorGridRows; ++r)
        for (int j = 0; j < ColorGridCols; ++j)
            p.fillRect(j * cw, r * rh, cw, rh, Q(FModel.FColorGrid[size_t(r)][size_t(j)]));
    p.setPen(QColor::fromRgb(GridLineColor));
    for (int j = 1; j < ColorGridCols; ++j)
        p.drawLine(j * cw, 0, j * cw, h - 1);
    for (int r = 1; r < ColorGridRows; ++r)
        p.drawLine(0, r * rh, w - 1, r * rh);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    Image1->setPixmap(QPixmap::fromImage(image));
}

// Used during a drag: the plain grid first, then the rectangle on top of it while FSelecting
// holds.
void THYPalettePage::PaintGrid()
{
    DrawColorGrid();
    if (!FSelecting)
        return;
    // The dragged rectangle sits over the grid until the button comes up.
    QPixmap shown = Image1->pixmap();
    QPainter p(&shown);
    QPen pen(Qt::black, 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A black dashed outline with a white dotted one over it, so the rectangle shows on both light
    // and dark cells.
    p.drawRect(QRect(FDragStart + QPoint(1, 1), FDragEnd).normalized());
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.drawRect(QRect(FDragStart + QPoint(1, 1), FDragEnd).normalized());
    p.end();
    Image1->setPixmap(shown);
}

// The grid is redrawn first, so a mark left by an earlier right-click disappears.
void THYPalettePage::Image1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    DrawColorGrid();
    const int cw = CellWidth(), rh = RowHeight();
    // The cell under the press, clamped so a press on the border or the spare bottom row lands in
    // the last column or row. For example, x 100 falls in column 100 / 13 = 7.
    const int col = std::clamp(X / std::max(1, Image1->width() / ColorGridCols), 0, ColorGridCols - 1);
    const int row = std::clamp(Y / std::max(1, Image1->height() / ColorGridRows), 0, ColorGridRows - 1);
    FPressedRow = row;
    FPressedCol = col;
    // A right press only draws a white vertical line, one font-height tall, through the middle of
    // the cell. It starts no drag and changes no colours.
    if (Button == Qt::RightButton) {
        QPixmap shown = Image1->pixmap();
        QPainter p(&shown);
        p.setPen(Qt::white);
        const int x = col * cw + cw / 2, y = row * rh + rh / 2, half = QFontMetrics(Image1->font()).height() / 2;
        p.drawLine(x, y - half, x, y + half);
        p.end();
        Image1->setPixmap(shown);
        return;
    }
    // Ctrl adds a blend from the last colour to this cell's colour and starts no drag.
    if (Shift & Qt::ControlModifier) {
        FModel.AppendBlendTo(FModel.FColorGrid[size_t(row)][size_t(col)]);
        DrawPalette();
        ShowColorCount();
        Changed();
        return;
    }
    FSelecting = true;
    FDragStart = FDragEnd = QPoint(X, Y);
}

void THYPalettePage::Image1MouseMove(int X, int Y)
{
    if (!FSelecting)
        return;
    FDragEnd = QPoint(X, Y);
    PaintGrid();
}

// Turns the drag's start and end pixels into cells. For example, dragging from (20, 5) to (60, 40)
// gives column 1, row 0 to column 4, row 2, and AppendGridRect adds those 4 x 3 cells.
void THYPalettePage::Image1MouseUp(int X, int Y)
{
    if (!FSelecting)
        return;
    FDragEnd = QPoint(X, Y);
    FSelecting = false;
    DrawColorGrid();
    // A row height of at least 1 keeps the division below from dividing by zero.
    const int cw = CellWidth(), rh = std::max(1, RowHeight());
    auto col = [cw](int x) { return std::clamp(x / cw, 0, ColorGridCols - 1); };
    auto row = [rh](int y) { return std::clamp(y / rh, 0, ColorGridRows - 1); };
    FModel.AppendGridRect(col(FDragStart.x()), row(FDragStart.y()), col(FDragEnd.x()), row(FDragEnd.y()));
    DrawPalette();
    Changed();
    ShowColorCount();
}

// ---------------------------------------------------------------- the strip

int32_t THYPalettePage::StripBand() const { return int32_t(Round(Image2->height() * 0.67)); }

// Redraws the band and border, then DrawMarker paints the area under the band. An empty palette
// shows the "empty" text instead.
void THYPalettePage::DrawPalette()
{
    const TColorArray& colors = FModel.FColors;
    if (colors.empty()) {
        DrawEmptyPalette();
        return;
    }
    const int w = Image2->width(), h = Image2->height(), s = StripBand();
    const double step = double(w) / double(colors.size());
    // Each colour gets a slice of width w / count, and the marker points at the middle of its
    // slice. With a 364-pixel strip and 8 colours, the step is 45.5, so index 1 gives 45.5 + 22.75
    // = 68.25, which becomes 68.
    FMarkerPoint = QPoint(int(Round(FModel.FMarkerIndex * step + step / 2)), s);
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), StripBack);
    // The one-row image is stretched over the band, so every colour is shown however many there
    // are.
    p.drawImage(QRect(0, 0, w, s), ColorRow(colors));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    p.end();
    Image2->setPixmap(QPixmap::fromImage(image));
    DrawMarker();
}

// Draws onto the pixmap DrawPalette left. The area under the band is cleared to the button colour,
// then a small black triangle is drawn with its tip at the band's lower edge.
void THYPalettePage::DrawMarker()
{
    const TColorArray& colors = FModel.FColors;
    // Does nothing with no colours or before any strip has been drawn.
    if (colors.empty() || Image2->pixmap().isNull())
        return;
    const int w = Image2->width(), h = Image2->height(), s = StripBand();
    const double step = double(w) / double(colors.size());
    const int x = int(Round(FModel.FMarkerIndex * step + step / 2));
    FMarkerPoint = QPoint(x, s);
    QPixmap shown = Image2->pixmap();
    QPainter p(&shown);
    p.fillRect(QRect(QPoint(1, s), QPoint(w - 2, h - 2)), Image2->palette().color(QPalette::Button));
    const QPoint triangle[3] = {{x, s}, {x - 2, s + 5}, {x + 2, s + 5}};
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(triangle, 3);
    p.end();
    Image2->setPixmap(shown);
}

void THYPalettePage::DrawEmptyPalette()
{
    const int w = Image2->width(), h = Image2->height();
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), Image2->palette().color(QPalette::Button));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
    QFont font = DialogFont();
    font.setPointSize(12);
    p.setFont(font);
    p.setPen(QColor(253, 0, 0));
    // The text is centred by its measured size in a 12-point dialog font.
    const QString text = tr("--------------空--------------");
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(text), th = metrics.height();
    p.drawText(QRect((w - tw) / 2, (h - th) / 2, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
    p.end();
    Image2->setPixmap(QPixmap::fromImage(image));
}

void THYPalettePage::ShowColorCount()
{
    const size_t n = FModel.FColors.size();
    // An empty palette leaves the box blank rather than showing 0.
    edt1->setText(n == 0 ? QString() : QString::number(qulonglong(n)));
}

// A press on or below the band's edge only starts a marker drag. A press on the band adds the
// current colour, or with Ctrl a blend from the last colour to it. On an empty palette, Ctrl adds
// the plain colour.
void THYPalettePage::Image2MouseDown(Qt::KeyboardModifiers Shift, int, int Y)
{
    if (Y >= StripBand()) {
        FMarkerDrag = true;
        return;
    }
    if ((Shift & Qt::ControlModifier) && !FModel.FColors.empty())
        THYPalettes::AppendColors(THYPalettes::MakeBlend(FModel.FColors.back(), FCurrentColor, FModel.FBlendCount),
                                  FModel.FColors);
    else
        FModel.FColors.push_back(FCurrentColor);
    DrawPalette();
    ShowColorCount();
    Changed();
}

void THYPalettePage::Image2MouseMove(int X, int Y)
{
    if (Y >= StripBand())
        Image2->unsetCursor();
    else
        Image2->setCursor(ProgramCursor(209));
    // MoveMarker does nothing unless a drag was started on the lower area, so this line only moves
    // the marker while a drag is under way.
    MoveMarker(X);
}

void THYPalettePage::Image2MouseUp(int X, int)
{
    MoveMarker(X);
    FMarkerDrag = false;
}

// Maps the pointer to the colour slice under it. With 8 colours on a 364-pixel strip, x 200 gives
// 200 * 8 / 364 = 4. The 64-bit product cannot overflow, and pointers outside the strip clamp to
// the first or last colour.
void THYPalettePage::MoveMarker(int X)
{
    const int64_t n = int64_t(FModel.FColors.size());
    if (!FMarkerDrag || n == 0 || Image2->width() <= 0)
        return;
    const int32_t index = int32_t(std::clamp<int64_t>(int64_t(X) * n / Image2->width(), 0, n - 1));
    // The marker is redrawn only when it reaches another colour.
    if (index == FModel.FMarkerIndex)
        return;
    FModel.FMarkerIndex = index;
    DrawMarker();
}

// ------------------------------------------------------ colour and buttons

void THYPalettePage::SetCurrentColor(TColor C)
{
    // Only the low 24 bits are kept, so any bits above the colour itself are dropped.
    FCurrentColor = C & 0xFFFFFF;
    QPalette pal = lbl2->palette();
    pal.setColor(QPalette::Window, Q(FCurrentColor));
    lbl2->setPalette(pal);
}

void THYPalettePage::lbl2Click()
{
    TPromptColor color = FCurrentColor;
    if (UserPrompts().PickColor(color, FModel.FCustomColors))
        SetCurrentColor(color);
    // The custom colours are written whether or not a colour was chosen.
    Save([this] { FModel.SaveCustomColors(FFiles.CustomColors); });
}

void THYPalettePage::cbb1Change()
{
    int32_t value = 0;
    if (BlendLengthOf(cbb1->currentText(), value))
        FModel.FBlendCount = value;
}

// Clearing hands the rest to the editor through ClearPreview and does not call Changed, so no
// preview is requested.
void THYPalettePage::Button1Click()
{
    FModel.ClearColors();
    DrawEmptyPalette();
    ShowColorCount();
    if (FCalls.ClearPreview)
        FCalls.ClearPreview();
}

void THYPalettePage::Button2Click()
{
    // With no colour left to remove, nothing is redrawn and no preview runs.
    if (!FModel.DeleteLastColor())
        return;
    DrawPalette();
    ShowColorCount();
    Changed();
}

void THYPalettePage::btn2Click()
{
    TFileDialogOptions options;
    options.Filter = FileTypeFilter(SBmpFiles, "bmp");
    std::string fileName;
    if (!UserPrompts().OpenFile(options, fileName))
        return;
    // A file that cannot be read as a picture is reported, and the palette and preview are left
    // unchanged.
    try {
        FModel.LoadPaletteBitmap(fileName);
    } catch (const std::exception& e) {
        UserPrompts().Show(ExceptionText(e), LangStr(SError), TPromptIcon::Error);
        return;
    }
    DrawPalette();
    Changed();
}

void THYPalettePage::Button3Click()
{
    // An empty palette adds no template, and nothing is written.
    if (!FModel.AddTemplate())
        return;
    // The tile list is rebuilt before the write, so a failed save still leaves the new template in
    // memory and on screen.
    RefreshTemplateTiles();
    Save([this] { FModel.SavePalettes(FFiles.User); });
}

// A success clears LastError, so LastError always describes the most recent write only.
void THYPalettePage::Save(const std::function<void()>& Write)
{
    try {
        Write();
        FLastError.clear();
    } catch (const std::exception& e) {
        FLastError = ExceptionText(e);
        UserPrompts().Show(FLastError, LangStr(SError), TPromptIcon::Error);
    }
}

void THYPalettePage::Changed()
{
    if (FCalls.ApplyEffect)
        FCalls.ApplyEffect(false);
}

bool THYPalettePage::CheckLayerPalette()
{
    // Without the callback the layer counts as RGB. Only a white or yellow layer with the wrong
    // kind of colours is refused.
    const uint8_t type = FCalls.ActiveLayerPixelType ? FCalls.ActiveLayerPixelType() : uint8_t(ptRGB);
    if (FModel.SuitsLayer(type))
        return true;
    const QString text = type == ptRW ? tr("请选择白色调色板") : tr("请选择黄色调色板");
    UserPrompts().MessageBox(text.toStdString(), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
    return false;
}

// Custom colours are read again from disk on each call. A missing file keeps the colours already
// held.
void THYPalettePage::PrepareShow()
{
    FModel.LoadCustomColors(FFiles.CustomColors);
    FTemplateTiles->verticalScrollBar()->setValue(FTemplateTiles->verticalScrollBar()->maximum());
}

// ---------------------------------------------------------------- templates

void THYPalettePage::RefreshTemplateTiles()
{
    // Clears the list before setting the new count, then gives each tile its template's colours as
    // a picture.
    FTemplateTiles->SetCount(0);
    FTemplateTiles->SetCount(int(FModel.FPalettes.size()));
    for (int i = 0; i < FTemplateTiles->Count(); ++i) {
        TLabelEx* tile = FTemplateTiles->GetItem(i);
        tile->Picture = QPixmap::fromImage(ColorRow(FModel.FPalettes[size_t(i)]));
        // Only user-template tiles get the filter, so only they can bring up the delete menu.
        if (i > FModel.FLastBuiltIn)
            tile->installEventFilter(this);
    }
    // Scrolls to the end, where templates the user just saved appear.
    FTemplateTiles->verticalScrollBar()->setValue(FTemplateTiles->verticalScrollBar()->maximum());
}

void THYPalettePage::TemplateSelect(int32_t Index)
{
    if (!FModel.AppendTemplate(Index))
        return;
    DrawPalette();
    ShowColorCount();
    Changed();
}

bool THYPalettePage::TemplateMouseDown(int32_t Index, QPoint GlobalPos, bool Popup)
{
    // Built-in templates never offer the menu. For a user template, the index is remembered for
    // N27Click.
    if (Index <= FModel.FLastBuiltIn)
        return false;
    N27Tag = Index;
    if (Popup)
        pm2->popup(GlobalPos);
    return true;
}

void THYPalettePage::N27Click()
{
    // The remembered index is checked again by RemoveTemplate. A built-in or vanished index
    // removes and writes nothing.
    if (FModel.FPalettes.empty() || !FModel.RemoveTemplate(N27Tag))
        return;
    RefreshTemplateTiles();
    Save([this] { FModel.SavePalettes(FFiles.User); });
}

// ------------------------------------------------------------------- events

bool THYPalettePage::eventFilter(QObject* Watched, QEvent* E)
{
    const QEvent::Type type = E->type();
    // Only mouse presses, moves and releases are handled here; all other events go on to the
    // default handling.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(Watched, E);
    auto* m = static_cast<QMouseEvent*>(E);
    const QPoint at = m->position().toPoint();
    if (Watched == Image1) {
        if (type == QEvent::MouseButtonPress)
            Image1MouseDown(m->button(), m->modifiers(), at.x(), at.y());
        else if (type == QEvent::MouseMove)
            Image1MouseMove(at.x(), at.y());
        else
            Image1MouseUp(at.x(), at.y());
        // Every mouse event on the grid and the strip is consumed here, so the labels never see
        // them.
        return true;
    }
    if (Watched == Image2) {
        if (type == QEvent::MouseButtonPress)
            Image2MouseDown(m->modifiers(), at.x(), at.y());
        else if (type == QEvent::MouseMove)
            Image2MouseMove(at.x(), at.y());
        else
            Image2MouseUp(at.x(), at.y());
        return true;
    }
    // All mouse events on the colour box are consumed, but only a left-button release opens the
    // colour dialog.
    if (Watched == lbl2) {
        if (type == QEvent::MouseButtonRelease && m->button() == Qt::LeftButton)
            lbl2Click();
        return true;
    }
    // A right press on a tile is consumed. Left presses go on, so the tile's own selection still
    // reaches OnSelect.
    if (auto* tile = qobject_cast<TLabelEx*>(Watched); tile && type == QEvent::MouseButtonPress &&
                                                       m->button() == Qt::RightButton) {
        TemplateMouseDown(tile->Tag, m->globalPosition().toPoint());
        return true;
    }
    return QObject::eventFilter(Watched, E);
}

}  // namespace glimora
