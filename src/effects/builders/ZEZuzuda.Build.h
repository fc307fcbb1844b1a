// The steps every section builder of TZEZuzudaEX shares, for the source
// files that hold the builders.
#pragma once

#include "effects/builders/ZEZuzuda.h"

namespace glimora {

template <class TAction>
std::unique_ptr<TAction> TZEZuzudaEX::NewAction(int32_t Width, int32_t Height, const TColorArray& Palette,
                                                TTakes Takes)
{
    auto a = std::make_unique<TAction>(Width, Height);
    a->FPalette = Palette;
    if (Takes.Length)
        a->FLength = Length;
    if (Takes.UseLength)
        a->FUseLength = UseLength;
    if (Takes.Background)
        a->FBackground = Background;
    a->SetArea(Area);
    if (Takes.Repeat)
        a->SetRepeat(RepeatY, RepeatX, Step);
    return a;
}

template <class TAction, class TSetup>
std::unique_ptr<TActionSection> TZEZuzudaEX::BuildWith(int32_t Kind, int32_t Width, int32_t Height,
                                                       const TColorArray& Palette, TTakes Takes, TSetup Setup)
{
    auto a = NewAction<TAction>(Width, Height, Palette, Takes);
    // Effects built without repeats keep one tile and step 1.
    if (!Takes.Repeat)
        a->FStep = 1;
    Setup(*a);
    a->Init(Kind);
    return Finish(std::move(a), Width, Height);
}

// Palette effects divide by the palette's length: without colours there is
// no section, as the frame generator holds too.
template <class TAction>
std::unique_ptr<TActionSection> TZEZuzudaEX::BuildSection(int32_t Kind, int32_t Width, int32_t Height,
                                                          const TColorArray& Palette, TTakes Takes)
{
    if (Palette.empty())
        return nullptr;
    return BuildWith<TAction>(Kind, Width, Height, Palette, Takes, [](TAction&) {});
}

}  // namespace glimora
