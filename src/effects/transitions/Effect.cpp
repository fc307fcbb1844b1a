/*
 * Runs a picture-to-picture transition. TBitmapEffect keeps a from-picture, a to-picture and an
 * output canvas of one size, and Render composes the output for the current progress through a
 * procedure picked from TransitionTable. Loading a file first copies the current to-picture into
 * the from-picture, then decodes the new file and scales it onto the to-picture. PNG goes through
 * its own loader; other formats go through Qt, with TPictureEnd rejecting cut-short JPEG and BMP
 * data. Setters mark the state stale, and SetProgress, or GetFrame through it, re-renders when the
 * progress changes or the state is stale.
 */
#include "effects/transitions/Effect.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/frames/FrameDataStreams.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/Bitmap32Qt.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// The colour of every cleared canvas: full alpha with zero colour channels.
constexpr TColor32 kOpaqueBlack = 0xFF000000;

// The first entry shows the whole to-picture at the first step.
void CopyImage(TBitmap32& Display, const TBitmap32& Image, int32_t, int32_t, int32_t, int32_t, int32_t,
               const TTransitionContext&)
{
    Display.Draw(0, 0, Image);
}

// Pairs a display name with the procedure FindTransitionProcedure gives for Number.
TEffect Entry(const char* Name, int32_t Number) { return TEffect{Name, FindTransitionProcedure(Number)}; }

// Qt decodes a JPEG or BMP picture cut short as far as its data goes and
// fills the rest in: such a file is told as damaged, never shown as a
// picture. Reads In from its start.
class TPictureEnd {
public:
    // Seeks back to the start because the decoder has already read the device.
    explicit TPictureEnd(QIODevice& In) : FIn(In) { FIn.seek(0); }

    // A file under three bytes counts as whole, as does any format other than JPEG and BMP. Each
    // check reads again from offset 0.
    bool Whole()
    {
        uint8_t head[3] = {};
        if (FIn.read(reinterpret_cast<char*>(head), 3) != 3)
            return true;
        FIn.seek(0);
        if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
            return JpegReachesItsEnd();
        if (head[0] == 'B' && head[1] == 'M')
            return BmpHoldsItsRows();
        return true;
    }

private:
    // Yields the byte as 0..255, or false at the end of the data.
    bool Next(int& C)
    {
        char ch = 0;
        if (!FIn.getChar(&ch))
            return false;
        C = uint8_t(ch);
        return true;
    }

    // The marker after an 0xFF, past fill bytes.
    bool Marker(int& C)
    {
        do {
            if (!Next(C))
                return false;
        } while (C == 0xFF);
        return true;
    }

    // The segments from the start-of-image marker on, through the coded
    // data of every scan, up to the end-of-image marker.
    bool JpegReachesItsEnd()
    {
        int c = 0;
        // Skips the two start-of-image bytes that Whole already matched.
        if (!Next(c) || !Next(c))
            return false;
        // Holds a marker met at the end of a scan's coded data, so the next pass handles it
        // without reading another 0xFF.
        int pending = -1;
        for (;;) {
            if (pending >= 0) {
                c = pending;
                pending = -1;
            } else if (!Next(c) || c != 0xFF || !Marker(c)) {
                return false;
            }
            if (c == 0xD9)
                return true;
            // Restart markers and 0x01 stand alone, with no length field.
            if (c == 0x01 || (c >= 0xD0 && c <= 0xD7))
                continue;
            int hi = 0, lo = 0;
            if (!Next(hi) || !Next(lo))
                return false;
            // The length is big-endian and counts its own two bytes: 00 11 gives 17, so 15 bytes
            // follow. A length under 2, or a skip that falls short, means the file ends early.
            const int length = hi << 8 | lo;
            if (length < 2 || FIn.skip(length - 2) != length - 2)
                return false;
            // Only a start-of-scan segment (0xDA) is followed by coded data.
            if (c != 0xDA)
                continue;
            // Coded data: an 0xFF is stuffed (00) or a restart marker in it;
            // any other marker ends the scan.
            for (;;) {
                if (!Next(c))
                    return false;
                if (c != 0xFF)
                    continue;
                if (!Marker(c))
                    return false;
                if (c != 0x00 && !(c >= 0xD0 && c <= 0xD7)) {
                    pending = c;
                    break;
                }
            }
        }
    }

    // Reads N bytes at P as little-endian: 36 00 00 00 gives 54.
    static uint32_t Le(const uint8_t* P, int N)
    {
        uint32_t v = 0;
        for (int i = N - 1; i >= 0; --i)
            v = v << 8 | P[i];
        return v;
    }

