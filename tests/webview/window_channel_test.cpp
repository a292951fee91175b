// The window channel through the real codec and method channels: the UI layer's calls, their argument
// kinds and answers, and the "etat" events.
#include "window_channel.h"

#include <map>

#include "engine/method_channel.h"
#include "web_view_fixture.h"

namespace webview_test {
namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using Log = std::vector<std::string>;

// One end of a connection: what it sends reaches the other end's handlers at once.
class MessengerEnd : public engine::BinaryMessenger {
 public:
  // Links one direction only, so each end must be connected to the other before anything is sent;
  // Send dereferences peer_ without checking it.
  void Connect(MessengerEnd& peer) { peer_ = &peer; }
  void Send(const std::string& channel, std::vector<uint8_t> message, Reply on_reply) override {
    if (!on_reply) on_reply = [](std::vector<uint8_t>) {};
    const auto handler = peer_->handlers_.find(channel);
    if (handler == peer_->handlers_.end()) {
      // With no handler registered for the channel, the sender still gets an answer, an empty
      // message, so its callback is not left waiting.
      on_reply({});
      return;
    }
    handler->second(std::move(message), std::move(on_reply));
  }
  void SetHandler(const std::string& channel, Handler handler) override {
    if (handler) {
      handlers_[channel] = std::move(handler);
    } else {
      // An empty handler unregisters the channel, after which messages sent to it get the empty
      // reply from Send.
      handlers_.erase(channel);
    }
  }

 private:
  MessengerEnd* peer_ = nullptr;
  std::map<std::string, Handler> handlers_;
};

// Converts one character at a time without any encoding, so it is right only for ASCII text such
// as plain addresses.
std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

class WindowChannelTest : public WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    host_end_.Connect(ui_end_);
    ui_end_.Connect(host_end_);
    // As the main window wires it: channel, host, initial caption colour, then the dispatcher.
    channel_ = std::make_unique<engine::MethodChannel>(host_end_, protocol::kWindowChannel);
    // The callback reads channel_ when an event fires, so the channel is created first and has to
    // outlive the host's last event.
    MakeHost([this](PageEvent event) { SendEvent(channel_.get(), event, redraw_); });
    channel_->SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          HandleWindowCall(*host_, window_, call, std::move(result));
        });
    // Plays the UI layer: an event is logged by name only if its argument is a map holding exactly
    // one entry, "evenement", with a text value. Any other shape is logged as "(malformed)" and
    // fails the log comparison.
    ui_channel_.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          const ValueMap* map = call.arguments.AsMap();
          const Value* event = map != nullptr && map->size() == 1 ? map->Find("evenement") : nullptr;
          const std::string* name = event != nullptr ? event->AsString() : nullptr;
          log_.push_back(call.method + " " + (name != nullptr ? *name : "(malformed)"));
          result->Success(Value());
        });
  }
  void TearDown() override {
    // The handler dereferences host_, so it is removed before the base fixture's teardown runs.
    channel_->SetMethodCallHandler(nullptr);
    WebViewTest::TearDown();
  }

  // Logs which of the three answers came back. Messages are delivered at once, so events and
  // redraws triggered while the call is being handled are logged before its reply; tests rely on
  // that order.
  void Call(const std::string& method, Value argument) {
    ui_channel_.InvokeMethod(
        method, std::move(argument),
        std::make_unique<engine::MethodResultFunctions>(
            [this, method](Value result) {
              log_.push_back("reply " + method + (result.IsNull() ? " success" : " success with a value"));
            },
            [this, method](std::string, std::string, Value) { log_.push_back("reply " + method + " error"); },
            [this, method] { log_.push_back("reply " + method + " not implemented"); }));
  }
  static Value StartArguments(std::string address = Narrow(kSite)) {
    return ValueMap{{"adresse", std::move(address)}, {"agent", "QuenloreTesseApp/1.0.1"}};
  }

  MessengerEnd host_end_;
  MessengerEnd ui_end_;
  std::unique_ptr<engine::MethodChannel> channel_;
  // Members initialise in declaration order: ui_end_ has to come before this channel, and redraw_
  // before window_, which is built from it.
  engine::MethodChannel ui_channel_{ui_end_, protocol::kWindowChannel};
  std::function<void()> redraw_ = [this] { log_.push_back("redraw"); };
  std::vector<COLORREF> captions_;
  MainWindowActions window_{[this](COLORREF colour) { captions_.push_back(colour); }, redraw_};
  Log log_;
};

