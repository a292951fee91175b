/*
 * Builds a fontconfig configuration holding only the given files and, if asked for, the files of
 * one desktop family, then a Pango font map and context that see nothing else. The desktop's name
 * is resolved in a second, temporary configuration loaded from the system, and only file paths and
 * the family name cross over from it. Failing to find the desktop family is not an error; having
 * no usable file of the program's own is.
 */
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "paint_backend.h"

namespace engine {
namespace {

// A configuration with no configuration files read, so no system font folders and no rules.
FontconfigConfig PrivateConfig(const std::vector<std::filesystem::path>& files) {
  FontconfigConfig config(FcConfigCreate());
  if (!config) return nullptr;
  bool any = false;
  for (const auto& file : files) {
    // A file that fontconfig rejects is passed over; one accepted file is enough to go on.
    any |= FcConfigAppFontAddFile(config.get(), reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
  }
  return any ? std::move(config) : nullptr;
}

bool SameName(const std::string& a, const char* b) {
  return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()), reinterpret_cast<const FcChar8*>(b)) == 0;
}

// Names that only stand for families, which fontconfig's rules resolve.
bool IsGeneric(const std::string& family) {
  for (const char* generic : {"sans", "sans-serif", "serif", "monospace", "system-ui", "cursive", "fantasy"}) {
    if (SameName(family, generic)) return true;
  }
  return false;
}

// Lists the files with a face of this family; an empty result is how Resolve learns that the
// system lacks it.
std::vector<std::string> FilesOfFamily(FcConfig* system, const std::string& family) {
  std::vector<std::string> files;
  using Pattern = Handle<FcPattern, FcPatternDestroy>;
  using ObjectSet = Handle<FcObjectSet, FcObjectSetDestroy>;
  using FontSet = Handle<FcFontSet, FcFontSetDestroy>;
  Pattern pattern(FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family.c_str(), nullptr));
  // Asking for the file alone makes fontconfig merge equal entries, so a file with several faces
  // is listed once.
  ObjectSet objects(FcObjectSetBuild(FC_FILE, nullptr));
  if (!pattern || !objects) return files;
  FontSet fonts(FcFontList(system, pattern.get(), objects.get()));
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
      // The string belongs to the font set, which is released on return, hence the copy.
      files.emplace_back(reinterpret_cast<const char*>(file));
    }
  }
  // Sorted so that faces are added in the same order whatever order fontconfig lists them in.
  std::sort(files.begin(), files.end());
  return files;
}

// The family the system's fontconfig gives for what the desktop names, or nothing when it has none.
std::optional<std::string> Resolve(FcConfig* system, const std::string& family) {
  // A concrete name is looked up by listing, because matching hands back the nearest font even
  // when the family is absent. Only generic names go through matching below.
  if (!IsGeneric(family)) {
    if (FilesOfFamily(system, family).empty()) return std::nullopt;
    return family;
  }
  using Pattern = Handle<FcPattern, FcPatternDestroy>;
  Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())));
  if (!pattern) return std::nullopt;
  // Both substitutions have to come before the match: the first applies the system's rules, which
  // turn an alias such as "Sans" into real families, the second fills in what the pattern leaves
  // open.
  FcConfigSubstitute(system, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(system, pattern.get(), &result));
  FcChar8* resolved = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &resolved) != FcResultMatch) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(resolved));
}

// Adds the system's files of the desktop family to `config`; the family Pango is to ask for, if any.
std::optional<std::string> AddDesktopFamily(FcConfig* config, const std::string& family) {
  FontconfigConfig system(FcInitLoadConfigAndFonts());
  if (!system) return std::nullopt;
  const std::optional<std::string> resolved = Resolve(system.get(), family);
  if (!resolved) return std::nullopt;
  bool any = false;
  for (const std::string& file : FilesOfFamily(system.get(), *resolved)) {
    any |= FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
  }
  // A family that resolved but added no file counts as absent, so Pango is never asked for a name
  // it cannot find here.
  return any ? resolved : std::nullopt;
}

CairoFontOptions UnhintedOptions() {
  CairoFontOptions options(cairo_font_options_create());
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  // Without metric hinting, advances stay fractional instead of snapping to whole device pixels.
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  return options;
}

}  // namespace

std::unique_ptr<FontsBackend> FontsBackend::Load(const std::vector<std::filesystem::path>& files,
                                                 const std::string& desktop_family, std::string& interface_family) {
  FontconfigConfig config = PrivateConfig(files);
  if (!config) return nullptr;

  auto fonts = std::make_unique<FontsBackend>();
  if (!desktop_family.empty()) {
    // interface_family is written only on success, so otherwise the caller's value stands.
    if (std::optional<std::string> family = AddDesktopFamily(config.get(), desktop_family)) {
      interface_family = *std::move(family);
    }
  }
  fonts->font_map_.reset(pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT));
  if (!fonts->font_map_) return nullptr;
  // Set before the context is created and before config is moved away in the next statement, after
  // which config.get() would be null.
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fonts->font_map_.get()), config.get());
  fonts->config_ = std::move(config);

  fonts->context_.reset(pango_font_map_create_context(fonts->font_map_.get()));
  const CairoFontOptions options = UnhintedOptions();
  pango_cairo_context_set_font_options(fonts->context_.get(), options.get());
  pango_context_set_round_glyph_positions(fonts->context_.get(), FALSE);
  return fonts;
}

}  // namespace engine
