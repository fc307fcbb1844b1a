#include "platform/SysUtils.h"

#include "platform/Processes.h"

#include <iconv.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <regex>
#include <system_error>
#include <vector>

namespace glimora {

// ---------------------------------------------------------------- formatting

namespace {

// Renders v by kind ('f', 'e', 'n', anything else as 'g'). A negative prec picks the kind's
// default. NaN and infinities give fixed words before to_chars is reached.
std::string FormatFloat(double v, char kind, int prec)
{
    char buf[512];
    std::to_chars_result r{};
    if (!std::isfinite(v)) {
        return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
    }
    switch (kind) {
    case 'f':
        // Default precision is 2 decimals, so 3.14159 gives "3.14".
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec < 0 ? 2 : prec);
        break;
    case 'e':
        // Default precision is 15 significant digits after the leading one.
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec < 0 ? 15 : prec);
        break;
    case 'n': {
        std::string s = FormatFloat(v, 'f', prec);
        // thousands separators, which %n promises
        size_t start = (s[0] == '-') ? 1 : 0;
        size_t dot = s.find('.');
        size_t intEnd = dot == std::string::npos ? s.size() : dot;
        // Groups from the decimal point leftwards, stopping before the sign. For "1234567.89":
        // commas go in at 4, then at 1, giving "1,234,567.89". For "-123", start is 1, so the
        // first index (1) is not greater and no comma is added.
        for (ptrdiff_t i = ptrdiff_t(intEnd) - 3; i > ptrdiff_t(start); i -= 3)
            s.insert(size_t(i), ",");
        return s;
    }
    default:  // 'g'
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double.
        if (prec < 0)
            r = std::to_chars(buf, buf + sizeof buf, v);
        else
            r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec);
        break;
    }
    // Reached when the text does not fit the 512-byte buffer, for example a huge value with a
    // large fixed precision.
    if (r.ec != std::errc())
        throw EConvertError("Floating point value out of range");
    return std::string(buf, r.ptr);
}

// The message quotes the whole format string, not just the bad specifier.
[[noreturn]] void FormatError(std::string_view fmt)
{
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

}  // namespace

