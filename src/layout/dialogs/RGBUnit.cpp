/*
 * Implements pin sets and the model of the pin settings window. TRGBPinData splits a pin text such
 * as R1G1B1X into tokens and turns each token into a byte of a pin map. It also keeps a library of
 * named pin texts in the settings file's RGB section: one key per name, plus a comma list of all
 * names under Name. TRGBModel holds everything the window shows as strings and flags, and its
 * handlers change those fields and the line model's pin sets. Until FormCreate sets FReady, a pin
 * box change does not rewrite the quick text.
 */
#include "layout/dialogs/RGBUnit.h"

#include <algorithm>

#include "layout/editor/LineModel.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

const char* const RGBSection = "RGB";
const char* const NameKey = "Name";

// These characters end the run before them and may start a token. Only m is listed in lower case,
// so other lower-case letters count as part of a run.
bool IsBoundary(char C)
{
    switch (C) {
    case ' ':
    case 'B':
    case 'G':
    case 'M':
    case 'R':
    case 'W':
    case 'X':
    case 'Y':
    case 'm': return true;
    default: return false;
    }
}

}  // namespace

// ------------------------------------------------------------ TRGBPinData

TRGBPinData::TRGBPinData()
    : FChannelCodes{{"R", 1}, {"G", 2}, {"B", 3}, {"W", 4}, {"Y", 5}, {"M", 254}}
{
}

bool TRGBPinData::NameFitsLibrary(const std::string& Name)
{
    // SameText makes "name" as unusable as "Name". " Red" fails the Trim test, and "A,B" fails the
    // character test below.
    if (Name.empty() || SameText(Name, NameKey) || Trim(Name) != Name)
        return false;
    return Name.find_first_of(",=[];\r\n") == std::string::npos;
}

int32_t TRGBPinData::IndexOfName(const std::string& Name) const
{
    // Case-insensitive lookup; the first match wins.
    for (size_t i = 0; i < FNames.size(); ++i)
        if (SameText(FNames[i], Name))
            return int32_t(i);
    return -1;
}

void TRGBPinData::LoadPinSets()
{
    if (FSettingsFile == nullptr)
        return;
    const std::string value = FSettingsFile->ReadString(RGBSection, NameKey, "");
    // An absent or empty Name entry leaves FNames as it was.
    if (value.empty())
        return;
    FNames.clear();
    size_t start = 0;
    // The test is <= so that a value ending in a comma runs once more with an empty piece, which
    // is skipped. "A,B," gives A and B.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        std::string piece = value.substr(start, end - start);
        // Only leading spaces are cut, so a piece with trailing spaces then fails NameFitsLibrary.
        piece.erase(0, std::min(piece.find_first_not_of(' '), piece.size()));
        // A name another program put there that the library cannot hold is
        // left in the file but not taken: deleting it would wipe the list.
        if (!piece.empty() && NameFitsLibrary(piece))
            FNames.push_back(piece);
        start = end + 1;
    }
}

bool TRGBPinData::AddPinText(const std::string& Name, const std::string& PinText)
{
    if (FSettingsFile == nullptr)
        return false;
    if (!NameFitsLibrary(Name))
        return false;
    // A known name has only its pin text rewritten. The Name list stays as it was, and FNames
    // keeps the spelling it already had.
    if (IndexOfName(Name) >= 0) {
        FSettingsFile->WriteString(RGBSection, Name, PinText);
        return true;
    }
    // A new name is added at the end, and its pin text is written before the list that names it.
    FNames.push_back(Name);
    FSettingsFile->WriteString(RGBSection, Name, PinText);
    FSettingsFile->WriteString(RGBSection, NameKey, JoinNames());
    return true;
}

void TRGBPinData::DeletePinText(const std::string& Name)
{
    if (FSettingsFile == nullptr)
        return;
    const int32_t i = IndexOfName(Name);
    if (i < 0)
        return;
    // The name leaves the list before its key is deleted.
    FNames.erase(FNames.begin() + i);
    FSettingsFile->WriteString(RGBSection, NameKey, JoinNames());
    FSettingsFile->DeleteKey(RGBSection, Name);
}

// Each name is followed by a comma, so A and B give "A,B,"; LoadPinSets skips the empty piece
// after the last comma.
std::string TRGBPinData::JoinNames() const
{
    std::string s;
    for (const std::string& n : FNames)
        s += n + ",";
    return s;
}

