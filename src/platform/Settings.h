// The program's settings: sections [Main] and [Language] of "Glimora.ini" in
// the per-user folder, one getter and (where needed) one setter per key. Every
// getter reads the file when called and every setter writes its key at once;
// callers read a key once per operation. The host makes the one object of the
// run and installs it; before that, and without it, every getter gives its
// key's default and the setters write nothing. A write the system refuses is
// not reported: the key keeps its old value.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/IniFiles.h"

namespace glimora {

// The ranges the settings dialog's spin boxes allow; the getters clamp the
// file's numbers into them.
inline constexpr int32_t MinImgeScale = 1;
inline constexpr int32_t MaxImgeScale = 16;
inline constexpr int32_t MinLayerCount = 3;
inline constexpr int32_t MaxLayerCount = 16;

class TSettings {
public:
    // No file: the defaults, with the language index 0.
    TSettings() = default;
    // Opens the file whether or not it exists (the first write makes it) and
    // takes the cached flags from it.
    explicit TSettings(const std::string& FileName);

    // "Glimora.ini" in the private per-user folder; empty (read as empty,
    // written nowhere) without one.
    static std::string DefaultFileName();

    // The file itself, for the dialogs that keep sections of their own in it;
    // nullptr without a file.
    TIniFile* IniFile() const { return FIniFile.get(); }

    // [Main]. Every number read is brought into the range its dialog or menu
    // writes: ImgeScale and LayerCount as above, RGBChannel 0-7, Level and
    // Image 0-1, HVScale any positive number (else 1).
    bool GetDataBuckFileBit(int32_t N);
    float GetHVScale() const;
    int32_t GetImgeScale() const;
    int32_t GetLayerCount() const;
    uint8_t GetRGBChannel() const;
    bool GetSculptAlign() const;
    // [Language]
    int32_t GetLanguageID() const;
    bool GetMaxCounted() const;
    bool GetBigFile() const;
    bool GetEqualCircle() const;
    int32_t GetLevel() const;
    bool GetSculptJM() const;
    bool GetShowVantle() const;
    int32_t GetImage() const;

    // Sets or clears bit N and keeps the others, also against another thread
    // or another settings object changing a bit at the same time.
    void SetDataBuckFileBit(int32_t N, bool Value);
    // Not a positive number: refused (a scale of 0 would collapse every drawing).
    void SetHVScale(float Value);
    void SetImgeScale(int32_t Value);
    void SetLayerCount(int32_t Value);
    void SetRGBChannel(uint8_t Value);
    // Writes not FAlignOff; the caller sets FAlignOff first.
    void SetSculptAlign();
    // Only -1 and the language indexes 0 to 2 are stored.
    void SetLanguageID(int32_t Value);
    void SetMaxCounted(bool Value);
    void SetBigFile(bool Value);
    void SetShowVantle(bool Value);  // also FShowVantle
    void UpdateIniFile();

    // The last DataBuckFile value read or written.
    std::atomic<int32_t> FDataBuckBits{0};
    // Cached negation of SculptAlign: the layout editor and the DXF import
    // read it, the settings dialog changes it.
    bool FAlignOff = false;
    // Cached ShowVantle: True while the host is the simple-edition window.
    bool FShowVantle = false;

private:
    std::unique_ptr<TIniFile> FIniFile;
};

// The installed settings, or a file-less object that gives the defaults. The
// host keeps ownership of what it installs and installs nullptr before freeing it.
TSettings& Settings();
void SetSettings(TSettings* Value);

// Shortest decimal text that reads back as the same Single, always with ".".
std::string SingleToStr(float Value);

}  // namespace glimora
