#include "platform/Settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "platform/SysUtils.h"

namespace glimora {

namespace {

const char* const SMain = "Main";
const char* const SLanguage = "Language";

// DataBuckFile is changed bit by bit from the window thread and the backup
// worker, possibly through different objects: each change reads, sets and
// writes under this lock, so no change undoes another.
std::mutex& BuckBitsLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<TSettings*> Installed{nullptr};

// A settings write that the system refuses is not reported: the setting just
// keeps its old value, and the backup worker that writes too never dies of it.
template <class Write>
void Quietly(Write write)
{
    try {
        write();
    } catch (const EIniFileException&) {
    }
}

// A number in the file is brought into the range its dialog or menu can
// write, as a hand-edited or damaged file may hold anything and the readers
// size pictures and tabs by it.
int32_t ReadClamped(const std::unique_ptr<TIniFile>& File, const char* Section, const char* Key, int64_t Default,
                    int64_t Min, int64_t Max)
{
    return int32_t(File ? std::clamp(File->ReadInteger(Section, Key, Default), Min, Max) : Default);
}

}  // namespace

std::string SingleToStr(float Value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, Value);
    return std::string(buf, r.ptr);
}

TSettings::TSettings(const std::string& FileName) : FIniFile(std::make_unique<TIniFile>(FileName))
{
    FShowVantle = GetShowVantle();
    FAlignOff = !GetSculptAlign();
}

std::string TSettings::DefaultFileName() { return PrivateUserFile(std::string(SProductName) + ".ini"); }

bool TSettings::GetDataBuckFileBit(int32_t N)
{
    if (!FIniFile)
        return false;
    int32_t bits = int32_t(FIniFile->ReadInteger(SMain, "DataBuckFile", 0));
    FDataBuckBits = bits;
    return N >= 0 && N < 32 && (uint32_t(bits) >> N & 1) != 0;
}

float TSettings::GetHVScale() const
{
    if (!FIniFile)
        return 1.0f;
    float v = float(FIniFile->ReadFloat(SMain, "HVScale", 1.0));
    // A scale of 0 or below would collapse every imported drawing.
    return std::isfinite(v) && v > 0 ? v : 1.0f;
}

int32_t TSettings::GetImgeScale() const
{
    return ReadClamped(FIniFile, SMain, "ImgeScale", 10, MinImgeScale, MaxImgeScale);
}

int32_t TSettings::GetLayerCount() const
{
    return ReadClamped(FIniFile, SMain, "LayerCount", 3, MinLayerCount, MaxLayerCount);
}

uint8_t TSettings::GetRGBChannel() const { return uint8_t(ReadClamped(FIniFile, SMain, "RGBChannel", 7, 0, 7)); }

bool TSettings::GetSculptAlign() const { return FIniFile ? FIniFile->ReadBool(SMain, "SculptAlign", true) : true; }

int32_t TSettings::GetLanguageID() const
{
    if (!FIniFile)
        return 0;
    int64_t id = FIniFile->ReadInteger(SLanguage, "ID", 1);
    return id >= -1 && id <= 2 ? int32_t(id) : 1;
}

bool TSettings::GetMaxCounted() const { return FIniFile ? FIniFile->ReadBool(SLanguage, "MaxCounted", true) : true; }

bool TSettings::GetBigFile() const { return FIniFile ? FIniFile->ReadBool(SLanguage, "BigFile", false) : false; }

bool TSettings::GetEqualCircle() const { return FIniFile ? FIniFile->ReadBool(SLanguage, "EqualCircle", false) : false; }

int32_t TSettings::GetLevel() const { return ReadClamped(FIniFile, SLanguage, "Level", 0, 0, 1); }

bool TSettings::GetSculptJM() const { return FIniFile ? FIniFile->ReadBool(SLanguage, "SculptJM", false) : false; }

bool TSettings::GetShowVantle() const { return FIniFile ? FIniFile->ReadBool(SLanguage, "ShowVantle", false) : false; }

int32_t TSettings::GetImage() const { return ReadClamped(FIniFile, SLanguage, "Image", 0, 0, 1); }

void TSettings::SetDataBuckFileBit(int32_t N, bool Value)
{
    if (!FIniFile || N < 0 || N >= 32)
        return;
    std::lock_guard guard(BuckBitsLock());
    uint32_t bits = uint32_t(FIniFile->ReadInteger(SMain, "DataBuckFile", 0));
    bits = Value ? bits | (1u << N) : bits & ~(1u << N);
    FDataBuckBits = int32_t(bits);
    Quietly([&] { FIniFile->WriteInteger(SMain, "DataBuckFile", int32_t(bits)); });
}

void TSettings::SetHVScale(float Value)
{
    if (FIniFile && std::isfinite(Value) && Value > 0)
        Quietly([&] { FIniFile->WriteString(SMain, "HVScale", SingleToStr(Value)); });
}

void TSettings::SetImgeScale(int32_t Value)
{
    if (FIniFile)
        Quietly([&] { FIniFile->WriteString(SMain, "ImgeScale", SingleToStr(float(Value))); });
}

void TSettings::SetLayerCount(int32_t Value)
{
    if (FIniFile)
        Quietly([&] { FIniFile->WriteInteger(SMain, "LayerCount", Value); });
}

void TSettings::SetRGBChannel(uint8_t Value)
{
    if (FIniFile)
        Quietly([&] { FIniFile->WriteInteger(SMain, "RGBChannel", Value); });
}

void TSettings::SetSculptAlign()
{
    if (FIniFile)
        Quietly([&] { FIniFile->WriteBool(SMain, "SculptAlign", !FAlignOff); });
}

void TSettings::SetLanguageID(int32_t Value)
{
    if (FIniFile && Value >= -1 && Value <= 2)
        Quietly([&] { FIniFile->WriteInteger(SLanguage, "ID", Value); });
}

void TSettings::SetMaxCounted(bool Value)
{
    if (FIniFile)
        Quietly([&] { FIniFile->WriteBool(SLanguage, "MaxCounted", Value); });
}

void TSettings::SetBigFile(bool Value)
{
    if (FIniFile)
        Quietly([&] { FIniFile->WriteBool(SLanguage, "BigFile", Value); });
}

void TSettings::SetShowVantle(bool Value)
{
    FShowVantle = Value;
    if (FIniFile)
        Quietly([&] { FIniFile->WriteBool(SLanguage, "ShowVantle", Value); });
}

void TSettings::UpdateIniFile()
{
    if (FIniFile)
        FIniFile->UpdateFile();
}

TSettings& Settings()
{
    static TSettings defaults;
    TSettings* s = Installed.load(std::memory_order_acquire);
    return s ? *s : defaults;
}

void SetSettings(TSettings* Value) { Installed.store(Value, std::memory_order_release); }

}  // namespace glimora
