#include "engine/fonts.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

namespace engine {
namespace {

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
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && IsFontFile(it->path())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A configuration with no configuration files read, so no system font folders and no rules.
FontconfigConfig PrivateConfig(const std::vector<std::filesystem::path>& files) {
  FontconfigConfig config(FcConfigCreate());
  if (!config) return nullptr;
  bool any = false;
  for (const auto& file : files) {
    any |= FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
  }
  return any ? std::move(config) : nullptr;
}

CairoFontOptions UnhintedOptions() {
  CairoFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  return options;
}

}  // namespace

std::optional<Fonts> LoadFonts(const std::filesystem::path& asset_folder) {
  FontconfigConfig config = PrivateConfig(FontFiles(asset_folder / "fonts"));
  if (!config) return std::nullopt;

  Fonts fonts;
  fonts.font_map_.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
  if (!fonts.font_map_) return std::nullopt;
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts.font_map_.get()), config.get());
  fonts.config_ = std::move(config);

  fonts.context_.reset(pango_font_map_create_context(fonts.font_map_.get()));
  const CairoFontOptions options = UnhintedOptions();
  pango_cairo_context_set_font_options(fonts.context_.get(), options.get());
  pango_context_set_round_glyph_positions(fonts.context_.get(), FALSE);
  return fonts;
}

}  // namespace engine
