// Controller and port labels: reading "C-pP" and "M-C-pP" texts and grouping
// them into controllers with their ports.
#include <limits>

#include "drawing/dxf/dxfUnit.h"

namespace glimora {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// The last run of decimal digits of S, or an empty view.
std::string_view LastDigits(std::string_view S)
{
    size_t e = S.size();
    // Trailing non-digits are skipped first, so "ab12c" gives "12" and "abc" an empty view.
    while (e > 0 && !IsDigit(S[e - 1]))
        --e;
    size_t b = e;
    while (b > 0 && IsDigit(S[b - 1]))
        --b;
    return S.substr(b, e - b);
}

// The value of a run of digits, saturated instead of overflowing.
uint64_t DigitsValue(std::string_view Digits)
{
    uint64_t v = 0;
    for (char c : Digits) {
        // The guard keeps v * 10 + 9 within uint64_t; the saturated result still exceeds 255, so
        // ParseLabel refuses it.
        if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            return std::numeric_limits<uint64_t>::max();
        v = v * 10 + uint64_t(c - '0');
    }
    return v;
}

// Splits at dashes and line breaks, dropping empty parts; a quoted stretch keeps its dashes but
// loses its quote marks, and a line break ends an open quote, so "1--p2" gives "1" and "p2".
std::vector<std::string> SplitLabel(std::string_view Text)
{
    std::vector<std::string> parts;
    std::string part;
    char quote = 0;
    auto flush = [&] {
        if (!part.empty())
            parts.push_back(part);
        part.clear();
    };
    for (char c : Text) {
        if (c == '\r' || c == '\n') {
            flush();
            quote = 0;
        } else if (quote) {
            if (c == quote)
                quote = 0;
            else
                part += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '-') {
            flush();
        } else {
            part += c;
        }
    }
    flush();
    return parts;
}

}  // namespace

int32_t TDXF::ParseLabel(std::string_view Text, TLangMessage* Problem)
{
    // Cleared first, so a -1 result with an empty Problem means a malformed label rather than an
    // out-of-range number.
    if (Problem)
        *Problem = {};
    if (Text.find('-') == std::string_view::npos)
        return -1;
    std::vector<std::string> parts = SplitLabel(Text);
    if (parts.size() != 2 && parts.size() != 3)
        return -1;
    struct TRole {
        TLangString Text;
        const char* English;
    };
    static const TRole master{SDxfMasterAbove255, "The master number %s of the label '%s' is above 255"};
    static const TRole controller{SDxfControllerAbove255, "The controller number %s of the label '%s' is above 255"};
    static const TRole port{SDxfPortAbove255, "The port number %s of the label '%s' is above 255"};
    static const TRole* const roles2[] = {&controller, &port};
    static const TRole* const roles3[] = {&master, &controller, &port};
    int32_t numbers[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size(); ++i) {
        // A part's number is its last run of digits; a part without digits counts as 0.
        std::string_view digits = LastDigits(parts[i]);
        uint64_t v = DigitsValue(digits);
        // A number that does not fit its byte would name another controller
        // or port; such a label is refused and the reason given.
        if (v > 255) {
            if (Problem) {
                const TRole& role = *(parts.size() == 2 ? roles2[i] : roles3[i]);
                *Problem = {role.Text, role.English, {std::string(digits), std::string(Text)}};
            }
            return -1;
        }
        // Numbers are right-aligned, so a two-part label leaves the master at 0: "3-1-p7" gives 3
        // * 65536 + 256 + 7 = 196871 and "1-p2" gives 258.
        numbers[i + 3 - parts.size()] = int32_t(v);
    }
    return numbers[0] * 65536 + numbers[1] * 256 + numbers[2];
}

