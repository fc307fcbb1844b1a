/*
 * Resolves a font family name to concrete face files through fontconfig, opens them with FreeType
 * at a point size, and turns glyphs into contour records of 16.16 points. A TFont holds a shared
 * TFontFaces that a static cache keys by family and size, so equal requests share the same open
 * faces. Glyph lookup walks the faces in order and takes the first one that maps the character.
 * Every FreeType and fontconfig call runs under FontMutex. fontconfig is finalised at exit only
 * while no TFontconfigSharer is alive.
 */
#include "drawing/text/FontLookup.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include <QString>

#include "memhold/DebugUtils.h"

namespace glimora {

// FreeType and fontconfig are not safe from several threads at once.
std::mutex& FontMutex()
{
    // A function-local static is built on first use, which is thread-safe, so callers from any
    // thread get the same mutex.
    static std::mutex m;
    return m;
}

FT_Library FontLibrary()
{
    // The lambda runs once, on the first call; when FT_Init_FreeType fails the stored library
    // stays null and every later call returns that null.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

namespace {

// A face as fontconfig names it: the file, the face index inside that file (collections hold
// several), and the family it was taken for.
struct TFaceFile {
    std::string File;
    int Index = 0;
    std::string Family;
};

// Compared through QString so that case folding covers non-ASCII names, which a byte comparison
// would miss.
bool SameFamily(const std::string& a, const std::string& b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// fontconfig's answer for a pattern, with every family name the face carries.
bool Match(const std::string& pattern, TFaceFile& out, std::vector<std::string>& families)
{
    // The pattern is parsed, filled with configuration and default values, and then matched; the
    // parsed pattern is freed either way, and the match is freed before returning.
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat)
        return false;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!m)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    // A match without a file counts as a failure; out and families are then left as they were.
    bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        out.File = reinterpret_cast<const char*>(file);
        out.Index = index;
        FcChar8* fam = nullptr;
        // FC_FAMILY can hold several values (for example a localised name and a Latin name); each
        // is collected so the caller can accept any of them.
        for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            families.push_back(reinterpret_cast<const char*>(fam));
        out.Family = families.empty() ? std::string() : families.front();
    }
    FcPatternDestroy(m);
    return ok;
}

// fontconfig's pattern syntax gives '-', ':' and ',' meanings; a family name
// is passed with them escaped.
std::string EscapeFamily(const std::string& family)
{
    // For example "A-B:C" becomes "A\-B\:C", and a backslash is doubled so it stays literal.
    std::string s;
    for (char c : family) {
        if (c == '-' || c == ':' || c == ',' || c == '\\')
            s += '\\';
        s += c;
    }
    return s;
}

// Counts the live TFontconfigSharer objects; the exit handler reads it to decide whether to call
// FcFini.
std::atomic<int> FontconfigSharers{0};

// fontconfig keeps its configuration and caches for the whole run; they are
// handed back when the program ends, unless someone else in the process
// still holds them: fontconfig aborts when its caches go under a user's feet
// (an exit from inside the GUI, as on a lost display).
void FiniFontconfigAtExit()
{
    // The static initialiser registers the handler once, however many callers reach here;
    // finiAtExit only records whether atexit accepted it.
    static const bool finiAtExit = [] {
        return std::atexit([] {
            if (FontconfigSharers.load() == 0)
                FcFini();
        }) == 0;
    }();
    (void)finiAtExit;
}

// Builds the ordered face list: each fallback name that really matches, then fontconfig's
// sans-serif answer, with a (file, index) pair kept only the first time it appears.
std::vector<TFaceFile> Resolve(const std::string& family)
{
    FiniFontconfigAtExit();
    std::vector<TFaceFile> faces;
    std::set<std::pair<std::string, int>> seen;
    for (const std::string& name : FamilyFallbacks(family)) {
        TFaceFile f;
        std::vector<std::string> names;
        // fontconfig answers any name with some face; take it only when the
        // face carries the name asked for.
        if (!Match(EscapeFamily(name), f, names))
            continue;
        bool same = false;
        for (const std::string& n : names)
            same = same || SameFamily(n, name);
        // The face is recorded under the name that was asked for, not under the first family name
        // fontconfig reports.
        if (same && seen.insert({f.File, f.Index}).second) {
            f.Family = name;
            faces.push_back(f);
        }
    }
    TFaceFile f;
    std::vector<std::string> names;
    // The sans-serif face is taken whatever its family, so a font normally ends with at least one
    // face even when no fallback matched.
    if (Match("sans-serif", f, names) && seen.insert({f.File, f.Index}).second)
        faces.push_back(f);
    return faces;
}

}  // namespace

// Owns the FreeType faces it opened and frees them on destruction; Faces, Families and Files stay
// index-aligned because they are only pushed together.
class TFontFaces {
public:
    ~TFontFaces()
    {
        for (FT_Face f : Faces)
            FT_Done_Face(f);
    }
    std::vector<FT_Face> Faces;
    std::vector<std::string> Families;
    std::vector<std::string> Files;
    double Ascent = 0, Height = 0;