namespace {

// Parses each specifier as %[-][width|*][.prec|*]kind and takes arguments in order. Running out of
// arguments, or an argument of the wrong alternative, throws EConvertError. Arguments left over
// are ignored.
std::string FormatRange(std::string_view fmt, const TVarRec* first, const TVarRec* last)
{
    std::string out;
    const TVarRec* arg = first;
    auto nextArg = [&]() -> const TVarRec& {
        if (arg == last)
            FormatError(fmt);
        return *arg++;
    };
    auto nextInt = [&]() -> int64_t {
        const auto& v = nextArg().Value();
        if (!std::holds_alternative<int64_t>(v))
            FormatError(fmt);
        return std::get<int64_t>(v);
    };
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone '%' at the end of the format is an error.
        if (++i >= fmt.size())
            FormatError(fmt);
        if (fmt[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (fmt[i] == '-') {
            left = true;
            ++i;
        }
        // A '*' takes the number from the next integer argument, which is consumed before the
        // value it formats. Without digits the given default stays.
        auto readNumber = [&](int def) {
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                return int(nextInt());
            }
            int n = def;
            if (i < fmt.size() && std::isdigit(uint8_t(fmt[i]))) {
                n = 0;
                while (i < fmt.size() && std::isdigit(uint8_t(fmt[i])))
                    n = n * 10 + (fmt[i++] - '0');
            }
            return n;
        };
        int width = readNumber(-1);
        int prec = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            prec = readNumber(0);
        }
        if (i >= fmt.size())
            FormatError(fmt);
        // Kinds are case-insensitive, so "%D" behaves as "%d".
        char kind = char(std::tolower(uint8_t(fmt[i])));
        std::string piece;
        switch (kind) {
        case 'd':
        case 'u': {
            int64_t v = nextInt();
            // %u keeps only the low 32 bits: -1 prints as 4294967295.
            if (kind == 'u')
                v = int64_t(uint32_t(v));
            // The sign is added after zero-padding, so Format("%.4d", {-7}) gives "-0007".
            piece = std::to_string(v < 0 ? -v : v);
            if (prec > 0 && int(piece.size()) < prec)
                piece.insert(0, size_t(prec) - piece.size(), '0');
            if (v < 0)
                piece.insert(0, "-");
            break;
        }
        case 'x': {
            // A negative value shows as its 64-bit pattern: -1 gives "FFFFFFFFFFFFFFFF".
            uint64_t v = uint64_t(nextInt());
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
            piece.assign(buf, r.ptr);
            piece = UpperCase(piece);  // upper-case hex digits for %x as well as %X
            if (prec > 0 && int(piece.size()) < prec)
                piece.insert(0, size_t(prec) - piece.size(), '0');
            break;
        }
        case 'p': {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, uint64_t(nextInt()), 16);
            piece = UpperCase(std::string(buf, r.ptr));
            // Pointers are always at least 16 upper-case hex digits.
            if (piece.size() < 16)
                piece.insert(0, 16 - piece.size(), '0');
            break;
        }
        case 's': {
            const auto& v = nextArg().Value();
            if (!std::holds_alternative<std::string>(v))
                FormatError(fmt);
            piece = std::get<std::string>(v);
            // For strings the precision is a maximum length: "%.3s" of "abcdef" gives "abc".
            if (prec >= 0 && int(piece.size()) > prec)
                piece.resize(size_t(prec));
            break;
        }
        case 'f':
        case 'e':
        case 'g':
        case 'n':
        case 'm': {
            const auto& v = nextArg().Value();
            double d;
            // Integer arguments are accepted by the float kinds and converted to double.
            if (std::holds_alternative<double>(v))
                d = std::get<double>(v);
            else if (std::holds_alternative<int64_t>(v))
                d = double(std::get<int64_t>(v));
            else
                FormatError(fmt);
            // %m is formatted exactly as %n, with grouping and no currency sign.
            piece = FormatFloat(d, kind == 'm' ? 'n' : kind, prec);
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width only pads, with spaces on the left, or on the right after '-'. A longer piece is
        // never cut.
        if (width > 0 && int(piece.size()) < width) {
            if (left)
                piece.append(size_t(width) - piece.size(), ' ');
            else
                piece.insert(0, size_t(width) - piece.size(), ' ');
        }
        out += piece;
    }
    return out;
}

}  // namespace

// Format and FormatArgs differ only in how the argument list is held.
std::string Format(std::string_view fmt, std::initializer_list<TVarRec> args)
{
    return FormatRange(fmt, args.begin(), args.end());
}

std::string FormatArgs(std::string_view fmt, const std::vector<TVarRec>& args)
{
    return FormatRange(fmt, args.data(), args.data() + args.size());
}

// ------------------------------------------------------ messages for the user

TLangMessage::TLangMessage(TLangString Text, std::string_view English, std::vector<TVarRec> Args)
    : FEnglish(FormatArgs(English, Args)), FText(Text.Index), FArgs(std::move(Args))
{
}

namespace {
// Takes Args by value, so the caller's list stays without the reason. The reason fills the
// format's last specifier.
std::vector<TVarRec> WithReason(std::vector<TVarRec> Args, std::string Reason)
{
    Args.emplace_back(std::move(Reason));
    return Args;
}
}  // namespace

// The English text gets strerror's wording now. FArgs is kept without the reason, and Text()
// appends SystemErrorText of the kept code when it translates.
TLangMessage::TLangMessage(TLangString Text, std::string_view English, std::vector<TVarRec> Args,
                           TSystemError Reason)
    : FEnglish(FormatArgs(English, WithReason(Args, std::strerror(Reason.Code)))),
      FText(Text.Index),
      FArgs(std::move(Args)),
      FError(Reason.Code)
{
}

