// The UI layer run by the toolkit harness with a host at the other end of the window channel: the host
// records every call with its virtual time and answers success, and sends "etat" reports when told.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/method_channel.h"
#include "support/toolkit_harness.h"

namespace ui_test {

// One end of a connection: what it sends reaches the other end's handler at once, as the host and the
// UI layer see each other's messages in order.
class Bout final : public engine::BinaryMessenger {
 public:
  void Relier(Bout& autre) { autre_ = &autre; }
  void Send(const std::string& canal, std::vector<uint8_t> message, Reply reponse) override;
  void SetHandler(const std::string& canal, Handler handler) override;

 private:
  Bout* autre_ = nullptr;
  std::map<std::string, Handler> handlers_;
};

struct Appel {
  engine::Micros temps;
  std::string methode;
  engine::Value argument;
};

// The harness runs the UI layer on its end of the channel.
class Hote final {
 public:
  // Small by default: the opening screen draws a frame every 17 ms for most of a script.
  explicit Hote(engine::Size vue = {160, 120});
  ~Hote();
  Hote(const Hote&) = delete;
  Hote& operator=(const Hote&) = delete;

  test_support::ToolkitHarness& harness() { return harness_; }
  // The UI layer's end of the channel.
  engine::BinaryMessenger& Messenger() { return ui_; }
  // Pumps the harness until `ms` after the start.
  void AllerA(double ms);
  double ms() const { return static_cast<double>(harness_.now()) / 1000; }

  // Sends "etat" {"evenement": evenement} to the UI layer.
  void Etat(const std::string& evenement);
  // Calls the UI layer and says how it answered: "succes", "succes <value>", "erreur <code>" or
  // "non implemente".
  std::string Appeler(const std::string& methode, engine::Value argument);
  // The host stops listening: the UI layer's calls get the empty reply.
  void Debrancher() { canal_.SetMethodCallHandler(nullptr); }

  const std::vector<Appel>& appels() const { return appels_; }
  // The calls as "<ms> <method> <argument>", colours in hex.
  std::vector<std::string> Journal() const;

 private:
  // The ends outlive the harness, whose tree still holds a channel on the UI layer's end when it goes.
  Bout ui_;
  Bout hote_;
  test_support::ToolkitHarness harness_;
  engine::MethodChannel canal_;
  std::vector<Appel> appels_;
};

// A value as the journal writes it.
std::string Ecrire(const engine::Value& valeur);

}  // namespace ui_test
