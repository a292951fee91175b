# The program, quenlore_engine.dll and the UI layer's app.dll hand each other C++ objects (strings,
# functions, exceptions), so they share one C++ runtime: the compiler's own DLLs, copied beside the
# program as it ships. A static runtime would give each binary its own copy of the C++ library's state.
set(runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The C++ runtime's ${dll} is not where ${CMAKE_CXX_COMPILER} says")
  endif()
  file(REAL_PATH "${found}" found)
  list(APPEND runtime_dlls ${found})
endforeach()
qt_copy_files(${QT_OUTPUT_DIR} cxx_runtime ${runtime_dlls})