TEST_F(WindowChannelTest, DemarrerStartsTheWebViewOnceAndReportsThePage) {
  Call("demarrer", StartArguments());
  Call("demarrer", StartArguments("https://quenlore.example/autre"));
  RunUntilIdle();
  // Both calls are answered before the page reports ready. The second succeeds but starts nothing:
  // one environment, and a single navigation to the first address.
  EXPECT_EQ(log_, (Log{"reply demarrer success", "reply demarrer success", "etat pret"}));
  EXPECT_EQ(runtime_.Environments().size(), 1u);
  EXPECT_EQ(Newest().navigations, std::vector<std::wstring>{kSite});
  EXPECT_EQ(Newest().user_agent, std::wstring(scripted::kDefaultUserAgent) + L" QuenloreTesseApp/1.0.1 (Windows)");
}

TEST_F(WindowChannelTest, DemarrerTakesOnlyTextValuesOfAMap) {
  // The last case wraps valid arguments in a list, which must not be unpacked. All three are still
  // answered with success although nothing starts.
  for (Value argument : {Value(), Value("https://app.quenlore.example/"), Value(ValueList{StartArguments()})}) {
    Call("demarrer", std::move(argument));
  }
  RunUntilIdle();
  EXPECT_TRUE(runtime_.Environments().empty());

  // Each entry is judged separately: the integer agent is ignored, leaving the default user agent,
  // while the address, with its non-ASCII letter, is still used.
  Call("demarrer", ValueMap{{"adresse", "https://app.quenlore.example/é"}, {"agent", int32_t{1}}});
  RunUntilIdle();
  EXPECT_EQ(Newest().navigations, std::vector<std::wstring>{L"https://app.quenlore.example/é"});
  EXPECT_EQ(Newest().user_agent, scripted::kDefaultUserAgent);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "reply demarrer success"), 4);
}

TEST_F(WindowChannelTest, AMissingRuntimeAnswersComposantAbsentBeforeTheReplyAndOnEveryReload) {
  setenv("QUENLORE_WEBVIEW_RUNTIME", "/nonexistent/webview-runtime.so", 1);
  Call("demarrer", StartArguments());
  Call("recharger", Value());
  // There is no RunUntilIdle here: the failure is reported within the call itself, so the event
  // and its redraw precede each reply.
  EXPECT_EQ(log_, (Log{"etat composantAbsent", "redraw", "reply demarrer success", "etat composantAbsent", "redraw",
                       "reply recharger success"}));
}

TEST_F(WindowChannelTest, AfficherSiteShowsOnlyForTrueAndRedrawsTheUiViewOtherwise) {
  Call("demarrer", StartArguments());
  RunUntilIdle();
  // The true entries bring the site back, so false, null and the text "true" are each seen to hide
  // it. The final integer starts from hidden and still causes a redraw.
  const struct {
    Value argument;
    bool shown;
  } cases[] = {
      {Value(true), true}, {Value(false), false},  {Value(true), true},        {Value(), false},
      {Value(true), true}, {Value("true"), false}, {Value(int32_t{1}), false},
  };
  for (const auto& c : cases) {
    log_.clear();
    Call("afficherSite", c.argument);
    EXPECT_EQ(host_->site_shown(), c.shown);
    EXPECT_EQ(Newest().visible, c.shown);
    EXPECT_EQ(log_, (c.shown ? Log{"reply afficherSite success"} : Log{"redraw", "reply afficherSite success"}));
  }
}

TEST_F(WindowChannelTest, CouleurTitreTakesTheLowBitsOfEitherIntegerWidthAndZeroForAnythingElse) {
  // 0xFFF7F5F2 loses its alpha, leaving F7 F5 F2, and swapping red and blue gives 0x00F2F5F7. The
  // same bits as a negative int32, or with extra bits above the low 32, give the same colour.
  const struct {
    Value argument;
    COLORREF caption;
  } cases[] = {
      {Value(int64_t{0xFFF7F5F2}), 0x00F2F5F7},
      {Value(static_cast<int32_t>(0xFFF7F5F2u)), 0x00F2F5F7},
      {Value(int64_t{0x12FFF7F5F2}), 0x00F2F5F7},
      {Value(int32_t{0x00B45A34}), 0x00345AB4},
      {Value(int64_t{0xFF1B1917}), 0x0017191B},
      {Value(), 0},
      {Value("0xFFF7F5F2"), 0},
      {Value(1.0), 0},
      {Value(true), 0},
  };
  for (const auto& c : cases) {
    log_.clear();
    captions_.clear();
    Call("couleurTitre", c.argument);
    EXPECT_EQ(log_, Log{"reply couleurTitre success"});
    // Exactly one caption per call: a value of the wrong type sets colour zero instead of leaving
    // the caption untouched.
    EXPECT_EQ(captions_, std::vector<COLORREF>{c.caption});
  }
}