    // An uncompressed BMP's rows all lie within the file.
    bool BmpHoldsItsRows()
    {
        // 34 bytes hold the 14-byte file header and the info fields up to the compression field at
        // offset 30.
        uint8_t h[34] = {};
        if (FIn.read(reinterpret_cast<char*>(h), sizeof h) != qint64(sizeof h))
            return false;
        const uint32_t offset = Le(h + 10, 4), infoSize = Le(h + 14, 4);
        // Headers shorter than 40 bytes are not checked.
        if (infoSize < 40)
            return true;
        // Read as signed. A negative height marks a top-down picture, so its magnitude is the row
        // count.
        const int64_t width = int32_t(Le(h + 18, 4)), height = int32_t(Le(h + 22, 4));
        const uint32_t bits = Le(h + 28, 2), compression = Le(h + 30, 4);
        // Run-length and embedded pictures end where their codes say.
        if (compression != 0 && compression != 3 && compression != 6)
            return true;
        if (width <= 0 || bits == 0 || bits > 64)
            return true;
        // Rows are padded to four bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
        const uint64_t row = (uint64_t(width) * bits + 31) / 32 * 4;
        const uint64_t rows = uint64_t(height < 0 ? -height : height);
        // Qt decoded it, so the sizes are sane; still no sum may wrap.
        if (rows != 0 && row > (UINT64_MAX - offset) / rows)
            return false;
        // Whole only if the file reaches the pixel offset plus every row.
        return uint64_t(FIn.size()) >= uint64_t(offset) + row * rows;
    }

    QIODevice& FIn;
};

}  // namespace

const std::array<TEffect, TransitionCount + 1>& TransitionTable()
{
    // Built once, on the first call. Index 0 is an empty entry that Render never runs. Entry 1
    // copies the to-picture at once, and the rest look their procedures up by number.
    static const std::array<TEffect, TransitionCount + 1> table = {
        TEffect{},
        TEffect{"静止", CopyImage},
        Entry("上移", 19),
        Entry("下移", 20),
        Entry("左移", 2),
        Entry("右移", 3),
        Entry("左上角移", 38),
        Entry("右上角移", 41),
        Entry("左下角移", 39),
        Entry("右下角移", 40),
        Entry("淡入淡出", 118),
        Entry("中间缩放", 51),
        Entry("左上角缩放", 36),
        Entry("右上角缩放", 35),
        Entry("左下角缩放", 37),
        Entry("右下角缩放", 34),
        Entry("上覆盖", 21),
        Entry("下覆盖", 22),
        Entry("左覆盖", 4),
        Entry("右覆盖", 5),
        Entry("左上角覆盖(斜角)", 109),
        Entry("右上角覆盖(斜角)", 110),
        Entry("左下角覆盖(斜角)", 111),
        Entry("右下角覆盖(斜角)", 112),
        Entry("左上角覆盖(直角)", 42),
        Entry("右上角覆盖(直角)", 45),
        Entry("左下角覆盖(直角)", 43),
        Entry("右下角覆盖(直角)", 44),
        Entry("正时针360度", 144),
        Entry("逆时针360度", 143),
        Entry("正时针180度", 173),
        Entry("逆时针180度", 174),
        Entry("正时针90度", 115),
        Entry("逆时针90度", 116),
        Entry("左右对开", 10),
        Entry("左右闭合", 11),
        Entry("上下对开", 27),
        Entry("上下闭合", 28),
        Entry("水平百叶窗", 136),
        Entry("垂直百叶窗", 137),
        Entry("矩形展开", 52),
        Entry("矩形收缩", 53),
        Entry("菱形展开", 164),
        Entry("菱形收缩", 165),
        Entry("十字展开", 172),
        Entry("十字收缩", 54),
        Entry("椭圆形展开", 83),
        Entry("椭圆收缩", 84),
    };
    return table;
}

bool IsPngFileName(const std::string& FileName)
{
    // Compares the last four characters without regard to case, so a name under four characters is
    // never PNG.
    return FileName.size() >= 4 && SameText(std::string_view(FileName).substr(FileName.size() - 4), ".png");
}

