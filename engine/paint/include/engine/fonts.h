#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/handles.h"

namespace engine {

// The program's own fonts from its asset folder and, when asked for, the system's files of the desktop's
// interface family; no other system font, so text lays out the same on every machine that has those.
// Layout is unhinted and glyph positions are not rounded, which keeps text metrics independent of the
// device pixel ratio.
class Fonts {
 public:
  // A context for Pango layouts over these fonts.
  PangoContext* Context() const { return context_.get(); }
  // The family of text whose style names none: the desktop's, else the bundled Inter.
  const std::string& InterfaceFamily() const { return interface_family_; }

 private:
  Fonts() = default;
  friend std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder, const std::string& desktop_family);

  std::string interface_family_ = "Inter";
  FontconfigConfig config_;
  GObjectHandle<PangoFontMap> font_map_;
  GObjectHandle<PangoContext> context_;
};

// Reads every .otf/.ttf in <asset_folder>/fonts. Nothing when no font file loads. A desktop family (as
// the desktop names it, an alias such as "Sans" included) is resolved through the system's fontconfig and
// its files added; when the system has no such family the interface family stays Inter.
std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder, const std::string& desktop_family = {});

}  // namespace engine
