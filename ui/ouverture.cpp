/*
 * Builds each frame of the opening screen from clock values. OuvertureState runs one clock for the
 * intro and another for the waiting loop; its Build turns the intro's value into one strength per
 * element through ChronologiePour and hands these to the painters, the logo, the texts and the
 * bar. The loop's value reaches the bar only while the screen waits. The caption stays outside
 * this chain, with a fade clock of its own in LegendeState.
 */
#include "ouverture.h"
#include "marque.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "durees.h"
#include "engine/canvas.h"
#include "engine/curves.h"
#include "logo.h"
#include "toolkit/layout.h"
#include "toolkit/media_query.h"
#include "toolkit/text.h"

namespace ui {
namespace {

using namespace couleurs;

using engine::Color;
using engine::Curve;
using tk::Make;
using tk::WidgetPtr;
namespace curves = engine::curves;

constexpr engine::Micros kBoucle = 1'300'000;

constexpr double kPasGrille = 32;
constexpr double kTailleLogo = 132;
constexpr double kLargeurBarre = 168;
constexpr double kHauteurBarre = 3;
// A third of the bar; one pass has to cover 168 + 56 = 224 for the segment to enter and leave
// completely.
constexpr double kLargeurSegment = 56;

constexpr const char* kLegendeAttente = "Ouverture de votre espace…";
constexpr const char* kVersion = "Version " QT_APP_VERSION;

// The screen's one timing function: where a stage running from s to e (parts of the intro) stands at t.
double entre(double t, double s, double e, const Curve& courbe = curves::kEaseInOutCubic) {
  // The clamp holds a stage at its start before s and at its end after e. The two must differ, as
  // e - s is the divisor. For s = 0.2, e = 0.6 and t = 0.3 the curve gets 0.1 / 0.4 = 0.25.
  return courbe.Transform(std::clamp((t - s) / (e - s), 0.0, 1.0));
}

// A pen for straight lines; the screen's lines are 1 wide with flat ends unless said otherwise.
engine::Paint Trait(Color couleur, double opacite, double largeur = 1,
                    engine::StrokeCap bout = engine::StrokeCap::kButt) {
  return {.color = couleur.WithOpacity(opacite),
          .style = engine::PaintStyle::kStroke,
          .stroke_width = largeur,
          .cap = bout};
}

class Grille final : public tk::Painter {
 public:
  explicit Grille(double intensite) : intensite_(intensite) {}

  void Paint(engine::Canvas& canvas, tk::Size size) const override {
    // The negated test also stops NaN, which a plain <= 0 would let through.
    if (!(intensite_ > 0)) return;
    const engine::Paint mineur = Trait(kPeche, 0.035 * intensite_);
    const engine::Paint majeur = Trait(kPeche, 0.07 * intensite_);
    for (const LigneGrille& colonne : LignesGrille(size.width)) {
      canvas.DrawLine({colonne.position, 0}, {colonne.position, size.height}, colonne.majeure ? majeur : mineur);
    }
    for (const LigneGrille& rangee : LignesGrille(size.height)) {
      canvas.DrawLine({0, rangee.position}, {size.width, rangee.position}, rangee.majeure ? majeur : mineur);
    }
  }

  bool ShouldRepaint(const tk::Painter& previous) const override {
    const auto* avant = dynamic_cast<const Grille*>(&previous);
    return !avant || Differe(avant->intensite_, intensite_);
  }

 private:
  double intensite_;
};

// The cross and the corner marks around the logo; both can reach beyond the size the painter is
// given.
class Guides final : public tk::Painter {
 public:
  Guides(double croix, double reperes, bool immobile) : croix_(croix), reperes_(reperes), immobile_(immobile) {}