void LoadPictureFile(TBitmap32& Bitmap, const std::string& FileName)
{
    // Read from the descriptor checked as a regular file, never from the
    // name again: what is decoded is what was checked.
    int fd = -1;
    try {
        fd = OpenExistingFile(FileName, O_RDONLY);
    } catch (const EFOpenError& e) {
        throw EInvalidGraphic(SCannotReadPicture, "Cannot read the picture \"%s\". %s", {FileName},
                              TSystemError{e.UserMessage().SystemError()});
    }
    QFile file;
    // AutoCloseHandle gives the descriptor to the QFile. If the open fails, it is still owned here
    // and is closed before throwing.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EInvalidGraphic(SCannotReadPicture, "Cannot read the picture \"%s\". %s", {FileName},
                              TSystemError{EIO});
    }
    // The name's extension is the first guess at the format, as when Qt
    // opens the file itself; the content decides where it does not fit.
    QImageReader reader(&file, QFileInfo(QString::fromStdString(FileName)).suffix().toLatin1());
    // Keeps pixels in their stored orientation, without applying any orientation metadata.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    // Decodes first; the completeness check then re-reads the same descriptor from its start.
    if (image.isNull() || !TPictureEnd(file).Whole())
        throw EInvalidGraphic(SPictureNotReadable,
                              "Cannot read the picture \"%s\": its format is not supported or it is damaged",
                              {FileName});
    // A failed conversion leaves a null image, which is reported as out of memory.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        throw EOutOfMemory(SOutOfMemory);
    TBitmap32 decoded(image.width(), image.height());
    CopyFromQImage(decoded, image);
    // Replacing Bitmap wholesale would drop its draw settings, so the caller's are carried over.
    decoded.DrawMode = Bitmap.DrawMode;
    decoded.OuterColor = Bitmap.OuterColor;
    Bitmap = std::move(decoded);
}

TBitmapEffect::TBitmapEffect()
{
    // Defaults to 200 steps at increment 4, which is 50 frames, with entry 1 of the table on a 100
    // x 100 canvas.
    SetSteps(200);
    FIncrement = 4;
    FEffectIndex = 1;
    SetWidth(100);
    SetHeight(100);
    FFromBitmap.Clear(kOpaqueBlack);
    FToBitmap.Clear(kOpaqueBlack);
    FOutput.Clear(kOpaqueBlack);
}

bool ReadTransitionPicture(TBitmap32& Picture, const std::string& FileName)
{
    if (!IsPngFileName(FileName)) {
        LoadPictureFile(Picture, FileName);
        return false;
    }
    bool hasAlpha = false;
    int32_t colourType = 0;
    LoadPngToBitmap32(Picture, FileName, hasAlpha, &colourType);
    // Only an alpha channel is shown: a transparent colour or palette
    // alpha leaves the picture opaque.
    const bool alphaChannel = hasAlpha && (colourType == 4 || colourType == 6);
    // Each other picture is made opaque by setting full alpha in every pixel.
    if (!alphaChannel)
        for (int32_t i = 0, n = Picture.Width() * Picture.Height(); i < n; ++i)
            Picture.Bits()[i] |= kOpaqueBlack;
    return alphaChannel;
}

void TBitmapEffect::LoadFromFile(const std::string& FileName)
{
    // The picture shown so far becomes the from-picture, so the transition starts from it.
    HoldPicture();
    TBitmap32 work;
    const bool png = IsPngFileName(FileName);
    // Decoded before the to-picture changes, so a bad file leaves it.
    const bool alphaChannel = ReadTransitionPicture(work, FileName);
    if (png) {
        // A PNG is drawn opaque so that its alpha is copied rather than blended. The to-picture
        // then blends over the from-picture only when it has a real alpha channel.
        work.DrawMode = TDrawMode::dmOpaque;
        FToBitmap.Draw(FToBitmap.BoundsRect(), work.BoundsRect(), work, Filter());
        FToBitmap.DrawMode = alphaChannel ? TDrawMode::dmBlend : TDrawMode::dmOpaque;
    } else {
        // Other formats are blended onto black, so transparent parts show black and the to-picture
        // stays opaque.
        work.DrawMode = TDrawMode::dmBlend;
        FToBitmap.Clear(kOpaqueBlack);
        FToBitmap.Draw(FToBitmap.BoundsRect(), work.BoundsRect(), work, Filter());
        FToBitmap.DrawMode = TDrawMode::dmOpaque;
    }
    // Stale makes the next SetProgress render even when the progress is unchanged.
    FStale = true;
}

void TBitmapEffect::HoldPicture()
{
    // Render draws both pictures into FArea, which covers the whole canvas.
    FArea = TRect{0, 0, FWidth, FHeight};
    FFromBitmap = FToBitmap;
    FStale = true;
}

const TBitmap32& TBitmapEffect::GetFrame(int32_t I)
{
    if (I >= 0 && I <= FrameCount())
        SetProgress(int32_t(FIncrement) * I);
    return FOutput;
}

// With a zero increment there are no frames, rather than a division by zero.
int32_t TBitmapEffect::FrameCount() const { return FIncrement == 0 ? 0 : FSteps / FIncrement; }

