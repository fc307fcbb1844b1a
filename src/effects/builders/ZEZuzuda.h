// Pattern effects computed frame by frame at any grid size. An effect draws
// one tile of a frame on its canvas; the base class repeats the tile over
// the effect's area of the target. TActionSection shows an effect as a
// section whose frames are rendered when asked for, and TZEZuzudaEX builds
// such sections from the effect editor's parameters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "drawing/text/MonoText.h"
#include "effects/transitions/Effect.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"
#include "platform/Region.h"
#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace glimora {

class TBlockStream;

GLIMORA_EXCEPTION(EPngError, Exception);

// ------------------------------------------------------------ shared helpers

// A div B, plus 1 when a remainder is left (B > 0).
int32_t CeilDiv(int32_t A, int32_t B);
int32_t CeilHalf(int32_t A);
// The period of a palette of ColourCount colours moving over Span pixels:
// the smallest multiple of the count that is at least twice the larger of
// the two (saturates at the largest 32-bit value).
int32_t RoundPeriod(int32_t Span, int32_t ColourCount);
// Count entries: the palette over and over, the last copy cut short.
// Empty for Count below 1 or an empty palette.
TColorArray RepeatPalette(const TColorArray& Palette, int32_t Count);
// A colour as the opaque 32-bit pixel that effects draw.
inline TColor32 OpaqueColor(TColor C) { return Color32(C); }

// The colour sequence as a strip of flat bands for a Width x Height canvas,
// kinds 0..7 (other kinds: an empty bitmap). Kinds 4..7 carry the
// transparent draw mode. The caller owns the strip.
std::unique_ptr<TBitmap32> BuildGradientStrip(int32_t Kind, int32_t Width, int32_t Height,
                                              const TColorArray& Colours);

// Move the rows (or columns) of Rect by N pixels. The horizontal scrolls
// repeat the old edge pixel into the freed columns (the whole row when N is
// at least the width); the vertical ones rotate by N mod height. N of 0 or
// less changes nothing.
void ScrollLeft(TBitmap32& Bitmap, int32_t N, const TRect& Rect);
void ScrollRight(TBitmap32& Bitmap, int32_t N, const TRect& Rect);
void ScrollUp(TBitmap32& Bitmap, int32_t N, const TRect& Rect);
void ScrollDown(TBitmap32& Bitmap, int32_t N, const TRect& Rect);
// The left (top) half of Rect, mirrored, replaces its right (bottom) half;
// an odd middle column (row) stays.
void MirrorHorizontal(TBitmap32& Bitmap, const TRect& Rect);
void MirrorVertical(TBitmap32& Bitmap, const TRect& Rect);

// Every pixel of Region: rectangle by rectangle in the region's banded order,
// row by row within each, left to right.
std::vector<TPoint> RegionToPoints(const TRegion& Region);

// Decodes a PNG picture into Bitmap with every pixel opaque, then applies its
// transparency: one transparent colour makes the pixels of that colour
// transparent; an alpha channel (grey or RGB with alpha) is kept. HasAlpha
// tells whether any of that applied. Bad data raises EPngError, a missing
// file EFOpenError; Bitmap and HasAlpha are then left as they were.
// ColourType, when given, receives the picture's PNG colour type.
// EPngError names the picture (Name: the file's name for LoadPngToBitmap32)
// and says why in the language in force.
void LoadPngToBitmap32(TBitmap32& Bitmap, const std::string& FileName, bool& HasAlpha,
                       int32_t* ColourType = nullptr);
void LoadPngStreamToBitmap32(TBitmap32& Bitmap, TStream& Stream, bool& HasAlpha, int32_t* ColourType = nullptr,
                             const std::string& Name = std::string());

// ------------------------------------------------- colour lines and strips

// A colour sequence that is never stored: positions 0 .. Count - 1 run
// through Cycle over and over, every later position shows Tail. Strips of
// any length are read from it, so their memory does not grow with the frame
// count or the step.
struct TColourLine {
    std::vector<TColor32> Cycle;
    int64_t Count = 0;
    TColor32 Tail = 0xFF000000;

