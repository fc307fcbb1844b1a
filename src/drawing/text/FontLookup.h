// Fonts by family name through fontconfig, glyph outlines through FreeType.
// A family resolves to a list of faces: the faces of its fallback list whose
// family really is the one listed, then fontconfig's best sans-serif face. A
// character comes from the first face that has it. Sizes are points at 96
// dots per inch (30 pt = a 40 px em).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FixedTypes.h"

struct FT_LibraryRec_;

namespace glimora {

// One run of an outline contour as 16.16 points, y growing downward: a
// line run's corners; a quadratic run's off-curve points with its end point
// last (the on-curve points between two off-curve points are their
// midpoints); a cubic's two controls and its end.
struct TGlyphRecord {
    enum TKind : uint8_t { grLine, grQSpline, grCubic };
    TKind Kind = grLine;
    TArrayOfFixedPoint Points;
};

// The closing line back to Start is implicit.
struct TGlyphContour {
    TFixedPoint Start;
    std::vector<TGlyphRecord> Records;
};

struct TGlyphOutline {
    std::vector<TGlyphContour> Contours;
    int32_t Advance = 0;  // whole pixels
};

class TFontFaces;

class TFont {
public:
    // The family's faces at the size; a family no face answers gives a font
    // without faces, whose glyphs are empty (logged once per family).
    TFont(const std::string& family, double points);
    // Faces from files, first to last, for a font the caller chose itself.
    static TFont FromFiles(const std::vector<std::string>& files, double points);

    bool Valid() const;
    double Ascent() const;  // pixels from the top of a line to its baseline
    double Height() const;  // pixels from one line to the next
    // The families of the faces, in lookup order.
    std::vector<std::string> FaceFamilies() const;
    // The font files of the faces, in the same order.
    std::vector<std::string> FaceFiles() const;
    // False when no face has the character: then only Advance is set (the
    // first face's missing-glyph advance).
    bool Glyph(char32_t ch, TGlyphOutline& out) const;

private:
    TFont() = default;
    std::shared_ptr<TFontFaces> FFaces;
};

struct TStyledFace {
    std::string File;
    int Index = 0;
};

// The faces of a family in the bold and italic asked for where fontconfig
// has them (it answers with a regular face otherwise): the family's fallback
// list first, then the best sans-serif face.
std::vector<TStyledFace> StyledFaces(const std::string& family, bool bold, bool italic);

// The one FreeType library of the program (an FT_Library, null when FreeType
// failed to start) and the lock every use of it and of fontconfig holds.
std::mutex& FontMutex();
::FT_LibraryRec_* FontLibrary();

// While one lives, fontconfig's caches are not handed back at exit: someone
// besides this file uses them (the GUI's font database) and may still hold
// them when the process exits from inside it.
class TFontconfigSharer {
public:
    TFontconfigSharer();
    ~TFontconfigSharer();
    TFontconfigSharer(const TFontconfigSharer&) = delete;
    TFontconfigSharer& operator=(const TFontconfigSharer&) = delete;
};

// The fallback list that stands in for a family this system has no face of.
std::vector<std::string> FamilyFallbacks(const std::string& family);

}  // namespace glimora
