#include "base/errors/code_places.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace peldor::base {
namespace {

// The running executable, whatever its path and even if its file was replaced since it started.
constexpr const char* kSelf = "/proc/self/exe";
// Symbols read per step while the table is built: one small buffer, never the whole section.
constexpr size_t kSymbolsPerRead = 1024;
// A longer name is not read back (the frame stays unnamed).
constexpr size_t kLongestName = 64 * 1024;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Whether all `size` bytes at `offset` were read.
  bool ReadAt(void* to, size_t size, uint64_t offset) const {
    auto* at = static_cast<char*>(to);
    while (size > 0) {
      const ssize_t n = ::pread(fd_, at, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// The NUL-terminated text at `offset`, with at most `room` bytes to read; empty when it cannot be
// read whole.
std::string ReadName(const ReadOnlyFile& file, uint64_t offset, uint64_t room) {
  std::string name;
  char chunk[256];
  while (room > 0 && name.size() < kLongestName) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, room));
    if (!file.ReadAt(chunk, n, offset)) return {};
    if (const void* end = std::memchr(chunk, '\0', n)) {
      name.append(chunk, static_cast<size_t>(static_cast<const char*>(end) - chunk));
      return name;
    }
    name.append(chunk, n);
    offset += n;
    room -= n;
  }
  return {};
}

std::string Demangled(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// One function of the executable's symbol table.
struct Function {
  uint64_t start;  // its address as the file numbers it
  uint32_t size;   // 0 when the symbol gives none
  uint32_t name;   // where its name starts in the string table
};

bool IsFunction(const ElfW(Sym) & s, uint64_t namesSize) {
  const unsigned type = ELF64_ST_TYPE(s.st_info);
  return (type == STT_FUNC || type == STT_GNU_IFUNC) && s.st_shndx != SHN_UNDEF &&
         s.st_value != 0 && s.st_name != 0 && s.st_name < namesSize && s.st_size <= UINT32_MAX;
}

// The executable's functions sorted by address, built once; names stay in the file.
class ProgramSymbols {
 public:
  static const ProgramSymbols& Get() {
    static const ProgramSymbols symbols;
    return symbols;
  }

  bool Holds(uintptr_t address) const {
    return std::any_of(segments_.begin(), segments_.end(),
                       [&](const auto& s) { return address >= s.first && address < s.second; });
  }
  uint64_t FileAddress(uintptr_t address) const { return address - bias_; }
  const std::string& Path() const { return path_; }

  // The mangled name of the function covering the file address `at`; empty when none does.
  std::string NameAt(const ReadOnlyFile& file, uint64_t at) const {
    auto it = std::upper_bound(functions_.begin(), functions_.end(), at,
                               [](uint64_t a, const Function& f) { return a < f.start; });
    if (it == functions_.begin()) return {};
    --it;
    if (it->size != 0 && at - it->start >= it->size) return {};
    return ReadName(file, namesOffset_ + it->name, namesSize_ - it->name);
  }

 private:
  ProgramSymbols() {
    // The first object the loader lists is the executable.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* self) {
          static_cast<ProgramSymbols*>(self)->Map(*info);
          return 1;
        },
        this);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(kSelf, path, sizeof path);
    path_ = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(kSelf);
    const ReadOnlyFile file(kSelf);
    Load(file);
  }

