# Cross build of the program and its tests for 64-bit Windows with Debian's
# MinGW-w64, run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-compilers.cmake)
# Self-contained executables: no MinGW runtime DLLs to put beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
