// threadpoolimpl.cpp - the FIFO task pool.
#include "threadpoolimpl.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "debugtrace.h"
#include "velcomscope.h"

ThreadPoolImpl::ThreadPoolImpl(size_t workerCount) : workerCount_(workerCount) {}

ThreadPoolImpl::~ThreadPoolImpl() { Stop(); }

void ThreadPoolImpl::Start() {
  bool stopped = false;
  if (!isRunning_.compare_exchange_strong(stopped, true)) return;
  try {
    for (size_t i = 0; i < workerCount_; ++i) {
      std::promise<void> started;
      std::future<void> up = started.get_future();
      workers_.emplace_back(&ThreadPoolImpl::WorkerMain, this, &started);
      up.wait();
    }
  } catch (...) {
    if (workers_.empty()) isRunning_ = false;
    throw;
  }
}

bool ThreadPoolImpl::Post(const std::shared_ptr<IThreadTask>& task) {
  if (!task) return false;
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    task->SetOwner(this);
    pending_.push_back(task);
    queued = !pending_.empty();
  }
  wakeUp_.notify_one();
  return queued;
}

void ThreadPoolImpl::Stop() {
  if (workers_.empty()) return;
  // Checked before anything changes, so a refused Stop leaves the pool running.
  if (IsWorkerThread()) throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  {
    // Cleared under the workers' mutex so none of them misses the wake-up.
    std::lock_guard<std::mutex> lock(pendingMutex_);
    isRunning_ = false;
  }
  wakeUp_.notify_all();
  std::list<std::shared_ptr<IThreadTask>> running;
  {
    std::lock_guard<std::mutex> lock(runningMutex_);
    running = running_;
  }
  for (const auto& task : running) task->Stop();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard<std::mutex> lock(pendingMutex_);
  pending_.clear();
}

bool ThreadPoolImpl::IsStopped() const { return !isRunning_; }

void ThreadPoolImpl::WorkerMain(std::promise<void>* started) {
  const VelComScope com;
  const VelOleScope ole;  // ends before the COM scope, as it was entered after it
  started->set_value();  // the promise dies with Start's loop turn: not touched again
  while (std::shared_ptr<IThreadTask> task = WaitForTask()) RunTask(task);
}

std::shared_ptr<IThreadTask> ThreadPoolImpl::WaitForTask() {
  std::unique_lock<std::mutex> lock(pendingMutex_);
  wakeUp_.wait(lock, [this] { return !pending_.empty() || !isRunning_; });
  if (!isRunning_) return nullptr;
  std::shared_ptr<IThreadTask> task = pending_.front();
  pending_.pop_front();
  // Listed as running before the pending lock goes, so a Stop that has cleared the flag sees it.
  std::lock_guard<std::mutex> runningLock(runningMutex_);
  running_.push_back(task);
  return task;
}

void ThreadPoolImpl::RunTask(const std::shared_ptr<IThreadTask>& task) {
  // An escaping error would end the process from the worker thread: trace it and go on.
  try {
    task->Run();
  } catch (const std::exception& e) {
    DebugTrace(L"ThreadPoolImpl: task raised %hs\r\n", e.what());
  } catch (...) {
    DebugTrace(L"ThreadPoolImpl: task raised an unknown error\r\n");
  }
  std::lock_guard<std::mutex> lock(runningMutex_);
  auto it = std::find(running_.begin(), running_.end(), task);
  if (it != running_.end()) running_.erase(it);
}

bool ThreadPoolImpl::IsWorkerThread() const {
  const std::thread::id self = std::this_thread::get_id();
  return std::any_of(workers_.begin(), workers_.end(),
                     [self](const std::thread& worker) { return worker.get_id() == self; });
}
