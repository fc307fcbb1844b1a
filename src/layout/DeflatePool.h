// Worker threads that run tasks in lanes: the tasks of one lane run one
// after another in the order they were handed in, lanes run side by side.
// The SD output's packed form gives each controller a lane, so every
// controller's gzip member sees the same calls in the same order however
// many workers there are. The backlog is bounded by bytes: Submit waits
// while the queued tasks weigh more than the limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace glimora {

class TDeflatePool {
public:
    // Workers below 1 count as 1.
    TDeflatePool(int32_t Workers, size_t BacklogBytes);
    // Waits for the running tasks, drops the queued ones.
    ~TDeflatePool();
    TDeflatePool(const TDeflatePool&) = delete;
    TDeflatePool& operator=(const TDeflatePool&) = delete;

    int32_t Workers() const { return int32_t(FWorkers.size()); }
    // At most one per core (and at least one).
    static int32_t DefaultWorkers(int32_t Lanes);

    // Queues Task behind the earlier tasks of Lane. After a task has failed,
    // raises that task's exception instead.
    void Submit(int32_t Lane, size_t Weight, std::function<void()> Task);
    // Until every queued task has run; raises the first failure.
    void Wait();

private:
    struct TTask {
        size_t Weight;
        std::function<void()> Run;
    };
    struct TWorker {
        std::deque<TTask> Queue;
        bool Busy = false;
        std::thread Thread;
    };

    void Loop(TWorker& Worker);
    void RaiseFailure();

    std::mutex FLock;
    std::condition_variable FWork;     // a worker may have something to do
    std::condition_variable FProgress; // a task ended
    std::vector<std::unique_ptr<TWorker>> FWorkers;
    size_t FBacklog = 0;
    size_t FBacklogLimit;
    std::exception_ptr FFailure;
    bool FStop = false;
};

}  // namespace glimora
