// easytask0.h - a task that runs a callable taking and returning nothing.
#pragma once
#include <functional>
#include <memory>

#include "ithreadtask.h"

class EasyTask0 : public IThreadTask {
 public:
  explicit EasyTask0(std::function<void()> callable);
  virtual ~EasyTask0() = default;

  void SetOwner(IThreadPool* pool) override;
  void Stop() override;
  // Calls the callable; an empty one raises std::bad_function_call.
  void Run() override;
  IThreadPool* Owner() const { return owner_; }

  static std::shared_ptr<EasyTask0> Make(std::function<void()> callable);

 private:
  IThreadPool* owner_ = nullptr;
  std::function<void()> callable_;
};
