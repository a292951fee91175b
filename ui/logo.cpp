/*
 * Turns four progress values into the drawn mark. LogoQuenlore::Build adds the desktop's
 * reduced-motion setting and hands them to a PeintreLogo, whose Paint scales the grid to the box
 * and layers tile, traced outline, filled chevron and buildings in that order. The moving geometry
 * comes from TraceChevron and BatimentsPour, which depend on nothing but their progress argument.
 * The chevron is the one shared object, built at first use and constant afterwards.
 */
#include "logo.h"
#include "marque.h"

#include <algorithm>

#include "engine/canvas.h"
#include "engine/curves.h"
#include "protocol/product.h"
#include "toolkit/layout.h"
#include "toolkit/media_query.h"

namespace ui {
namespace {

using namespace couleurs;

constexpr double kGrille = 128;
// The buildings stand on this line. The chevron's feet use a literal 104, so changing this value
// alone would part the two.
constexpr double kBase = 104;

double Borne(double valeur) { return std::clamp(valeur, 0.0, 1.0); }

// The chevron's outline and its measure, built once and shared by every painter of the process.
struct Chevron {
  engine::Path contour;
  engine::PathMeasure mesure;
  double longueur;
};

Chevron Construire() {
  engine::Path contour;
  contour.MoveTo({64, 24});  // apex, where the trace starts
  contour.LineTo({106, 104});
  contour.LineTo({88, 104});
  contour.LineTo({64, 62});  // inner apex, half way round
  contour.LineTo({40, 104});
  contour.LineTo({22, 104});
  contour.Close();
  engine::PathMeasure mesure(contour);
  // The outline is a single contour, index 0. Its length is read before the measure is moved into
  // the result.
  const double longueur = mesure.Length(0);
  return {std::move(contour), std::move(mesure), longueur};
}

const Chevron& chevron() {
  static const Chevron partage = Construire();
  return partage;
}

// Without movement (`immobile`), every stage shows its final shape and fades in over its own time.
void PeindreTuile(engine::Canvas& canvas, double fond, bool immobile) {
  const double f = Borne(fond);
  // The tile grows from 0.62 of its size to full; the curve overshoots 1 before settling, so the
  // tile is briefly larger than the grid. The opacity uses the plain progress instead.
  const double echelle = immobile ? 1 : 0.62 + 0.38 * engine::curves::kEaseOutBack.Transform(f);
  engine::CanvasSave save(canvas);
  // Moves the origin to the tile's centre and back, so that it grows from the middle and not from
  // its top-left corner.
  canvas.Translate({64, 64});
  canvas.Scale(echelle, echelle);
  canvas.Translate({-64, -64});
  canvas.DrawRRect({{0, 0, kGrille, kGrille}, 28}, engine::Paint{.color = kTerracotta.WithOpacity(f)});
}

void PeindreTrace(engine::Canvas& canvas, double trace, double remplissage, bool immobile) {
  const double apparition = immobile ? Borne(trace) : 1;
  // The stroke fades out as the fill fades in: at a fill of 0.25 it keeps 0.75 of its opacity.
  const engine::Paint stylo{.color = kBlanc.WithOpacity(apparition * (1 - remplissage)),
                            .style = engine::PaintStyle::kStroke,
                            .stroke_width = 2.4,
                            .cap = engine::StrokeCap::kRound,
                            .join = engine::StrokeJoin::kRound};
  canvas.DrawPath(TraceChevron(immobile ? 1 : trace), stylo);
}

void PeindreBatiments(engine::Canvas& canvas, double batiments, bool immobile) {
  // The stages follow the real progress even without movement, where they serve as opacities,
  // while the shapes below are then taken at their final height.
  const std::array<double, 3> etapes = BatimentsPour(batiments).etapes;
  const Batiments b = BatimentsPour(immobile ? 1 : batiments);
  const auto peinture = [&](int k) { return engine::Paint{.color = kPeche.WithOpacity(immobile ? etapes[k] : 1)}; };
  if (etapes[0] > 0) canvas.DrawRRect({engine::Rect::FromLTRB(46, b.tour_gauche, 54, kBase), 1}, peinture(0));
  if (etapes[1] > 0) canvas.DrawRRect({engine::Rect::FromLTRB(56, b.tour_droite, 64, kBase), 1}, peinture(1));
  if (etapes[2] > 0) {
    engine::Path maison;
    maison.MoveTo({68, kBase});
    maison.LineTo({68, b.murs});
    maison.LineTo(b.faite);
    maison.LineTo({86, b.murs});
    maison.LineTo({86, kBase});
    maison.Close();
    canvas.DrawPath(maison, peinture(2));
  }
}

class PeintreLogo final : public tk::Painter {
 public:
  PeintreLogo(double fond, double trace, double remplissage, double batiments, bool immobile)
      : fond_(fond), trace_(trace), remplissage_(remplissage), batiments_(batiments), immobile_(immobile) {}

