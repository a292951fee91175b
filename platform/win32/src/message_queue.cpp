// The main thread's message queue: posted messages, the quit flag, timers and tasks from other threads.
// Retrieval follows Windows' priorities: tasks (like sent messages), posted messages, WM_QUIT once no
// posted message is left, then WM_TIMER for a due timer, generated at retrieval so it never piles up.
#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace {

// Holds one process-wide queue that other threads may fill and the main thread empties.
// PostMessageW, PostMainThreadTask, PostQuitMessage and SetTimer change it under its mutex and
// call Signal, which raises a generation counter and wakes a sleeping GetMessageW. GetMessageW
// runs the tasks, takes one message that fits its filter, and otherwise waits in real time or
// moves virtual time forward before it tries again. DispatchMessageW then calls a timer's
// procedure or the window's. Tasks and procedures run with the mutex released, because they may
// post in turn.
constexpr UINT kMinTimerPeriodMs = 10;
constexpr UINT kMaxTimerPeriodMs = 0x7FFFFFFF;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  Micros period;
  Micros due;
  TIMERPROC proc;
  std::uint64_t order;  // creation order breaks ties between timers due at once
};

struct Filter {
  HWND hwnd = nullptr;
  UINT min = 0;
  UINT max = 0;
  bool dispatchable_only = false;  // window messages and timers with a procedure
  bool allow_quit = true;
};

// The mutex guards the data here. The live set repeats which windows exist, so that PostMessageW
// can check a handle on another thread without reading the window tree, which belongs to the main
// thread.
struct Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;  // bumped by anything that may end a wait
  std::deque<MSG> posted;
  std::deque<std::function<void()>> tasks;
  std::vector<Timer> timers;
  std::unordered_set<HWND> live;
  std::uint64_t next_timer_order = 0;
  UINT_PTR next_thread_timer_id = 1;
  bool quit = false;
  int exit_code = 0;
};

Queue& Q() {
  static Queue queue;
  return queue;
}

std::atomic<Waiter*> g_waiter{nullptr};

// Main thread only: which keys are down, as the key messages dispatched so far say.
std::bitset<256>& KeysDown() {
  static std::bitset<256> down;
  return down;
}

// Main thread only.
std::function<wchar_t(const MSG&)>& KeyboardLayout() {
  static std::function<wchar_t(const MSG&)> layout;
  return layout;
}

// Now() counts microseconds, so this is milliseconds; the DWORD wraps after about 49.7 days, as
// Windows' message times do.
DWORD MessageTime() { return static_cast<DWORD>(Now() / 1000); }

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return MSG{hwnd, message, wparam, lparam, MessageTime(), POINT{0, 0}};
}

// Call with the lock held: the generation is a plain integer that waits compare under the same
// lock. The main thread may sleep on the condition variable or in the installed waiter, so both
// are woken.
void Signal(Queue& q) {
  ++q.generation;
  q.changed.notify_all();
  if (Waiter* waiter = g_waiter.load()) waiter->Wake();
}

bool InRange(const Filter& f, UINT message) {
  // Two zeros mean no range at all. A minimum alone does not: 0x200 with 0 asks for a message of
  // at least 0x200 and at most 0, which none is.
  return (f.min == 0 && f.max == 0) || (message >= f.min && message <= f.max);
}

// Null admits messages of any window and of the thread, -1 just those without a window, and a real
// handle also those of its descendants.
bool ForWindow(const Filter& f, HWND hwnd) {
  if (f.hwnd == nullptr) return true;
  if (f.hwnd == kThreadMessagesOnly) return hwnd == nullptr;
  return hwnd != nullptr && detail::IsSelfOrDescendant(f.hwnd, hwnd);
}

bool Matches(const Filter& f, const MSG& m) {
  return InRange(f, m.message) && ForWindow(f, m.hwnd) && (!f.dispatchable_only || m.hwnd != nullptr);
}

bool Matches(const Filter& f, const Timer& t) {
  // A thread timer without a procedure is not dispatchable, since DispatchMessageW would have
  // nowhere to deliver its message.
  return InRange(f, WM_TIMER) && ForWindow(f, t.hwnd) &&
         (!f.dispatchable_only || t.hwnd != nullptr || t.proc != nullptr);
}