  void Map(const dl_phdr_info& info) {
    bias_ = info.dlpi_addr;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
      const ElfW(Phdr)& segment = info.dlpi_phdr[i];
      if (segment.p_type != PT_LOAD) continue;
      const uintptr_t start = bias_ + segment.p_vaddr;
      segments_.emplace_back(start, start + segment.p_memsz);
    }
  }

  // Reads the symbol table (the dynamic one when the full one was stripped). The table is
  // counted first so that it is allocated once at its size: a table grown by doubling would leave
  // its discarded copies in the heap for good.
  void Load(const ReadOnlyFile& file) {
    ElfW(Ehdr) header;
    if (!file.ReadAt(&header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_shentsize != sizeof(ElfW(Shdr))) {
      return;
    }
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!file.ReadAt(sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff)) {
      return;
    }
    const ElfW(Shdr)* symbols = Section(sections, SHT_SYMTAB);
    if (symbols == nullptr) symbols = Section(sections, SHT_DYNSYM);
    if (symbols == nullptr || symbols->sh_link >= sections.size() ||
        symbols->sh_entsize != sizeof(ElfW(Sym))) {
      return;
    }
    namesOffset_ = sections[symbols->sh_link].sh_offset;
    namesSize_ = sections[symbols->sh_link].sh_size;

    size_t count = 0;
    if (!ForEachFunction(file, *symbols, [&](const ElfW(Sym)&) { ++count; })) return;
    functions_.reserve(count);
    const bool read = ForEachFunction(file, *symbols, [&](const ElfW(Sym) & s) {
      if (functions_.size() < count) {
        functions_.push_back({s.st_value, static_cast<uint32_t>(s.st_size), s.st_name});
      }
    });
    if (!read) {
      functions_ = {};
      return;
    }
    // Of several symbols at one address the largest comes last, where the lookup lands.
    std::sort(functions_.begin(), functions_.end(), [](const Function& a, const Function& b) {
      return a.start != b.start ? a.start < b.start : a.size < b.size;
    });
  }

  static const ElfW(Shdr) * Section(const std::vector<ElfW(Shdr)>& sections, uint32_t type) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const ElfW(Shdr) & s) { return s.sh_type == type; });
    return it == sections.end() ? nullptr : &*it;
  }

  template <class F>
  bool ForEachFunction(const ReadOnlyFile& file, const ElfW(Shdr) & symbols, F&& each) const {
    std::vector<ElfW(Sym)> batch(kSymbolsPerRead);
    const uint64_t total = symbols.sh_size / sizeof(ElfW(Sym));
    for (uint64_t first = 0; first < total; first += kSymbolsPerRead) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kSymbolsPerRead, total - first));
      if (!file.ReadAt(batch.data(), n * sizeof(ElfW(Sym)),
                       symbols.sh_offset + first * sizeof(ElfW(Sym)))) {
        return false;
      }
      for (size_t i = 0; i < n; ++i) {
        if (IsFunction(batch[i], namesSize_)) each(batch[i]);
      }
    }
    return true;
  }

  uintptr_t bias_ = 0;
  std::vector<std::pair<uintptr_t, uintptr_t>> segments_;
  std::string path_;
  uint64_t namesOffset_ = 0;
  uint64_t namesSize_ = 0;
  std::vector<Function> functions_;
};

CodePlace InLibrary(uintptr_t address) {
  Dl_info info{};
  void* entry = nullptr;
  if (dladdr1(reinterpret_cast<void*>(address), &info, &entry, RTLD_DL_SYMENT) == 0) return {};
  const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
  CodePlace place;
  if (info.dli_fname != nullptr) place.object = info.dli_fname;
  place.offset = address - reinterpret_cast<uintptr_t>(info.dli_fbase);
  // The nearest exported symbol below the address, which need not cover it.
  if (info.dli_sname != nullptr && symbol != nullptr &&
      (symbol->st_size == 0 ||
       address - reinterpret_cast<uintptr_t>(info.dli_saddr) < symbol->st_size)) {
    place.function = Demangled(info.dli_sname);
  }
  return place;
}

}  // namespace

std::vector<CodePlace> NameCodePlaces(std::span<const uintptr_t> addresses) {
  const ProgramSymbols& program = ProgramSymbols::Get();
  const ReadOnlyFile self(kSelf);
  std::vector<CodePlace> places;
  places.reserve(addresses.size());
  for (const uintptr_t address : addresses) {
    if (!program.Holds(address)) {
      places.push_back(InLibrary(address));
      continue;
    }
    CodePlace& place = places.emplace_back();
    place.object = program.Path();
    place.offset = program.FileAddress(address);
    if (const std::string name = program.NameAt(self, place.offset); !name.empty()) {
      place.function = Demangled(name.c_str());
    }
  }
  return places;
}

}  // namespace peldor::base