    TColor32 At(int64_t J) const;
    // Len pixels at Dst, Stride apart, of positions J, J + Dir, ... (Dir -1,
    // 0 or 1). Negative positions are skipped; with Transparent, so is every
    // pixel of colour Key.
    void Run(TColor32* Dst, ptrdiff_t Stride, int64_t J, int Dir, int32_t Len, bool Transparent, TColor32 Key) const;
};

// Where a strip's pixels lie on its colour line. Runs go along rows (or down
// columns when ByColumn); run k starts at position A0 + Ak * k, less the
// chevron offset (half the run count - 1 - the distance of k from the nearer
// edge) x ChevronStep, and advances by Dir per pixel.
struct TStripShape {
    int32_t Width = 0;
    int32_t Height = 0;
    bool ByColumn = false;
    int64_t A0 = 0;
    int64_t Ak = 0;
    int Dir = 1;
    int64_t ChevronStep = 0;
    bool Transparent = false;
    TColor32 Key = 0;

    int64_t RunStart(int32_t K) const;
    void FlipHorz();
    void FlipVert();
    // Draws the strip with its top-left corner at (X, Y) into the part of
    // Target inside Clip.
    void DrawTo(TBitmap32& Target, const TRect& Clip, int64_t X, int64_t Y, const TColourLine& Line) const;
};

// The shape of BuildGradientStrip's strip of kind Kind for Count colours.
TStripShape GradientStripShape(int32_t Kind, int32_t Width, int32_t Height, int64_t Count);
// The line of a colour sequence of Count entries that repeats Palette:
// its last entry continues past the end (black for an empty sequence).
TColourLine RepeatedLine(const TColorArray& Palette, int64_t Count);

// ------------------------------------------------------------- base effect

class TCustomAction : public TObject {
public:
    TCustomAction(int32_t AWidth, int32_t AHeight);
    ~TCustomAction() override;

    // One tile of a frame; descendants draw here.
    std::unique_ptr<TBitmap32> FCanvas;
    int32_t FRepeatY = 1;
    int32_t FRepeatX = 1;
    // The part of the target the effect covers.
    TRect FArea;
    TColorArray FPalette;
    int32_t FStep = 1;
    // The parameters' Frames: a period or a frame count, as each effect says.
    int32_t FLength = 0;
    bool FUseLength = false;
    // The picture under the effect; its owner attaches it after the section
    // is built. The action's hold ends with FreeBackground or the action.
    std::shared_ptr<TBitmap32> FBackground;

    virtual int32_t FrameCount();
    // Draws frame Index: descendants draw their tile on the canvas, then call
    // this to tile it over the area of Target.
    virtual void RenderFrame(TBitmap32& Target, int32_t Index);

    // Shrinks the area to its overlap with R, unless R is empty or misses it.
    void SetArea(const TRect& R);
    void SetRepeat(int32_t RepeatY, int32_t RepeatX, int32_t Step);
    void ClearCanvas();
    void FreeBackground();

    // Effects that draw at random take their numbers from a state of their
    // own, seeded from the clock when the action is made; a test that sets
    // the seed gets the same frames every time.
    void SetRandSeed(int32_t Seed);
    int32_t GetRandSeed() const { return FRandSeed; }
    int32_t Random(int32_t Range);
    // Back to the first number of the seed, for an effect that starts afresh.
    void RestartRandom() { FRandState = FRandSeed; }

    int32_t CanvasWidth() const { return FCanvas->Width(); }
    int32_t CanvasHeight() const { return FCanvas->Height(); }

private:
    int32_t FRandSeed = 0;
    int32_t FRandState = 0;
};

// ----------------------------------------------------------- effect section

// A section whose frames an effect renders when asked for. It stores none:
// GetFrame renders into one frame it owns and returns that frame every time,
// so callers clone what they keep; everything inherited reads frames through
// GetFrame.
class TActionSection : public TSection {
public:
    TActionSection();
    ~TActionSection() override;

    void SetSize(int32_t Width, int32_t Height);
    // Takes the action over (freeing the one before) and reports its frames.
    void SetAction(std::unique_ptr<TCustomAction> Action);
    TCustomAction* Action() const { return FAction.get(); }

    TFrameData* GetFrame(int Index) override;
    // Computed frames cannot be stored: nothing happens.
    void PutFrame(int Index, TFrameData* Frame) override;
    // Rendered copies, held by the result until it goes.
    TSection* Repeat(int Times, bool Reverse) override;

