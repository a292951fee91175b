#include "ecrans.h"
#include "marque.h"

#include <numbers>
#include <optional>
#include <string>

#include "engine/canvas.h"
#include "logo.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"
#include "toolkit/scroll_view.h"
#include "toolkit/spinner.h"
#include "toolkit/text.h"

namespace ui {
namespace {

using namespace couleurs;

using engine::Color;
using engine::Point;
using tk::Make;
using tk::WidgetPtr;

constexpr double kLargeurColonne = 420;
constexpr double kMargeCote = 28;
constexpr double kMargeHaut = 32;
constexpr double kTailleLogo = 76;
constexpr double kTaillePastille = 34;
constexpr double kDebordPastille = 10;
constexpr double kAnneau = 3;
constexpr double kTailleSymbole = 17;
constexpr double kTailleSymboleBouton = 20;
constexpr double kHauteurRangee = 48;
constexpr double kTailleSpinner = 22;
constexpr double kTraitSpinner = 2.4;

// Symbols are drawn on a 24 x 24 grid with round ends, the look of a rounded icon set.
constexpr double kGrille = 24;
constexpr double kTrait = 2;
constexpr double kPi = std::numbers::pi;

engine::Paint Plume(Color couleur) {
  return {.color = couleur,
          .style = engine::PaintStyle::kStroke,
          .stroke_width = kTrait,
          .cap = engine::StrokeCap::kRound,
          .join = engine::StrokeJoin::kRound};
}

engine::Path Ligne(std::initializer_list<Point> points) {
  engine::Path path;
  bool premier = true;
  for (const Point p : points) {
    premier ? path.MoveTo(p) : path.LineTo(p);
    premier = false;
  }
  return path;
}

void Disque(engine::Canvas& canvas, Point centre, double rayon, Color couleur) {
  canvas.DrawRRect({{centre.x - rayon, centre.y - rayon, 2 * rayon, 2 * rayon}, rayon},
                   engine::Paint{.color = couleur});
}

// Three waves over a dot, struck through; the waves stop short of the stroke, cut out in `fond`.
void WifiBarre(engine::Canvas& canvas, Color couleur, Color fond) {
  constexpr Point kSource{12, 18};
  for (const double rayon : {4.0, 8.0, 12.0}) {
    canvas.DrawPath(tk::ArcPath(kSource, rayon, -0.75 * kPi, 0.5 * kPi), Plume(couleur));
  }
  Disque(canvas, kSource, 1.6, couleur);
  const engine::Path barre = Ligne({{3.5, 3.5}, {20.5, 20.5}});
  engine::Paint entaille = Plume(fond);
  entaille.stroke_width = 2.4 * kTrait;
  canvas.DrawPath(barre, entaille);
  canvas.DrawPath(barre, Plume(couleur));
}

// A square with a knob on top and one on the right.
void Piece(engine::Canvas& canvas, Color couleur) {
  canvas.DrawRRect({{3.2, 8, 13, 13}, 2}, engine::Paint{.color = couleur});
  Disque(canvas, {9.7, 6}, 2.6, couleur);
  Disque(canvas, {18.2, 14.5}, 2.6, couleur);
}

// A circle open at the top right, its arrow head closing it clockwise.
void Actualiser(engine::Canvas& canvas, Color couleur) {
  canvas.DrawPath(tk::ArcPath({12, 12}, 7, -kPi / 6, 5 * kPi / 3), Plume(couleur));
  canvas.DrawPath(Ligne({{10.2, 2.2}, {13, 5}, {10.2, 7.8}}), Plume(couleur));
}

// An arrow down onto a tray.
void Telecharger(engine::Canvas& canvas, Color couleur) {
  canvas.DrawPath(Ligne({{12, 3.5}, {12, 15}}), Plume(couleur));
  canvas.DrawPath(Ligne({{7, 10}, {12, 15}, {17, 10}}), Plume(couleur));
  canvas.DrawPath(Ligne({{5, 20}, {19, 20}}), Plume(couleur));
}

void DessinerSymbole(engine::Canvas& canvas, Symbole symbole, Color couleur, Color fond, double taille) {
  engine::CanvasSave save(canvas);
  canvas.Scale(taille / kGrille, taille / kGrille);
  switch (symbole) {
    case Symbole::kWifiBarre:
      return WifiBarre(canvas, couleur, fond);
    case Symbole::kPiece:
      return Piece(canvas, couleur);
    case Symbole::kActualiser:
      return Actualiser(canvas, couleur);
    case Symbole::kTelecharger:
      return Telecharger(canvas, couleur);
  }
}

class PeintreSymbole final : public tk::Painter {
 public:
  PeintreSymbole(Symbole symbole, Color couleur, Color fond) : symbole_(symbole), couleur_(couleur), fond_(fond) {}

