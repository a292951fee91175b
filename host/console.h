// Diagnostic output of the host, the engine and the UI layer when the program runs under a debugger.
#pragma once

// Opens a console of the process's own and points standard output and error at it.
void OpenDebugConsole();