  void Paint(engine::Canvas& canvas, tk::Size size) const override {
    const engine::Point c{size.width / 2, size.height / 2};
    if (croix_ > 0) {
      const engine::Paint trait = Trait(kTerracotta, 0.55 * croix_);
      // The same value sets opacity and length, so the cross also shrinks back as it fades out.
      // Without movement only the opacity follows it.
      const double r = 1400 * (immobile_ ? 1 : curves::kEaseOut.Transform(croix_));
      canvas.DrawLine({c.x - r, c.y}, {c.x + r, c.y}, trait);
      canvas.DrawLine({c.x, c.y - r}, {c.x, c.y + r}, trait);
    }
    if (reperes_ > 0) {
      const engine::Paint trait = Trait(kPeche, 0.5 * reperes_, 1.2, engine::StrokeCap::kSquare);
      const engine::Rect cadre = engine::Rect{0, 0, size.width, size.height}.Inflated(12);
      for (const engine::Point p :
           {cadre.Origin(), engine::Point{cadre.Right(), cadre.top}, engine::Point{cadre.left, cadre.Bottom()},
            engine::Point{cadre.Right(), cadre.Bottom()}}) {
        // Each arm points along its edge towards the inside.
        const double dx = p.x < c.x ? 1 : -1;
        const double dy = p.y < c.y ? 1 : -1;
        // For the 132 logo box the top-left mark starts at (-12, -12) and its arms end at (-2,
        // -12) and (-12, -2), short of the logo.
        canvas.DrawLine(p, p + engine::Offset{10 * dx, 0}, trait);
        canvas.DrawLine(p, p + engine::Offset{0, 10 * dy}, trait);
      }
    }
  }

  bool ShouldRepaint(const tk::Painter& previous) const override {
    const auto* avant = dynamic_cast<const Guides*>(&previous);
    return !avant || Differe(avant->croix_, croix_) || Differe(avant->reperes_, reperes_) ||
           avant->immobile_ != immobile_;
  }

 private:
  double croix_;
  double reperes_;
  bool immobile_;
};

// The thin progress bar under the tagline.
class Barre final : public tk::StatelessWidget {
 public:
  Barre(double progression, std::optional<double> phase) : progression_(progression), phase_(phase) {}

  // Without movement the bar is full: it fades in over the intro and stays while waiting.
  WidgetPtr Build(tk::BuildContext& context) const override {
    const bool immobile = tk::MediaQueryOf(context).reduce_motion;
    // Without movement progression_ sets the opacity instead of the width; once a phase is given,
    // it is ignored in both cases.
    const Segment s = immobile ? Segment{0, kLargeurBarre} : RemplissageBarre(progression_, phase_);
    const double opacite = immobile && !phase_ ? progression_ : 1;
    WidgetPtr remplissage = Make<tk::Align>(-1, 0,
                                            Make<tk::SizedBox>(std::max(0.0, s.fin - s.debut), kHauteurBarre,
                                                               Make<tk::ColoredBox>(kTerracotta.WithOpacity(opacite))));
    return Make<tk::SizedBox>(
        kLargeurBarre, kHauteurBarre,
        Make<tk::Clip>(Make<tk::ColoredBox>(kPiste, Make<tk::Translate>(tk::Offset{s.debut, 0}, remplissage)), 2));
  }

 private:
  double progression_;
  std::optional<double> phase_;
};

// Group opacity, the group kept as small as the content: a frame with an unclipped group costs a
// whole-window buffer.
WidgetPtr Estompe(double opacite, WidgetPtr enfant) {
  return Make<tk::Clip>(Make<tk::Opacity>(opacite, std::move(enfant)));
}

class Apparition final : public tk::StatelessWidget {
 public:
  Apparition(double valeur, WidgetPtr enfant) : valeur_(valeur), enfant_(std::move(enfant)) {}

  WidgetPtr Build(tk::BuildContext& context) const override {
    // The child starts 10 below its place and rises: at 0.5 it is 5 too low, at 1 it has arrived.
    const double levee = tk::MediaQueryOf(context).reduce_motion ? 0 : (1 - valeur_) * 10;
    return Make<tk::Translate>(tk::Offset{0, levee}, Estompe(valeur_, enfant_));
  }

 private:
  double valeur_;
  WidgetPtr enfant_;
};

// What a caption is taken to be: the message itself, or whether the screen waits.
using Identite = std::variant<bool, std::string>;

// The caption under the bar, cross-fading when its identity changes.
class Legende final : public tk::StatefulWidget {
 public:
  Legende(std::string texte, Identite identite) : texte(std::move(texte)), identite(std::move(identite)) {}
  std::unique_ptr<tk::StateBase> CreateState() const override;