    void ClearCanvas();
    // Reports no frames, so a preview shows nothing.
    void ClearCount();

    std::unique_ptr<TFrameData> FFrame;
    std::unique_ptr<TBitmap32> FRenderBitmap;

private:
    std::unique_ptr<TCustomAction> FAction;
};

// ------------------------------------------------------------ parameters

struct TSmallPoint {
    int16_t X = 0;
    int16_t Y = 0;
    friend bool operator==(const TSmallPoint&, const TSmallPoint&) = default;
};

// The effect editor's parameters of one effect. It owns only its point
// lists; the pictures and the clip library belong to the editor.
class TActionParams : public TObject {
public:
    int32_t ActionType = 0;
    int32_t SubType = 0;
    int32_t Step = 1;
    int32_t RepeatY = 1;
    int32_t RepeatX = 1;
    int32_t Frames = 100;
    int32_t Shape = 0;
    const std::vector<std::string>* Pictures = nullptr;
    int32_t Interval = 0;
    std::vector<std::vector<TSmallPoint>> Points;
    std::string ParticleFile;
    int32_t ParticleWidth = 0;
    int32_t ParticleHeight = 0;
    TBlockStream* ClipStore = nullptr;
    std::array<int32_t, 6> Bricks{};
};

// --------------------------------------------------------------- factory

// Builds effect sections. Its fields are what the actions take over; the
// caller fills them (from TActionParams with FillFrom) before building.
class TZEZuzudaEX : public TObject {
public:
    TZEZuzudaEX() = default;

    int32_t RepeatY = 1;
    int32_t RepeatX = 1;
    int32_t Step = 1;
    TRect Area;
    int32_t Length = 0;
    bool UseLength = false;
    std::shared_ptr<TBitmap32> Background;
    int32_t Shape = 0;
    int32_t Interval = 0;
    const std::vector<std::string>* Pictures = nullptr;
    std::string ParticleFile;
    int32_t ParticleWidth = 0;
    int32_t ParticleHeight = 0;
    const std::vector<std::vector<TSmallPoint>>* Points = nullptr;
    TBlockStream* ClipStore = nullptr;
    std::array<int32_t, 6> Bricks{};

    // Takes the fields of the same name, Length from Frames; UseLength and
    // Area are the frame generator's to set.
    void FillFrom(const TActionParams& Params);

    // The section of effect type ActionType through the type table; null for
    // a type without a builder (2, 14, unknown) or an empty palette.
    std::unique_ptr<TActionSection> CreateSection(int32_t ActionType, int32_t SubType, int32_t Width,
                                                  int32_t Height, const TColorArray& Palette);