// A boundary letter is held in pending. A following run of other characters is appended to it as
// one token, while X and M become tokens of their own. "R1G1B1X" gives R1, G1, B1, X. A letter
// followed by another letter is replaced by it, so "RG1" gives only G1. A run with no letter
// before it adds nothing.
std::vector<std::string> TRGBPinData::SplitPinText(const std::string& Text)
{
    std::vector<std::string> tokens;
    std::string pending;
    size_t p = 0;
    while (p < Text.size()) {
        size_t q = p;
        while (q < Text.size() && !IsBoundary(Text[q]))
            ++q;
        if (q > p) {
            if (!pending.empty())
                tokens.push_back(pending + Text.substr(p, q - p));
            pending.clear();
            p = q;
            continue;
        }
        const char c = Text[p];
        if (c == 'X' || c == 'M') {
            tokens.emplace_back(1, c);
            pending.clear();
        } else {
            pending.assign(1, c);
        }
        ++p;
    }
    return tokens;
}

int32_t TRGBPinData::ChannelCode(const std::string& Token) const
{
    // Single-letter tokens such as X and M have code 0, and so does any first letter not in
    // FChannelCodes.
    if (Token.size() < 2)
        return 0;
    auto it = FChannelCodes.find(Token.substr(0, 1));
    return it == FChannelCodes.end() ? 0 : it->second;
}

std::vector<uint8_t> TRGBPinData::PinTextToMap(const std::string& Text) const
{
    // k is the number of channels per lamp: 3, or 4 when any W appears, or 5 when any Y appears,
    // whether or not a W does too.
    const std::string u = UpperCase(Text);
    uint64_t k = 3;
    if (u.find('W') != std::string::npos)
        k = 4;
    if (u.find('Y') != std::string::npos)
        k = 5;
    const std::vector<std::string> tokens = SplitPinText(u);
    std::vector<uint8_t> map;
    map.reserve(tokens.size());
    for (const std::string& t : tokens) {
        // M becomes 254 and X becomes 255.
        if (t == "M") {
            map.push_back(254);
            continue;
        }
        const std::string rest = t.substr(1);
        if (rest.empty()) {
            map.push_back(255);
            continue;
        }
        const int64_t n = StrToInt(rest);
        // Only the low byte is kept: unsigned arithmetic wraps where the
        // signed one would overflow for a huge point number.
        const uint64_t index = k * (uint64_t(n) - 1) + uint64_t(int64_t(ChannelCode(t))) - 1;
        map.push_back(uint8_t(index & 0xFF));
    }
    return map;
}

// ------------------------------------------------------------ the window

const std::vector<std::string>& PinBoxItems()
{
    // Built once on first use: 32 numbers times 5 letters gives 160 items, then X and M, so 162 in
    // all.
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v;
        for (int n = 1; n <= 32; ++n)
            for (const char* l : {"R", "G", "B", "W", "Y"})
                v.push_back(l + IntToStr(n));
        v.emplace_back("X");
        v.emplace_back("M");
        return v;
    }();
    return items;
}

void TRGBModel::FormCreate()
{
    // Every pin box is disabled until a total is entered.
    EnablePinBoxes(0);
    FReady = 1;
}

void TRGBModel::EnablePinBoxes(int32_t Count)
{
    for (int32_t i = 0; i < PinBoxCount; ++i)
        FBoxEnabled[size_t(i)] = i < Count;
}

bool TRGBModel::TotalPins(int32_t& N) const
{
    int64_t v = 0;
    if (!TryStrToInt(FTotalText, v))
        return false;
    // Text that is no number gives false and leaves N as it was. "100" gives 64, and "-3" gives 0.
    N = int32_t(std::clamp<int64_t>(v, 0, PinBoxCount));
    return true;
}

void TRGBModel::edt1Change(const std::string& Text)
{
    FTotalText = Text;
    int64_t v = 0;
    if (!TryStrToInt(Text, v))
        return;
    // The window has 64 pin boxes: a larger total shows as 64.
    if (v > PinBoxCount || v < 0)
        FTotalText = IntToStr(std::clamp<int64_t>(v, 0, PinBoxCount));
    int32_t n = 0;
    TotalPins(n);
    EnablePinBoxes(n);
}

std::string TRGBModel::BuildPinText() const
{
    int32_t n = 0;
    // A total that is no number gives the empty text.
    if (!TotalPins(n))
        return {};
    std::string s;
    // Only the first n boxes count: with a total of 2 and boxes R1, G1, B1, the text is "R1G1".
    for (int32_t i = 0; i < n; ++i)
        s += FBoxTexts[size_t(i)];
    return s;
}

