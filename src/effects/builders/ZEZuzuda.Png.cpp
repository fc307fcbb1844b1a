#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "effects/builders/ZEZuzuda.h"
#include "platform/MessageStrings.h"

namespace glimora {

namespace {

// Pictures larger than this are refused before anything is allocated.
constexpr uint32_t kMaxPngSide = 65535;
constexpr uint64_t kMaxPngPixels = uint64_t(1) << 28;
// Deflate cannot shrink data by more than about 1032 to 1: a header that
// claims more than that of the bytes left is damaged.
constexpr uint64_t kMaxDeflateRatio = 1032;

enum class TPngTransparency { None, OneColour, AlphaChannel, Partial };

// Everything the libpng callbacks touch. It holds no C++ object with a
// destructor: libpng's errors jump out through the decoding routines.
struct TPngRead {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    TStream* Stream = nullptr;
    // Why libpng gave up, as far as the user is told: the data ran out, or
    // the header passed the size limits set below.
    bool CutShort = false;
    bool TooLarge = false;
    std::jmp_buf Jump;
};

// libpng warns of each side past the limit, then fails on the header.
void NoteLimit(png_structp png, png_const_charp message)
{
    if (message != nullptr && std::strstr(message, "exceeds user limit") != nullptr)
        static_cast<TPngRead*>(png_get_error_ptr(png))->TooLarge = true;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    NoteLimit(png, message);
    std::longjmp(static_cast<TPngRead*>(png_get_error_ptr(png))->Jump, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) { NoteLimit(png, message); }

void OnPngRead(png_structp png, png_bytep data, size_t length)
{
    auto* r = static_cast<TPngRead*>(png_get_io_ptr(png));
    bool ok = false;
    try {
        ok = r->Stream->Read(data, int64_t(length)) == int64_t(length);
    } catch (...) {
        ok = false;
    }
    // Nothing with a destructor is alive here when libpng jumps away.
    if (!ok) {
        r->CutShort = true;
        png_error(png, "unexpected end of data");
    }
}

struct THeader {
    uint32_t Width = 0, Height = 0;
    int ColourType = 0, BitDepth = 0;
    size_t RowBytes = 0;
    TPngTransparency Mode = TPngTransparency::None;
    // The opaque colour that one-colour palettes make transparent.
    TColor32 KeyColour = 0;
};

// Reads the header and sets the transforms to 32-bit BGRA. Returns False
// with r's reasons set when libpng gives up.
bool ReadHeader(TPngRead& r, THeader& h)
{
    if (setjmp(r.Jump))
        return false;
    png_set_user_limits(r.Png, kMaxPngSide, kMaxPngSide);
    png_read_info(r.Png, r.Info);
    png_uint_32 w = 0, ht = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(r.Png, r.Info, &w, &ht, &depth, &type, &interlace, nullptr, nullptr);
    h.Width = w;
    h.Height = ht;
    h.BitDepth = depth;
    h.ColourType = type;

    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool hasTrns = png_get_valid(r.Png, r.Info, PNG_INFO_tRNS) != 0 &&
                         png_get_tRNS(r.Png, r.Info, &trans, &transCount, &transColour) != 0;
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA) {
        h.Mode = TPngTransparency::AlphaChannel;
    } else if (type == PNG_COLOR_TYPE_PALETTE && hasTrns && trans != nullptr) {
        // Only entries that are fully clear or fully opaque make one
        // transparent colour; any other alpha is partial transparency.
        int firstClear = -1;
        bool partial = false;
        for (int i = 0; i < transCount; ++i) {
            if (trans[i] == 0 && firstClear < 0)
                firstClear = i;
            else if (trans[i] != 0 && trans[i] != 255)
                partial = true;
        }
        png_colorp palette = nullptr;
        int paletteCount = 0;
        png_get_PLTE(r.Png, r.Info, &palette, &paletteCount);
        if (partial) {
            h.Mode = TPngTransparency::Partial;
        } else if (firstClear >= 0 && palette != nullptr && firstClear < paletteCount) {
            h.Mode = TPngTransparency::OneColour;
            const png_color& c = palette[firstClear];
            h.KeyColour = Color32(c.red, c.green, c.blue);
        }
    } else if (hasTrns) {
        h.Mode = TPngTransparency::OneColour;
    }

    png_set_strip_16(r.Png);
    png_set_packing(r.Png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r.Png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(r.Png);
    if (hasTrns && type != PNG_COLOR_TYPE_PALETTE)
        png_set_tRNS_to_alpha(r.Png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.Png);
    png_set_bgr(r.Png);
    png_set_filler(r.Png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.Png);
    png_read_update_info(r.Png, r.Info);
    h.RowBytes = png_get_rowbytes(r.Png, r.Info);
    return true;
}

bool ReadRows(TPngRead& r, png_bytepp rows)
{
    if (setjmp(r.Jump))
        return false;
    png_read_image(r.Png, rows);
    png_read_end(r.Png, nullptr);
    return true;
}

// The bytes one row of the stored picture takes before compression.
uint64_t StoredRowBytes(const THeader& h)
{
    int channels = 1;
    switch (h.ColourType) {
    case PNG_COLOR_TYPE_RGB:
        channels = 3;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        channels = 4;
        break;
    default:
        break;
    }
    return 1 + (uint64_t(h.Width) * channels * uint64_t(h.BitDepth) + 7) / 8;
}

// Why libpng gave up, told in the user's language.
[[noreturn]] void FailRead(const TPngRead& r, const std::string& Name)
{
    if (r.CutShort)
        throw EPngError(SPngCutShort,
                        "Cannot read the picture \"%s\": the PNG data ends before the picture does; the file may "
                        "have been cut short",
                        {Name});
    if (r.TooLarge)
        throw EPngError(SPngTooLarge, "Cannot read the picture \"%s\": the picture is too large", {Name});
    throw EPngError(SPngDamaged, "Cannot read the picture \"%s\": the PNG data is damaged", {Name});
}

}  // namespace

void LoadPngStreamToBitmap32(TBitmap32& Bitmap, TStream& Stream, bool& HasAlpha, int32_t* ColourType,
                             const std::string& Name)
{
    uint8_t signature[8] = {};
    if (Stream.Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw EPngError(SPngNotPng, "Cannot read the picture \"%s\": the data is not a PNG image", {Name});

    TPngRead r;
    r.Stream = &Stream;
    r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnPngError, OnPngWarning);
    if (r.Png == nullptr)
        throw EOutOfMemory(SOutOfMemory);
    r.Info = png_create_info_struct(r.Png);
    struct TRelease {
        TPngRead& R;
        ~TRelease() { png_destroy_read_struct(&R.Png, R.Info ? &R.Info : nullptr, nullptr); }
    } release{r};
    if (r.Info == nullptr)
        throw EOutOfMemory(SOutOfMemory);
    png_set_read_fn(r.Png, &r, OnPngRead);
    png_set_sig_bytes(r.Png, 8);

    THeader h;
    if (!ReadHeader(r, h))
        FailRead(r, Name);
    if (h.Width == 0 || h.Height == 0)
        throw EPngError(SPngDamaged, "Cannot read the picture \"%s\": the PNG data is damaged", {Name});
    if (uint64_t(h.Width) * h.Height > kMaxPngPixels)
        throw EPngError(SPngTooLarge, "Cannot read the picture \"%s\": the picture is too large", {Name});
    if (h.RowBytes != size_t(h.Width) * 4)
        throw EPngError(SPngPixelFormat, "Cannot read the picture \"%s\": its PNG pixel format is not supported",
                        {Name});
    int64_t left = -1;
    try {
        left = Stream.Size() - Stream.Position();
    } catch (const EStreamError&) {
        left = -1;
    }
    if (left >= 0 && StoredRowBytes(h) * h.Height > (uint64_t(left) + 1) * kMaxDeflateRatio)
        throw EPngError(SPngLargerThanData,
                        "Cannot read the picture \"%s\": its header states a picture larger than its data", {Name});

    std::vector<TColor32> pixels;
    std::vector<png_bytep> rows;
    try {
        pixels.resize(size_t(h.Width) * h.Height);
        rows.resize(h.Height);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
    for (uint32_t y = 0; y < h.Height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(pixels.data() + size_t(y) * h.Width);
    if (!ReadRows(r, rows.data()))
        FailRead(r, Name);

    bool alpha = false;
    switch (h.Mode) {
    case TPngTransparency::None:
    case TPngTransparency::Partial:
        // Partial transparency outside an alpha channel is not shown.
        for (TColor32& p : pixels)
            p |= 0xFF000000;
        break;
    case TPngTransparency::OneColour:
        if (h.ColourType == PNG_COLOR_TYPE_PALETTE)
            for (TColor32& p : pixels)
                p = (p | 0xFF000000) == h.KeyColour ? (p & 0x00FFFFFF) : (p | 0xFF000000);
        alpha = true;
        break;
    case TPngTransparency::AlphaChannel:
        alpha = true;
        break;
    }

    TBitmap32 decoded(int32_t(h.Width), int32_t(h.Height));
    std::memcpy(decoded.Bits(), pixels.data(), pixels.size() * sizeof(TColor32));
    decoded.DrawMode = Bitmap.DrawMode;
    decoded.OuterColor = Bitmap.OuterColor;
    Bitmap = std::move(decoded);
    HasAlpha = alpha;
    if (ColourType)
        *ColourType = h.ColourType;
}

void LoadPngToBitmap32(TBitmap32& Bitmap, const std::string& FileName, bool& HasAlpha, int32_t* ColourType)
{
    TFileStream file(FileName, fmOpenRead);
    LoadPngStreamToBitmap32(Bitmap, file, HasAlpha, ColourType, FileName);
}

}  // namespace glimora
