# Project-wide settings and helpers.

if(TORVO_SANITIZE AND NOT WIN32)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TORVO_FUZZ)
  # Coverage for libFuzzer in every unit; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # lib/strings.h hands the system's <strings.h> on with #include_next, which
  # clang flags when the header was found beside the source including it, and
  # marks its printf-style members gnu_printf, which clang does not know (it
  # then checks nothing there; gcc's builds do).
  add_compile_options(-Wno-include-next-absolute-path -Wno-ignored-attributes)
endif()

if(WIN32)
  # ANSI Win32 API throughout: texts are single-byte in the ANSI code page.
  add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800 STRICT NOMINMAX)
  if(CMAKE_BUILD_TYPE MATCHES "MinSizeRel|Release")
    add_link_options(-s -Wl,--gc-sections)
    add_compile_options(-ffunction-sections -fdata-sections)
  endif()
endif()

# Warnings for our own targets only (not for GoogleTest or Benchmark).
function(torvo_target_defaults tgt)
  target_compile_options(${tgt} PRIVATE -Wall -Wextra)
  if(TORVO_WERROR)
    target_compile_options(${tgt} PRIVATE -Werror)
  endif()
endfunction()

# Sources of a folder: the portable *.cpp directly in DIR, plus DIR/win32/*.cpp on
# Windows or DIR/posix/*.cpp natively. A unit keeps its name in both places
# (lib/osys.cpp and lib/win32/osys.cpp are both the unit "osys").
function(torvo_collect_sources out dir)
  file(GLOB portable CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(WIN32)
    file(GLOB platform CONFIGURE_DEPENDS ${dir}/win32/*.cpp ${dir}/win32/*.c)
  else()
    file(GLOB platform CONFIGURE_DEPENDS ${dir}/posix/*.cpp ${dir}/posix/*.c)
  endif()
  set(${out} ${portable} ${platform} PARENT_SCOPE)
endfunction()

# Third-party libraries, all from Debian's packages (native or mingw).
if(WIN32)
  # CMake's Windows-GNU platform module lists import libraries (".dll.a")
  # before archives, which made setup.exe import zlib1.dll and libgcrypt-20.dll.
  # Every Windows binary links statically: archives only, and a cache that
  # already points at an import library finds again.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  foreach(var ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE GCRYPT_LIBRARY GPGERROR_LIBRARY)
    if("${${var}}" MATCHES "\\.dll\\.a$")
      unset(${var} CACHE)
    endif()
  endforeach()
endif()
find_package(ZLIB REQUIRED)
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
find_library(GCRYPT_LIBRARY gcrypt REQUIRED)
find_library(GPGERROR_LIBRARY gpg-error REQUIRED)
add_library(torvo_gcrypt INTERFACE)
target_include_directories(torvo_gcrypt INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(torvo_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPGERROR_LIBRARY})
if(WIN32)
  target_link_libraries(torvo_gcrypt INTERFACE ws2_32)
endif()

# The Win32 system libraries the class library uses.
set(TORVO_WIN32_LIBS ws2_32 secur32 crypt32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 uuid
    gdi32 user32 advapi32 winspool version)
# Of these, the window and shell libraries are loaded at their first use by a
# program whose TORVO_DELAY_LOAD property is on (setup.exe): a run that shows
# no window (the silent removal's first run, say) never loads them. Under
# Wine, loading them costs a process about 100 ms, and the common controls
# start the desktop process on top. Schannel and the certificate store
# (secur32, crypt32) are needed only when a mail goes out over TLS.
set(TORVO_DELAYED_LIBS comctl32 comdlg32 shell32 ole32 gdi32 user32 secur32 crypt32)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/DelayImport.cmake)
  torvo_delay_import(TORVO_DELAYED_IMPORT_LIBS ${TORVO_DELAYED_LIBS})
  set(TORVO_WIN32_LINK_LIBS)
  foreach(lib ${TORVO_WIN32_LIBS})
    list(FIND TORVO_DELAYED_LIBS ${lib} index)
    if(index EQUAL -1)
      list(APPEND TORVO_WIN32_LINK_LIBS ${lib})
    else()
      list(GET TORVO_DELAYED_IMPORT_LIBS ${index} delayed)
      list(APPEND TORVO_WIN32_LINK_LIBS "$<IF:$<BOOL:$<TARGET_PROPERTY:TORVO_DELAY_LOAD>>,${delayed},${lib}>")
    endif()
  endforeach()
endif()
