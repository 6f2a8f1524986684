# Windows x86-64 with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix: the
# POSIX threads flavour, which std::thread and the rest of the C++ runtime need). Its programs
# run here under wine, in a wine prefix of the build's own (tools/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FOLIO_TARGET_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FOLIO_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FOLIO_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FOLIO_TARGET_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${FOLIO_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh
                                  ${CMAKE_BINARY_DIR}/wine-prefix)
