#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// The loaded faces as the paint backend holds them (fontconfig and Pango, or DirectWrite).
class FontsBackend;

// The program's own fonts from its asset folder and, when asked for, the system's files of the desktop's
// interface family; no other system font, so text lays out the same on every machine that has those.
// Layout is unhinted and glyph positions are not rounded, which keeps text metrics independent of the
// device pixel ratio.
class Fonts {
 public:
  ~Fonts();
  Fonts(Fonts&&) noexcept;
  Fonts& operator=(Fonts&&) noexcept;

  // The family of text whose style names none: the desktop's, else the bundled Inter.
  const std::string& InterfaceFamily() const { return interface_family_; }
  // For the paint layer's text layouts.
  FontsBackend& Backend() const { return *backend_; }
  // Never the same for two loads in one process: what was laid out with other fonts is laid out again.
  std::uint64_t Serial() const { return serial_; }

 private:
  Fonts(std::unique_ptr<FontsBackend> backend, std::string interface_family);
  friend std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder, const std::string& desktop_family);

  std::unique_ptr<FontsBackend> backend_;
  std::string interface_family_;
  std::uint64_t serial_;
};

// Reads every .otf/.ttf in <asset_folder>/fonts. Nothing when no font file loads. A desktop family (as
// the desktop names it, an alias such as "Sans" included) is resolved among the system's fonts and its
// faces added; when the system has no such family the interface family stays Inter.
std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder, const std::string& desktop_family = {});

}  // namespace engine
