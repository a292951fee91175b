/*
 * Holds the demo site's pages as a compile-time table and turns them into full HTML documents. A
 * request takes two steps: PageAt looks its path up and hands back an owned copy of the page, then
 * Render wraps that copy in the shared head, stylesheet and navigation. The steps are separate so
 * that the server can also render pages that are in no table, such as its 404 and 500 answers. The
 * functions share only constants, so calls neither affect one another nor need an order.
 */
#include "pages.h"

#include <array>

namespace demo {
namespace {

// Render puts this in the header of each document it makes, error pages included, so a visitor can
// always get back. Its links must be paths the server answers: /erreur has no entry in kPages
// because the server handles it before the lookup, while the others are found in the table.
// /journal and the /essais pages are left out and have to be opened by address.
constexpr std::string_view kNavigation = R"html(<nav>
  <a href="/">Accueil</a> · <a href="/projets">Projets</a> · <a href="/chantiers">Chantiers</a> ·
  <a href="/factures">Factures</a> · <a href="/lent">Page lente</a> · <a href="/erreur">Erreur</a> ·
  <a href="/connexion">Connexion</a>
</nav>)html";

// Views rather than strings let the table be constexpr. They must point at text that lives as long
// as the program, as string literals do; a view of a temporary string would dangle. Entries are
// filled by position, and since the four fields have the same type, swapping two of them still
// compiles.
struct Entry {
  // Compared whole and case-sensitively, without the query: /essais/cadre?autre=8081 is found
  // under /essais/cadre, but /projets/ with a final slash does not match /projets.
  std::string_view path;
  // The title the document starts with. Several pages' scripts replace it later to report a
  // result, so whoever waits on such a title should not take this first value for the outcome.
  std::string_view title;
  // A CSS colour, used for both the theme-color tag and the header's background. Header text and
  // links are white, so it needs to be dark enough to read them on.
  std::string_view colour;
  // HTML set inside the main element as it stands. Scripts run as the parser reaches them, so an
  // element must come before the script that looks it up. The class "tout" gets its meaning from
  // the stylesheet in Render.
  std::string_view body;
};

// The array's type and length are deduced from the entries, so adding a page means adding one
// Entry and no count. Paths should stay distinct, since the lookup stops at the first match. The
// html delimiter of the raw strings is needed: bodies contain a parenthesis followed by a quote,
// as in window.open('/factures')", which would end a raw string without a delimiter.
constexpr std::array kPages{
    Entry{"/", "Accueil", "#1f4e79", R"html(<h1>Bienvenue</h1>
<p>Service de démonstration, servi sur cette machine seulement.</p>
<ul>
  <li><a href="https://example.org/">Un site extérieur</a></li>
  <li><a href="mailto:contact@example.org">Écrire un courriel</a></li>
  <li><a href="tel:+33123456789">Appeler le bureau</a></li>
  <li><a href="/projets" target="_blank">Projets dans une nouvelle fenêtre</a></li>
  <li><button onclick="window.open('/factures')">Ouvrir les factures par script</button></li>
</ul>
<p><button id="plein" onclick="document.fullscreenElement ? document.exitFullscreen()
  : document.documentElement.requestFullscreen()">Plein écran</button></p>
<p>Titre qui change : <span id="compte">0</span></p>
<script>
  let n = 0;
  setInterval(() => { n += 1; document.getElementById('compte').textContent = n;
                      document.title = 'Accueil (' + n + ')'; }, 2000);
</script>)html"},
    // Signing in posts the form and lands on the projects; the demo checks nothing. The user name takes
    // the keyboard as the page loads, and the title says when both fields hold something, typed or filled
    // in by the program.
    Entry{"/connexion", "Connexion", "#1f4e79", R"html(<h1>Connexion</h1>
<form method="post" action="/connexion">
  <p><label>Identifiant <input type="email" name="identifiant" id="identifiant" autocomplete="username"
     autofocus></label></p>
  <p><label>Mot de passe <input type="password" name="mot_de_passe" id="mot_de_passe"
     autocomplete="current-password"></label></p>
  <p><button>Se connecter</button></p>
</form>
<script>
  setInterval(() => {
    document.title = identifiant.value && mot_de_passe.value ? 'Rempli' : 'Connexion';
  }, 100);
</script>)html"},
    Entry{"/projets", "Projets", "#2e7d32", R"html(<h1>Projets</h1>
<table><tr><th>Projet</th><th>État</th></tr>
<tr><td><a href="/chantiers">Résidence des Tilleuls</a></td><td>En cours</td></tr>
<tr><td>Pont de la Gare</td><td>Étude</td></tr></table>)html"},
    Entry{"/chantiers", "Chantiers", "#b35c00", R"html(<h1>Chantiers</h1>
<p>Chantier Nord : gros œuvre terminé. <a href="/factures">Voir les factures</a>.</p>)html"},
    Entry{"/factures", "Factures", "#6a1b9a", R"html(<h1>Factures</h1>
<table><tr><th>N°</th><th>Montant</th></tr><tr><td>F-2026-014</td><td>12 480,00 €</td></tr>
<tr><td>F-2026-015</td><td>3 205,50 €</td></tr></table>)html"},
    Entry{"/lent", "Page lente", "#455a64",
          R"html(<h1>Page lente</h1><p>Cette page a mis quelques secondes à venir.</p>)html"},
    // Ordinary content, long enough to scroll, in a column narrower than the window: the benchmarks' page.
    Entry{"/journal", "Journal de chantier", "#455a64", R"html(<h1>Journal de chantier</h1>
<div id="jours" style="max-width:560px"></div>
<script>
  const jours = document.getElementById('jours');
  for (let j = 1; j <= 60; j += 1) {
    const p = document.createElement('p');
    p.textContent = 'Jour ' + j + ' : coulage de la dalle du niveau ' + (j % 7) +
        ', réception des menuiseries, visite du bureau de contrôle et point avec le maître d’ouvrage.';
    jours.appendChild(p);
  }
</script>)html"},
    // Pages for the program's end-to-end tests: one link covering the page below its header band, so a click
    // in the middle follows it; or a script whose result shows in the title.
    Entry{"/essais/accueil", "Essai", "#1f4e79", R"html(<a class="tout" href="/essais/suite">Suite</a>)html"},
    Entry{"/essais/suite", "Suite", "#2e7d32", R"html(<h1>Suite</h1>)html"},
    Entry{"/essais/dehors", "Dehors", "#b35c00", R"html(<a class="tout" href="https://example.org/">Dehors</a>)html"},
    Entry{"/essais/courriel", "Courriel", "#b35c00",
          R"html(<a class="tout" href="mailto:contact@example.org">Courriel</a>)html"},
    Entry{"/essais/telephone", "Téléphone", "#b35c00",
          R"html(<a class="tout" href="tel:+33123456789">Appeler</a>)html"},
    Entry{"/essais/fenetre", "Fenêtre", "#6a1b9a",
          R"html(<a class="tout" href="/essais/suite" target="_blank">Nouvelle fenêtre</a>)html"},
    Entry{"/essais/plein", "Plein écran", "#1f4e79",
          R"html(<button class="tout" style="background:none;border:none"
  onclick="document.fullscreenElement ? document.exitFullscreen()
  : document.documentElement.requestFullscreen()">Plein écran</button>)html"},
    Entry{"/essais/compteur", "Compteur", "#455a64", R"html(<script>
  const n = Number(localStorage.getItem('chargements') || 0) + 1;
  localStorage.setItem('chargements', n);
  document.title = 'Chargement ' + n;
</script>)html"},
    // Frames and moves within a page: a click covering the page below its header does the move; the
    // page's title says when it is done. `autre` in the query is the port of another site.
    Entry{"/essais/cadre", "Cadre", "#00695c", R"html(<a class="tout" href="#" id="ouvrir">Ouvrir la carte</a>
<script>
  ouvrir.onclick = () => {
    const cadre = document.createElement('iframe');
    cadre.className = 'tout';
    cadre.onload = () => { document.title = 'Carte affichée'; };
    cadre.src = 'http://127.0.0.1:' + new URLSearchParams(location.search).get('autre') + '/essais/vert';
    ouvrir.replaceWith(cadre);
    return false;
  };
</script>)html"},
    Entry{"/essais/vert", "Vert", "#00a651", R"html(<style>body{background:#00a651}</style><h1>Carte</h1>)html"},
    Entry{"/essais/cadres-locaux", "Cadres locaux", "#00695c",
          R"html(<a class="tout" href="#" id="ouvrir">Ouvrir les cadres</a>
<script>
  ouvrir.onclick = () => {
    let restants = 2;
    const fini = () => { if (--restants == 0) document.title = 'Cadres chargés'; };
    const blanc = document.createElement('iframe');
    blanc.onload = () => { blanc.contentDocument.body.textContent = 'Vide'; fini(); };
    blanc.src = 'about:blank';
    const texte = document.createElement('iframe');
    texte.className = 'tout';
    texte.onload = fini;
    texte.srcdoc = '<body style="background:#00a651">Texte</body>';
    ouvrir.replaceWith(blanc, texte);
    return false;
  };
</script>)html"},
    Entry{"/essais/histoire", "Histoire", "#00695c", R"html(<a class="tout" href="#" id="suivre">Suivre</a>
<script>
  suivre.onclick = () => {
    location.hash = 'plan';
    history.pushState({}, '', '/essais/histoire/suite');
    const cadre = document.createElement('iframe');
    cadre.onload = () => { document.title = 'Histoire suivie'; };
    cadre.src = '/essais/suite';
    suivre.replaceWith(cadre);
    return false;
  };
</script>)html"},
    Entry{"/essais/renvoi", "Renvoi", "#00695c", R"html(<a class="tout" href="#" id="renvoyer">Renvoyer</a>
<script>
  renvoyer.onclick = () => {
    setTimeout(() => {
      location.href = 'http://127.0.0.1:' + new URLSearchParams(location.search).get('autre') + '/essais/suite';
    });
    return false;
  };
</script>)html"},
    // A sign-in at an identity provider: the service on port P sends the view to the provider, another
    // demo service on port ?autre=, whose page sends it back to the service's /essais/suite.
    Entry{"/essais/fournisseur", "Fournisseur", "#00695c", R"html(<a class="tout" href="#" id="aller">Se connecter</a>
<script>
  aller.onclick = () => {
    const autre = new URLSearchParams(location.search).get('autre');
    location.href = 'http://127.0.0.1:' + autre + '/essais/identite?retour=' + location.port;
    return false;
  };
</script>)html"},
    Entry{"/essais/identite", "Identité", "#5d4037", R"html(<a class="tout" href="#" id="valider">Valider</a>
<script>
  valider.onclick = () => {
    location.href = 'http://127.0.0.1:' + new URLSearchParams(location.search).get('retour') + '/essais/suite';
    return false;
  };
</script>)html"},
    Entry{"/essais/fichier", "Fichier", "#455a64", R"html(<a class="tout" href="/fichiers/devis.pdf">Devis</a>)html"},
    Entry{"/essais/zoom", "Zoom", "#455a64", R"html(<script>
  // The width in CSS pixels, which the zoom changes.
  const dire = () => { document.title = 'Largeur ' + window.innerWidth; };
  addEventListener('resize', dire);
  setInterval(dire, 250);
  dire();
</script>)html"},
    Entry{"/essais/biscuit", "Biscuit", "#455a64", R"html(<script>
  if (document.cookie.includes('visite=1')) {
    document.title = 'Déjà venu';
  } else {
    document.cookie = 'visite=1; max-age=86400; path=/';
    document.title = 'Première visite';
  }
</script>)html"},
    // Asks for the position at once and for notifications on a click; the title tells the outcome.
    Entry{"/essais/position", "Position", "#00695c", R"html(<a class="tout" href="#" id="notifier">Notifier</a>
<script>
  navigator.geolocation.getCurrentPosition(() => document.title = 'Position connue', (erreur) => {
    document.title = erreur.code === erreur.PERMISSION_DENIED ? 'Position refusée' : 'Position inconnue';
  });
  document.getElementById('notifier').onclick = () => {
    Notification.requestPermission().then((reponse) => {
      if (reponse !== 'granted') {
        document.title = 'Notifications refusées';
        return;
      }
      document.title = 'Notifications autorisées';
      new Notification('Chantier Delorme', {body: 'Livraison des menuiseries à 14 h'});
    });
    return false;
  };
</script>)html"},
};

}  // namespace

// Scans the table in order, which is enough for a few dozen entries. An unknown path is an
// ordinary outcome, not an error: the empty result is what makes the server answer 404.
std::optional<Page> PageAt(std::string_view path) {
  for (const Entry& entry : kPages) {
    // Copies the views into strings, so the caller owns its page and may change it without
    // touching the table. For /projets this gives the title Projets, the colour #2e7d32 and the
    // table of projects.
    if (entry.path == path) return Page{std::string(entry.title), std::string(entry.colour), std::string(entry.body)};
  }
  // Also reached for an empty path, as each entry's path starts with a slash.
  return std::nullopt;
}

// Joins the page's fields into the template without escaping them, so title, colour and body must
// already be valid HTML or CSS; the server passes table entries and fixed text. The colour goes in
// twice, which keeps the theme-color tag and the header band the same.
std::string Render(const Page& page) {
  // The class "tout" pins an element over the window from 60 pixels down, leaving the top band
  // clear: in a view 900 pixels high it spans 60 to 900, so a click at 450 lands on it. An iframe
  // does not stretch between its offsets as a link does, hence its own width and height, here 840
  // pixels. kNavigation is converted because std::string has no + for a string_view.
  return "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">\n<meta name=\"theme-color\" content=\"" +
         page.top_colour + "\">\n<title>" + page.title +
         "</title>\n<style>body{margin:0;font-family:Inter,sans-serif}header{background:" + page.top_colour +
         ";color:#fff;padding:12px 24px}nav a{color:#fff}main{padding:24px}.tout{position:fixed;inset:60px 0 0 "
         "0}iframe.tout{width:100%;height:calc(100% - 60px);border:0}</style></head>\n<body><header>" +
         std::string(kNavigation) + "</header>\n<main>" + page.body + "</main></body></html>\n";
}

}  // namespace demo
