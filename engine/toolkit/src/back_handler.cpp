#include "toolkit/back_handler.h"

#include "toolkit/pipeline.h"

namespace tk {
namespace {

class BackHandlerState final : public State<BackHandler>, public BackTarget {
 public:
  // Mounting runs outside in, so a handler inside another registers after it and is asked first.
  void InitState() override { context().pipeline().AddBackTarget(this); }
  void Dispose() override { context().pipeline().RemoveBackTarget(this); }
  void HandleBack() override {
    if (widget().on_back) widget().on_back();
  }
  WidgetPtr Build(BuildContext&) override { return widget().child; }
};

}  // namespace

std::unique_ptr<StateBase> BackHandler::CreateState() const { return std::make_unique<BackHandlerState>(); }

void CloseApplication() { engine::Runtime::Current().RequestClose(); }

}  // namespace tk
