#pragma once
// A scratch folder for the fuzz targets that need files: made once per process under $TMPDIR,
// emptied after every input and removed at exit.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace tibbly::fuzz {

struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tibbly-fuzz.XXXXXX";
    if (!::mkdtemp(path.data())) std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

inline const std::string& scratch() {
  static const Scratch folder;
  return folder.path;
}

inline void emptyScratch() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

inline std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = scratch() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) std::abort();
  return path;
}

inline std::string text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace tibbly::fuzz
