// Worker threads that run tasks in lanes: the tasks of one lane run one
// after another in the order they were handed in, never two at once, while
// different lanes run side by side on whichever worker is free. The SD
// output gives each controller's file a lane, so every file sees the same
// calls in the same order however many workers there are. The backlog is
// bounded by bytes: Submit waits while the queued tasks weigh more than
// the limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace glimora {

class TDeflatePool {
public:
    // Workers below 1 count as 1.
    TDeflatePool(int32_t Workers, int32_t Lanes, size_t BacklogBytes);
    // Waits for the running tasks, drops the queued ones.
    ~TDeflatePool();
    TDeflatePool(const TDeflatePool&) = delete;
    TDeflatePool& operator=(const TDeflatePool&) = delete;

    int32_t Workers() const { return int32_t(FThreads.size()); }
    // One per lane, at most one per core.
    static int32_t DefaultWorkers(int32_t Lanes);

    // Queues Task behind the earlier tasks of Lane (0 .. Lanes - 1). After a
    // task has failed, raises that task's exception instead.
    void Submit(int32_t Lane, size_t Weight, std::function<void()> Task);
    // Until every queued task has run; raises the first failure.
    void Wait();

private:
    struct TTask {
        size_t Weight;
        std::function<void()> Run;
    };
    struct TLane {
        std::deque<TTask> Queue;
        bool Running = false;
    };

    void Loop();
    // A lane with a task and no worker on it; -1 when there is none.
    int32_t ReadyLane();

    std::mutex FLock;
    std::condition_variable FWork;      // a lane may have become ready
    std::condition_variable FProgress;  // a task ended
    std::vector<TLane> FLanes;
    std::vector<std::thread> FThreads;
    size_t FNextLane = 0;
    size_t FBacklog = 0;
    size_t FBacklogLimit;
    std::exception_ptr FFailure;
    bool FStop = false;
};

}  // namespace glimora
