/*
 * Drives MethodChannel over a messenger that delivers on the calling thread, so a call, its
 * handler and its reply normally all finish before InvokeMethod returns. The fixture's Invoke
 * collects whatever the caller is told as MethodReply values, which lets one equality check cover
 * success, error and not-implemented alike. SendRaw enters one layer lower, at the messenger, to
 * deliver bytes the encoder would not write. The messenger's reply count shows that the handler
 * side answers once per call, even when a result is dropped or answered twice.
 */
#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loopback_messenger.h"

namespace engine {
namespace {

constexpr char kChannel[] = "quenlore/essai";

class MethodChannelTest : public ::testing::Test {
 protected:
  // Invokes through the channel and returns the one answer the caller got, if any.
  std::optional<MethodReply> Invoke(std::string method, Value arguments) {
    // Shared with the callbacks rather than held by reference, so an answer that comes after this
    // function has returned still has somewhere to go.
    auto answers = std::make_shared<std::vector<MethodReply>>();
    channel_.InvokeMethod(std::move(method), std::move(arguments), RecordInto(answers));
    EXPECT_LE(answers->size(), 1u);
    if (answers->empty()) return std::nullopt;
    return answers->front();
  }

  // Turns each of the three possible outcomes into the matching MethodReply and appends it.
  // Appending instead of overwriting makes a second answer visible as a second element.
  static std::unique_ptr<MethodResult> RecordInto(const std::shared_ptr<std::vector<MethodReply>>& answers) {
    return std::make_unique<MethodResultFunctions>(
        [answers](Value result) { answers->push_back(SuccessReply{std::move(result)}); },
        [answers](std::string code, std::string message, Value details) {
          answers->push_back(ErrorReply{std::move(code), std::move(message), std::move(details)});
        },
        [answers] { answers->push_back(NotImplementedReply{}); });
  }

  // Sends raw bytes on the channel, bypassing the encoder.
  MethodReply SendRaw(std::vector<uint8_t> bytes) {
    // The callback writes to this local through a reference, so SendRaw only suits calls that are
    // answered before Send returns.
    std::optional<MethodReply> answer;
    messenger_.Send(kChannel, std::move(bytes), [&answer](std::vector<uint8_t> reply) { answer = DecodeReply(reply); });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(NotImplementedReply{});
  }

