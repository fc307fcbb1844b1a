// The ".scu" exchange file: port chains as plain cells, controller by
// controller, and the rules by which a layout is rebuilt from them.
#include <algorithm>
#include <cstring>

#include "layout/files/LineFiles.h"

namespace glimora {

namespace {

// The writer always writes SCU7. The reader also takes SCU8, whose controller records can carry
// extra bytes before their ports.
constexpr char ScuMagic7[4] = {'S', 'C', 'U', '7'};
constexpr char ScuMagic8[4] = {'S', 'C', 'U', '8'};
// The size of the trailing block the writer emits. The reader skips whatever size it finds.
constexpr int32_t ScuExtraBlock = 2048;
constexpr int32_t ScuPortReserved = 11;
// Flag byte, port count, pixel word and the extra block's size.
constexpr int64_t ScuMinControllerBytes = 1 + 4 + 2 + 4;
// Point count and the reserved bytes of the port.
constexpr int64_t ScuMinPortBytes = 4 + ScuPortReserved;

void WriteZeros(TStream& Stream, int64_t Count)
{
    static const uint8_t zeros[4096] = {};
    while (Count > 0) {
        const int64_t n = std::min<int64_t>(Count, sizeof zeros);
        Stream.WriteBuffer(zeros, n);
        Count -= n;
    }
}

// A missing port writes nothing. Cells are cut to 16 bits, the width the reader takes back.
void WritePoints(TStream& Stream, const TCom* Port)
{
    if (Port == nullptr)
        return;
    for (int i = 0; i < Port->Count(); ++i) {
        const TLnfData* p = Port->Lamps(i);
        Stream.WriteUInt16(uint16_t(p->FCellX));
        Stream.WriteUInt16(uint16_t(p->FCellY));
    }
}

int32_t PointCountOf(const TCom* Port) { return Port != nullptr ? Port->Count() : 0; }

[[noreturn]] void Damaged() { throw ELayoutFileError("The layout exchange file is damaged"); }

// This check runs before the read or the seek, so a short stream fails as damage rather than as a
// partial read.
void Need(TStream& Stream, int64_t Bytes)
{
    if (Bytes < 0 || Bytes > Stream.Remaining())
        Damaged();
}

void Skip(TStream& Stream, int64_t Bytes)
{
    Need(Stream, Bytes);
    Stream.Seek(Bytes, soCurrent);
}

// Our writer writes no negative count, size or port word: one is damage, and
// read as "none" it would pass a layout missing its lamps off as whole.
int32_t ReadSize(TStream& Stream)
{
    const int32_t n = Stream.ReadInt32();
    if (n < 0)
        Damaged();
    return n;
}

}  // namespace

// Image order: the magic, 6 zero bytes, height and width words, 1 zero byte, the controller count,
// one record per controller, and a final zero int32.
void WriteScu(TStream& Stream, TLEDControlHelper& Model)
{
    if (Model.ControllerCount() == 0)
        return;
    // The block scheme follows the kind of the first controller only, while all512 looks at the
    // ports of the whole model.
    const bool isMaster = dynamic_cast<TMasterControl*>(Model.Controllers(0)) != nullptr;
    TComList flat = Model.Coms();
    const bool all512 = TComs::AllPortsUpTo512(&flat);

    Stream.WriteBuffer(ScuMagic7, 4);
    WriteZeros(Stream, 6);
    Stream.WriteUInt16(uint16_t(Model.FGridHeight));
    Stream.WriteUInt16(uint16_t(Model.FGridWidth));
    WriteZeros(Stream, 1);
    Stream.WriteInt32(Model.ControllerCount());

    for (int32_t c = 0; c < Model.ControllerCount(); ++c) {
        TComList* comsList = Model.Controllers(c)->GetComs();
        const TComList ports = comsList != nullptr ? *comsList : TComList{};
        auto port = [&](int32_t i) -> const TCom* { return i < int32_t(ports.size()) ? ports[size_t(i)] : nullptr; };
        int32_t n = 0;
        // n is one past the last port with lamps, so trailing empty ports are not written.
        for (int32_t i = 0; i < int32_t(ports.size()); ++i)
            if (ports[size_t(i)]->Count() > 0)
                n = i + 1;

        // Blocks as lists of the ports whose points they carry, in order.
        std::vector<std::vector<int32_t>> blocks;
        if (!isMaster) {
            for (int32_t i = 0; i < n; ++i)
                blocks.push_back({i});
        } else if (all512) {
            // A 512-lamp master always writes at least four blocks; missing ports give blocks with
            // a count of 0.
            for (int32_t i = 0; i < std::max(n, 4); ++i)
                blocks.push_back({i});
        } else {
            // The big master's first two outputs each drive two 512-lamp ports.
            blocks.push_back({0, 1});
            blocks.push_back({2, 3});
            for (int32_t i = 4; i < n; ++i)
                blocks.push_back({i});
        }

        Stream.WriteByte(0);
        Stream.WriteInt32(int32_t(blocks.size()));
        for (const auto& block : blocks) {
            int32_t count = 0;
            for (int32_t i : block)
                count += PointCountOf(port(i));
            Stream.WriteInt32(count);
            for (int32_t i : block)
                WritePoints(Stream, port(i));
        }
        Stream.WriteUInt16(all512 ? 512 : 1024);
        // There are 11 reserved bytes per block written, which the reader skips per port.
        WriteZeros(Stream, int64_t(blocks.size()) * ScuPortReserved);
        Stream.WriteInt32(ScuExtraBlock);
        WriteZeros(Stream, ScuExtraBlock);
    }
    Stream.WriteInt32(0);
}

TScuImage ParseScu(TStream& Stream)
{
    try {
        char magic[4];
        Stream.ReadBuffer(magic, 4);
        const bool scu8 = std::memcmp(magic, ScuMagic8, 4) == 0;
        if (!scu8 && std::memcmp(magic, ScuMagic7, 4) != 0)
            Damaged();
        Skip(Stream, 6);
        TScuImage image;
        // Height comes before width, in the writer's order.
        image.Height = Stream.ReadUInt16();
        image.Width = Stream.ReadUInt16();
        if (!LampGridFits(image.Width, image.Height))
            Damaged();
        Skip(Stream, 1);
        const int32_t count = ReadSize(Stream);
        if (count > 0) {
            Need(Stream, int64_t(count) * ScuMinControllerBytes);
            image.Controllers.reserve(size_t(count));
        }
        for (int32_t c = 0; c < count; ++c) {
            TScuController& controller = image.Controllers.emplace_back();
            Skip(Stream, 1);
            // The low 16 bits of the word give the port count. For example, 0x00010003 gives 3. In
            // SCU8 a positive word also skips that many bytes first.
            const int32_t w = ReadSize(Stream);
            if (scu8 && w > 0)
                Skip(Stream, w & 0xFFFF);
            const int32_t ports = w & 0xFFFF;
            Need(Stream, int64_t(ports) * ScuMinPortBytes);
            controller.Ports.resize(size_t(ports));
            for (auto& list : controller.Ports) {
                const int32_t n = ReadSize(Stream);
                if (n == 0)
                    continue;
                // Each point is two 16-bit words.
                Need(Stream, int64_t(n) * 4);
                list.resize(size_t(n));
                for (TPoint& p : list) {
                    p.X = Stream.ReadUInt16();
                    p.Y = Stream.ReadUInt16();
                }
            }
            Stream.ReadUInt16();  // pixel word: the ports' own sizes decide
            Skip(Stream, int64_t(ports) * ScuPortReserved);
            // The trailing block is skipped by the size it declares, so its length need not be
            // 2048.
            Skip(Stream, ReadSize(Stream));
        }
        return image;
    } catch (const ELayoutFileError&) {
        throw;
    } catch (const EReadError&) {
        Damaged();
    }
}

namespace {

TLnfData* NewCellPoint(const TPoint& Cell)
{
    auto* p = new TLnfData;
    p->FCellX = Cell.X;
    p->FCellY = Cell.Y;
    p->FExactX = float(Cell.X);
    p->FExactY = float(Cell.Y);
    // Display coordinates are (cell + 1) x 10, which matches the 10 x 10 spacing BuildFromScu
    // sets. Cell (0, 2) is shown at (10, 30).
    p->FDisplayX = float(Cell.X + 1) * 10;
    p->FDisplayY = float(Cell.Y + 1) * 10;
    return p;
}

void Fill(TCom* Port, const std::vector<TPoint>& Cells, size_t From, size_t To)
{
    for (size_t i = From; i < To; ++i)
        Port->Add(NewCellPoint(Cells[i]));
}

// Hands the lists to the controller's ports from port First on, but only
// when all of them fit.
void PlaceLists(TLEDControl& Controller, const std::vector<const std::vector<TPoint>*>& Lists, int32_t First)
{
    TComList* ports = Controller.GetComs();
    // When the lists outnumber the ports from First on, no list is placed and the controller keeps
    // its ports empty.
    if (ports == nullptr || First + int32_t(Lists.size()) > int32_t(ports->size()))
        return;
    for (size_t i = 0; i < Lists.size(); ++i)
        Fill((*ports)[size_t(First) + i], *Lists[i], 0, Lists[i]->size());
}

TSDFenControl* NewSub(TMasterControl& Master, uint8_t Type, int32_t Number)
{
    auto* s = new TSDFenControl;
    s->SetControlType(Type);
    // The first sub keeps the name it was made with; later ones are named "C<Number>".
    if (Number > 1)
        s->FName = Format("C%d", {Number});
    s->SetMaster(&Master);
    return s;
}

// A record whose lists all hold at most 512 cells, or that has more than 8 lists, becomes a type-8
// master; any other becomes a type-5 SD, or type 6 from 5 lists on.
std::unique_ptr<TLEDControl> RebuildController(const TScuController& Record, int32_t Index)
{
    const int32_t n = int32_t(Record.Ports.size());
    const bool small = std::all_of(Record.Ports.begin(), Record.Ports.end(),
                                   [](const std::vector<TPoint>& l) { return l.size() <= 512; });
    std::vector<const std::vector<TPoint>*> lists;
    for (const auto& l : Record.Ports)
        lists.push_back(&l);

    if (small || n > 8) {
        auto master = std::make_unique<TMasterControl>();
        master->SetControlType(8);
        master->FName = Format("C%d", {Index + 1});
        if (small) {
            // There is one type-3 sub per four lists, rounded up, so 5 lists give 2 subs.
            for (int32_t s = 0; s < (n + 3) / 4; ++s)
                NewSub(*master, 3, s + 1);
            PlaceLists(*master, lists, 0);
        } else {
            NewSub(*master, 3, 1);
            // The first sub takes the two split lists on its four ports. The other n - 2 lists go
            // four to a type-16 sub, so 10 lists give 2 of them.
            for (int32_t s = 0; s < (n - 2 + 3) / 4; ++s)
                NewSub(*master, 16, s + 2);
            TComList* ports = master->GetComs();
            // The first two lists each take a pair of 512-lamp ports.
            for (int32_t l = 0; l < 2; ++l) {
                const auto& cells = Record.Ports[size_t(l)];
                const size_t head = std::min<size_t>(cells.size(), 512);
                Fill((*ports)[size_t(2 * l)], cells, 0, head);
                // An 800-cell list puts 512 cells on port 2l and 288 on port 2l + 1, which undoes
                // the writer's paired block.
                Fill((*ports)[size_t(2 * l + 1)], cells, head, cells.size());
            }
            // The remaining lists start at port 4, after the four ports taken by the split pairs.
            PlaceLists(*master, {lists.begin() + 2, lists.end()}, 4);
        }
        master->RenamePorts();
        return master;
    }
    auto sd = std::make_unique<TSDControl>();
    sd->SetControlType(n >= 5 ? 6 : 5);
    sd->FName = Format("C%d", {Index + 1});
    PlaceLists(*sd, lists, 0);
    return sd;
}

}  // namespace

void BuildFromScu(const TScuImage& Image, TLEDControlHelper& Model)
{
    // Every controller is built before Model is cleared. If building throws, Model is untouched
    // and unique_ptr frees the ones already made; ownership passes to Model only at release.
    std::vector<std::unique_ptr<TLEDControl>> built;
    for (size_t i = 0; i < Image.Controllers.size(); ++i)
        built.push_back(RebuildController(Image.Controllers[i], int32_t(i)));
    Model.Clear();
    for (auto& c : built)
        Model.AddController(c.release());
    Model.RenamePorts();
    // A spacing of 10 matches the display coordinates NewCellPoint gave each lamp.
    Model.SetSpacing(10.0f, 10.0f);
    Model.SetGridSize(Image.Width, Image.Height, false);
}

}  // namespace glimora