// A copy of Reason is held through a shared pointer. Its English goes into FEnglish; Text() uses
// its translated Text() instead.
TLangMessage::TLangMessage(TLangString Text, std::string_view English, std::vector<TVarRec> Args,
                           const TLangMessage& Reason)
    : FEnglish(FormatArgs(English, WithReason(Args, Reason.English()))),
      FText(Text.Index),
      FArgs(std::move(Args)),
      FReason(std::make_shared<const TLangMessage>(Reason))
{
}

// A negative FText index means the message has no translation and is only its English.
std::string TLangMessage::Text() const
{
    if (FText < 0)
        return FEnglish;
    try {
        if (FReason)
            return FormatArgs(LangStr(TLangString{FText}), WithReason(FArgs, FReason->Text()));
        if (FError != 0)
            return FormatArgs(LangStr(TLangString{FText}), WithReason(FArgs, SystemErrorText(FError)));
        return FormatArgs(LangStr(TLangString{FText}), FArgs);
    } catch (const EConvertError&) {
        // A translation whose specifiers do not match: the English still says it.
        return FEnglish;
    }
}

// Applies to the English text, the reason and every string argument, so translated and English
// output both show To. An empty From is ignored, since it would match everywhere.
void TLangMessage::Replace(const std::string& From, const std::string& To)
{
    if (From.empty())
        return;
    auto replace = [&](std::string& S) {
        // The search resumes after the inserted text, so a To that contains From is not replaced
        // again: "a" to "aa" in "xa" gives "xaa".
        for (size_t at = S.find(From); at != std::string::npos; at = S.find(From, at + To.size()))
            S.replace(at, From.size(), To);
    };
    replace(FEnglish);
    if (FReason) {
        // The reason may be shared with copies of this message, so a changed copy replaces the
        // pointer instead of altering the shared one.
        auto reason = std::make_shared<TLangMessage>(*FReason);
        reason->Replace(From, To);
        FReason = std::move(reason);
    }
    for (TVarRec& arg : FArgs)
        if (std::holds_alternative<std::string>(arg.Value())) {
            std::string s = std::get<std::string>(arg.Value());
            replace(s);
            arg = TVarRec(std::move(s));
        }
}

std::string ExceptionText(const std::exception& E) { return ExceptionMessage(E).Text(); }

// Our Exception types give their own message. bad_alloc gets a translatable text. Anything else
// becomes an untranslated message from what().
TLangMessage ExceptionMessage(const std::exception& E)
{
    if (const auto* e = dynamic_cast<const Exception*>(&E))
        return e->UserMessage();
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr)
        return TLangMessage(SOutOfMemory, "Out of memory");
    return TLangMessage(std::string(E.what()));
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Upper-case hex, zero-padded to digits but never cut: IntToHex(255, 1) gives "FF" and
// IntToHex(255, 4) gives "00FF".
std::string IntToHex(uint64_t value, int digits)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s = UpperCase(std::string(buf, r.ptr));
    if (int(s.size()) < digits)
        s.insert(0, size_t(digits) - s.size(), '0');
    return s;
}

// Shortest round-trip text, always with '.', for example 0.1 gives "0.1".
std::string FloatToStr(double value) { return FormatFloat(value, 'g', -1); }

// Accepts surrounding blanks, an optional sign, and a "$" or "0x" hex prefix: " -$1F " gives -31.
// Any other trailing character fails, and value is left untouched on failure.
bool TryStrToInt(std::string_view s, int64_t& value)
{
    std::string t = Trim(s);
    std::string_view v = t;
    bool neg = false;
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
        neg = v[0] == '-';
        v.remove_prefix(1);
    }
    int base = 10;
    if (!v.empty() && v[0] == '$') {
        base = 16;
        v.remove_prefix(1);
    } else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    }
    if (v.empty())
        return false;
    uint64_t u = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), u, base);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return false;
    // The magnitude may reach INT64_MAX+1 only with a minus sign, so "-9223372036854775808" is
    // accepted and the same digits without the sign are refused.
    if (u > uint64_t(INT64_MAX) + (neg ? 1 : 0))
        return false;
    value = neg ? int64_t(0 - u) : int64_t(u);
    return true;
}

