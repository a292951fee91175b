/*
 * Finds the font files in the asset folder and has the backend load them into a Fonts object,
 * together with the family the interface uses. No files, or a backend that loads nothing, gives
 * nullopt.
 */
#include "engine/fonts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <system_error>
#include <vector>

#include "paint_backend_contract.h"

namespace engine {
namespace {

// Compares in lower case, so "A.TTF" counts; the unsigned char keeps tolower defined for bytes
// above 127.
bool IsFontFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".otf" || extension == ".ttf";
}

// Sorted, so the order fonts are added in (which breaks ties in matching) never depends on the
// file system.
std::vector<std::filesystem::path> FontFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // The error_code forms do not throw: a missing folder gives an empty list, and a failed step
  // ends the scan with what was found.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && IsFontFile(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

Fonts::Fonts(std::unique_ptr<FontsBackend> backend, std::string interface_family)
    : backend_(std::move(backend)), interface_family_(std::move(interface_family)) {
  static std::atomic<std::uint64_t> loads{0};
  // Numbers start at 1, and the atomic counter keeps them distinct across threads.
  serial_ = ++loads;
}
Fonts::~Fonts() = default;
Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;

std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder, const std::string& desktop_family) {
  const std::vector<std::filesystem::path> files = FontFiles(asset_folder / "fonts");
  if (files.empty()) return std::nullopt;
  std::string interface_family = "Inter";
  // Load may change interface_family, so it is moved into Fonts only afterwards.
  std::unique_ptr<FontsBackend> backend = FontsBackend::Load(files, desktop_family, interface_family);
  if (!backend) return std::nullopt;
  return Fonts(std::move(backend), std::move(interface_family));
}

}  // namespace engine
