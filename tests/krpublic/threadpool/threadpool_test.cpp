// threadpool_test.cpp - the FIFO task pool: order, worker thread set-up, stopping, restarting.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <tlhelp32.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "easytask0.h"
#include "threadpoolimpl.h"
#include "velhandle.h"

using namespace std::chrono_literals;

namespace {

// Thread-safe list of what happened, in order.
class Journal {
 public:
  // Add and Entries take the same mutex, so worker tasks and the test thread can share one
  // journal; Entries returns a copy.
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A task that runs until its Stop is called (or a time limit passes).
class BlockingTask : public IThreadTask {
 public:
  void SetOwner(IThreadPool*) override {}
  // Sets the flag before fulfilling the promise, so the flag is already set when Run wakes and
  // when Stop returns.
  void Stop() override {
    stopCalled_ = true;
    stop_.set_value();
  }
  // Signals that it started, then waits up to 10 s; finishedByStop_ tells whether Stop ended it or
  // the time limit did.
  void Run() override {
    started_.set_value();
    finishedByStop_ = stop_.get_future().wait_for(10s) == std::future_status::ready;
    finished_ = true;
  }
  // A promise hands out its future only once, so WaitStarted can be called only once per task.
  void WaitStarted() { started_.get_future().wait(); }
  bool stopCalled_ = false;
  bool finishedByStop_ = false;
  bool finished_ = false;

