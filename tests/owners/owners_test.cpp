// The platform code's owners of GLib objects, lists and signal connections, without a display.
#include "platform/owners.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

using platform::Connect;
using platform::Connection;
using platform::Ref;

// Counts events on plain GSimpleAction objects to show when the owning types let go of what they
// hold. A weak reference on an action adds one to a test's counter when the action dies, and a
// handler of "activate" adds one for each activation it hears. The tests move, release or drop
// owners in nested scopes and read the counter before and after the closing brace: 0 inside and 1
// after mean one release, made at the right moment.
void CountFinalized(gpointer count, GObject*) { ++*static_cast<int*>(count); }

void CountActivations(GSimpleAction*, GVariant*, gpointer count) { ++*static_cast<int*>(count); }

// A new action whose finalization adds one to `finalized`.
GSimpleAction* WatchedAction(int& finalized) {
  GSimpleAction* action = g_simple_action_new("essai", nullptr);
  // The weak reference does not keep the action alive; it stores the address of `finalized`, so
  // that counter must outlive the action.
  g_object_weak_ref(G_OBJECT(action), CountFinalized, &finalized);
  return action;
}

TEST(PlatformOwners, AReferenceIsReleasedOnceByWhoeverHoldsItLast) {
  int finalized = 0;
  {
    Ref<GSimpleAction> first(WatchedAction(finalized));
    Ref<GSimpleAction> second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from holder must be empty.
    Ref<GSimpleAction> third;
    third = std::move(second);
    EXPECT_EQ(finalized, 0);
  }
  EXPECT_EQ(finalized, 1);
}

TEST(PlatformOwners, ARetainedReferenceOutlivesTheOtherHolderAndAReleasedOneIsTheCallersToDrop) {
  int finalized = 0;
  GSimpleAction* given = nullptr;
  {
    Ref<GSimpleAction> retained;
    {
      const Ref<GSimpleAction> first(WatchedAction(finalized));
      // Retain() takes a reference of its own, so `first` can drop its one at the end of the scope
      // and leave the action alive.
      retained = platform::Retain(first.get());
    }
    EXPECT_EQ(finalized, 0);
    given = retained.release();
    EXPECT_FALSE(retained);
  }
  EXPECT_EQ(finalized, 0);
  // release() handed the reference over without dropping it, so this unref is the last one and
  // finalizes the action.
  g_object_unref(given);
  EXPECT_EQ(finalized, 1);
  EXPECT_FALSE(platform::Retain<GSimpleAction>(nullptr));
}

TEST(PlatformOwners, AListReleasesEachOfItsItemsOnce) {
  int finalized = 0;
  {
    platform::ObjectList list;
    // release() empties the owner before reset() stores the new head; the old head stays a live
    // link of the longer list and must not be freed here.
    for (int i = 0; i < 3; ++i) list.reset(g_list_prepend(list.release(), WatchedAction(finalized)));
    EXPECT_EQ(finalized, 0);
  }
  EXPECT_EQ(finalized, 3);
}

TEST(PlatformOwners, AHandlerIsDisconnectedOnceWhenItsConnectionGoes) {
  // Disconnecting twice is a warning: fatal here.
  const GLogLevelFlags fatal =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  const Ref<GSimpleAction> action(g_simple_action_new("essai", nullptr));
  int activations = 0;
  {
    Connection connection = Connect(action.get(), "activate", G_CALLBACK(CountActivations), &activations);
    const Connection moved(std::move(connection));
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(activations, 1);
  }
  // The connection ended with the scope while the action lives on, so this second activation must
  // leave the count at 1.
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(activations, 1);
  g_log_set_always_fatal(fatal);
}

}  // namespace