int64_t StrToInt(std::string_view s)
{
    int64_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

int64_t StrToIntDef(std::string_view s, int64_t def)
{
    int64_t v;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(std::string_view s, double& value)
{
    std::string t = Trim(s);
    const char* b = t.data();
    const char* e = b + t.size();
    // from_chars refuses a leading '+', so it is skipped here. "+" alone then fails as empty.
    if (b != e && *b == '+')
        ++b;
    if (b == e)
        return false;
    auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e;
}

double StrToFloat(std::string_view s)
{
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(std::string_view s, double def)
{
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

// Strips every byte up to and including space (control characters too) from both ends. Bytes of
// 128 and above stay.
std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) <= ' ')
        ++b;
    while (e > b && uint8_t(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// ASCII letters only; multibyte UTF-8 text passes through unchanged. SameText and the hex helpers
// rely on this.
std::string UpperCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return r;
}

std::string LowerCase(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return r;
}

bool SameText(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// ------------------------------------------------------------------ rounding

int64_t Round(double value)
{
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (floor -3, diff
    // 0.5, odd, so add 1).
    double f = std::floor(value);
    double diff = value - f;
    if (diff > 0.5)
        f += 1;
    else if (diff == 0.5 && std::fmod(f, 2.0) != 0)
        f += 1;
    return int64_t(f);
}

// Cuts toward zero: -2.7 gives -2.
int64_t Trunc(double value) { return int64_t(value); }

// Computes a*b/c in 64 bits, rounding halves away from zero: MulDiv(7, 3, 2) gives 11 and
// MulDiv(-7, 3, 2) gives -11. It returns -1 when c is 0 or the result leaves the int32 range.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    int64_t p = int64_t(a) * int64_t(b);
    bool neg = (p < 0) != (c < 0);
    uint64_t up = uint64_t(p < 0 ? -p : p);
    uint64_t uc = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
    uint64_t q = (up + uc / 2) / uc;  // halves away from zero
    // The limit is one higher for negative results, so -2147483648 is still returned.
    if (q > uint64_t(INT32_MAX) + (neg ? 1 : 0))
        return -1;
    return neg ? int32_t(-int64_t(q)) : int32_t(q);
}

// --------------------------------------------------------- seeded randomness

thread_local int32_t RandSeed = 0;

// Seeds only the calling thread's RandSeed. Each thread starts from 0 until it calls this.
void Randomize()
{
    std::random_device rd;
    RandSeed = int32_t(rd());
}

// Advances the caller's seed even when range is not positive. The result uses the seed's high
// bits: seed 0x80000000 with range 10 gives (2147483648*10)>>32 = 5, always in 0..range-1.
int32_t RandomFrom(int32_t& seed, int32_t range)
{
    seed = int32_t(uint32_t(seed) * 134775813u + 1u);
    if (range <= 0)
        return 0;
    return int32_t((uint64_t(uint32_t(seed)) * uint64_t(uint32_t(range))) >> 32);
}

int32_t Random(int32_t range) { return RandomFrom(RandSeed, range); }

double RandomFloat()
{
    // The same step as RandomFrom. Dividing by 2^32 gives a value in [0, 1).
    RandSeed = int32_t(uint32_t(RandSeed) * 134775813u + 1u);
    return double(uint32_t(RandSeed)) / 4294967296.0;
}

// ----------------------------------------------------------------- file names

namespace {
bool IsDelim(char c) { return c == '/' || c == '\\'; }

// Treats '/', '\\' and ':' as separators, so names written with either style split the same way.
size_t LastDelim(std::string_view f)
{
    for (size_t i = f.size(); i > 0; --i)
        if (IsDelim(f[i - 1]) || f[i - 1] == ':')
            return i - 1;
    return std::string_view::npos;
}
}  // namespace

// Keeps the trailing separator: "/x/y.zur" gives "/x/", and a bare name gives "".
std::string ExtractFilePath(std::string_view fileName)
{
    size_t p = LastDelim(fileName);
    return p == std::string_view::npos ? std::string() : std::string(fileName.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view fileName)
{
    size_t p = LastDelim(fileName);
    return std::string(p == std::string_view::npos ? fileName : fileName.substr(p + 1));
}

std::string ExtractFileExt(std::string_view fileName)
{
    std::string name = ExtractFileName(fileName);
    // Searches only the name part, with the dot kept: "/x/y.zur" gives ".zur", and "a.d/b" gives
    // "".
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// "/x/y.zur" with ".bak" gives "/x/y.bak". Without an extension the new one is appended.
std::string ChangeFileExt(std::string_view fileName, std::string_view ext)
{
    std::string ext0 = ExtractFileExt(fileName);
    return std::string(fileName.substr(0, fileName.size() - ext0.size())) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
    std::string p(path);
    if (p.empty() || !IsDelim(p.back()))
        p += '/';
    return p;
}

// True only for regular files, following links.
bool FileExists(const std::string& fileName)
{
    struct stat st;
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& dir)
{
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creation errors are ignored; the result tells whether the folder exists afterwards, so an
// existing folder also gives true.
bool ForceDirectories(const std::string& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return DirectoryExists(dir);
}

bool DeleteFile(const std::string& fileName) { return ::unlink(fileName.c_str()) == 0; }

// Same device and inode, so two names or links to one file match.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// -1 when the file cannot be stat'ed.
int64_t FileSizeOf(const std::string& fileName)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

// -------------------------------------------------------------------- folders

std::string HomeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // Without HOME (a service, a bare environment) the account still has its folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The account's entry is taken only with an absolute folder; otherwise the result is empty.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return found->pw_dir;
    return {};
}

// Chosen in order: GLIMORA_HOME, XDG_DATA_HOME/Glimora, home/.local/share/Glimora, and a per-uid
// temporary name. The result always ends with '/'. The returned folder may still be missing or not
// private, which is why callers go through PrivateUserDataDir.
std::string UserDataDir()
{
    std::string dir;
    if (const char* h = std::getenv("GLIMORA_HOME"); h && *h)
        dir = h;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        dir = std::string(x) + "/Glimora";
    else if (std::string home = HomeDir(); !home.empty())
        dir = home + "/.local/share/Glimora";
    else
        // Never a name every user shares: another could make it first.
        dir = std::filesystem::temp_directory_path().string() + "/Glimora-" + std::to_string(::geteuid());
    dir = IncludeTrailingPathDelimiter(dir);
    // Parents are made with ForceDirectories and the last folder alone with mode 0700. Failures
    // are not reported here.
    if (!DirectoryExists(dir)) {
        ForceDirectories(ExtractFilePath(dir.substr(0, dir.size() - 1)));
        ::mkdir(dir.c_str(), 0700);
    }
    return dir;
}

namespace {

// A folder's name without its trailing delimiters: with one, the system
// would look through a link of that name.
std::string FolderName(const std::string& Dir)
{
    // A lone "/" is kept rather than emptied.
    std::string name = Dir;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

}  // namespace

bool PrivateFolder(const std::string& Dir)
{
    // The name itself, not where a link of it leads: whoever owns a link in
    // a shared folder may point it elsewhere at any time.
    const std::string name = FolderName(Dir);
    struct stat byName{}, opened{};
    // lstat refuses a link named like the folder.
    if (::lstat(name.c_str(), &byName) != 0 || !S_ISDIR(byName.st_mode))
        return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Comparing device and inode shows the opened folder is the one that lstat saw, not one
    // swapped in between the two calls.
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == byName.st_dev && opened.st_ino == byName.st_ino;
    ::close(fd);
    // Private means owned by the effective user and not writable by group or others.
    return same && S_ISDIR(opened.st_mode) && opened.st_uid == ::geteuid() &&
           (opened.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {

// The folder this run uses when the per-user folder is not private, made
// once for the folder it stands in for.
struct TStandIn {
    std::mutex Lock;
    std::string For;
    std::string Dir;
    bool Told = true;
};

TStandIn& StandIn()
{
    // One record per process, shared by all threads under Lock.
    static TStandIn standIn;
    return standIn;
}

}  // namespace

std::string PrivateUserDataDir()
{
    // Only a folder seen to be ours after it was made is used: one that is
    // missing now may be made by another user a moment later (the temporary
    // folder's name is anybody's to take), so it gets a stand-in too.
    const std::string dir = UserDataDir();
    if (PrivateFolder(dir))
        return dir;
    TStandIn& s = StandIn();
    std::lock_guard guard(s.Lock);
    if (s.For != dir || (!s.Dir.empty() && !PrivateFolder(s.Dir))) {
        s.For = dir;
        s.Dir.clear();
        s.Told = false;
        // mkdtemp makes it for this user alone under a name nobody had.
        std::error_code ec;
        std::string name = std::filesystem::temp_directory_path(ec).string() + "/Glimora-" +
                           std::to_string(::geteuid()) + "-XXXXXX";
        // The new folder is kept only if it passes the same private check.
        if (!ec && ::mkdtemp(name.data()) != nullptr && PrivateFolder(name))
            s.Dir = IncludeTrailingPathDelimiter(name);
    }
    return s.Dir;
}

void RemoveStandInFolder()
{
    TStandIn& s = StandIn();
    std::lock_guard guard(s.Lock);
    // Only the folder this run made and still holds as its own.
    if (s.Dir.empty() || !PrivateFolder(s.Dir))
        return;
    std::error_code ec;
    std::filesystem::remove_all(FolderName(s.Dir), ec);
    // Kept standing in, empty: what the end of the run still writes opens
    // nothing rather than making another folder.
    s.Dir.clear();
}

std::string GoesWithTheRun(const std::string& Dir)
{
    TStandIn& s = StandIn();
    std::lock_guard guard(s.Lock);
    if (s.Dir.empty() || Dir.empty() || FolderName(Dir) != FolderName(s.Dir))
        return {};
    return Format(LangStr(SUserFolderNotKept), {s.For});
}

std::string PrivateUserFile(std::string_view Name)
{
    // An empty result means no usable private folder. Callers then get no file name at all.
    const std::string dir = PrivateUserDataDir();
    return dir.empty() ? std::string() : dir + std::string(Name);
}

std::string TakeUserFolderWarning()
{
    PrivateUserDataDir();
    TStandIn& s = StandIn();
    std::lock_guard guard(s.Lock);
    if (s.Told)
        return {};
    s.Told = true;
    return Format(LangStr(SUserFolderNotKept), {s.For});
}

std::string ProgramDir()
{
    std::error_code ec;
    // Linux-only link to the running executable. Without it the current folder is used.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

// Builds prefix-pid-counter-random.ext in the private folder. The per-process counter and 8 random
// hex digits keep names apart within and across runs. With prefix "TempVantle" and ext ".dat" the
// name matches TemporaryOwner's third pattern.
std::string UniqueUserFileName(std::string_view prefix, std::string_view ext)
{
    static std::atomic<uint32_t> counter{0};
    const std::string dir = PrivateUserDataDir();
    if (dir.empty())
        return {};
    std::random_device rd;
    return dir + std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + IntToHex(rd(), 8) + std::string(ext);
}

namespace {

// The process a save temporary (SaveTemporaryName) is named after; 0 for
// any other name.
pid_t SaveTemporaryWriter(const std::string& Name)
{
    // Only saves of projects and player programs write these: a user's own
    // "draft.2023-12.tmp" beside them is none of ours.
    static const std::regex pattern(R"(.+\.(zur|exe)\.([0-9]+)-[0-9]+\.tmp)", std::regex::icase);
    std::smatch m;
    // Nine digits at most, so stol cannot overflow and the value fits pid_t. "a.zur.4242-7.tmp"
    // gives 4242.
    return std::regex_match(Name, m, pattern) && m[2].length() <= 9 ? pid_t(std::stol(m[2].str())) : 0;
}

// The process a temporary of ours is named after; 0 when the name is none of ours.
pid_t TemporaryOwner(const std::string& Name)
{
    // The private folder is ours alone: every temporary name our writers
    // make there counts, the saves' among them (the Memhold program's
    // carries a hex serial).
    static const std::regex patterns[] = {
        std::regex(R"(.+\.([0-9]+)-[0-9A-Fa-f]+\.tmp)"),
        std::regex(R"(.+\.tmp([0-9]+))"),
        std::regex(R"(TempVantle-([0-9]+)-[0-9]+-[0-9A-F]{8}\.dat)"),
    };
    std::smatch m;
    // The first matching pattern decides. Save temporaries match the first, since their decimal
    // serial is also valid hex.
    for (const std::regex& p : patterns)
        if (std::regex_match(Name, m, p) && m[1].length() <= 9)
            return pid_t(std::stol(m[1].str()));
    return 0;
}

}  // namespace

// "a.zur" with serial 7 in process 4242 gives "a.zur.4242-7.tmp", which SaveTemporaryWriter maps
// back to 4242.
std::string SaveTemporaryName(const std::string& FileName, uint32_t Serial)
{
    return FileName + "." + std::to_string(::getpid()) + "-" + std::to_string(Serial) + ".tmp";
}

// Counts only files whose unlink succeeded. An empty Folder means the current folder.
int32_t RemoveLeftSaveTemporaries(const std::string& Folder)
{
    namespace fs = std::filesystem;
    int32_t removed = 0;
    std::error_code ec;
    // A listing error ends the loop quietly, keeping the count so far.
    for (fs::directory_iterator it(Folder.empty() ? "." : Folder, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t writer = SaveTemporaryWriter(it->path().filename().string());
        // A save that still runs, in this process or another, is writing it.
        if (writer > 0 && LeftByEndedRun(it->path().string(), writer) && ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool RemoveUnusedProgramFile(const std::string& Path)
{
    // Another run's Memhold may still run from it; that run, or the next
    // start, removes it once none does.
    if (!FileExists(Path) || ProgramRunsFrom(Path))
        return false;
    return DeleteFile(Path);
}

namespace {

// The temporaries in the private per-user folder whose owner Goes tells.
int32_t RemoveTemporariesOf(const std::function<bool(pid_t Owner)>& Goes)
{
    namespace fs = std::filesystem;
    int32_t removed = 0;
    // Where the run keeps its files; someone else's folder is left as it is.
    const std::string dir = PrivateUserDataDir();
    // Checked again here, so files are removed only from a folder private to this user.
    if (dir.empty() || !PrivateFolder(dir))
        return 0;
    // The Memhold program file counts toward the result like a temporary.
    if (RemoveUnusedProgramFile(dir + MemholdFileName))
        ++removed;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const pid_t owner = TemporaryOwner(it->path().filename().string());
        // Names that none of the patterns match give 0 and are never removed.
        if (owner <= 0 || !Goes(owner))
            continue;
        if (fs::remove(it->path(), ec))
            ++removed;
    }
    return removed;
}

}  // namespace

// A process that still runs may be writing its temporaries.
int32_t RemoveStaleUserTemporaries()
{
    // Removes temporaries whose owner process ProcessEnded reports as ended.
    return RemoveTemporariesOf([](pid_t Owner) { return ProcessEnded(Owner); });
}

int32_t RemoveOwnTemporaries()
{
    // Removes only this process's own temporaries, for use at the end of the run.
    return RemoveTemporariesOf([](pid_t Owner) { return Owner == ::getpid(); });
}

// ---------------------------------------------------------------------- ticks

uint32_t GetTickCount()
{
    using namespace std::chrono;
    // Milliseconds of the steady clock cut to 32 bits. The value wraps after 2^32 ms (about 49.7
    // days), so intervals should be taken as unsigned differences.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ------------------------------------------------------------ text encodings

namespace {
// Opening a converter costs far more than converting one short text, and a
// drawing may hold many thousands of them: each thread keeps its converters.
class TConverterCache {
public:
    ~TConverterCache()
    {
        for (auto& e : FEntries)
            iconv_close(e.Cd);
    }
    // Looks up by string content but stores the pointers themselves, so to and from must outlive
    // the thread. The callers below pass literals.
    iconv_t Get(const char* to, const char* from)
    {
        for (auto& e : FEntries)
            if (std::strcmp(e.To, to) == 0 && std::strcmp(e.From, from) == 0) {
                iconv(e.Cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
                return e.Cd;
            }
        // A pair the system cannot convert throws EConvertError, and nothing is cached for it.
        iconv_t cd = iconv_open(to, from);
        if (cd == iconv_t(-1))
            throw EConvertError(std::string("No conversion from ") + from + " to " + to);
        FEntries.push_back({to, from, cd});
        return cd;
    }

private:
    struct Entry {
        const char* To;
        const char* From;
        iconv_t Cd;
    };
    std::vector<Entry> FEntries;
};

// Converts len bytes with the thread's cached converter and returns the bytes produced.
std::string Convert(const char* to, const char* from, const char* data, size_t len)
{
    static thread_local TConverterCache cache;
    iconv_t cd = cache.Get(to, from);
    std::string out;
    // Four output bytes per input byte plus slack covers most conversions in one pass; E2BIG grows
    // it further.
    out.resize(len * 4 + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = len;
    char* o = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        // Success means all input was consumed, since iconv continues until an error.
        if (r != size_t(-1))
            break;
        // Output is full: the buffer doubles and the write position is kept by offset, because
        // resize may move the data.
        if (errno == E2BIG) {
            size_t used = size_t(o - out.data());
            out.resize(out.size() * 2);
            o = out.data() + used;
            outLeft = out.size() - used;
        } else {
            // An unmappable or broken byte becomes '?', so damaged text still loads.
            ++in;
            --inLeft;
            if (outLeft == 0) {
                size_t used = size_t(o - out.data());
                out.resize(out.size() * 2);
                o = out.data() + used;
                outLeft = out.size() - used;
            }
            *o++ = '?';
            --outLeft;
        }
    }
    out.resize(size_t(o - out.data()));
    return out;
}
}  // namespace

// CP936 is the narrow encoding on both sides. Bytes it cannot map become '?' instead of failing.
std::string Utf8ToAnsi(std::string_view utf8) { return Convert("CP936", "UTF-8", utf8.data(), utf8.size()); }
std::string AnsiToUtf8(std::string_view ansi) { return Convert("UTF-8", "CP936", ansi.data(), ansi.size()); }

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::string bytes = Convert("UTF-16LE", "UTF-8", utf8.data(), utf8.size());
    // Two UTF-16LE bytes make each char16_t unit. Units are copied as stored bytes.
    std::u16string r(bytes.size() / 2, u'\0');
    std::memcpy(r.data(), bytes.data(), r.size() * 2);
    return r;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    // The length is passed in bytes, two per UTF-16 unit.
    return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
}

}  // namespace glimora
