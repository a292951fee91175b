#pragma once

#include <filesystem>
#include <optional>

#include "engine/handles.h"

namespace engine {

// Fonts that come only from the program's own asset folder, never from the system, so text
// lays out and renders the same on every machine. Layout is unhinted and glyph positions are
// not rounded, which keeps text metrics independent of the device pixel ratio.
class Fonts {
 public:
  // A context for Pango layouts over these fonts.
  PangoContext* Context() const { return context_.get(); }

 private:
  Fonts() = default;
  friend std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder);

  FontconfigConfig config_;
  GObjectHandle<PangoFontMap> font_map_;
  GObjectHandle<PangoContext> context_;
};

// Reads every .otf/.ttf in <asset_folder>/fonts. Nothing when no font file loads.
std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder);

}  // namespace engine