    // Faces that fail to open, are not scalable, or reject the size are skipped, so Faces can end
    // up shorter than files, or empty.
    void Open(const std::vector<TFaceFile>& files, double points)
    {
        FT_Library lib = FontLibrary();
        if (!lib)
            return;
        for (const TFaceFile& f : files) {
            FT_Face face = nullptr;
            if (FT_New_Face(lib, f.File.c_str(), f.Index, &face) != 0)
                continue;
            if (!FT_IS_SCALABLE(face) ||
                FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(points * 64)), 96, 96) != 0) {
                FT_Done_Face(face);
                continue;
            }
            Faces.push_back(face);
            Files.push_back(f.File);
            // FromFiles passes an empty family, so such faces take the family name stored in the
            // font file.
            Families.push_back(f.Family.empty() && face->family_name ? face->family_name : f.Family);
        }
        if (!Faces.empty()) {
            // The line metrics come from the first face alone; descender is negative, so for
            // example ascender 2048 and descender -512 (26.6) give Ascent 32 and Height 40.
            const FT_Size_Metrics& m = Faces.front()->size->metrics;
            Ascent = m.ascender / 64.0;
            Height = (m.ascender - m.descender) / 64.0;
        }
    }
};

namespace {

// Rebuilds the runs of a contour from FreeType's segments: consecutive lines
// form one line run; consecutive conics form one quadratic run while the point
// between them is the midpoint of their controls (FreeType made it so).
struct TDecompose {
    std::vector<TGlyphContour>* Out;
    FT_Vector LastControl{};
    FT_Vector LastEnd{};
    static TFixedPoint P(const FT_Vector* v)
    {
        // 26.6 to 16.16, y turned to grow downward.
        return TFixedPoint{TFixed(v->x * 1024), TFixed(-v->y * 1024)};
    }
    // Appends to the last record when it has the same kind, otherwise starts a new one; a cubic
    // always starts a new record because each cubic record holds exactly its three points.
    TGlyphRecord& Run(TGlyphRecord::TKind kind)
    {
        auto& recs = Out->back().Records;
        if (recs.empty() || recs.back().Kind != kind || kind == TGlyphRecord::grCubic)
            recs.push_back(TGlyphRecord{kind, {}});
        return recs.back();
    }
    static int MoveTo(const FT_Vector* to, void* user)
    {
        auto* d = static_cast<TDecompose*>(user);
        d->Out->push_back(TGlyphContour{P(to), {}});
        d->LastEnd = *to;
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user)
    {
        auto* d = static_cast<TDecompose*>(user);
        d->Run(TGlyphRecord::grLine).Points.push_back(P(to));
        d->LastEnd = *to;
        return 0;
    }
    // When the previous run is quadratic and the last end point equals the integer midpoint of the
    // previous and current controls, that implied end is dropped and this control is appended to
    // the same run.
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto* d = static_cast<TDecompose*>(user);
        auto& recs = d->Out->back().Records;
        const bool joins = !recs.empty() && recs.back().Kind == TGlyphRecord::grQSpline &&
                           d->LastEnd.x == (d->LastControl.x + control->x) / 2 &&
                           d->LastEnd.y == (d->LastControl.y + control->y) / 2;
        if (joins)
            recs.back().Points.pop_back();
        else
            recs.push_back(TGlyphRecord{TGlyphRecord::grQSpline, {}});
        recs.back().Points.push_back(P(control));
        recs.back().Points.push_back(P(to));
        // LastControl is only read when the last record is quadratic, so lines and cubics need not
        // update it.
        d->LastControl = *control;
        d->LastEnd = *to;
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto* d = static_cast<TDecompose*>(user);
        // The assignment replaces the points, which is sound only because Run returned a fresh
        // record.
        d->Run(TGlyphRecord::grCubic).Points = {P(c1), P(c2), P(to)};
        d->LastEnd = *to;
        return 0;
    }
};

}  // namespace

// Holds FontMutex for the whole lookup, so the static cache and fontconfig are never entered by
// two threads at once.
TFont::TFont(const std::string& family, double points)
{
    std::lock_guard lock(FontMutex());
    // Resolved once per family and size: fontconfig matching is slow.
    static std::map<std::pair<std::string, double>, std::shared_ptr<TFontFaces>> cache;
    // operator[] inserts an empty slot on first use; a failed lookup still fills the slot with an
    // empty TFontFaces, which is why the warning is logged once per family and size.
    auto& slot = cache[{family, points}];
    if (!slot) {
        slot = std::make_shared<TFontFaces>();
        slot->Open(Resolve(family), points);
        if (slot->Faces.empty())
            TLogKit::Logger().Line(csmWarning, "No font face for the family \"" + family + "\"; its text stays empty");
    }
    FFaces = slot;
}