    // A slideshow of Pictures; none builds nothing.
    std::unique_ptr<TActionSection> CreatePicSection(int32_t SubType, int32_t Width, int32_t Height,
                                                     const TColorArray& Palette);
    // Clip SubType of ClipStore; no clip library or no such clip gives no
    // frames, a damaged clip raises.
    std::unique_ptr<TActionSection> CreateStreamSection(int32_t SubType, int32_t Width, int32_t Height,
                                                        const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateParticleSection(int32_t SubType, int32_t Width, int32_t Height,
                                                          const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateRandSection(int32_t SubType, int32_t Width, int32_t Height,
                                                      const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateWaterDripSection(int32_t SubType, int32_t Width, int32_t Height,
                                                           const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateToyBrickSection(int32_t SubType, int32_t Width, int32_t Height,
                                                          const TColorArray& Palette);

    std::unique_ptr<TActionSection> CreateMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                      const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateColorMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                           const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateDuiChengMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                              const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateJiaoCuoSection(int32_t SubType, int32_t Width, int32_t Height,
                                                         const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateVMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                       const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateFillMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                          const TColorArray& Palette);
    // Plain: one palette colour per frame; otherwise each colour holds for
    // Step frames. The type table's row passes sub-type 1 as hold and 2 as
    // plain, and builds nothing for any other sub-type.
    std::unique_ptr<TActionSection> CreateJianBianSection(bool Plain, int32_t Width, int32_t Height,
                                                          const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateJianBianBySubType(int32_t SubType, int32_t Width, int32_t Height,
                                                            const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateFangGuangSection(int32_t SubType, int32_t Width, int32_t Height,
                                                           const TColorArray& Palette);
    std::unique_ptr<TActionSection> CreateXuanZhuanSection(int32_t SubType, int32_t Width, int32_t Height,
                                                           const TColorArray& Palette);
    // The scrolling text of the effect-text tool (no type code).
    std::unique_ptr<TActionSection> CreateFontSection(int32_t Width, int32_t Height, const struct TFontData& FontData,
                                                      const TColorArray& Palette);
    // What the text effect draws its characters with; the FreeType mono
    // raster when none is set.
    std::shared_ptr<TTextRaster> TextRaster;

    std::unique_ptr<TActionSection> CreateYingfuSection(int32_t SubType, int32_t Width, int32_t Height,
                                                        const TColorArray& Palette);

private:
    // The common start of a builder: the action made at the frame size with
    // the area (and, with Repeat, the repeat counts) applied.
    struct TTakes {
        bool Repeat = true;
        bool Length = true;
        bool UseLength = true;
        bool Background = true;
    };
    template <class TAction>
    std::unique_ptr<TAction> NewAction(int32_t Width, int32_t Height, const TColorArray& Palette, TTakes Takes);
    std::unique_ptr<TActionSection> Finish(std::unique_ptr<TCustomAction> Action, int32_t Width, int32_t Height);
    template <class TAction>
    std::unique_ptr<TActionSection> BuildSection(int32_t Kind, int32_t Width, int32_t Height,
                                                 const TColorArray& Palette, TTakes Takes);
    // The same for any palette, with Setup(action) run just before Init.
    template <class TAction, class TSetup>
    std::unique_ptr<TActionSection> BuildWith(int32_t Kind, int32_t Width, int32_t Height,
                                              const TColorArray& Palette, TTakes Takes, TSetup Setup);
};

// ------------------------------------------------ picture and stream effects

// A slideshow: each picture comes in over the one before by a transition,
// FLength frames per picture, the last of them showing it whole.
class TPicAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    // Transition entry; 0 draws a transition at random for every picture.
    int32_t FKind = 0;
    int32_t FFrameCount = 0;
    std::unique_ptr<TBitmapEffect> FEffect;
    std::vector<std::string> FPictures;
    // The picture now loaded, -1 none.
    int32_t FCurrent = -1;

    void Init(int32_t Index);
    // The next frame 0 starts from black and loads the first picture again.
    void Reset();
    // Reads every picture as the show will, raising the reader's error for
    // the first that fails, so a commit can refuse before it changes frames;
    // all read, a picture that failed before is shown again, not passed over.
    void CheckPictures();
    int32_t FrameCount() override { return FFrameCount; }
    // A picture that cannot be read raises once; the show then goes on with
    // the picture before it and never tries the file again.
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    std::set<int32_t> FUnreadable;
};

class TBlockStream;
class TScopedStream;
class TFrameDataReader;

// One clip of the clip library stretched over the area. Frames are read in
// order: frame 0 starts the clip again, any other frame shows the next one.
class TStreamZEZuzuda : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    ~TStreamZEZuzuda() override;
    TBlockStream* FClipStore = nullptr;
    std::unique_ptr<TScopedStream> FBlock;
    std::unique_ptr<TFrameDataReader> FReader;

    void Init(int32_t BlockIndex);
    int32_t FrameCount() override;
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

// ------------------------------------------------------ simulated effects

// A picture stamped, centred, at the positions the effect editor computed
// for each frame; single white pixels without a picture.
class TParticleAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    std::string FParticleFile;
    int32_t FParticleWidth = 0;
    int32_t FParticleHeight = 0;
    std::unique_ptr<TBitmap32> FParticle;
    std::vector<std::vector<TSmallPoint>> FPointLists;

    void SetPoints(const std::vector<std::vector<TSmallPoint>>& Lists) { FPointLists = Lists; }
    // A missing file leaves no picture; one that cannot be decoded raises.
    void SetParticle(const std::string& FileName, int32_t Width, int32_t Height);
    void Init(int32_t) {}
    int32_t FrameCount() override { return FLength; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

struct TRandpos {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Index = 0;
    int32_t Limit = 0;
};

// Points of palette colours at random places: kind 0 scatters FCount of them
// afresh every FInterval frames, kind 1 lets each point run once through the
// palette and reappear elsewhere FInterval frames after it went.
class TRandAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FNextColor = 0;
    std::vector<TPoint> FPoints;
    TBitmap32 FShapeMask;
    std::vector<TRandpos> FRandPoints;
    std::vector<int32_t> FDelays;
    int32_t FPointWidth = 1;
    int32_t FPointHeight = 1;
    int32_t FCount = 0;
    int32_t FInterval = 0;
    // 0 square, 1 circle, 2 and 3 a ball.
    int32_t FShape = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FLength; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    void DrawPoint(int32_t X, int32_t Y, TColor C);
    TPoint FreeCell();
    // Live points per canvas cell, so a free cell is found in one look.
    std::vector<int32_t> FHeld;
};

// Drops fall into water that rises from the bottom of the area; each row
// fills when the ripples of landed drops have met across it.
class TWaterDripAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;

    struct TSpan {
        int32_t X1, X2;
    };
    // A drop lives in frames From .. Until - 1, one row nearer the water
    // each frame; its row (in the upturned frame the simulation runs on) is
    // Start - (frame - From).
    struct TDrop {
        int32_t X, From, Until, Start;
    };

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

    // The surface spans of frame N, its water level and the drops in it.
    std::vector<TSpan> Spans(int32_t N) const;
    int32_t Level(int32_t N) const { return FLevels[size_t(N)]; }
    std::vector<TPoint> Drops(int32_t N) const;

private:
    std::vector<int32_t> FLevels;
    std::vector<TSpan> FSpanPool;
    std::vector<uint32_t> FSpanStart;  // frame N's spans: FSpanPool[FSpanStart[N] .. FSpanStart[N + 1])
    std::vector<TDrop> FDropLog;       // by From
    int32_t FLongestDrop = 0;
};

// Bricks slide in lane by lane and stack into a wall: from the right
// towards the left edge (kinds 0, 1 mirrored) or from the bottom towards the
// top (kinds 2, 3 mirrored).
class TToyBrickAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;
    // BrickWidth, BrickHeight, Lanes, StartDelay, Bounce, SpawnInterval.
    std::array<int32_t, 6> FBricks{};

    // A brick in a frame: Pos is its leading coordinate along the way it
    // moves, Target where it comes to rest, Bounce the pixels still to go
    // back (-1 before it has bounced).
    struct TToyBrick {
        int32_t Lane = 0;
        int32_t Pos = 0;
        int32_t Target = 0;
        int32_t Bounce = -1;
    };

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

    // The bricks of frame N (lane and place), as the simulation left them.
    std::vector<TToyBrick> Bricks(int32_t N) const;

private:
    // Where a brick is: from frame From on at Pos + Slope x (frame - From),
    // until the next piece.
    struct TPiece {
        int32_t From, Pos, Slope;
    };
    struct TTrack {
        int32_t Lane = 0;
        int32_t Spawn = 0;
        // The frame it left the list (Leaves), or the frame from which it
        // stays where it is; the frame count for one still moving at the end.
        int32_t Until = 0;
        bool Leaves = false;
        uint32_t FirstPiece = 0, PieceCount = 0;
    };
    int32_t PosAt(const TTrack& T, int32_t N) const;
    void DrawBrick(TBitmap32& Target, int32_t Lane, int32_t Pos, TColor32 C) const;

    std::vector<TTrack> FTracks;  // by spawn
    std::vector<TPiece> FPieces;
    int32_t FLongestFlight = 0;
    // Per area pixel, the first frame a brick at rest covers it (INT32_MAX
    // for none), in the simulation's own orientation.
    std::vector<int32_t> FSettled;
    bool FTurned = false;
};

// ---------------------------------------------------------- moving effects

// Palette colours slide in from one edge (kinds 0..3) or as diagonal bands
// (4..7) over the picture under them, which scrolls along until the colours
// cover it.
class TMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;
    int32_t FBgFrames = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    TColourLine FLine;
    TStripShape FShape;
    std::unique_ptr<TBitmap32> FWork;
};

// A run of palette colours that starts at one edge and reaches each further
// column (row) Step frames later. Kinds 4..7 stay black.
class TColorMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    TColourLine FLine;
    // The width of the lookup table the colours are read from: a frame
    // past it reads nothing.
    int64_t FTableWidth = 0;
    std::vector<TColor32> FRow;
};

// Move on one half of the canvas, mirrored onto the other.
class TDuiChengMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    TColourLine FLine;
    TStripShape FShape;
    std::unique_ptr<TBitmap32> FWork;
    TBitmap32 FHalf;
};

