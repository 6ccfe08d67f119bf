// easytask0.cpp - the callable-wrapping task.
#include "easytask0.h"

#include <utility>

EasyTask0::EasyTask0(std::function<void()> callable) : callable_(std::move(callable)) {}

void EasyTask0::SetOwner(IThreadPool* pool) { owner_ = pool; }

void EasyTask0::Stop() {}

// Exceptions leave Run and are traced by the pool's RunTask.
void EasyTask0::Run() { callable_(); }

// Made as shared_ptr, as the pool requires of tasks.
std::shared_ptr<EasyTask0> EasyTask0::Make(std::function<void()> callable) {
  return std::make_shared<EasyTask0>(std::move(callable));
}
