#include <atomic>
#include <cstring>
#include <limits>

#include "memhold/MapUtils.h"

namespace glimora {

void TMemMapServer::SetSize(int64_t Value)
{
    if (Value <= FSize || Value > std::numeric_limits<int32_t>::max())
        return;
    if (!FMap || !FMap->Active()) {
        FSize = int32_t(Value);
        return;
    }
    bool noRoom = false;
    try {
        FMap->Grow(Value);
    } catch (const EMapNoRoom&) {
        noRoom = true;
    }
    FSize = int32_t(FMap->GetSize());
    FollowView();
    if (FMapHeader)
        StoreField(FMapHeader->NoRoomFor, noRoom ? int32_t(Value) : 0);
}

std::vector<uint8_t> TMemMapServer::ReadBytes()
{
    uint8_t* data = GetData();
    int32_t size = GetHeadSize();
    if (!data || size < 0 || size > GetDataSize())
        return {};
    std::vector<uint8_t> bytes(data, data + size);
    SetResult(0);
    return bytes;
}

std::span<const uint8_t> TMemMapServer::RequestBytes() const
{
    if (!GetData())
        return {};
    // Each field read once: the client may change the header meanwhile.
    const int32_t area = LoadField(FMapHeader->Area);
    const int32_t size = GetHeadSize();
    if (area < 0 || size < 0 || int64_t(area) + size > GetDataSize())
        return {};
    return {GetData() + area, size_t(size)};
}

bool TMemMapServer::RequestFits() const { return RequestBytes().data() != nullptr; }

int32_t TMemMapServer::Write(const void* Buffer, int32_t Count)
{
    uint8_t* data = GetData();
    if (!data || Count < 0 || Count > GetDataSize())
        return 0;
    StoreField(FMapHeader->Size, Count);
    SetResult(0);
    std::memcpy(data, Buffer, size_t(Count));
    return Count;
}

bool TMemMapServer::MapBacked() { return FMap && FMap->Active() && FMap->KeepViewBacked(); }

bool TMemMapServer::Claim(uint32_t Sequence)
{
    if (FHandle < 0 || !FMapHeader)
        return false;
    uint64_t expected = RequestWord(rsPosted, Sequence);
    return std::atomic_ref<uint64_t>(FMapHeader->Request)
        .compare_exchange_strong(expected, RequestWord(rsServing, Sequence), std::memory_order_acq_rel);
}

void TMemMapServer::Answer(uint32_t Sequence, bool Signal)
{
    std::atomic_ref<uint32_t>(FMapHeader->Echo).store(Sequence, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(FMapHeader->Request).store(RequestWord(rsAnswered, Sequence), std::memory_order_release);
    if (Signal)
        SetEnvet();
}

void TMemMapServer::AnswerBeforeCopy()
{
    if (FAnsweredEarly || !FMapHeader)
        return;
    std::atomic_ref<uint32_t>(FMapHeader->Copying).store(FServing, std::memory_order_relaxed);
    Answer(FServing, true);
    FAnsweredEarly = true;
}

void TMemMapServer::WndProc(const TWindowMessage& Msg)
{
    if (Msg.Msg != WM_MEMMAP)
        return;
    const auto command = TMemMapCommand(Msg.WParam & 0xFF);
    switch (command) {
    case mmcResize:
        // The header is not part of this request. A size refused for want of
        // room is answered like one made.
        try {
            if (FActived)
                SetSize(Msg.LParam);
            SetEnvet();
        } catch (...) {
            // No signal: the client's wait runs out.
        }
        return;
    case mmcClear:
        try {
            if (OnClear)
                OnClear(*this);
        } catch (...) {
        }
        return;
    case mmcRead:
    case mmcWrite:
    case mmcReadBatch:
    case mmcWriteBatch:
    case mmcFree: break;
    default: return;  // unknown codes get no answer
    }

    // The client grows the map in place; the view follows it here, between
    // requests, and never while a copy still reads the old one.
    FollowMap();
    // Not even the header is touched in a map cut short: it gets no answer,
    // and the client's wait runs out.
    if (!MapBacked())
        return;
    const uint32_t sequence = Msg.Sequence & ~SendFlag;
    // A message whose request the client has given up on, or replaced by a
    // newer one, finds the header no longer posted under its number.
    if (!Claim(sequence))
        return;
    bool signal = true;
    FServing = sequence;
    FAnsweredEarly = false;
    try {
        Serve(command);
    } catch (...) {
        // The request stays failed and unsignalled; the client's wait runs out
        // and it finds -1, while the header is free again for the next one.
        if (!FAnsweredEarly)
            SetResult(-1);
        signal = false;
    }
    if (FAnsweredEarly) {
        // The bytes are out: the client may fill that half again. One that
        // waits for it is woken; one that does not would only be woken for
        // nothing while it waits for its next answer.
        std::atomic_ref<uint32_t>(FMapHeader->Copying).store(0, std::memory_order_seq_cst);
        if (std::atomic_ref<int32_t>(FMapHeader->CopyWaiter).load(std::memory_order_seq_cst) != 0)
            SetEnvet();
        return;
    }
    Answer(sequence, signal);
}

void TMemMapServer::Serve(TMemMapCommand Command)
{
    switch (Command) {
    case mmcRead: {
        SetResult(0);
        if (GetIndex() < 0)
            return;
        FisReadEx = false;
        std::vector<uint8_t> data;
        if (OnRead)
            OnRead(*this, data);
        if (data.empty())
            return;
        if (data.size() > size_t(GetDataSize()))
            SetResult(-1);
        else
            SetResult(Write(data.data(), int32_t(data.size())));
        return;
    }
    case mmcWrite: {
        if (!RequestFits()) {
            SetResult(-1);
            return;
        }
        FisWriteEx = false;
        // An empty block is stored like any other, so its answer is a real index.
        SetResult(-1);
        std::vector<uint8_t> data;
        if (OnWrite)
            OnWrite(*this, data);
        return;
    }
    case mmcReadBatch: {
        SetResult(0);
        if (GetIndex() < 0)
            return;
        FisReadEx = true;
        std::vector<uint8_t> none;
        if (OnRead)
            OnRead(*this, none);
        return;
    }
    case mmcWriteBatch: {
        FisWriteEx = true;
        SetResult(-1);
        std::vector<uint8_t> none;
        if (OnWrite)
            OnWrite(*this, none);
        return;
    }
    case mmcFree: {
        SetResult(-1);
        if (!RequestFits())
            return;
        if (OnFree)
            OnFree(*this);
        return;
    }
    default: return;
    }
}

}  // namespace glimora