// Neighbouring rows (kind 0) or columns (kind 1) run in opposite directions.
class TJiaoCuoAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    TColourLine FLine;
    TStripShape FShape;
    TStripShape FBackShape;
    std::unique_ptr<TBitmap32> FWork;
};

// Chevrons of colour bands: kind = shape x 4 + direction; shape 1 follows
// the chevron with its mirror image, shape 2 lets two halves meet.
class TVMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FFrameCount = 0;
    int32_t FBgFrames = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    void DrawVStrip(const TStripShape& Shape, const TRect& Clip, int64_t P, int32_t Dir);

    TColourLine FLine;
    TStripShape FShape;
    TStripShape FMirrored;
    std::unique_ptr<TBitmap32> FWork;
};

// Each palette colour in turn wipes over the one before, from an edge or a
// corner.
class TFillMoveAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    int32_t FStepsPerColour = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override;
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
    // The rectangles colour c fills at sub-step R (one for kinds 0..3, one
    // per canvas row for 4..7).
    std::vector<TRect> FillMoveRect(int32_t R, int32_t Kind) const;
};

// The background scrolls of the moving effects, on the whole work copy.
void ScrollBackground(TBitmap32& Bitmap, int32_t N, int32_t Kind);
void ScrollHalves(TBitmap32& Bitmap, int32_t N, int32_t Kind);
void ScrollStripes(TBitmap32& Bitmap, int32_t N, int32_t Kind);
void ScrollVMove(TBitmap32& Bitmap, int32_t N, int32_t Kind);

