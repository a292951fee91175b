// A UI layer library without the entry the engine looks for.
extern "C" __attribute__((visibility("default"))) int quenlore_something_else() { return 0; }