  void Paint(engine::Canvas& canvas, tk::Size size) const override {
    DessinerSymbole(canvas, symbole_, couleur_, fond_, size.width);
  }

  bool ShouldRepaint(const tk::Painter& previous) const override {
    const auto* avant = dynamic_cast<const PeintreSymbole*>(&previous);
    return !avant || avant->symbole_ != symbole_ || avant->couleur_ != couleur_ || avant->fond_ != fond_;
  }

 private:
  Symbole symbole_;
  Color couleur_;
  Color fond_;
};

// The dark disc on the mark's corner, ringed with the page colour so that it stands off the tile.
class Pastille final : public tk::Painter {
 public:
  explicit Pastille(Symbole symbole) : symbole_(symbole) {}

  // The ring is the page colour showing around a smaller dark disc: no dark fringe outside it.
  void Paint(engine::Canvas& canvas, tk::Size size) const override {
    const double rayon = size.width / 2;
    const Point centre{rayon, rayon};
    Disque(canvas, centre, rayon, kPage);
    Disque(canvas, centre, rayon - kAnneau, kNuit);
    engine::CanvasSave save(canvas);
    canvas.Translate({rayon - kTailleSymbole / 2, rayon - kTailleSymbole / 2});
    DessinerSymbole(canvas, symbole_, kPeche, kNuit, kTailleSymbole);
  }

  bool ShouldRepaint(const tk::Painter& previous) const override {
    const auto* avant = dynamic_cast<const Pastille*>(&previous);
    return !avant || avant->symbole_ != symbole_;
  }

 private:
  Symbole symbole_;
};

// What the badge's symbol says, for whoever cannot see it.
std::string LibelleDuSymbole(Symbole symbole) {
  switch (symbole) {
    case Symbole::kWifiBarre:
      return "Sans connexion";
    case Symbole::kPiece:
      return "Composant manquant";
    case Symbole::kActualiser:
      return "Réessayer";
    case Symbole::kTelecharger:
      return "Télécharger";
  }
  return {};
}

// The frame both notice screens share: a column of at most 420 centred on the page, scrolling when
// the window is too short for it.
class Cadre final : public tk::StatelessWidget {
 public:
  Cadre(Symbole icone, Symbole iconeBouton, std::string titre, std::string texte, std::optional<std::string> libelle,
        std::function<void()> action, std::optional<std::string> note)
      : icone(icone),
        iconeBouton(iconeBouton),
        titre(std::move(titre)),
        texte(std::move(texte)),
        libelle(std::move(libelle)),
        action(std::move(action)),
        note(std::move(note)) {}