// ------------------------------------------------ ring and rotation effects

// Rings of canvas pixels, each in the order its builder lists them.
using TRingList = std::vector<std::vector<TPoint>>;

// One-pixel circles about the centre of Rect (right and bottom excluded),
// innermost first, each the difference of two neighbouring discs.
void BuildCircleRings(TRingList& Rings, const TRect& Rect);
// Diamonds in Rect (right and bottom included), the four corners first.
void BuildDiamondRings(TRingList& Rings, const TRect& Rect);
// Rectangles in Rect (right and bottom included), the border first.
void BuildRectRings(TRingList& Rings, const TRect& Rect);
// The rings of ring kind 0..5 on a W x H canvas, in the order the colours
// reach them (empty for other kinds).
TRingList BuildKindRings(int32_t Kind, int32_t W, int32_t H);

// Palette colours travel through concentric circles (kinds 0, 1), diamonds
// (2, 3) or rectangles (4, 5), outwards for even kinds and inwards for odd
// ones; the picture under them flows along the rings ahead of the colours.
class TFangGuangAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    TRingList FRings;
    std::unique_ptr<TBitmap32> FWork;
    int32_t FBgFrames = 0;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return FLength; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

    // Colour c reaches ring 0 at Offset c and moves one ring per unit.
    void PaintRings(TBitmap32& Canvas, int64_t Offset);
    void RingBackgroundStep(TBitmap32& Work, int32_t Step);
    TColor32 RingColour(int64_t I) const;

private:
    // The ring of every canvas pixel (-1: none), so a frame paints in one
    // pass over the canvas instead of following the rings' scattered points.
    std::vector<int32_t> FRingOf;
    std::vector<TColor32> FRingColours;
    // How many places the colours run before the last one stays.
    int64_t FColourCount = 0;
};

// The palette turned about the centre as a spiral (kinds 0, 1) or as
// sectors (2, 3; kind 3 turns the other way), one place per frame.
class TXuanZhuanAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    std::vector<TColor32> FColors;
    // 16.16 palette positions of the canvas pixels; fixed after Init.
    std::vector<int32_t> FMap;

    void Init(int32_t Kind);
    int32_t FrameCount() override { return CeilDiv(FLength, FStep); }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    // The map as the few distinct (colour, weight) pairs it holds: a frame
    // mixes each pair once and then only looks colours up per pixel.
    struct TMix {
        uint32_t Index;
        uint32_t Weight;
    };
    std::vector<TMix> FMixes;
    std::vector<uint32_t> FMixOf;
    std::vector<TColor32> FMixColours;
};

