// Memory for the header fields of one request and of its answer (Beast's field lists), taken from
// a block the connection keeps and given back all at once before the next request: the fields of
// a request cost no allocation unless they outgrow the block. Internal to the engine.
//
// Used by one thread at a time (the connection's, or the handler thread that writes its answer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace peldor::base::http::engine {

class RequestArena {
 public:
  RequestArena() = default;
  RequestArena(const RequestArena&) = delete;
  RequestArena& operator=(const RequestArena&) = delete;

  void* Allocate(std::size_t n, std::size_t align) {
    std::size_t at = (used_ + align - 1) & ~(align - 1);
    if (first_ == nullptr || at + n > kBlockBytes) [[unlikely]]
      return Overflow(n, align);
    used_ = at + n;
    return first_.get() + at;
  }

  // Everything allocated is gone; the first block stays for the next request.
  void Reset() {
    used_ = 0;
    extra_.clear();
  }

 private:
  static constexpr std::size_t kBlockBytes = 4096;

  void* Overflow(std::size_t n, std::size_t align) {
    if (first_ == nullptr && n + align <= kBlockBytes) {
      first_ = std::make_unique<std::byte[]>(kBlockBytes);
      return Allocate(n, align);
    }
    // Past the first block, each allocation gets one of its own; rare, and freed by Reset.
    extra_.push_back(std::make_unique<std::byte[]>(n + align));
    auto at = reinterpret_cast<std::uintptr_t>(extra_.back().get());
    return reinterpret_cast<void*>((at + align - 1) & ~(std::uintptr_t{align} - 1));
  }

  std::unique_ptr<std::byte[]> first_;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> extra_;
};

// An allocator over a RequestArena, for Beast's field lists; freeing is left to Reset.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;

  explicit ArenaAllocator(RequestArena& arena) noexcept : arena_(&arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena()) {}  // NOLINT

  T* allocate(std::size_t n) {
    return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T*, std::size_t) noexcept {}

  RequestArena* arena() const { return arena_; }
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) {
    return a.arena_ == b.arena_;
  }

 private:
  RequestArena* arena_;
};

}  // namespace peldor::base::http::engine