// Caller holds the lock.
std::optional<MSG> TakeLocked(Queue& q, const Filter& f, bool remove) {
  auto posted = std::find_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return Matches(f, m); });
  if (posted != q.posted.end()) {
    MSG m = *posted;
    if (remove) q.posted.erase(posted);
    return m;
  }
  // The quit state is a flag outside the deque, so it surfaces once no posted message matches, and
  // the filter's window and range do not hold it back. Peeking leaves the flag set.
  if (f.allow_quit && q.quit) {
    if (remove) q.quit = false;
    return MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.exit_code), 0);
  }
  const Micros now = Now();
  Timer* due = nullptr;
  for (Timer& t : q.timers) {
    if (t.due > now || !Matches(f, t)) continue;
    if (!due || t.due < due->due || (t.due == due->due && t.order < due->order)) due = &t;
  }
  if (!due) return std::nullopt;
  // The next deadline counts from now, not from the missed one: a 10 ms timer due at 100 ms but
  // taken at 135 ms is next due at 145 ms and yields one message, not four. Peeking leaves the
  // timer due.
  if (remove) due->due = now + due->period;
  return MakeMessage(due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc));
}

std::optional<MSG> Take(const Filter& f, bool remove) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  return TakeLocked(q, f, remove);
}

// Runs the tasks queued so far; tasks they queue run on the next call.
bool RunTasks() {
  Queue& q = Q();
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(q.mutex);
    // Swapping the tasks out lets them run without the lock, so a task can post messages or queue
    // further tasks without deadlock.
    tasks.swap(q.tasks);
  }
  for (auto& task : tasks) task();
  return !tasks.empty();
}

std::uint64_t Generation() {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  return q.generation;
}

// Real time: waits until something is posted or queued, or the next timer is due.
void WaitForWork(std::uint64_t seen) {
  Queue& q = Q();
  std::unique_lock lock(q.mutex);
  const auto changed = [&] { return q.generation != seen; };
  const Micros now = Now();
  std::optional<Micros> next;
  for (const Timer& t : q.timers) {
    if (t.due > now && (!next || t.due < *next)) next = t.due;
  }
  if (Waiter* waiter = g_waiter.load()) {
    // Tested before the lock is released: work that arrived after the caller read its generation
    // must end the wait. Posters need the lock to reach Signal, so it cannot be held while the
    // waiter sleeps.
    if (changed()) return;
    lock.unlock();
    waiter->Wait(next);
    return;
  }
  if (next) {
    q.changed.wait_until(lock, detail::RealTimePoint(*next), changed);
  } else {
    q.changed.wait(lock, changed);
  }
}

// Virtual time: makes something available by running participants or moving the time.
bool AdvanceForMessage() {
  // Work due now runs before the clock moves, so that it is not passed over. With no later
  // deadline the result is false, which stops GetMessageW from looping forever.
  if (detail::RunParticipantsDue()) return true;
  const std::optional<Micros> next = detail::NextDeadline();
  if (!next) return false;
  detail::SetVirtualNow(*next);
  return true;
}

bool ValidFilterWindow(HWND hwnd) {
  if (hwnd == nullptr || hwnd == kThreadMessagesOnly || IsWindow(hwnd)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

}  // namespace

namespace detail {

void AddLiveWindow(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.live.insert(hwnd);
}

void ForgetWindowMessages(HWND hwnd) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  // Leaving the live set and dropping the messages happen under one lock, so no other thread can
  // post to the window in between and leave a message behind.
  q.live.erase(hwnd);
  std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

bool DispatchPending() {
  const bool ran_tasks = RunTasks();
  // Just one message is taken, and it is dispatched after Take has released the lock, since its
  // handler may call back into the queue.
  const std::optional<MSG> m = Take(Filter{.dispatchable_only = true, .allow_quit = false}, true);
  if (m) DispatchMessageW(&*m);
  return ran_tasks || m.has_value();
}

std::optional<Micros> NextTimerDueAfter(Micros after) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  std::optional<Micros> next;
  for (const Timer& t : q.timers) {
    if (t.due > after && (!next || t.due < *next)) next = t.due;
  }
  return next;
}

void ResetQueue() {
  g_waiter.store(nullptr);
  KeyboardLayout() = nullptr;
  KeysDown().reset();
  Queue& q = Q();
  std::deque<std::function<void()>> tasks;  // destroyed outside the lock: a task may own anything
  {
    std::lock_guard lock(q.mutex);
    tasks.swap(q.tasks);
    q.posted.clear();
    q.timers.clear();
    q.live.clear();
    q.next_timer_order = 0;
    q.next_thread_timer_id = 1;
    q.quit = false;
    q.exit_code = 0;
    // The generation is not reset with the rest but raised, so a wait that remembers an older
    // value ends. The waiter is already cleared, so it gets no Wake from here.
    Signal(q);
  }
}

}  // namespace detail

void PostMainThreadTask(std::function<void()> task) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  q.tasks.push_back(std::move(task));
  Signal(q);
}

// The pointer is not owned, so the waiter must stay alive while it is set. Storing it before
// waking makes a GetMessageW asleep on the condition variable return and use the new waiter for
// its next wait; null goes back to the condition variable.
void SetWaiter(Waiter* waiter) {
  g_waiter.store(waiter);
  WakeMainThread();
}