TEST_F(WindowChannelTest, OuvrirDehorsOpensTextAddressesOfTheFourSchemes) {
  OpenerLog opener;
  // The escapes are the UTF-8 bytes of an accented letter and must reach the opener unchanged.
  Call("ouvrirDehors", Value("https://exemple.fr/chantier/\xC3\xA9t\xC3\xA9"));
  Call("ouvrirDehors", Value("file:///etc/passwd"));
  Call("ouvrirDehors", Value(int32_t{5}));
  Call("ouvrirDehors", Value());
  Call("ouvrirDehors", Value("tel:+33102030405"));
  EXPECT_THAT(opener.Take(), testing::UnorderedElementsAreArray(std::vector<std::string>{
                                 "https://exemple.fr/chantier/\xC3\xA9t\xC3\xA9", "tel:+33102030405"}));
  // Refused addresses and non-text arguments are answered with success too, so the caller can't
  // tell from the reply whether anything was opened.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "reply ouvrirDehors success"), 5);
}

TEST_F(WindowChannelTest, OtherNamesAreNotImplementedAndChangeNothing) {
  // Names match exactly, including case and trailing spaces. "etat" is known only in the other
  // direction, as the event sent to the UI layer. The valid start arguments would show up as an
  // environment if a near miss were accepted.
  for (const char* name : {"Recharger", "DEMARRER", "demarrer ", "", "etat", "inconnu"}) {
    Call(name, StartArguments());
  }
  RunUntilIdle();
  EXPECT_EQ(log_,
            (Log{"reply Recharger not implemented", "reply DEMARRER not implemented", "reply demarrer  not implemented",
                 "reply  not implemented", "reply etat not implemented", "reply inconnu not implemented"}));
  EXPECT_TRUE(runtime_.Environments().empty());
}

TEST_F(WindowChannelTest, EveryEventButPretIsFollowedByARedraw) {
  for (const PageEvent event : {PageEvent::kPret, PageEvent::kHorsLigne, PageEvent::kComposantAbsent}) {
    SendEvent(channel_.get(), event, redraw_);
  }
  // Without a channel neither the event nor the redraw happens, so this call adds nothing to the
  // log. An empty redraw function, as in the next two calls, is skipped while the event is still
  // sent.
  SendEvent(nullptr, PageEvent::kHorsLigne, redraw_);
  SendEvent(channel_.get(), PageEvent::kPret, {});
  SendEvent(channel_.get(), PageEvent::kHorsLigne, {});
  EXPECT_EQ(log_, (Log{"etat pret", "etat horsLigne", "redraw", "etat composantAbsent", "redraw", "etat pret",
                       "etat horsLigne"}));
}

// The names on the wire, both ways, are the ones the UI layer of any version speaks.
TEST(PageEventNames, EachEventHasItsWireNameAndOnlyThoseNamesAreEvents) {
  const struct {
    PageEvent event;
    std::string_view name;
  } cases[] = {
      {PageEvent::kPret, "pret"},
      {PageEvent::kHorsLigne, "horsLigne"},
      {PageEvent::kComposantAbsent, "composantAbsent"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(protocol::WireName(c.event), c.name);
    EXPECT_EQ(protocol::PageEventNamed(c.name), c.event);
  }
  // Near misses in case, spacing or spelling yield no event, and neither does the method name
  // "etat".
  for (const std::string_view other : {"", "Pret", "pret ", "hors_ligne", "etat"}) {
    EXPECT_EQ(protocol::PageEventNamed(other), std::nullopt) << other;
  }
}

TEST(ColourFromArgb, SwapsRedAndBlueAndDropsAlpha) {
  EXPECT_EQ(ColourFromArgb(0xFF1B1917), 0x0017191Bu);
  EXPECT_EQ(ColourFromArgb(0xFFF7F5F2), 0x00F2F5F7u);
  // Three distinct channels show the swap: alpha 80 is dropped, 12 and 56 trade places, and 34
  // stays in the middle.
  EXPECT_EQ(ColourFromArgb(0x80123456), 0x00563412u);
  EXPECT_EQ(ColourFromArgb(0), 0u);
}

}  // namespace
}  // namespace webview_test