  std::string texte;
  Identite identite;
};

// One clock drives both lines: the current caption comes in as the previous one goes out. Only one
// outgoing caption is kept, so a change in mid-fade drops the older one at once.
class LegendeState final : public tk::State<Legende> {
 public:
  void DidUpdateWidget(const tk::Widget& old_widget) override {
    const auto& avant = static_cast<const Legende&>(old_widget);
    if (avant.identite == widget().identite) return;
    // A caption still coming in leaves from where it got to.
    depart_ = Entrante();
    sortante_ = avant.texte;
    // Entrante reads this clock, so depart_ has to be taken before the clock is replaced. A
    // caption interrupted at 0.4 leaves from 0.4, and when the new fade stands at 0.5 it is drawn
    // at 0.4 * 0.5 = 0.2.
    fondu_ = MakeClock(kFondu);
    fondu_->Play();
  }

  WidgetPtr Build(tk::BuildContext&) override {
    // Both slots are always there, so neither text is laid out again when a fade starts or ends.
    return Make<tk::SizedBox>(std::nullopt, 20,
                              Make<tk::Stack>(std::vector<WidgetPtr>{
                                  Ligne(sortante_, depart_ * (1 - Entrante())),
                                  Ligne(widget().texte, Entrante()),
                              }));
  }

  void Dispose() override { fondu_.reset(); }

 private:
  // No clock exists until the first change, so the first caption shows in full without a fade.
  double Entrante() const { return fondu_ ? fondu_->value() : 1; }

  static WidgetPtr Ligne(const std::string& texte, double opacite) {
    return tk::Center(
        Estompe(opacite, Make<tk::Text>(texte, tk::TextStyle{.size = 13, .color = kPeche.WithOpacity(0.55)})));
  }

  std::string sortante_;
  double depart_ = 0;
  std::unique_ptr<engine::FrameClock> fondu_;
};

std::unique_ptr<tk::StateBase> Legende::CreateState() const { return std::make_unique<LegendeState>(); }

// A message wins over the waiting state, even when it is empty. Its text is then the identity, so
// a change of attente behind it starts no fade; going between a message and none does.
WidgetPtr CreerLegende(bool attente, const std::optional<std::string>& message) {
  if (message) return Make<Legende>(*message, *message);
  return Make<Legende>(attente ? kLegendeAttente : "", attente);
}

WidgetPtr Titre() {
  const tk::TextStyle style{.size = 32, .weight = 800, .letter_spacing = -0.6};
  tk::TextStyle premier = style;
  premier.color = kBlanc;
  tk::TextStyle second = style;
  second.color = kTerracottaClair;
  return Make<tk::Text>(std::vector<tk::TextRun>{{"Quenlore ", premier}, {"Tesse", second}});
}

WidgetPtr Slogan() {
  return Make<tk::Text>("Le logiciel des cabinets d’architecture",
                        tk::TextStyle{.size = 14.5, .letter_spacing = 0.3, .color = kPeche.WithOpacity(0.72)});
}

WidgetPtr Version(double opacite, double marge) {
  return Make<tk::Padding>(
      tk::EdgeInsets{0, 0, 0, marge},
      Make<tk::Align>(
          0, 1,
          Estompe(opacite,
                  Make<tk::Text>(kVersion, tk::TextStyle{.size = 11.5, .letter_spacing = 1.2, .color = kPeche}))));
}

class OuvertureState final : public tk::State<Ouverture> {
 public:
  void InitState() override {
    // The intro starts with the screen's first frame and is never restarted.
    temps_ = MakeClock(kIntro);
    temps_->Play();
    // Made even when the screen does not wait, so DidUpdateWidget can use it without a null check.
    boucle_ = MakeClock(kBoucle);
    if (widget().attente) boucle_->Repeat();
  }

  void DidUpdateWidget(const tk::Widget&) override {
    // Starting again resumes from where the loop was stopped.
    if (widget().attente && !boucle_->IsRunning()) boucle_->Repeat();
    if (!widget().attente && boucle_->IsRunning()) boucle_->Stop();
  }

  void Dispose() override {
    temps_.reset();
    boucle_.reset();
  }

