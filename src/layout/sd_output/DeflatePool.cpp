/*
 * Runs submitted tasks on a fixed set of worker threads while keeping each lane sequential. Submit
 * queues a task under FLock and signals FWork. Loop takes a ready lane, marks it Running so no
 * other worker takes it, runs the task unlocked, then frees the lane and signals FProgress. Submit
 * waits on FProgress for backlog room and Wait for every lane to drain. The first exception a task
 * throws is kept and rethrown by both.
 */
#include "layout/sd_output/DeflatePool.h"

#include <algorithm>

namespace glimora {

TDeflatePool::TDeflatePool(int32_t Workers, int32_t Lanes, size_t BacklogBytes) :
    FLanes(size_t(std::max(Lanes, 1))), FBacklogLimit(std::max<size_t>(BacklogBytes, 1))
{
    const int32_t n = std::max(Workers, 1);
    for (int32_t i = 0; i < n; ++i)
        FThreads.emplace_back([this] { Loop(); });
}

TDeflatePool::~TDeflatePool()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWork.notify_all();
    for (auto& t : FThreads)
        t.join();
}

int32_t TDeflatePool::DefaultWorkers(int32_t Lanes)
{
    const int32_t cores = std::max<int32_t>(1, int32_t(std::thread::hardware_concurrency()));
    return std::clamp(Lanes, 1, cores);
}

int32_t TDeflatePool::ReadyLane()
{
    // Round robin, so that no lane waits behind another that always has work.
    for (size_t k = 0; k < FLanes.size(); ++k) {
        const size_t i = (FNextLane + k) % FLanes.size();
        if (!FLanes[i].Running && !FLanes[i].Queue.empty()) {
            FNextLane = i + 1;
            return int32_t(i);
        }
    }
    return -1;
}

void TDeflatePool::Loop()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        int32_t lane = -1;
        // The predicate records the chosen lane as it tests. FStop is checked first, so a stopping
        // pool leaves queued tasks unrun.
        FWork.wait(lock, [&] { return FStop || (lane = ReadyLane()) >= 0; });
        if (FStop)
            return;
        TLane& l = FLanes[size_t(lane)];
        TTask task = std::move(l.Queue.front());
        l.Queue.pop_front();
        l.Running = true;
        // After a failure the rest of the output is thrown away: run nothing more.
        const bool skip = FFailure != nullptr;
        lock.unlock();
        std::exception_ptr failure;
        if (!skip) {
            try {
                task.Run();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Destroys the callable and its captures before the lock is taken again.
        task.Run = nullptr;
        lock.lock();
        l.Running = false;
        FBacklog -= task.Weight;
        if (failure && !FFailure)
            FFailure = failure;
        FProgress.notify_all();
        if (!l.Queue.empty())
            FWork.notify_one();
    }
}

void TDeflatePool::Submit(int32_t Lane, size_t Weight, std::function<void()> Task)
{
    std::unique_lock<std::mutex> lock(FLock);
    // One task heavier than the whole limit still goes, on an empty backlog.
    FProgress.wait(lock, [&] { return FFailure != nullptr || FBacklog == 0 || FBacklog + Weight <= FBacklogLimit; });
    if (FFailure)
        std::rethrow_exception(FFailure);
    FLanes.at(size_t(Lane)).Queue.push_back({Weight, std::move(Task)});
    FBacklog += Weight;
    FWork.notify_one();
}

void TDeflatePool::Wait()
{
    std::unique_lock<std::mutex> lock(FLock);
    FProgress.wait(lock, [&] {
        return std::all_of(FLanes.begin(), FLanes.end(), [](const TLane& l) { return l.Queue.empty() && !l.Running; });
    });
    if (FFailure)
        std::rethrow_exception(FFailure);
}

}  // namespace glimora
