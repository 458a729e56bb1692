// Names the functions at addresses of the running program for stack traces, at a cost small
// enough to pay on every error record. The program's own functions come from its ELF symbol
// table, read once into a compact table sorted by address whose names stay in the file (about
// 16 bytes per function; each lookup reads one name back); functions of shared libraries come
// from their dynamic symbols. No debug information is read, so a place is given as its object
// file and the address within it (what addr2line takes), not as source file and line, and a
// function inlined into its caller is not a frame of its own.
//
// Safe from any thread; the table is built by the first call that needs it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace peldor::base {

struct CodePlace {
  // Demangled; empty when no symbol covers the address.
  std::string function;
  // The executable or shared library holding the address; empty when none does.
  std::string object;
  // The address as the object's file numbers it.
  uintptr_t offset = 0;
};

// The places of `addresses`, each an address within an instruction, in the same order.
std::vector<CodePlace> NameCodePlaces(std::span<const uintptr_t> addresses);

}  // namespace peldor::base