// The bars of a level-meter effect, kept as lengths: per frame and bar
// animation one length, drawn into pixels only when a frame is asked for.
// Animations 0 .. Positions - 1 are the first pass over the bar positions,
// the rest the second pass over positions 1 .. Positions - 1, drawn over the
// first.
struct TYingfuBars {
    int32_t Kind = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BarWidth = 1;
    int32_t Positions = 0;
    int32_t Frames = 0;
    std::vector<TColor32> Colours;
    std::vector<uint16_t> Lengths;

    int32_t Animations() const { return Positions > 0 ? 2 * Positions - 1 : 0; }
    // Frame Index onto an opaque Width x Height canvas, black where no bar is.
    void DrawFrame(TBitmap32& Canvas, int32_t Index) const;
};

// Bars of palette colours rise from one edge to random heights and fall
// back: kinds 0, 1 horizontal bars growing from the right and left edges,
// kinds 2, 3 vertical bars growing upwards and downwards.
class THYYingfu : public TObject {
public:
    // Rows (kinds 0, 1) or columns (2, 3) per bar; below 1 counts as 1.
    int32_t BarWidth = 1;

    // False when Frames of W x H (and the 50 frames the bars run before the
    // first) would reach 2040109466 bytes: such an effect has no frames.
    static bool Fits(int32_t W, int32_t H, int32_t Frames);
    // The bar lengths of Frames frames, drawing the heights from RandState,
    // which goes on from bar to bar; no frames when they do not fit.
    TYingfuBars Bars(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette, int32_t Frames,
                     int32_t& RandState) const;
    // The frames themselves, of Rect's size; empty when they do not fit.
    std::unique_ptr<TSection> Build(int32_t Kind, const TRect& Rect, const TColorArray& Palette, int32_t Frames,
                                    int32_t& RandState) const;
};

class TYingfuAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    int32_t FKind = 0;
    TYingfuBars FBars;

    // Bar heights come from the action's random seed.
    void Init(int32_t Kind);
    int32_t FrameCount() override { return FBars.Frames; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

// The whole canvas in one palette colour per frame (plain) or per Step
// frames (hold).
class TJianBianAction : public TCustomAction {
public:
    TJianBianAction(int32_t AWidth, int32_t AHeight);
    bool FHold = false;
    int32_t FHoldFrames = 1;

    // Hold mode: each colour for HoldFrames frames (at least 1).
    void SetHold(int32_t HoldFrames);
    int32_t FrameCount() override;
    void RenderFrame(TBitmap32& Target, int32_t Index) override;
};

// --------------------------------------------------------------- text effect

// The settings of scrolling text, as the effect-text tool edits them.
struct TFontData {
    int32_t Size = 12;
    TColor32 Color = 0xFFFF0000;
    // Pixels added across the direction of travel to the centred position.
    int32_t Offset = 0;
    // 0 left, 1 right, 2 up, 3 down.
    int32_t Direction = 0;
    // Every line's characters in reverse order.
    bool Reverse = false;
    // 0 normal, 1 bold, 2 italic, 3 bold italic.
    int32_t Style = 0;
    // Pixels moved per move, at least 1.
    int32_t Step = 1;
    // Character width in percent; 0 means 100.
    int32_t Scale = 0;
    // Extra pixels between characters.
    int32_t Spacing = 0;
    // Frames per position, at least 1.
    int32_t Hold = 1;
    std::string FontName = "黑体";
    std::vector<std::string> Lines{"welcome"};
    // Colour pattern painted into the letters: 0 none, 1..4 left, right,
    // up, down, 5..8 up-left, up-right, down-right, down-left.
    int32_t ColorMode = 0;
};

// Lines of text scrolled across the canvas horizontally (lines stacked) or
// vertically (each line a column), optionally coloured by a moving pattern.
class TFontAction : public TCustomAction {
public:
    TFontAction(int32_t AWidth, int32_t AHeight);

    std::vector<TColor32> FColors;
    // The rendered text, drawn at its place in every frame.
    std::unique_ptr<TBitmap32> FTextBitmap;
    int32_t FFrameCount = 0;
    int32_t FStartX = 0;
    int32_t FStartY = 0;
    int32_t FMoveStep = 1;
    int32_t FHoldFrames = 1;
    int32_t FSize = 12;
    TColor32 FColor = 0xFFFF0000;
    std::string FFontName = "黑体";
    int32_t FStyle = 0;
    int32_t FDirection = 0;
    bool FReverse = false;
    int32_t FOffset = 0;
    int32_t FScale = 100;
    int32_t FSpacing = 0;
    std::vector<std::string> FLines{"welcome"};
    int32_t FColorMode = 0;
    // The characters' shapes; the FreeType mono raster unless set before Init.
    std::shared_ptr<TTextRaster> FRaster;

    void Init();
    int32_t FrameCount() override { return FFrameCount; }
    void RenderFrame(TBitmap32& Target, int32_t Index) override;

private:
    void LayoutHorizontal(const std::vector<std::u32string>& Lines);
    void LayoutVertical(const std::vector<std::u32string>& Lines);
    int32_t Scaled(int32_t Width) const;
};

// ------------------------------------------------- precomputed effect workers

// The workers of the older effect front end. Each build returns a new section
// of ready frames of the requested size; several start from a base frame
// (black without one) and paint over it, so that what a band leaves behind
// stays visible.

// Palette bands sliding over a canvas that keeps what they leave behind.
class THYMove : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                    const TFrameData* Base);