  testing::LoopbackMessenger messenger_;
  MethodChannel channel_{messenger_, kChannel};
};

TEST_F(MethodChannelTest, HandlerSeesTheCallAsSent) {
  std::vector<MethodCall> calls;
  // The handler leaves its result unnamed and unanswered; destroying it is what has to produce the
  // reply counted at the end.
  channel_.SetMethodCallHandler(
      [&calls](const MethodCall& call, std::unique_ptr<MethodResult>) { calls.push_back(call); });
  const ValueMap arguments{{"adresse", "https://app.example.com/"}, {"agent", "Quenlore"}};
  Invoke("demarrer", arguments);
  // No result object is passed here, yet the handler side still has to reply, which is why two
  // replies are expected and not one.
  channel_.InvokeMethod("sans reponse", ValueList{1, 2});

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (MethodCall{"demarrer", arguments}));
  EXPECT_EQ(calls[1], (MethodCall{"sans reponse", ValueList{1, 2}}));
  EXPECT_EQ(messenger_.replies(), 2);  // both dropped results answered, once each
}

TEST_F(MethodChannelTest, CallerGetsTheHandlersAnswer) {
  struct Case {
    const char* name;
    // Takes the owning pointer by reference so that a case can destroy the result itself, as
    // "result dropped" does with reset().
    std::function<void(std::unique_ptr<MethodResult>&)> answer;
    MethodReply expected;
  };
  const Case cases[] = {
      {"success",
       [](auto& result) {
         result->Success(ValueMap{{"ok", true}});
       },
       SuccessReply{ValueMap{{"ok", true}}}},
      {"success without value", [](auto& result) { result->Success(Value()); }, SuccessReply{}},
      {"error", [](auto& result) { result->Error("occupe", "deja ouvert", ValueList{3}); },
       ErrorReply{"occupe", "deja ouvert", ValueList{3}}},
      {"not implemented", [](auto& result) { result->NotImplemented(); }, NotImplementedReply{}},
      {"result dropped", [](auto& result) { result.reset(); }, NotImplementedReply{}},
      {"second answer ignored",
       [](auto& result) {
         // Only the first answer may travel. If the Error or NotImplemented after it were sent
         // too, the messenger would report a reply called twice.
         result->Success(1);
         result->Error("trop", "tard", Value());
         result->NotImplemented();
       },
       SuccessReply{1}},
  };
  for (const Case& c : cases) {
    // Capturing the loop variable by reference works because the call is over before the next case
    // replaces the handler.
    channel_.SetMethodCallHandler([&c](const MethodCall&, std::unique_ptr<MethodResult> result) { c.answer(result); });
    EXPECT_EQ(Invoke("m", Value()), c.expected) << c.name;
  }
  // One reply for each of the six cases, including the one that answers three times and the one
  // that never answers.
  EXPECT_EQ(messenger_.replies(), static_cast<int>(std::size(cases)));
}

TEST_F(MethodChannelTest, HandlerMayAnswerLater) {
  std::unique_ptr<MethodResult> kept;
  channel_.SetMethodCallHandler(
      [&kept](const MethodCall&, std::unique_ptr<MethodResult> result) { kept = std::move(result); });
  auto answers = std::make_shared<std::vector<MethodReply>>();
  channel_.InvokeMethod("plus tard", Value(), RecordInto(answers));
  EXPECT_TRUE(answers->empty());

  // The handler has long returned by now. Destroying the answered result afterwards must add
  // nothing, so exactly one reply is expected.
  kept->Success("enfin");
  kept.reset();
  EXPECT_EQ(*answers, (std::vector<MethodReply>{SuccessReply{"enfin"}}));
}

TEST_F(MethodChannelTest, NoHandlerMeansNotImplemented) {
  // With no handler the messenger replies with empty bytes, and the caller must read those as not
  // implemented.
  EXPECT_EQ(Invoke("m", Value()), MethodReply(NotImplementedReply{}));

  int called = 0;
  channel_.SetMethodCallHandler([&called](const MethodCall&, std::unique_ptr<MethodResult> result) {
    ++called;
    result->Success(Value());
  });
  // Passing null removes the handler again, so the channel must behave as if none had ever been
  // set.
  channel_.SetMethodCallHandler(nullptr);
  EXPECT_EQ(Invoke("m", Value()), MethodReply(NotImplementedReply{}));
  EXPECT_EQ(called, 0);
}

TEST_F(MethodChannelTest, UnreadableCallIsAnsweredWithoutTheHandler) {
  int called = 0;
  channel_.SetMethodCallHandler([&called](const MethodCall&, std::unique_ptr<MethodResult>) { ++called; });
  // Encode(5) is a well-formed value but not a method call, so decoding as a value is not enough
  // to reach the handler.
  const std::vector<uint8_t> cases[] = {
      {}, {0x06, 0x05, 'a'}, Encode(5), {0x06, 0x01, 0xFF, 0x00}, {0x06, 0x01, 'm', 0x00, 0x00},
  };
  for (const auto& bytes : cases) {
    const MethodReply reply = SendRaw(bytes);
    const auto* error = std::get_if<ErrorReply>(&reply);
    ASSERT_NE(error, nullptr) << "size " << bytes.size();
    EXPECT_EQ(error->code, kDecodeErrorCode);
  }
  EXPECT_EQ(called, 0);
}

TEST_F(MethodChannelTest, UnreadableReplyReachesTheCallerAsAnError) {
  // Installed on the messenger itself instead of through the channel, so the reply bytes go back
  // without passing the encoder.
  messenger_.SetHandler(kChannel, [](const std::vector<uint8_t>&, const BinaryMessenger::Reply& reply) {
    reply({0x00, 0x07, 0x09});
  });
  const std::optional<MethodReply> reply = Invoke("m", Value());
  ASSERT_TRUE(reply.has_value());
  const auto* error = std::get_if<ErrorReply>(&*reply);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, kDecodeErrorCode);
}

TEST(MethodChannelLifetimeTest, HandlerOutlivesTheChannelThatSetIt) {
  testing::LoopbackMessenger messenger;
  {
    // This channel is gone before the call is made. The handler has to live on in the messenger,
    // where a second channel of the same name finds it.
    MethodChannel channel(messenger, kChannel);
    channel.SetMethodCallHandler(
        [](const MethodCall& call, std::unique_ptr<MethodResult> result) { result->Success(call.method); });
  }
  MethodChannel caller(messenger, kChannel);
  // Starts empty, so a lost handler shows up as a failed comparison below.
  std::optional<Value> answer;
  caller.InvokeMethod("echo", Value(),
                      std::make_unique<MethodResultFunctions>([&answer](Value result) { answer = std::move(result); },
                                                              nullptr, nullptr));
  EXPECT_EQ(answer, Value("echo"));
}

}  // namespace
}  // namespace engine