  WidgetPtr Build(tk::BuildContext& context) override {
    const Chronologie c = ChronologiePour(temps_->value());
    // Waiting from the start makes the bar sweep during the intro as well, since a phase takes
    // over from c.barre.
    const std::optional<double> phase = widget().attente ? std::optional<double>(boucle_->value()) : std::nullopt;
    WidgetPtr marque = Make<tk::SizedBox>(
        kTailleLogo, kTailleLogo,
        Make<tk::Stack>(std::vector<WidgetPtr>{
            Make<tk::CustomPaint>(PeintreDesGuides(c.croix, c.reperes, tk::MediaQueryOf(context).reduce_motion),
                                  tk::Size{kTailleLogo, kTailleLogo}),
            Make<LogoQuenlore>(kTailleLogo, c.fond, c.trace, c.remplissage, c.batiments),
        }));
    // Centred, and cut at the bottom rather than scrolled when the area is too short.
    WidgetPtr colonne = Make<tk::Align>(0, 0,
                                        tk::Column({
                                            marque,
                                            tk::Gap(30),
                                            Apparaitre(c.titre, Titre()),
                                            tk::Gap(8),
                                            Apparaitre(c.slogan, Slogan()),
                                            tk::Gap(40),
                                            Make<Barre>(c.barre, phase),
                                            tk::Gap(14),
                                            CreerLegende(widget().attente, widget().message),
                                        }));
    const double marge = 22 + tk::MediaQueryOf(context).bottom_inset;
    // The outer clip cuts the cross, whose arms are far longer than the logo box, at the edges of
    // the screen's area.
    return Make<tk::Clip>(
        Make<tk::ColoredBox>(kNuit, Make<tk::Stack>(std::vector<WidgetPtr>{
                                        Make<tk::CustomPaint>(PeintreDeLaGrille(c.grille), tk::Size{}),
                                        colonne,
                                        Version(c.version, marge),
                                    })));
  }

 private:
  std::unique_ptr<engine::FrameClock> temps_;
  std::unique_ptr<engine::FrameClock> boucle_;
};

}  // namespace

std::unique_ptr<tk::StateBase> Ouverture::CreateState() const { return std::make_unique<OuvertureState>(); }

// Each stage is a window on the same t, and the windows overlap. croix and reperes multiply a rise
// by a fall that begins after the rise has ended, so one factor is always 1. At t = 0.6 croix is 1
// * (1 - 0) = 1; at t = 1 both are 0, version stands at 0.45 and the others at 1.
Chronologie ChronologiePour(double t) {
  // The initialisers have to stay in the order of Chronologie's fields.
  return {
      .grille = entre(t, 0, 0.3),
      .croix = entre(t, 0.04, 0.4) * (1 - entre(t, 0.72, 0.95)),
      .reperes = entre(t, 0.3, 0.5) * (1 - entre(t, 0.8, 1.0)),
      .fond = entre(t, 0.08, 0.36, curves::kLinear),
      .trace = entre(t, 0.22, 0.52),
      .remplissage = entre(t, 0.48, 0.62),
      .batiments = entre(t, 0.56, 0.86, curves::kLinear),
      .titre = entre(t, 0.62, 0.84),
      .slogan = entre(t, 0.72, 0.92),
      .barre = entre(t, 0.5, 1.0, curves::kEaseInOut),
      .version = 0.45 * entre(t, 0.8, 1.0),
  };
}

// Symmetric about the centre line; the first line may fall just outside the area.
std::vector<LigneGrille> LignesGrille(double longueur) {
  std::vector<LigneGrille> lignes;
  const double centre = longueur / 2;
  // For a length of 100 the centre is 50 and i runs from -2 to 1, giving lines at -13.5, 18.5,
  // 50.5 and 82.5. A length of 0 still yields the centre line.
  for (int i = -static_cast<int>(std::ceil(centre / kPasGrille)); kPasGrille * i <= centre; ++i) {
    lignes.push_back({i, kPasGrille * i + centre + 0.5, i % 4 == 0});
  }
  return lignes;
}

Segment RemplissageBarre(double progression, std::optional<double> phase) {
  if (!phase) return {0, kLargeurBarre * progression};
  // Enters from the left and leaves on the right, accelerating in and slowing out.
  const double debut = (kLargeurBarre + kLargeurSegment) * curves::kEaseInOut.Transform(*phase) - kLargeurSegment;
  return {debut, debut + kLargeurSegment};
}

tk::PainterPtr PeintreDeLaGrille(double intensite) { return std::make_shared<const Grille>(intensite); }

tk::PainterPtr PeintreDesGuides(double croix, double reperes, bool immobile) {
  return std::make_shared<const Guides>(croix, reperes, immobile);
}

WidgetPtr Apparaitre(double valeur, WidgetPtr enfant) { return Make<Apparition>(valeur, std::move(enfant)); }

}  // namespace ui
