/*
 * Loads the chip table once into a process-wide map keyed by hashed chip name, and answers lookups
 * from it. ReadChipFileLines reads and decodes the file into lines, SplitChipLine cuts each line
 * at commas, and LoadChipTableFromFile hashes the first piece with ChipKeyOf and stores the second
 * as the code. ChipCodeOfKey and ChipNameOfKey report no chip while GChipTable is null, so they
 * can be called before a load or after FreeChipTable. The same ChipKeyOf hash gives the keys both
 * when loading and when a caller turns a name into a key.
 */
#include "wiring/ChipTableUnit.h"

#include <cerrno>
#include <memory>
#include <unordered_map>

#include "platform/Classes.h"
#include "platform/MessageStrings.h"

namespace glimora {

namespace {

// Null before any load and after FreeChipTable; a load installs its new map only once every line
// has parsed.
std::unique_ptr<std::unordered_map<int64_t, TICDataRec>> GChipTable;

uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string DecodeText(const std::string& Bytes)
{
    // Compares the start of the bytes with a byte-order mark; a file shorter than the mark never
    // matches.
    auto bom = [&](std::string_view Mark) { return Bytes.compare(0, Mark.size(), Mark) == 0; };
    if (bom("\xEF\xBB\xBF"))
        return Bytes.substr(3);
    if (bom("\xFF\xFE") || bom("\xFE\xFF")) {
        // The mark gives the byte order: after FF FE the pair 41 00 becomes the unit 0x0041, after
        // FE FF the pair 00 41 does.
        bool little = Bytes[0] == '\xFF';
        std::u16string wide;
        // The i + 1 bound drops a final odd byte, which cannot form a whole code unit.
        for (size_t i = 2; i + 1 < Bytes.size(); i += 2) {
            uint8_t a = uint8_t(Bytes[i]), b = uint8_t(Bytes[i + 1]);
            wide.push_back(char16_t(little ? a | b << 8 : b | a << 8));
        }
        return Utf16ToUtf8(wide);
    }
    return AnsiToUtf8(Bytes);
}

}  // namespace

std::vector<std::string> ReadChipFileLines(const std::string& FileName)
{
    std::string bytes;
    try {
        TFileStream f(FileName, fmOpenRead);
        int64_t size = f.Size();
        // A chip table is a few lines of text: anything near this size is
        // some other file put in its place, and is not read into memory.
        if (size < 0 || size > kMaxChipFileBytes)
            throw EChipTableError(SChipTableUnreadable, "Cannot read the chip table \"%s\". %s", {FileName},
                                  TSystemError{EFBIG});
        bytes.resize(size_t(size));
        f.ReadBuffer(bytes.data(), size);
    } catch (const EChipTableError&) {
        // Rethrown as it is, so the catch below does not replace its EFBIG reason.
        throw;
    } catch (const Exception& e) {
        // The system's reason is told in the language in force when the
        // message is shown, which at start-up is after this read.
        const int error = e.UserMessage().SystemError();
        // A failure that carries no system code is reported as EIO, so the message always has a
        // reason to show.
        throw EChipTableError(SChipTableUnreadable, "Cannot read the chip table \"%s\". %s", {FileName},
                              TSystemError{error != 0 ? error : EIO});
    }
    std::string text = DecodeText(bytes);
    std::vector<std::string> lines;
    size_t start = 0;
    // Lines break at CR, LF or CRLF, with CRLF counted once; the scan runs one past the end to
    // keep a last unterminated line. "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", ""
    // and "b".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i < text.size() || start < i)
                lines.push_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    return lines;
}

std::vector<std::string> SplitChipLine(std::string_view Line)
{
    std::vector<std::string> pieces;
    std::string piece;
    // A quote opens on ' or " and closes only on the same character; commas inside stay in the
    // piece, as do the quote marks: x,'a,b',,y gives x, 'a,b' and y. An unclosed quote takes the
    // rest of the line.
    char quote = 0;
    for (char c : Line) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            piece += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            piece += c;
        } else if (c == ',') {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

void LoadChipTableFromFile(const std::string& FileName)
{
    // Emptied before the file is read, so a throw from the read or from a bad line leaves lookups
    // finding nothing rather than the previous table.
    GChipTable = std::make_unique<std::unordered_map<int64_t, TICDataRec>>();
    std::vector<std::string> lines = ReadChipFileLines(FileName);
    auto table = std::make_unique<std::unordered_map<int64_t, TICDataRec>>();
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Any line holding a colon is skipped, whatever else is on it.
        if (line.find(':') != std::string::npos)
            continue;
        std::vector<std::string> pieces = SplitChipLine(line);
        if (pieces.empty())
            continue;
        int64_t code = 0;
        // A line with only a name gets code 0; a second piece that does not parse or lies outside
        // int32 aborts the whole load, reporting the 1-based line.
        if (pieces.size() >= 2 && (!TryStrToInt(Trim(pieces[1]), code) || code < INT32_MIN || code > INT32_MAX))
            throw EChipTableError(SChipCodeInvalid, "Chip table \"%s\", line %d: '%s' is not a valid chip code",
                                  {FileName, int(n + 1), pieces[1]});
        int64_t key = ChipKeyOf(pieces[0]);
        // try_emplace keeps the first line for a key, so a later name with the same key is
        // ignored; pieces after the second are never read.
        table->try_emplace(key, TICDataRec{int32_t(code), Trim(pieces[0])});
    }
    GChipTable = std::move(table);
}

void LoadChipTable() { LoadChipTableFromFile(ProgramDir() + "CtrlType.ini"); }

void FreeChipTable() { GChipTable.reset(); }

uint64_t MurmurHash64B(const void* Data, size_t Length, uint64_t Seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(Data);
    size_t len = Length;
    const uint32_t m = 0x5BD1E995;
    const int r = 24;
    // Only the low 32 bits of the length are folded in, and only into the first half.
    uint32_t h1 = uint32_t(Seed) ^ uint32_t(len);
    uint32_t h2 = uint32_t(Seed >> 32);
    auto mix = [&](uint32_t& h, uint32_t k) {
        k *= m;
        k ^= k >> r;
        k *= m;
        h = (h * m) ^ k;
    };
    while (len >= 8) {
        mix(h1, ReadLE32(data));
        mix(h2, ReadLE32(data + 4));
        data += 8;
        len -= 8;
    }
    if (len >= 4) {
        mix(h1, ReadLE32(data));
        data += 4;
        len -= 4;
    }
    // Up to three tail bytes go into the second half little-endian: a tail of 01 02 xors 0x0201
    // into h2.
    for (size_t i = 0; i < len; ++i)
        h2 ^= uint32_t(data[i]) << (8 * i);
    h2 *= m;

    // The closing rounds alternate between the halves so that every input bit reaches both halves
    // of the result.
    h1 ^= h2 >> 18;
    h1 *= m;
    h2 ^= h1 >> 22;
    h2 *= m;
    h1 ^= h2 >> 17;
    h1 *= m;
    h2 ^= h1 >> 19;
    h2 *= m;
    return (uint64_t(h1) << 32) | h2;
}

int64_t ChipKeyOf(std::string_view Name)
{
    // Trimming before conversion makes " Name " and "Name" the same key, and the hash runs over
    // the converted bytes, not the UTF-8 text.
    const std::string bytes = Utf8ToAnsi(Trim(Name));
    return int64_t(MurmurHash64B(bytes.data(), bytes.size(), 0xEE6B27EB));
}

int32_t ChipCodeOfKey(int64_t Key)
{
    // Key 0 is the no-chip key and is answered without a lookup.
    if (Key == 0 || !GChipTable)
        return -1;
    auto it = GChipTable->find(Key);
    return it == GChipTable->end() ? -1 : it->second.Code;
}

std::string ChipNameOfKey(int64_t Key)
{
    // Unlike ChipCodeOfKey, key 0 is looked up like any other.
    if (!GChipTable)
        return {};
    auto it = GChipTable->find(Key);
    return it == GChipTable->end() ? std::string() : it->second.Name;
}

}  // namespace glimora