void SetKeyboardLayout(std::function<wchar_t(const MSG&)> layout) { KeyboardLayout() = std::move(layout); }

void WakeMainThread() {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  Signal(q);
}

}  // namespace win32model

using namespace win32model;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  // The check and the push share one lock, so the window cannot be forgotten between them. A null
  // window is accepted and makes a thread message.
  if (hwnd != nullptr && !q.live.contains(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  q.posted.push_back(MakeMessage(hwnd, message, wparam, lparam));
  Signal(q);
  return TRUE;
}

// Windows paints the window's invalid parts before it returns; a presenter draws the window on screen.
BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (Waiter* waiter = g_waiter.load()) waiter->Update(hwnd);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  // Repeated calls before retrieval give a single WM_QUIT, with the last exit code.
  q.quit = true;
  q.exit_code = exit_code;
  Signal(q);
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr || !ValidFilterWindow(hwnd)) return FALSE;
  RunTasks();
  const std::optional<MSG> m = Take(Filter{hwnd, filter_min, filter_max}, (remove & PM_REMOVE) != 0);
  if (!m) return FALSE;
  *msg = *m;
  return TRUE;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilterWindow(hwnd)) return -1;
  const Filter filter{hwnd, filter_min, filter_max};
  for (;;) {
    // Read before the tasks and the queue are looked at. If a post arrives just after Take found
    // nothing, the generation goes from, say, 7 to 8, and WaitForWork returns at once; read any
    // later, that post could be slept through.
    const std::uint64_t seen = Generation();
    RunTasks();
    if (const std::optional<MSG> m = Take(filter, true)) {
      *msg = *m;
      return m->message == WM_QUIT ? FALSE : TRUE;
    }
    if (!IsVirtualTime()) {
      WaitForWork(seen);
    } else if (!AdvanceForMessage()) {
      std::fputs("virtual time: nothing left to run\n", stderr);
      return -1;
    }
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
      msg->message != WM_SYSKEYUP) {
    return FALSE;
  }
  if (msg->message == WM_KEYDOWN && KeyboardLayout()) {
    // A layout answers 0 for a key without a character. WM_CHAR goes to the back of the queue,
    // behind messages posted earlier.
    if (const wchar_t ch = KeyboardLayout()(*msg)) PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
  } else if (msg->message == WM_KEYDOWN) {
    // Without a keyboard layout, keys produce the characters of an unshifted US layout.
    const WPARAM key = msg->wParam;
    WPARAM ch = 0;
    if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_BACK || key == VK_TAB ||
        key == VK_ESCAPE) {
      ch = key;
    } else if (key >= 'A' && key <= 'Z') {
      // Letter keys carry the capital's code: 'A' is 65, and 65 - 65 + 97 gives 97, 'a'.
      ch = key - 'A' + 'a';
    }
    if (ch != 0) PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  // The procedure travels in lParam, so a timer without a window still reaches it; the window's
  // own procedure is then not called.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  // Windows keeps the keys' state as the thread takes their messages: a window's handler reads it.
  if (msg->wParam < 256) {
    if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) KeysDown().set(msg->wParam);
    if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) KeysDown().reset(msg->wParam);
  }
  if (msg->hwnd == nullptr) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT GetKeyState(int key) {
  // Just the high bit, which means down, is reported; the low toggle bit stays clear. Codes
  // outside 0 to 255 read as up.
  return key >= 0 && key < 256 && KeysDown().test(static_cast<std::size_t>(key)) ? SHORT{-0x8000} : SHORT{0};
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  if (hwnd != nullptr && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A period of 0 or 1 ms becomes 10 ms, that is 10,000 microseconds.
  const Micros period = std::clamp(elapse_ms, kMinTimerPeriodMs, kMaxTimerPeriodMs) * Micros{1000};
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  auto existing =
      std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A thread timer keeps its id only when it replaces one; otherwise the system picks it.
  if (hwnd == nullptr && (id == 0 || existing == q.timers.end())) {
    // The caller's id is dropped here, so it must use the returned one for KillTimer.
    id = q.next_thread_timer_id++;
    existing = q.timers.end();
  }
  const Micros due = Now() + period;
  if (existing != q.timers.end()) {
    // Setting a timer again restarts its countdown but keeps its creation order.
    existing->period = period;
    existing->due = due;
    existing->proc = proc;
  } else {
    q.timers.push_back(Timer{hwnd, id, period, due, proc, q.next_timer_order++});
  }
  Signal(q);
  // Zero would mean failure, so a window timer with id 0 reports 1 while still being stored, and
  // killed, under 0.
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  Queue& q = Q();
  std::lock_guard lock(q.mutex);
  // No Signal is needed: a wait that ends at the removed deadline finds nothing and GetMessageW
  // waits again.
  const auto removed = std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (removed == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
