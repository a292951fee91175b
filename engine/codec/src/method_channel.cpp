/*
 * Turns method calls into messages on one named channel and matches each answer to its receiver.
 * An outgoing call is encoded and sent with a callback that decodes the reply and passes it to the
 * MethodResult. An incoming message is decoded and handed to the handler with a result object that
 * owns the messenger's reply function. Neither callback refers to the channel object, so both keep
 * working after it is gone.
 */
#include "engine/method_channel.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace engine {
namespace {

// The handler side of one call: the first answer is sent, later ones are ignored, and dropping
// the result unanswered sends the empty reply.
class ReplyResult : public MethodResult {
 public:
  explicit ReplyResult(BinaryMessenger::Reply reply) : reply_(std::move(reply)) {}
  // Does nothing after an answer, because Send has emptied reply_ by then.
  ~ReplyResult() override { Send({}); }

  ReplyResult(const ReplyResult&) = delete;
  ReplyResult& operator=(const ReplyResult&) = delete;

  void Success(Value result) override { Send(EncodeSuccess(result)); }
  void Error(std::string code, std::string message, Value details) override {
    Send(EncodeError(code, message, details));
  }
  void NotImplemented() override { Send({}); }

 private:
  void Send(std::vector<uint8_t> bytes) {
    if (!reply_) return;
    // Emptied before the call, so a second answer made from inside the reply finds nothing to
    // send. The explicit null is needed because a moved-from std::function has an unspecified
    // state.
    BinaryMessenger::Reply reply = std::move(reply_);
    reply_ = nullptr;
    reply(std::move(bytes));
  }

  BinaryMessenger::Reply reply_;
};

void Deliver(MethodReply reply, MethodResult& result) {
  std::visit(
      [&result](auto&& answer) {
        using T = std::decay_t<decltype(answer)>;
        if constexpr (std::is_same_v<T, SuccessReply>) {
          result.Success(std::move(answer.result));
        } else if constexpr (std::is_same_v<T, ErrorReply>) {
          result.Error(std::move(answer.code), std::move(answer.message), std::move(answer.details));
        } else {
          result.NotImplemented();
        }
      },
      std::move(reply));
}

}  // namespace

MethodResultFunctions::MethodResultFunctions(OnSuccess on_success, OnError on_error,
                                             OnNotImplemented on_not_implemented)
    : on_success_(std::move(on_success)),
      on_error_(std::move(on_error)),
      on_not_implemented_(std::move(on_not_implemented)) {}

void MethodResultFunctions::Success(Value result) {
  if (on_success_) on_success_(std::move(result));
}

void MethodResultFunctions::Error(std::string code, std::string message, Value details) {
  if (on_error_) on_error_(std::move(code), std::move(message), std::move(details));
}

void MethodResultFunctions::NotImplemented() {
  if (on_not_implemented_) on_not_implemented_();
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::InvokeMethod(std::string method, Value arguments) {
  // Without a result the reply callback stays empty, which tells the messenger to drop the answer.
  InvokeMethod(std::move(method), std::move(arguments), nullptr);
}

void MethodChannel::InvokeMethod(std::string method, Value arguments, std::unique_ptr<MethodResult> result) {
  BinaryMessenger::Reply on_reply;
  if (result) {
    // std::function wants a copyable callable; the reply stays the result's only user.
    on_reply = [result = std::shared_ptr<MethodResult>(std::move(result))](std::vector<uint8_t> bytes) {
      Deliver(DecodeReply(bytes), *result);
    };
  }
  messenger_.Send(name_, EncodeMethodCall({std::move(method), std::move(arguments)}), std::move(on_reply));
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  // Wrapping an empty handler in the lambda below would register a non-empty function, so the
  // channel's handler would not be removed.
  if (!handler) {
    messenger_.SetHandler(name_, nullptr);
    return;
  }
  messenger_.SetHandler(name_,
                        [handler = std::move(handler)](std::vector<uint8_t> message, BinaryMessenger::Reply reply) {
                          Result<MethodCall> call = DecodeMethodCall(message);
                          if (!call) {
                            // The caller gets an error reply and the handler never sees the
                            // message.
                            if (reply) reply(EncodeError(kDecodeErrorCode, call.error(), Value()));
                            return;
                          }
                          // The call lives only until this lambda returns; a handler that answers
                          // later must copy what it needs from it.
                          handler(call.value(), std::make_unique<ReplyResult>(std::move(reply)));
                        });
}

}  // namespace engine