int64_t TDXF::LabelSortKey(std::string_view Text)
{
    // Parsable labels sort by their packed key, at most 16777215; other texts holding a 'p' sort
    // by their last digits, capped at the int64_t maximum, so "p300" lands after "1-p2"; the rest
    // give -1.
    int32_t key = ParseLabel(Text);
    if (key >= 0)
        return key;
    if (Text.find('p') == std::string_view::npos)
        return -1;
    std::string_view digits = LastDigits(Text);
    if (digits.empty())
        return -1;
    uint64_t v = DigitsValue(digits);
    return int64_t(std::min<uint64_t>(v, uint64_t(std::numeric_limits<int64_t>::max())));
}

int32_t TDXF::CheckLabels(const std::vector<std::string>& Labels)
{
    // 1 for no labels, 2 as soon as one label fails ParseLabel, 0 when all of them parse.
    if (Labels.empty())
        return 1;
    for (const std::string& label : Labels)
        if (ParseLabel(label) == -1)
            return 2;
    return 0;
}

std::unique_ptr<TDataManager> TDXF::BuildDataManager(const std::vector<std::string>& Labels)
{
    auto manager = std::make_unique<TDataManager>();
    for (const std::string& label : Labels) {
        int32_t key = ParseLabel(label);
        if (key == -1)
            continue;
        // Unpacks ParseLabel's key; a master number of 0 files the port under a plain controller.
        int32_t m = (key >> 16) & 0xFF, c = (key >> 8) & 0xFF, p = key & 0xFF;
        if (m < 1)
            manager->AddPort(c, p);
        else
            manager->AddMasterPort(m, c, p);
    }
    return manager;
}

// ------------------------------------------------------------ controllers

int32_t TCustomData::PortCount() const
{
    // The larger of the entry count and the highest port number: {1, 5} gives 5 and {2, 2, 2}
    // gives 3, as duplicates are counted.
    int32_t largest = 0;
    for (int32_t p : Ports)
        largest = std::max(largest, p);
    return std::max(int32_t(Ports.size()), largest);
}

int32_t TMasterData::PortCount() const
{
    // A master without subs gives 0.
    int32_t largest = 0;
    for (const auto& sub : Subs)
        largest = std::max(largest, sub->PortCount());
    return largest;
}

TCustomData* TMasterData::FindSub(int32_t C) const
{
    for (const auto& sub : Subs)
        if (sub->Number == C)
            return sub.get();
    return nullptr;
}

void TDataManager::AddPort(int32_t C, int32_t P)
{
    // Only plain entries are searched, so a master with the same number stays a separate entry; a
    // port is appended even when it is already present.
    for (const auto& entry : Controllers)
        if (!entry->IsMaster() && entry->Number == C) {
            entry->Ports.push_back(P);
            return;
        }
    auto entry = std::make_unique<TCustomData>();
    entry->Number = C;
    entry->Ports.push_back(P);
    Controllers.push_back(std::move(entry));
}

void TDataManager::AddMasterPort(int32_t M, int32_t C, int32_t P)
{
    // The master and then its sub are each found or created before the port is appended to the
    // sub.
    TMasterData* master = nullptr;
    for (const auto& entry : Controllers)
        if (entry->IsMaster() && entry->Number == M) {
            master = static_cast<TMasterData*>(entry.get());
            break;
        }
    if (!master) {
        auto entry = std::make_unique<TMasterData>();
        entry->Number = M;
        master = entry.get();
        Controllers.push_back(std::move(entry));
    }
    TCustomData* sub = master->FindSub(C);
    if (!sub) {
        auto entry = std::make_unique<TCustomData>();
        entry->Number = C;
        sub = entry.get();
        master->Subs.push_back(std::move(entry));
    }
    sub->Ports.push_back(P);
}

TCustomData& TDataManager::Items(int32_t Index) const
{
    // Out-of-range indexes are handed to TList::Error before Controllers is read.
    if (Index < 0 || Index >= Count())
        TList::Error(Index);
    return *Controllers[size_t(Index)];
}

int32_t TDataManager::MaxPortCount() const
{
    int32_t largest = 0;
    for (const auto& entry : Controllers)
        largest = std::max(largest, entry->PortCount());
    return largest;
}

}  // namespace glimora
