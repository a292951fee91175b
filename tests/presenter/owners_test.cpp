// The presenter's owners of GLib objects and signal connections, without a display.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <utility>

#include "owners.h"

namespace {

using win32gtk::Connect;
using win32gtk::Connection;
using win32gtk::Ref;

// Checks the presenter's own owning types with GSimpleAction objects and two counters, one for
// finalizations and one for activations heard. An owner is moved about inside a nested scope, and
// the counter read after the scope shows whether its end released the object or the handler
// exactly once.
void CountFinalized(gpointer count, GObject*) { ++*static_cast<int*>(count); }

void CountActivations(GSimpleAction*, GVariant*, gpointer count) { ++*static_cast<int*>(count); }

TEST(PresenterOwners, AReferenceIsReleasedOnceByWhoeverHoldsItLast) {
  int finalized = 0;
  {
    Ref<GSimpleAction> first(g_simple_action_new("essai", nullptr));
    // Adds no reference, so `first` remains the one owner, and the callback fires when the last
    // owner lets go.
    g_object_weak_ref(G_OBJECT(first.get()), CountFinalized, &finalized);
    Ref<GSimpleAction> second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from holder must be empty.
    Ref<GSimpleAction> third;
    third = std::move(second);
    EXPECT_EQ(finalized, 0);
  }
  EXPECT_EQ(finalized, 1);
}

TEST(PresenterOwners, AHandlerIsDisconnectedOnceWhenItsConnectionGoes) {
  // Disconnecting twice is a warning: fatal here.
  const GLogLevelFlags fatal =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  const Ref<GSimpleAction> action(g_simple_action_new("essai", nullptr));
  int activations = 0;
  {
    Connection connection = Connect(action.get(), "activate", G_CALLBACK(CountActivations), &activations);
    // The handler now belongs to `moved`; the emptied `connection` must do nothing when the scope
    // ends.
    const Connection moved(std::move(connection));
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(activations, 1);
  }
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(activations, 1);
  // The fatal mask holds for the whole process, so the previous one is put back for the tests that
  // follow.
  g_log_set_always_fatal(fatal);
}

}  // namespace
