// Method calls over a BinaryMessenger, encoded with the standard codec.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/codec.h"
#include "engine/messenger.h"
#include "engine/value.h"

namespace engine {

// Receives the answer to one call: exactly one of the three is called.
class MethodResult {
 public:
  virtual ~MethodResult() = default;

  virtual void Success(Value result) = 0;
  virtual void Error(std::string code, std::string message, Value details) = 0;
  virtual void NotImplemented() = 0;
};

// A MethodResult made of callbacks; an empty callback ignores that answer.
class MethodResultFunctions : public MethodResult {
 public:
  using OnSuccess = std::function<void(Value result)>;
  using OnError = std::function<void(std::string code, std::string message, Value details)>;
  using OnNotImplemented = std::function<void()>;

  MethodResultFunctions(OnSuccess on_success, OnError on_error, OnNotImplemented on_not_implemented);

  void Success(Value result) override;
  void Error(std::string code, std::string message, Value details) override;
  void NotImplemented() override;

 private:
  OnSuccess on_success_;
  OnError on_error_;
  OnNotImplemented on_not_implemented_;
};

class MethodChannel {
 public:
  // The handler answers through `result`, now or later. A result dropped without an answer
  // answers "not implemented", so a caller never waits on a handler that forgot it.
  using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

  // `messenger` must outlive the channel.
  MethodChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return name_; }

  void InvokeMethod(std::string method, Value arguments);
  void InvokeMethod(std::string method, Value arguments, std::unique_ptr<MethodResult> result);

  // The handler stays registered with the messenger after this channel is gone; pass an empty
  // handler to remove it.
  void SetMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace engine
