// A stack of trivially copyable entries for the parser's pending nodes, kept from one document to
// the next. Its push is a compare and a store, inlined into the parser's callbacks (std::vector's
// is not); it grows by doubling. Internal to the JSON package; one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace peldor::base::json::detail {

template <class T>
class NodeStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  NodeStack() = default;
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;
  ~NodeStack() { std::free(begin_); }

  [[gnu::always_inline]] void Push(const T& entry) { Extend() = entry; }
  // A new entry on top, for the caller to fill in.
  [[gnu::always_inline]] T& Extend() {
    if (end_ == cap_) [[unlikely]]
      Grow();
    return *end_++;
  }
  T& Back() { return end_[-1]; }
  void Pop() { --end_; }
  bool Empty() const { return end_ == begin_; }
  std::size_t Size() const { return static_cast<std::size_t>(end_ - begin_); }
  const T* Data() const { return begin_; }
  // Drops the entries from `n` on.
  void Cut(std::size_t n) { end_ = begin_ + n; }

  // Empties the stack, and gives its room back when it holds more than `keep_bytes`.
  void Clear(std::size_t keep_bytes) {
    end_ = begin_;
    if (static_cast<std::size_t>(cap_ - begin_) * sizeof(T) > keep_bytes) {
      std::free(begin_);
      begin_ = end_ = cap_ = nullptr;
    }
  }

 private:
  [[gnu::noinline]] void Grow() {
    const std::size_t size = Size();
    const std::size_t room = std::max<std::size_t>(64, size * 2);
    T* grown = static_cast<T*>(std::realloc(begin_, room * sizeof(T)));
    if (grown == nullptr) throw std::bad_alloc();
    begin_ = grown;
    end_ = grown + size;
    cap_ = grown + room;
  }

  T* begin_ = nullptr;
  T* end_ = nullptr;
  T* cap_ = nullptr;
};

}  // namespace peldor::base::json::detail
