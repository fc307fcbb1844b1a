// Memhold's one window: it keeps numbered byte blocks for the main program and
// serves them over the block channel named by its argument.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memhold/MapUtils.h"
#include "memhold/WindowMessages.h"

namespace glimora {

class TMemholdFrm {
public:
    // A Memhold that no main program connects to within this time was
    // started in vain (its starter died first) and ends.
    static constexpr int32_t FirstClientWaitMs = 30000;
    // How long a main program that went away may take to let go of the channel.
    static constexpr int32_t ClientEndWaitMs = 1000;

    TMemholdFrm() = default;
    ~TMemholdFrm();
    TMemholdFrm(const TMemholdFrm&) = delete;
    TMemholdFrm& operator=(const TMemholdFrm&) = delete;

    // Raises when the window or the channel cannot be made.
    void FormCreate(const std::string& Argument);
    void FormDestroy();
    // The message loop; returns when the main program closes the window or
    // goes away, or when StopFd (if not -1) becomes readable.
    TMessageWindow::TLoopEnd Run(int StopFd, int32_t FirstClientWait = FirstClientWaitMs);

    const std::string& Caption() const { return FCaption; }
    size_t BlockCount() const { return FDataList.size(); }

    void WMMemMap(const TWindowMessage& Msg);
    void DataClear(TMemMapServer& Sender);
    void DataRead(TMemMapServer& Sender, std::vector<uint8_t>& AData);
    void DataWrite(TMemMapServer& Sender, std::vector<uint8_t>& AData);

private:
    void ReadBatch(TMemMapServer& Sender);
    void WriteBatch(TMemMapServer& Sender);

    std::string FCaption = "MemholdFrm";
    std::unique_ptr<TMessageWindow> FWindow;
    std::unique_ptr<TMemMapServer> FMap;
    std::vector<std::vector<uint8_t>> FDataList;
};

}  // namespace glimora
