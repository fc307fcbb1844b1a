#include "memhold/MemholdFrm.h"

#include <limits>

namespace glimora {

TMemholdFrm::~TMemholdFrm() { FormDestroy(); }

void TMemholdFrm::FormCreate(const std::string& Argument)
{
    if (!Argument.empty())
        FCaption = "Memhold" + Argument;
    FWindow = std::make_unique<TMessageWindow>(FCaption);
    FMap = std::make_unique<TMemMapServer>();
    FMap->SetNameIndex(Argument);
    FMap->OnRead = [this](TMemMapServer& s, std::vector<uint8_t>& d) { DataRead(s, d); };
    FMap->OnWrite = [this](TMemMapServer& s, std::vector<uint8_t>& d) { DataWrite(s, d); };
    FMap->OnClear = [this](TMemMapServer& s) { DataClear(s); };
    FMap->SetHandle(FWindow->Handle());
    FMap->SetActived(true);
    FDataList.clear();
}

void TMemholdFrm::FormDestroy()
{
    FDataList.clear();
    FDataList.shrink_to_fit();
    FMap.reset();
    FWindow.reset();
}

TMessageWindow::TLoopEnd TMemholdFrm::Run(int StopFd, int32_t FirstClientWait)
{
    auto end = FWindow->Run(
        [this](const TWindowMessage& m) {
            if (m.Msg == WM_CLOSE)
                return false;
            if (m.Msg == WM_MEMMAP)
                WMMemMap(m);
            return true;
        },
        StopFd, FirstClientWait);
    // Closing the channel removes its names only when no one else holds it;
    // a main program that died holds it until it has fully ended.
    if (end == TMessageWindow::TLoopEnd::lePeerGone)
        FWindow->WaitForPeerEnd(ClientEndWaitMs);
    return end;
}

void TMemholdFrm::WMMemMap(const TWindowMessage& Msg) { FMap->WndProc(Msg); }

void TMemholdFrm::DataClear(TMemMapServer&)
{
    FDataList.clear();
    FDataList.shrink_to_fit();
}

void TMemholdFrm::DataRead(TMemMapServer& Sender, std::vector<uint8_t>& AData)
{
    int32_t p = Sender.GetIndex();
    if (p < 0)
        return;
    if (Sender.isReadEx()) {
        ReadBatch(Sender);
        return;
    }
    if (size_t(p) < FDataList.size())
        AData = FDataList[size_t(p)];
}

void TMemholdFrm::DataWrite(TMemMapServer& Sender, std::vector<uint8_t>& AData)
{
    if (Sender.isWriteEx()) {
        WriteBatch(Sender);
        return;
    }
    if (FDataList.size() >= size_t(std::numeric_limits<int32_t>::max()))
        return;
    FDataList.push_back(std::move(AData));
    Sender.SetResult(int32_t(FDataList.size() - 1));
}

void TMemholdFrm::ReadBatch(TMemMapServer& Sender)
{
    const int32_t n = Sender.GetHeadSize();
    if (n <= 0)
        return;
    const int64_t room = Sender.GetDataSize();
    const int64_t p = Sender.GetIndex();
    int64_t total = 4;
    int32_t k = 0;
    for (int64_t i = p; k < n && i < int64_t(FDataList.size()); ++i, ++k) {
        int64_t next = total + 4 + int64_t(FDataList[size_t(i)].size());
        if (next >= room)
            break;
        total = next;
    }
    if (k == 0)
        return;
    auto stream = Sender.GetDataStream(int32_t(total));
    if (!stream)
        return;
    TMemMapCustom::WriteIndex(*stream, k);
    for (int32_t i = 0; i < k; ++i)
        TMemMapCustom::WriteData(*stream, FDataList[size_t(p + i)]);
    Sender.SetResult(int32_t(total));
    TMemMapCustom::ClearStream(stream);
}

void TMemholdFrm::WriteBatch(TMemMapServer& Sender)
{
    // The whole batch is checked against its stated size, and that size
    // against the map, before any block is taken: a damaged batch stores nothing.
    auto stream = Sender.GetDataStream(Sender.GetHeadSize());
    if (!stream)
        return;
    const int32_t n = TMemMapCustom::ReadInteger(*stream);
    if (n <= 0 || int64_t(n) * 4 > stream->Remaining() ||
        FDataList.size() + size_t(n) > size_t(std::numeric_limits<int32_t>::max())) {
        TMemMapCustom::ClearStream(stream);
        return;
    }
    std::vector<std::vector<uint8_t>> blocks;
    blocks.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t length = 0;
        if (stream->Read(&length, 4) != 4 || length < 0 || length > stream->Remaining()) {
            TMemMapCustom::ClearStream(stream);
            return;
        }
        std::vector<uint8_t> block(static_cast<size_t>(length));
        stream->ReadBuffer(block.data(), length);
        blocks.push_back(std::move(block));
    }
    TMemMapCustom::ClearStream(stream);
    FDataList.reserve(FDataList.size() + blocks.size());
    const auto first = int32_t(FDataList.size());
    for (auto& b : blocks)
        FDataList.push_back(std::move(b));
    Sender.SetResult(first);
}

}  // namespace glimora
