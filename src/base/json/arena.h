// The storage of one parsed document (see value.h): its texts and child lists laid out one after
// another in a few large blocks, never written once parsing is done, and freed all at once when
// the last value referring to them goes. Internal to the JSON package.
//
// The parser alone allocates, from one thread; AddRef and Release are safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace peldor::base::json::detail {

class Arena {
 public:
  // A new arena holding one reference, whose first block has room for `first_bytes`.
  static Arena* New(std::size_t first_bytes);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) Free();
  }

  // Room for `n` bytes aligned for `align` (a power of two).
  void* Allocate(std::size_t n, std::size_t align) {
    const std::uintptr_t at = (cur_ + align - 1) & ~(std::uintptr_t{align} - 1);
    if (at + n > end_) [[unlikely]]
      return Grow(n, align);
    cur_ = at + n;
    return reinterpret_cast<void*>(at);
  }

  template <class T>
  T* AllocateArray(std::size_t n) {
    return static_cast<T*>(Allocate(n * sizeof(T), alignof(T)));
  }

 private:
  struct Block {
    Block* next;
    std::size_t size;  // bytes after the header
  };

  Arena() = default;
  ~Arena() = default;
  void* Grow(std::size_t n, std::size_t align);
  void Free() noexcept;

  std::atomic<std::uint32_t> refs_{1};
  Block* extra_ = nullptr;  // the blocks after the first, newest first
  std::size_t last_size_ = 0;
  std::uintptr_t cur_ = 0;
  std::uintptr_t end_ = 0;
};

}  // namespace peldor::base::json::detail