// Each file is opened at face index 0, in the order given; the result is not cached.
TFont TFont::FromFiles(const std::vector<std::string>& files, double points)
{
    std::lock_guard lock(FontMutex());
    TFont f;
    f.FFaces = std::make_shared<TFontFaces>();
    std::vector<TFaceFile> list;
    for (const std::string& file : files)
        list.push_back(TFaceFile{file, 0, {}});
    f.FFaces->Open(list, points);
    return f;
}

bool TFont::Valid() const { return FFaces && !FFaces->Faces.empty(); }
double TFont::Ascent() const { return FFaces ? FFaces->Ascent : 0; }
double TFont::Height() const { return FFaces ? FFaces->Height : 0; }
std::vector<std::string> TFont::FaceFamilies() const { return FFaces ? FFaces->Families : std::vector<std::string>(); }
std::vector<std::string> TFont::FaceFiles() const { return FFaces ? FFaces->Files : std::vector<std::string>(); }

bool TFont::Glyph(char32_t ch, TGlyphOutline& out) const
{
    out = TGlyphOutline();
    if (!Valid())
        return false;
    std::lock_guard lock(FontMutex());
    // With no face mapping ch, index stays 0 and the first face's missing-glyph is loaded, so its
    // advance is still reported.
    FT_Face face = FFaces->Faces.front();
    FT_UInt index = 0;
    for (FT_Face f : FFaces->Faces)
        if (FT_UInt i = FT_Get_Char_Index(f, FT_ULong(ch)); i != 0) {
            face = f;
            index = i;
            break;
        }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    // linearHoriAdvance is 16.16 and unhinted; for example 1310720 rounds to 20 px.
    out.Advance = int32_t(std::lround(face->glyph->linearHoriAdvance / 65536.0));
    // Returning false after Advance is set lets callers advance past characters no face has.
    if (index == 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    TDecompose d{&out.Contours};
    FT_Outline_Funcs funcs{};
    funcs.move_to = &TDecompose::MoveTo;
    funcs.line_to = &TDecompose::LineTo;
    funcs.conic_to = &TDecompose::ConicTo;
    funcs.cubic_to = &TDecompose::CubicTo;
    // A failed decompose clears the contours, so a partial outline is never returned.
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) {
        out.Contours.clear();
        return false;
    }
    // FreeType closes a contour that ends on a line with one more line back
    // to its start; that closure is implicit here.
    for (TGlyphContour& c : out.Contours) {
        if (c.Records.empty() || c.Records.back().Kind != TGlyphRecord::grLine)
            continue;
        auto& pts = c.Records.back().Points;
        // For example a square whose last line point repeats Start loses that point; a line record
        // left with no points is removed.
        if (!pts.empty() && pts.back() == c.Start) {
            pts.pop_back();
            if (pts.empty())
                c.Records.pop_back();
        }
    }
    return true;
}

// Unlike Resolve, this only returns file and index pairs and opens nothing; it locks FontMutex
// itself, so callers must not already hold it.
std::vector<TStyledFace> StyledFaces(const std::string& family, bool bold, bool italic)
{
    std::lock_guard lock(FontMutex());
    FiniFontconfigAtExit();
    // The style is appended to every pattern, so bold italic adds both a weight and a slant
    // property using fontconfig's constants.
    std::string style;
    if (bold)
        style += ":weight=" + std::to_string(FC_WEIGHT_BOLD);
    if (italic)
        style += ":slant=" + std::to_string(FC_SLANT_ITALIC);
    std::vector<TStyledFace> faces;
    std::set<std::pair<std::string, int>> seen;
    auto add = [&](const std::string& pattern, const std::string* name) {
        TFaceFile f;
        std::vector<std::string> names;
        if (!Match(pattern + style, f, names))
            return;
        // A null name (the sans-serif query) accepts any family; a fallback name must appear among
        // the matched face's families.
        bool same = !name;
        for (const std::string& n : names)
            same = same || SameFamily(n, *name);
        if (same && seen.insert({f.File, f.Index}).second)
            faces.push_back(TStyledFace{f.File, f.Index});
    };
    for (const std::string& name : FamilyFallbacks(family))
        add(EscapeFamily(name), &name);
    add("sans-serif", nullptr);
    return faces;
}

// The counter only suppresses FcFini at exit; it does not keep fontconfig from being used.
TFontconfigSharer::TFontconfigSharer() { ++FontconfigSharers; }

TFontconfigSharer::~TFontconfigSharer() { --FontconfigSharers; }

// The label family gets a fixed list of alternative names tried in order; any other family is
// tried by its own name alone.
std::vector<std::string> FamilyFallbacks(const std::string& family)
{
    if (family == "黑体")
        return {"黑体", "SimHei", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC"};
    return {family};
}

}  // namespace glimora
