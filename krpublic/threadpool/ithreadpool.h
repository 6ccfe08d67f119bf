// ithreadpool.h - the task pool interface.
#pragma once

class IThreadPool {
 public:
  // True when the workers are not running.
  virtual bool IsStopped() const = 0;
  virtual ~IThreadPool() = default;
};