 private:
  std::promise<void> started_;
  std::promise<void> stop_;
};

// Blocks until every task posted before it has run.
void Drain(ThreadPoolImpl& pool) {
  // With a single worker, tasks run in posting order, so this task completing means every earlier
  // one has run.
  std::promise<void> done;
  pool.Post(EasyTask0::Make([&done] { done.set_value(); }));
  // An ASSERT in a void helper returns only from Drain, not from the test.
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

// Counts this process's threads in a Toolhelp snapshot, so a test can see how many workers the
// pool started.
int ThreadCount() {
  const UniqueFileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL ok = Thread32First(snap.get(), &entry); ok; ok = Thread32Next(snap.get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  return count;
}

}  // namespace

TEST(ThreadPool, RunsTasksInPostingOrderOnOneComWorker) {
  ThreadPoolImpl pool;
  EXPECT_TRUE(pool.IsStopped());
  pool.Start();
  EXPECT_FALSE(pool.IsStopped());
  Journal journal;
  // Each task writes its own slot, and Drain completes before the slots are read.
  std::vector<DWORD> threads(3);
  HRESULT comMode = S_OK, ole = E_FAIL;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pool.Post(EasyTask0::Make([&, i] {
      journal.Add("start " + std::to_string(i));
      threads[i] = GetCurrentThreadId();
      if (i == 0) {
        // An apartment already set up on this thread refuses a change of model; OLE answers S_FALSE.
        comMode = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ole = OleInitialize(nullptr);
        if (SUCCEEDED(ole)) OleUninitialize();  // by hand: the test checks OleInitialize's answer
      }
      std::this_thread::sleep_for(30ms);
      journal.Add("end " + std::to_string(i));
    })));
  }
  Drain(pool);
  // Strictly alternating entries show no overlap: each task ends before the next starts.
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"}));
  // The tasks run on a worker, not the caller, and all three on the same worker.
  EXPECT_NE(threads[0], GetCurrentThreadId());
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
  // RPC_E_CHANGED_MODE shows the worker was already in a single-threaded apartment; S_FALSE shows
  // OLE was already initialised on it.
  EXPECT_EQ(comMode, RPC_E_CHANGED_MODE);
  EXPECT_EQ(ole, S_FALSE);
  pool.Stop();
  EXPECT_TRUE(pool.IsStopped());
}

// Post works on a never-started pool and records the pool as the task's owner; a null task is
// refused.
TEST(ThreadPool, PostSetsTheOwner) {
  ThreadPoolImpl pool;
  auto task = EasyTask0::Make([] {});
  EXPECT_EQ(task->Owner(), nullptr);
  EXPECT_TRUE(pool.Post(task));
  EXPECT_EQ(task->Owner(), &pool);
  EXPECT_FALSE(pool.Post(nullptr));
}

TEST(ThreadPool, StopAsksTheRunningTaskToStopWaitsForItAndDropsTheQueue) {
  ThreadPoolImpl pool;
  pool.Start();
  auto blocking = std::make_shared<BlockingTask>();
  bool queuedRan = false;
  // The blocking task runs first, while the two after it wait in the queue.
  pool.Post(blocking);
  pool.Post(EasyTask0::Make([&] { queuedRan = true; }));
  pool.Post(EasyTask0::Make([&] { queuedRan = true; }));
  // Waiting for the start makes Stop interrupt a running task rather than drop a queued one.
  blocking->WaitStarted();
  pool.Stop();
  EXPECT_TRUE(blocking->stopCalled_);
  EXPECT_TRUE(blocking->finished_) << "Stop returned before the running task";
  EXPECT_TRUE(blocking->finishedByStop_);
  EXPECT_TRUE(pool.IsStopped());

  // The dropped tasks do not come back with a fresh start.
  pool.Start();
  // Had the dropped tasks been kept, they would run before the drain task and set queuedRan.
  Drain(pool);
  EXPECT_FALSE(queuedRan);
}

TEST(ThreadPool, PostAfterStopQueuesButRunsNothingUntilTheNextStart) {
  ThreadPoolImpl pool;
  pool.Start();
  pool.Stop();
  std::promise<void> ran;
  EXPECT_TRUE(pool.Post(EasyTask0::Make([&ran] { ran.set_value(); })));
  std::future<void> ranFuture = ran.get_future();
  // No run within 300 ms shows that nothing serves the queue after Stop.
  EXPECT_EQ(ranFuture.wait_for(300ms), std::future_status::timeout);
  pool.Stop();  // a stopped pool: nothing happens, the task stays queued
  pool.Start();
  // The next Start runs the task queued while the pool was stopped.
  EXPECT_EQ(ranFuture.wait_for(10s), std::future_status::ready);
}

TEST(ThreadPool, StartTwiceMakesOneWorkerAndStopTwiceIsHarmless) {
  // Counted before the pool exists, so the difference is the pool's own threads.
  const int before = ThreadCount();
  ThreadPoolImpl pool;
  pool.Start();
  pool.Start();
  // The second Start adds no worker.
  EXPECT_EQ(ThreadCount(), before + 1);
  pool.Stop();
  pool.Stop();
  // Back to the starting count: the worker thread has ended.
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_TRUE(pool.IsStopped());
}

// A worker calling Stop would wait for itself, so Stop throws std::system_error with
// resource_deadlock_would_occur. The task catches it and the pool keeps running.
TEST(ThreadPool, StopFromAWorkerIsRefusedAndThePoolKeepsRunning) {
  ThreadPoolImpl pool;
  pool.Start();
  std::error_code refused;
  pool.Post(EasyTask0::Make([&] {
    try {
      pool.Stop();
    } catch (const std::system_error& e) {
      refused = e.code();
    }
  }));
  Drain(pool);
  EXPECT_EQ(refused, std::errc::resource_deadlock_would_occur);
  EXPECT_FALSE(pool.IsStopped());
}

TEST(ThreadPool, AnErrorEscapingATaskDoesNotEndTheWorker) {
  EasyTask0 empty(nullptr);
  // An EasyTask0 without a function throws std::bad_function_call from Run, as an empty
  // std::function does.
  EXPECT_THROW(empty.Run(), std::bad_function_call);

  ThreadPoolImpl pool;
  pool.Start();
  // Both tasks throw on the worker; Drain completing shows the worker survived them.
  pool.Post(EasyTask0::Make(nullptr));
  pool.Post(EasyTask0::Make([] { throw std::runtime_error("task failure"); }));
  Drain(pool);  // still served by the same worker
}

TEST(ThreadPool, DestructorStopsTheWorkers) {
  auto blocking = std::make_shared<BlockingTask>();
  {
    ThreadPoolImpl pool;
    pool.Start();
    pool.Post(blocking);
    // The pool is destroyed while the task runs, so the destructor must stop it and wait.
    blocking->WaitStarted();
  }
  EXPECT_TRUE(blocking->stopCalled_);
  EXPECT_TRUE(blocking->finished_);
}

TEST(ThreadPool, SeveralWorkersAllServeTheQueue) {
  ThreadPoolImpl pool(3);
  pool.Start();
  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0;
  std::vector<std::future<void>> done;
  // Three tasks that only finish once all three run at the same time.
  for (int i = 0; i < 3; ++i) {
    auto finished = std::make_shared<std::promise<void>>();
    done.push_back(finished->get_future());
    // Each task counts itself under the mutex and waits until all three have arrived. If fewer
    // than three workers ran at once, the waits would time out and leave promises unset.
    pool.Post(EasyTask0::Make([&, finished] {
      std::unique_lock<std::mutex> lock(mutex);
      ++arrived;
      cv.notify_all();
      // wait_for releases the lock while waiting, letting the other tasks in to count themselves.
      if (cv.wait_for(lock, 10s, [&] { return arrived == 3; })) finished->set_value();
    }));
  }
  // 15 s allows for the tasks' own 10 s wait.
  for (auto& f : done) EXPECT_EQ(f.wait_for(15s), std::future_status::ready);
}