void TRGBModel::cbb1Change(int32_t Index, const std::string& Text)
{
    // An index out of range stores nothing, but the quick text is still rebuilt.
    if (Index >= 0 && Index < PinBoxCount)
        FBoxTexts[size_t(Index)] = Text;
    if (FReady == 0)
        return;
    const std::string text = BuildPinText();
    // An empty result, from a total of 0 or one that is no number, leaves the quick text alone.
    if (!text.empty())
        ShowQuickText(text);
}

void TRGBModel::ReloadNames()
{
    const TRGBDatas& sets = FLine.FModel->FPinSets;
    FNameItems = sets.Names();
    FNameIndex = -1;
    // With no saved sets the window is reset: the total of 0 disables every box and the pixel
    // count becomes 0.
    if (FNameItems.empty()) {
        FNameText.clear();
        edt1Change("0");
        FPixelText = "0";
        FQuickText.clear();
        return;
    }
    // The first name is selected; UpdatePins then loads its set.
    FNameIndex = 0;
    FNameText = FNameItems[0];
}

void TRGBModel::ComboBox1Change(const std::string& Text)
{
    FNameText = Text;
    // A typed name with no set behind it is only stored as the name text.
    const TRGBData* set = FLine.FModel->FPinSets.Find(Text);
    if (set == nullptr)
        return;
    const std::vector<std::string> tokens = TRGBPinData::SplitPinText(set->PinText);
    FQuickText = set->PinText;
    // The boxes are enabled for as many pins as the text has tokens. The total shown is then taken
    // from the set's pin map size, capped at 64.
    edt1Change(IntToStr(int64_t(tokens.size())));
    // Boxes past the token count keep whatever text they had.
    for (size_t i = 0; i < tokens.size() && i < size_t(PinBoxCount); ++i)
        FBoxTexts[i] = tokens[i];
    FTotalText = IntToStr(std::min<int64_t>(int64_t(set->PinMap.size()), PinBoxCount));
    FPixelText = IntToStr(set->PixelCount);
}

void TRGBModel::UpdatePins()
{
    ReloadNames();
    ComboBox1Change(FNameText);
}

char TRGBModel::edt2KeyPress(char Key)
{
    char c = Key;
    // A space becomes X, and the lower-case channel letters become upper case.
    if (c == ' ')
        c = 'X';
    else if (c == 'b' || c == 'g' || c == 'm' || c == 'r' || c == 'w' || c == 'y')
        c = char(c - 'a' + 'A');
    // Backspace and the ASCII codes of Ctrl+C, Ctrl+V and Ctrl+X pass through unchanged.
    const bool control = c == 8 || c == 3 || c == 22 || c == 24;
    const bool digit = c >= '0' && c <= '9';
    // X is accepted only when it came from a space, so a typed X or x is discarded.
    const bool letter = c == 'B' || c == 'G' || c == 'M' || c == 'R' || c == 'W' || c == 'Y' || (c == 'X' && Key == ' ');
    if (!control && !digit && !letter)
        return 0;
    if (digit) {
        // The quick text does not hold the new digit yet, because the edit adds it after this
        // returns, so it is appended here. With "R1G" and 1 the tokens are R1 and G1, and a total
        // of 2 fills boxes 0 and 1.
        const std::vector<std::string> tokens = TRGBPinData::SplitPinText(FQuickText + c);
        const int64_t total = StrToInt(FTotalText);
        const int64_t n = std::clamp<int64_t>(std::min<int64_t>(total, int64_t(tokens.size())), 0, PinBoxCount);
        for (int64_t i = 0; i < n; ++i)
            FBoxTexts[size_t(i)] = tokens[size_t(i)];
    }
    return c;
}

void TRGBModel::btn1Click()
{
    // The quick text is saved when there is one; otherwise the boxes' text is saved.
    std::string text = FQuickText;
    if (text.empty())
        text = BuildPinText();
    const std::string name = FNameText;
    // Both conversions come before any write (StorePinSet builds the map
    // before it changes the set): a save that cannot finish leaves neither a
    // library entry without its set nor a set without its map.
    const uint16_t count = uint16_t(StrToInt(FPixelText));
    FLine.StorePinSet(text, name, count);
    // The library entry is written only when the line has pin data.
    if (FLine.FPinData)
        FLine.FPinData->AddPinText(name, text);
    // After the save the selection returns to the first name.
    ReloadNames();
}

void TRGBModel::btn2Click()
{
    const std::string name = FNameText;
    // The library entry goes first, then the line model's set of that name.
    if (FLine.FPinData)
        FLine.FPinData->DeletePinText(name);
    FLine.FModel->FPinSets.Delete(name);
    ReloadNames();
}

}  // namespace glimora
