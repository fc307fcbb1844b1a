/*
 * Runs tasks on a fixed set of threads, each with its own queue, so tasks given the same lane run
 * on one thread in the order they were submitted. One mutex guards every queue, the Busy flags,
 * the backlog byte count, the first failure and the stop flag. FWork wakes workers when work is
 * queued or the pool stops, and FProgress wakes Submit and Wait when a task ends. Submit and Wait
 * both rethrow the first task's failure.
 */
#include "layout/DeflatePool.h"

#include <algorithm>

namespace glimora {

TDeflatePool::TDeflatePool(int32_t Workers, size_t BacklogBytes) : FBacklogLimit(std::max<size_t>(BacklogBytes, 1))
{
    const int32_t n = std::max(Workers, 1);
    for (int32_t i = 0; i < n; ++i)
        FWorkers.push_back(std::make_unique<TWorker>());
    for (auto& w : FWorkers)
        w->Thread = std::thread([this, worker = w.get()] { Loop(*worker); });
}

TDeflatePool::~TDeflatePool()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Set under the lock so that a worker between its predicate check and its wait cannot miss
        // the wakeup.
        FStop = true;
    }
    FWork.notify_all();
    for (auto& w : FWorkers)
        if (w->Thread.joinable())
            w->Thread.join();
}

int32_t TDeflatePool::DefaultWorkers(int32_t Lanes)
{
    const int32_t cores = std::max<int32_t>(1, int32_t(std::thread::hardware_concurrency()));
    return std::clamp(Lanes, 1, cores);
}

void TDeflatePool::Loop(TWorker& Worker)
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        FWork.wait(lock, [&] { return FStop || !Worker.Queue.empty(); });
        // Stop wins over queued work: tasks still waiting in a queue are dropped without running.
        if (FStop)
            return;
        TTask task = std::move(Worker.Queue.front());
        Worker.Queue.pop_front();
        Worker.Busy = true;
        // After a failure the rest of the output is thrown away: run nothing more.
        const bool skip = FFailure != nullptr;
        // The task runs without the lock so other lanes, Submit and Wait can go on; a skipped task
        // still gives back its weight below.
        lock.unlock();
        std::exception_ptr failure;
        if (!skip) {
            try {
                task.Run();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Clearing the callable here frees whatever it captured, such as a chunk of records,
        // before the lock is taken again.
        task.Run = nullptr;
        lock.lock();
        Worker.Busy = false;
        FBacklog -= task.Weight;
        if (failure && !FFailure)
            FFailure = failure;
        FProgress.notify_all();
    }
}

void TDeflatePool::RaiseFailure()
{
    if (FFailure)
        std::rethrow_exception(FFailure);
}

void TDeflatePool::Submit(int32_t Lane, size_t Weight, std::function<void()> Task)
{
    std::unique_lock<std::mutex> lock(FLock);
    // One task heavier than the whole limit still goes, on an empty backlog.
    FProgress.wait(lock, [&] { return FFailure != nullptr || FBacklog == 0 || FBacklog + Weight <= FBacklogLimit; });
    RaiseFailure();
    // Lane 5 on 4 workers goes to worker 1; equal lanes always share a worker, which keeps their
    // order.
    TWorker& w = *FWorkers[size_t(Lane) % FWorkers.size()];
    w.Queue.push_back({Weight, std::move(Task)});
    FBacklog += Weight;
    FWork.notify_all();
}

void TDeflatePool::Wait()
{
    std::unique_lock<std::mutex> lock(FLock);
    FProgress.wait(lock, [&] {
        return std::all_of(FWorkers.begin(), FWorkers.end(),
                           [](const auto& w) { return w->Queue.empty() && !w->Busy; });
    });
    RaiseFailure();
}

}  // namespace glimora
