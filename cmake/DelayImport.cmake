# torvo_delay_import(<out-var> <dll>...): delay-import libraries for system
# DLLs, made at configure time from mingw's own import libraries. A program
# linked against one loads that DLL at the first call into it instead of at
# start-up. <out-var> receives the library files, in the order of the DLLs.
#
# Only functions are delayed (the import library's code thunks); data imports
# have none and still come from the ordinary import library.
function(torvo_delay_import out)
  set(dlltool ${CMAKE_DLLTOOL})
  if(NOT dlltool)
    message(FATAL_ERROR "torvo_delay_import: the toolchain has no dlltool (CMAKE_DLLTOOL)")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/delayimp)
  file(MAKE_DIRECTORY ${dir})
  set(libs)
  foreach(dll ${ARGN})
    find_library(TORVO_IMPLIB_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
    set(implib ${TORVO_IMPLIB_${dll}})
    set(delaylib ${dir}/lib${dll}_delay.a)
    if(NOT EXISTS ${delaylib} OR ${implib} IS_NEWER_THAN ${delaylib})
      execute_process(COMMAND ${CMAKE_NM} ${implib} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "torvo_delay_import: ${CMAKE_NM} ${implib} failed")
      endif()
      string(REGEX MATCHALL "[^\n]* T [^\n]*" lines "${symbols}")
      set(names)
      foreach(line ${lines})
        string(REGEX REPLACE "^.* T " "" name "${line}")
        # The 32-bit import library names functions with C's leading underscore
        # (_MessageBoxA@16); the definition file names them without it.
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
          string(REGEX REPLACE "^_" "" name "${name}")
        endif()
        list(APPEND names ${name})
      endforeach()
      list(REMOVE_DUPLICATES names)
      list(JOIN names "\n" exports)
      file(WRITE ${dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
      # --kill-at: the 32-bit stdcall functions are imported by their plain names.
      set(kill_at)
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kill_at --kill-at)
      endif()
      execute_process(COMMAND ${dlltool} ${kill_at} --input-def ${dir}/${dll}.def
                              --output-delaylib ${delaylib} --dllname ${dll}.dll
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "torvo_delay_import: ${dlltool} for ${dll}.dll failed")
      endif()
    endif()
    list(APPEND libs ${delaylib})
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
