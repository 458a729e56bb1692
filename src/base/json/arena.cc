/*
 * Makes, extends and frees the arena's chain of blocks. The arena object sits at the front of its
 * first block, and later blocks hang on extra_, newest first.
 */
#include "base/json/arena.h"

#include <algorithm>
#include <new>

namespace peldor::base::json::detail {

Arena* Arena::New(std::size_t first_bytes) {
  // The arena's own fields open its first block, so a small document costs one allocation.
  void* memory = ::operator new(sizeof(Arena) + first_bytes);
  Arena* arena = new (memory) Arena();
  arena->cur_ = reinterpret_cast<std::uintptr_t>(memory) + sizeof(Arena);
  arena->end_ = arena->cur_ + first_bytes;
  arena->last_size_ = first_bytes;
  return arena;
}

void* Arena::Grow(std::size_t n, std::size_t align) {
  // Counting `align` on top of `n` leaves room for the padding, so the Allocate below fits and
  // does not return here.
  const std::size_t size = std::max(last_size_ * 2, n + align);
  Block* block = new (::operator new(sizeof(Block) + size)) Block{extra_, size};
  extra_ = block;
  last_size_ = size;
  cur_ = reinterpret_cast<std::uintptr_t>(block) + sizeof(Block);
  end_ = cur_ + size;
  return Allocate(n, align);
}

void Arena::Free() noexcept {
  for (Block* block = extra_; block != nullptr;) {
    // The link lives inside the block, so it is read before the block goes.
    Block* next = block->next;
    ::operator delete(static_cast<void*>(block));
    block = next;
  }
  // Placement new needs the destructor called by hand; the delete after it also frees the first
  // block.
  this->~Arena();
  ::operator delete(static_cast<void*>(this));
}

}  // namespace peldor::base::json::detail
