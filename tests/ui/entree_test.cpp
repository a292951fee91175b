// The shipped UI layer as the engine loads it from the data folder: its entry reads the arguments, the
// home screen starts the web view at once and answers the host's reports, all in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "protocol/window_channel.h"
#include "win32/model.h"

namespace {

using engine::Value;
using engine::ValueMap;

constexpr win32model::Micros kMs = 1000;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class EntreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32model::Reset();
    win32model::UseVirtualTime(0);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = L"ENTREE_TEST";
    RegisterClassW(&wc);
    fenetre_ = CreateWindowExW(0, L"ENTREE_TEST", L"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  }

  void TearDown() override {
    canal_.reset();
    controleur_.reset();
    win32model::Reset();
  }

  void Demarrer(std::vector<std::string> arguments) {
    engine::EngineProject projet(L"data");
    projet.arguments = std::move(arguments);
    controleur_ = std::make_unique<engine::EngineViewController>(400, 300, projet);
    ASSERT_NE(controleur_->engine(), nullptr);
    SetParent(controleur_->view()->GetNativeWindow(), fenetre_);
    canal_ = std::make_unique<engine::MethodChannel>(*controleur_->engine()->messenger(), protocol::kWindowChannel);
    canal_->SetMethodCallHandler(
        [this](const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse) {
          journal_.push_back(std::to_string(win32model::Now() / kMs) + " " + appel.method);
          appels_.push_back(appel);
          reponse->Success(Value());
        });
    win32model::RunUntilIdle();
  }

  HWND fenetre_ = nullptr;
  std::unique_ptr<engine::EngineViewController> controleur_;
  std::unique_ptr<engine::MethodChannel> canal_;
  std::vector<std::string> journal_;
  std::vector<engine::MethodCall> appels_;
};

TEST_F(EntreeTest, StartsAtTheAddressGivenOnTheCommandLineAndShowsThePageOnceReady) {
  Demarrer({"--autre", "--adresse=HTTP://LocalHost:3000/"});
  ASSERT_FALSE(appels_.empty());
  EXPECT_EQ(appels_[0].method, "demarrer");
  EXPECT_EQ(appels_[0].arguments,
            Value(ValueMap{{"adresse", "http://localhost:3000/"}, {"agent", "QuenloreTesseApp/1.0.1"}}));

  win32model::AdvanceBy(1000 * kMs);
  canal_->InvokeMethod("etat", ValueMap{{"evenement", "pret"}});
  win32model::AdvanceBy(3000 * kMs);
  EXPECT_EQ(journal_, (std::vector<std::string>{"0 demarrer", "1000 couleurTitre", "3280 afficherSite"}));
  EXPECT_EQ(appels_.back().arguments, Value(true));
}

}  // namespace
