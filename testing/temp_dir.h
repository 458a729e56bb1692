// A fresh directory under $TMPDIR (or /tmp) for one test's files, removed with everything in it
// when the object goes away.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace peldor::testing {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/peldor-test-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes `content` to the file `name` in the directory and returns its path; `mode` sets its
  // permission bits (0755 for a script).
  std::string Write(std::string_view name, std::string_view content, mode_t mode = 0644) const {
    std::string file = File(name);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << content;
    }
    chmod(file.c_str(), mode);
    return file;
  }

 private:
  std::string path_;
};

}  // namespace peldor::testing
