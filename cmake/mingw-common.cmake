# Shared part of the two mingw toolchains. The -posix compilers are used because
# the win32-threads variant of gcc 12 has no std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER   ${TORVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TORVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TORVO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TORVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every Windows binary is linked statically: setup.exe needs nothing beside it
# but its language libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows test programs run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
# Prefer static archives (zlib, libgcrypt, libgpg-error).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
