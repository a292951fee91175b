// The shipped UI layer as the engine loads it from the data folder: its entry reads the arguments, the
// home screen starts the web view at once and answers the host's reports, all in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "protocol/window_channel.h"
#include "support/view_harness.h"
#include "win32/model.h"

namespace {

using engine::Value;
using engine::ValueMap;

constexpr win32model::Micros kMs = 1000;

// The shipped UI layer in a view as large as the window, on the window channel.
class EntreeTest : public test_support::ViewHarness {
 protected:
  void Demarrer(std::vector<std::string> arguments) {
    Start(L"data", std::move(arguments), 400, 300, protocol::kWindowChannel);
    ASSERT_NE(controller_->engine(), nullptr);
  }

  // Each call as "<milliseconds> <method>".
  std::vector<std::string> Journal() const {
    std::vector<std::string> journal;
    for (const test_support::ChannelCall& appel : received_) {
      journal.push_back(std::to_string(appel.at / kMs) + " " + appel.method);
    }
    return journal;
  }
};

TEST_F(EntreeTest, StartsAtTheAddressGivenOnTheCommandLineAndShowsThePageOnceReady) {
  Demarrer({"--autre", "--adresse=HTTP://LocalHost:3000/"});
  ASSERT_FALSE(received_.empty());
  EXPECT_EQ(received_[0].method, "demarrer");
  EXPECT_EQ(received_[0].arguments,
            Value(ValueMap{{"adresse", "http://localhost:3000/"}, {"agent", "QuenloreTesseApp/1.0.1"}}));

  win32model::AdvanceBy(1000 * kMs);
  channel_->InvokeMethod("etat", ValueMap{{"evenement", "pret"}});
  win32model::AdvanceBy(3000 * kMs);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"0 demarrer", "1000 couleurTitre", "3280 afficherSite"}));
  EXPECT_EQ(received_.back().arguments, Value(true));
}

}  // namespace