private:
    TBitmap32 FCanvas;
};

// Move on half the grid mirrored onto the other half (kinds 0..3), or
// diagonal bands with their half-turned images (4, 5).
class THYDuiCheng : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                    const TFrameData* Base);
    TRingList FRings;

private:
    THYMove FMove;
};

class THYJiaoCuo : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                    const TFrameData* Base);
};

class THYVMove : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                    const TFrameData* Base);
};

class THYFangGuang : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                    const TFrameData* Base);
};

// The palette turned through a spiral (kinds 0, 1) or through sectors about
// the centre (2, 3; kind 2 turns the other way).
class ZOZIdodEreva : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette, int32_t Frames);
    // The palette group of every pixel, row by row.
    static std::vector<int32_t> Groups(int32_t Kind, int32_t W, int32_t H, int32_t Count);
};

// Fades of the base picture (kind 0 towards white, kind 1 out to black) or
// the palette's colours one frame each (kind 5).
class THYJianBian : public TObject {
public:
    std::unique_ptr<TSection> Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette, int32_t Frames,
                                    const TFrameData* Base);
};

class TZEZuzuda : public TObject {
public:
    TZEZuzuda();
    ~TZEZuzuda() override;

    std::unique_ptr<THYYingfu> FYingfu;
    std::unique_ptr<THYMove> FMove;
    std::unique_ptr<THYDuiCheng> FDuiCheng;
    std::unique_ptr<ZOZIdodEreva> FXuanZhuan;
    std::unique_ptr<THYJiaoCuo> FJiaoCuo;
    std::unique_ptr<THYVMove> FVMove;
    std::unique_ptr<THYFangGuang> FFangGuang;
    std::unique_ptr<THYJianBian> FJianBian;
    // The frame new frames start from (the scene's last), or null; not owned.
    TFrameData* FBaseFrame = nullptr;

    std::unique_ptr<TSection> MoveFrames(int32_t SubType, int32_t Width, const TColorArray& Palette, int32_t Height);
    std::unique_ptr<TSection> DuiChengFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                             int32_t Height);
    std::unique_ptr<TSection> JiaoCuoFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                            int32_t Height);
    std::unique_ptr<TSection> VMoveFrames(int32_t SubType, int32_t Width, const TColorArray& Palette, int32_t Height);
    std::unique_ptr<TSection> FangGuangFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                              int32_t Height);
    std::unique_ptr<TSection> XuanZhuanFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                              int32_t Frames, int32_t Height);
    std::unique_ptr<TSection> JianBianFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                             int32_t Frames, int32_t Height);
    std::unique_ptr<TSection> YingfuFrames(int32_t SubType, const TRect& Rect, const TColorArray& Palette,
                                           int32_t Frames);

    // Copies of Source's frames added to Dest in order.
    static void AppendFrames(TSection& Dest, TSection& Source);

    // The bar heights' random state: seeded from the clock, set for a
    // repeatable run.
    int32_t FRandState = 0;
};

}  // namespace glimora
