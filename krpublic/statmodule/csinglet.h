// csinglet.h - process-wide single instance owned by a shared pointer, made on first use.
#pragma once
#include <memory>
#include <mutex>

// T derives from CSingleT<T>, keeps its constructor private and befriends CSingleT<T>.
template <typename T>
class CSingleT : public std::enable_shared_from_this<T> {
 public:
  static std::shared_ptr<T> Instance() {
    static std::once_flag once;
    static std::shared_ptr<T> instance;
    std::call_once(once, [] { instance.reset(new T()); });
    return instance;
  }

 protected:
  CSingleT() = default;
};
