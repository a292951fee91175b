// Helpers shared by the opening-screen tests: painting a painter alone, reading pixels, and finding
// what the screen laid out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"
#include "toolkit/custom_paint.h"
#include "toolkit/pipeline.h"
#include "toolkit/render_object.h"
#include "toolkit/text.h"

namespace ui_test {

// Paints `painter` alone on a transparent image of w x h, its box at `origin`.
inline engine::Image Peindre(const tk::Painter& painter, int w, int h, engine::Size box, engine::Offset origin = {}) {
  engine::Image image = *engine::Image::Create(w, h);
  engine::Canvas canvas(image);
  canvas.Translate(origin);
  painter.Paint(canvas, box);
  return image;
}

inline int Alpha(const engine::Image& image, int x, int y) { return static_cast<int>(image.PixelAt(x, y) >> 24); }

inline bool Transparent(const engine::Image& image) {
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.PixelAt(x, y) != 0) return false;
    }
  }
  return true;
}

// The first render object below `root` (itself included) of type R that `match` accepts, or null.
template <typename R, typename Match>
R* Trouver(tk::RenderObject* root, Match match) {
  if (auto* found = dynamic_cast<R*>(root); found && match(*found)) return found;
  for (tk::RenderObject* child : root->children()) {
    if (R* found = Trouver<R>(child, match)) return found;
  }
  return nullptr;
}

// The paragraph whose first run reads `text`, or null.
inline tk::RenderParagraph* Paragraphe(tk::RenderObject* root, const std::string& text) {
  return Trouver<tk::RenderParagraph>(root, [&](const tk::RenderParagraph& p) {
    return !p.paragraph().runs.empty() && p.paragraph().runs.front().text == text;
  });
}

// The names of the nodes of `role` that assistive technologies are told of, in order.
inline std::vector<std::string> Noms(tk::Pipeline& pipeline, tk::SemanticsRole role) {
  std::vector<std::string> noms;
  for (const tk::SemanticsNode& noeud : pipeline.Semantics().nodes()) {
    if (noeud.role == role) noms.push_back(noeud.name);
  }
  return noms;
}

}  // namespace ui_test
