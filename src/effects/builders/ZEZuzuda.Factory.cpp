/*
 * Maps an effect type code to the member function that builds its action section, and holds those
 * builders for the palette and moving effects. FillFrom must copy the editor's parameters into the
 * builder's fields first, because the builders read those fields. Each builder then goes through
 * BuildSection or NewAction, which copy the fields its TTakes flags select, run the action's Init
 * with the sub type where BuildWith is used, and wrap the action in a TActionSection via Finish.
 * An empty palette yields nullptr, as does a type code with no table row or a JianBian sub type
 * other than 1 or 2.
 */
#include "effects/builders/ZEZuzuda.Build.h"

namespace glimora {

namespace {

using TSectionBuilder = std::unique_ptr<TActionSection> (TZEZuzudaEX::*)(int32_t SubType, int32_t Width,
                                                                         int32_t Height, const TColorArray& Palette);

// One table row: a type code and the builder called with the sub type, size and palette.
struct TEffectType {
    int32_t Code;
    TSectionBuilder Build;
};

// Every effect type the effect editor can ask for, by type code. Codes
// without a row (2 and 14 among them) build nothing.
constexpr TEffectType kEffectTypes[] = {
    {10, &TZEZuzudaEX::CreatePicSection},         {11, &TZEZuzudaEX::CreateRandSection},
    {12, &TZEZuzudaEX::CreateParticleSection},    {13, &TZEZuzudaEX::CreateStreamSection},
    {15, &TZEZuzudaEX::CreateWaterDripSection},   {16, &TZEZuzudaEX::CreateToyBrickSection},
    {0, &TZEZuzudaEX::CreateMoveSection},         {5, &TZEZuzudaEX::CreateColorMoveSection},
    {6, &TZEZuzudaEX::CreateDuiChengMoveSection}, {7, &TZEZuzudaEX::CreateJiaoCuoSection},
    {9, &TZEZuzudaEX::CreateVMoveSection},
    {1, &TZEZuzudaEX::CreateJianBianBySubType},   {3, &TZEZuzudaEX::CreateFangGuangSection},
    {4, &TZEZuzudaEX::CreateXuanZhuanSection},    {8, &TZEZuzudaEX::CreateYingfuSection},
};

}  // namespace

// Must run before CreateSection, since every builder reads these fields rather than the
// parameters.
void TZEZuzudaEX::FillFrom(const TActionParams& Params)
{
    RepeatY = Params.RepeatY;
    RepeatX = Params.RepeatX;
    Step = Params.Step;
    Shape = Params.Shape;
    Interval = Params.Interval;
    Pictures = Params.Pictures;
    // Stores the address of Params.Points rather than a copy, so Params must outlive every build
    // that reads Points.
    Points = &Params.Points;
    ParticleFile = Params.ParticleFile;
    ParticleWidth = Params.ParticleWidth;
    ParticleHeight = Params.ParticleHeight;
    ClipStore = Params.ClipStore;
    Bricks = Params.Bricks;
    // The editor's frame count becomes Length, which NewAction hands on only to actions whose
    // TTakes has Length set.
    Length = Params.Frames;
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateSection(int32_t ActionType, int32_t SubType, int32_t Width,
                                                           int32_t Height, const TColorArray& Palette)
{
    // Linear search over the table; the first row with the code wins, and a code without a row
    // falls through to nullptr.
    for (const TEffectType& t : kEffectTypes)
        if (t.Code == ActionType)
            return (this->*t.Build)(SubType, Width, Height, Palette);
    return nullptr;
}

std::unique_ptr<TActionSection> TZEZuzudaEX::Finish(std::unique_ptr<TCustomAction> Action, int32_t Width,
                                                    int32_t Height)
{
    // The section takes ownership of the action and is sized to the same width and height the
    // action was made with.
    auto s = std::make_unique<TActionSection>();
    s->SetSize(Width, Height);
    s->SetAction(std::move(Action));
    return s;
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                               const TColorArray& Palette)
{
    // An empty TTakes leaves every flag at its default.
    return BuildSection<TMoveAction>(SubType, Width, Height, Palette, {});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateColorMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                    const TColorArray& Palette)
{
    // Background = false keeps the builder's background out of this action; the other flags stay
    // at their defaults.
    return BuildSection<TColorMoveAction>(SubType, Width, Height, Palette, {.Background = false});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateDuiChengMoveSection(int32_t SubType, int32_t Width,
                                                                       int32_t Height, const TColorArray& Palette)
{
    return BuildSection<TDuiChengMoveAction>(SubType, Width, Height, Palette, {});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateJiaoCuoSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                  const TColorArray& Palette)
{
    return BuildSection<TJiaoCuoAction>(SubType, Width, Height, Palette, {});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateVMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                const TColorArray& Palette)
{
    // The shape picks a group of four kinds: Shape 2 with SubType 1 gives kind 9, one of
    // TVMoveAction's half-canvas chevrons.
    return BuildSection<TVMoveAction>(Shape * 4 + SubType, Width, Height, Palette, {});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateFillMoveSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                   const TColorArray& Palette)
{
    // With Repeat off, BuildWith sets FStep to 1, and the action keeps its own Length, UseLength
    // and background.
    return BuildSection<TFillMoveAction>(SubType, Width, Height, Palette,
                                         {.Repeat = false, .Length = false, .UseLength = false, .Background = false});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateJianBianSection(bool Plain, int32_t Width, int32_t Height,
                                                                   const TColorArray& Palette)
{
    if (Palette.empty())
        return nullptr;
    // Built without BuildWith, so Init is not called here and BuildWith's FStep reset does not
    // apply.
    auto a = NewAction<TJianBianAction>(Width, Height, Palette, {.Background = false});
    // Only the non-plain gradient gets SetHold, with the builder's Step.
    if (!Plain)
        a->SetHold(Step);
    return Finish(std::move(a), Width, Height);
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateJianBianBySubType(int32_t SubType, int32_t Width, int32_t Height,
                                                                     const TColorArray& Palette)
{
    // Sub type 1 builds the gradient with SetHold, 2 the plain one; any other sub type gives no
    // section.
    if (SubType != 1 && SubType != 2)
        return nullptr;
    return CreateJianBianSection(SubType == 2, Width, Height, Palette);
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateFangGuangSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                    const TColorArray& Palette)
{
    return BuildSection<TFangGuangAction>(SubType, Width, Height, Palette, {.Background = false});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateXuanZhuanSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                    const TColorArray& Palette)
{
    // UseLength and Background are not copied, so the action keeps its own values.
    return BuildSection<TXuanZhuanAction>(SubType, Width, Height, Palette, {.UseLength = false, .Background = false});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateYingfuSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                 const TColorArray& Palette)
{
    return BuildSection<TYingfuAction>(SubType, Width, Height, Palette, {.UseLength = false, .Background = false});
}

}  // namespace glimora