  void Paint(engine::Canvas& canvas, tk::Size size) const override {
    engine::CanvasSave save(canvas);
    const double echelle = size.width / kGrille;  // the box is square wherever the mark is shown
    canvas.Scale(echelle, echelle);
    if (fond_ > 0) PeindreTuile(canvas, fond_, immobile_);
    if (trace_ > 0 && remplissage_ < 1) PeindreTrace(canvas, trace_, remplissage_, immobile_);
    if (remplissage_ > 0) canvas.DrawPath(chevron().contour, engine::Paint{.color = kBlanc.WithOpacity(remplissage_)});
    PeindreBatiments(canvas, batiments_, immobile_);
  }

  bool ShouldRepaint(const tk::Painter& previous) const override {
    const auto* avant = dynamic_cast<const PeintreLogo*>(&previous);
    return !avant || Differe(avant->fond_, fond_) || Differe(avant->trace_, trace_) ||
           Differe(avant->remplissage_, remplissage_) || Differe(avant->batiments_, batiments_) ||
           avant->immobile_ != immobile_;
  }

 private:
  double fond_;
  double trace_;
  double remplissage_;
  double batiments_;
  bool immobile_;
};

}  // namespace

tk::WidgetPtr LogoQuenlore::Build(tk::BuildContext& context) const {
  const bool immobile = tk::MediaQueryOf(context).reduce_motion;
  return tk::Make<tk::Semantics>(
      protocol::kProductTitle,
      tk::Make<tk::SizedBox>(taille, taille,
                             tk::Make<tk::CustomPaint>(PeintreDuLogo(fond, trace, remplissage, batiments, immobile),
                                                       tk::Size{taille, taille})));
}

tk::PainterPtr PeintreDuLogo(double fond, double trace, double remplissage, double batiments, bool immobile) {
  return std::make_shared<const PeintreLogo>(fond, trace, remplissage, batiments, immobile);
}

engine::Path TraceChevron(double trace) {
  const Chevron& c = chevron();
  // Both halves of the outline are equally long, so 0.5 stops at the inner apex, about 156.7 of
  // 313.4 units along.
  return c.mesure.Extract(0, 0, c.longueur * Borne(trace));
}

Batiments BatimentsPour(double batiments) {
  Batiments b{};
  for (int k = 0; k < 3; ++k) {
    // Each stage lasts 0.6 and starts 0.2 after the one before, so the third ends at exactly 1. At
    // 0.5 the stages are at 0.83, 0.5 and 0.17 before easing.
    b.etapes[k] = engine::curves::kEaseOutCubic.Transform(Borne((batiments - 0.2 * k) / 0.6));
  }
  b.tour_gauche = kBase - 26 * b.etapes[0];
  b.tour_droite = kBase - 36 * b.etapes[1];
  // The walls are up at 0.7 of the house's stage; the roof rises from 0.55 to the end.
  const double murs = std::min(b.etapes[2] / 0.7, 1.0);
  // Up to 0.55 the apex is level with the wall tops and the roof is flat. At 0.7 the walls stop at
  // 84 and the roof is a third up, its apex near 80.7; it ends at 74.
  const double toit = Borne((b.etapes[2] - 0.55) / 0.45);
  b.murs = kBase - 20 * murs;
  b.faite = {77, b.murs - 10 * toit};
  return b;
}

}  // namespace ui
