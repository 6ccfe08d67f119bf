// threadpoolimpl.h - FIFO task pool on a fixed number of COM/OLE-initialised worker threads.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "ithreadpool.h"
#include "ithreadtask.h"

class ThreadPoolImpl : public IThreadPool {
 public:
  explicit ThreadPoolImpl(size_t workerCount = 1);
  // Stops the workers first (so a pool must not be destroyed by one of its own tasks).
  ~ThreadPoolImpl() override;
  ThreadPoolImpl(const ThreadPoolImpl&) = delete;
  ThreadPoolImpl& operator=(const ThreadPoolImpl&) = delete;

  // Starts the workers unless they run; returns once each one is up.
  // Thread creation failure raises std::system_error.
  void Start();
  // Queues a task (also while stopped: it runs after the next Start). False for a null task.
  bool Post(const std::shared_ptr<IThreadTask>& task);
  // Stops the workers: running tasks are asked to stop and waited for, queued ones are dropped.
  // Called from a worker it raises std::system_error (resource deadlock would occur).
  // Start and Stop belong to one controlling thread.
  void Stop();
  bool IsStopped() const override;

 private:
  void WorkerMain(std::promise<void>* started);
  std::shared_ptr<IThreadTask> WaitForTask();
  void RunTask(const std::shared_ptr<IThreadTask>& task);
  bool IsWorkerThread() const;

  std::list<std::shared_ptr<IThreadTask>> running_;
  std::mutex runningMutex_;
  std::list<std::shared_ptr<IThreadTask>> pending_;
  std::mutex pendingMutex_;
  std::list<std::thread> workers_;
  std::atomic<bool> isRunning_{false};
  std::condition_variable wakeUp_;
  size_t workerCount_;
};
