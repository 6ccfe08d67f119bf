// ithreadtask.h - one unit of work for a task pool.
#pragma once

class IThreadPool;

class IThreadTask {
 public:
  // Remembers the pool the task was posted to.
  virtual void SetOwner(IThreadPool* pool) = 0;
  // Asks a running task to finish early.
  virtual void Stop() = 0;
  // Does the work; must not let an error escape.
  virtual void Run() = 0;

 protected:
  // Tasks live in shared pointers made for their own type; never deleted through this interface.
  ~IThreadTask() = default;
};