  WidgetPtr Build(tk::BuildContext&) const override {
    std::vector<WidgetPtr> colonne{
        Marque(),
        tk::Gap(30),
        Make<tk::Semantics>(
            tk::SemanticsProperties{.role = tk::SemanticsRole::kHeading},
            Make<tk::Text>(titre, tk::TextStyle{.size = 22, .weight = 800, .letter_spacing = -0.3, .color = kNuit})),
        tk::Gap(12),
        Make<tk::Text>(texte, tk::TextStyle{.size = 15, .line_height = 1.5, .color = kGris}),
        tk::Gap(28),
        Make<tk::SizedBox>(std::nullopt, kHauteurRangee, tk::Center(Commande())),
    };
    if (note) {
      colonne.push_back(tk::Gap(14));
      colonne.push_back(Make<tk::Text>(*note, tk::TextStyle{.size = 12.5, .color = kGris}));
    }
    const tk::EdgeInsets marges = tk::EdgeInsets::Symmetric(kMargeCote, kMargeHaut);
    // Without a button, an attempt is under way: the screen says it is busy.
    const tk::SemanticsProperties ecran{.role = tk::SemanticsRole::kGroup, .busy = !libelle};
    return Make<tk::Semantics>(
        ecran, Make<tk::ColoredBox>(
                   kPage, tk::Center(Make<tk::ScrollView>(Make<tk::Padding>(
                              marges, Make<tk::MaxWidth>(kLargeurColonne, tk::Column(std::move(colonne))))))));
  }

  Symbole icone;
  Symbole iconeBouton;
  std::string titre;
  std::string texte;
  std::optional<std::string> libelle;  // none: a spinner in place of the button
  std::function<void()> action;
  std::optional<std::string> note;  // none: nothing under the row

 private:
  // The complete mark; the badge overhangs its bottom-right corner and is painted whole.
  WidgetPtr Marque() const {
    const WidgetPtr pastille = Make<tk::Semantics>(
        LibelleDuSymbole(icone),
        Make<tk::CustomPaint>(std::make_shared<const Pastille>(icone), tk::Size{kTaillePastille, kTaillePastille}));
    return Make<tk::SizedBox>(
        kTailleLogo, kTailleLogo,
        Make<tk::Stack>(std::vector<WidgetPtr>{
            Make<LogoQuenlore>(kTailleLogo),
            Make<tk::Align>(1, 1, Make<tk::Translate>(tk::Offset{kDebordPastille, kDebordPastille}, pastille)),
        }));
  }

  WidgetPtr Commande() const {
    if (!libelle) return Make<tk::Spinner>(kTailleSpinner, kTraitSpinner, kTerracotta);
    const WidgetPtr symbole = Make<tk::CustomPaint>(PeintreDuSymbole(iconeBouton, kBlanc, kTerracotta),
                                                    tk::Size{kTailleSymboleBouton, kTailleSymboleBouton});
    // The one thing to do on the screen: the keyboard is on it as soon as it shows.
    return Make<tk::FilledButton>(symbole, *libelle, action, /*autofocus=*/true);
  }
};

}  // namespace

WidgetPtr EcranHorsLigne::Build(tk::BuildContext&) const {
  return Make<Cadre>(Symbole::kWifiBarre, Symbole::kActualiser, "Pas de connexion internet",
                     "Quenlore Tesse a besoin d’internet pour ouvrir vos projets, vos chantiers et vos factures. "
                     "Vérifiez le Wi-Fi ou les données mobiles.",
                     essaiEnCours ? std::nullopt : std::optional<std::string>("Réessayer"), surReessai,
                     essaiEnCours ? "Nouvel essai…" : "Nouvel essai automatique toutes les quelques secondes");
}

WidgetPtr EcranComposantAbsent::Build(tk::BuildContext&) const {
  return Make<Cadre>(Symbole::kPiece, Symbole::kTelecharger, "Un composant de Windows manque",
                     "Quenlore Tesse utilise « Microsoft Edge WebView2 », déjà présent sur Windows 11. "
                     "Installez-le une fois (gratuit, site de Microsoft), puis rouvrez Quenlore Tesse.",
                     "Installer WebView2", surInstaller, std::nullopt);
}

tk::PainterPtr PeintreDuSymbole(Symbole symbole, Color couleur, Color fond) {
  return std::make_shared<const PeintreSymbole>(symbole, couleur, fond);
}

}  // namespace ui