void TBitmapEffect::SetEffect(uint8_t Index)
{
    // An index past the table is ignored, and choosing the current index does not mark the state
    // stale.
    if (Index != FEffectIndex && Index <= TransitionCount) {
        FEffectIndex = Index;
        FStale = true;
    }
}

void TBitmapEffect::RandomEffect(const std::function<int32_t(int32_t)>& Random)
{
    // The drawn value is offset by 1 and cut to a byte. SetEffect then drops any index above
    // TransitionCount.
    SetEffect(uint8_t(Random(45) + 1));
}

void TBitmapEffect::SetSteps(int32_t N)
{
    if (N != FSteps) {
        FSteps = N;
        FStale = true;
    }
}

void TBitmapEffect::SetIncrement(uint16_t V)
{
    int32_t v = V;
    // An increment above the step count becomes FSteps - 1: with 200 steps, 300 gives 199. The
    // clamp then holds it in 1..65535, so 0 or a negative result becomes 1.
    if (v > FSteps)
        v = FSteps - 1;
    FIncrement = uint16_t(std::clamp(v, 1, 65535));
}

void TBitmapEffect::SetProgress(int32_t P)
{
    // A negative step count limits progress to 0.
    P = std::clamp(P, 0, std::max(FSteps, 0));
    // Renders on a change, on stale state, or in the single-step case at its end, which renders on
    // every call.
    if (P != FProgress || FStale || (FSteps == 1 && FProgress == 1)) {
        FProgress = P;
        Render();
    }
}

void TBitmapEffect::SetSize(int32_t W, int32_t H)
{
    if (W == FWidth && H == FHeight)
        return;
    FOutput.SetSize(W, H);
    FFromBitmap.SetSize(W, H);
    // On a resize the from-picture is reset to black, while the to-picture is kept and scaled.
    FFromBitmap.Clear(kOpaqueBlack);
    // The to-picture keeps its content, scaled, and its alpha as it is.
    TBitmap32 copy = FToBitmap;
    // The copy is drawn opaque so that scaling carries alpha over rather than blending the picture
    // onto itself.
    copy.DrawMode = TDrawMode::dmOpaque;
    FToBitmap.SetSize(W, H);
    FToBitmap.Draw(FToBitmap.BoundsRect(), copy.BoundsRect(), copy, Filter());
    FArea = TRect{0, 0, FOutput.Width(), FOutput.Height()};
    FWidth = W;
    FHeight = H;
    FStale = true;
}

void TBitmapEffect::SetWidth(int32_t W)
{
    if (W != FWidth)
        SetSize(W, FHeight);
}

void TBitmapEffect::SetHeight(int32_t H)
{
    if (H != FHeight)
        SetSize(FWidth, H);
}

void TBitmapEffect::SetResample(bool On)
{
    // Resampling can only be switched on here; passing false changes nothing.
    if (On && !FResample) {
        FResample = true;
        FStale = true;
    }
}

void TBitmapEffect::ClearPicture()
{
    FToBitmap.Clear(kOpaqueBlack);
    FToBitmap.DrawMode = TDrawMode::dmOpaque;
    FStale = true;
}

void TBitmapEffect::Render()
{
    FStale = false;
    // The output is rebuilt each time: black first, then the from-picture scaled over FArea.
    FOutput.Clear(kOpaqueBlack);
    FOutput.Draw(FArea, FFromBitmap.BoundsRect(), FFromBitmap, Filter());
    // At the last step the whole to-picture is drawn and no procedure runs.
    if (FProgress == FSteps) {
        FOutput.Draw(FArea, FToBitmap.BoundsRect(), FToBitmap, Filter());
        return;
    }
    // At progress 0, or with the empty entry, only the from-picture shows.
    if (FProgress <= 0 || FEffectIndex == 0)
        return;
    const int32_t w = FArea.Right, h = FArea.Bottom;
    if (w <= 0 || h <= 0)
        return;
    int32_t x, y;
    // The longer side advances by progress over steps, and the shorter side follows the aspect
    // ratio. With w 200, h 100 and progress 50 of 200, x is 50 and y is 25.
    if (w >= h) {
        x = MulDiv(w, FProgress, FSteps);
        y = MulDiv(x, h, w);
    } else {
        y = MulDiv(h, FProgress, FSteps);
        x = MulDiv(y, w, h);
    }
    // The chosen procedure draws the to-picture over the output for the x by y extent, getting the
    // steps and filter through the context.
    TransitionTable()[FEffectIndex].Proc(FOutput, FToBitmap, w, h, x, y, FProgress,
                                         TransitionContext(FSteps, Filter()));
}

}  // namespace glimora
