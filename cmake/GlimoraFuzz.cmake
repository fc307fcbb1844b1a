# libFuzzer targets beside the GCC build. libFuzzer needs clang, so each
# fuzzer is compiled with it by custom commands, one object per source (Ninja
# runs them in parallel), under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# glimora_fuzz_target(<name> TEST <test> LABEL <ctest label> SOURCES <files...>
#                     [LIBS <-l flags...>] [SECONDS <n>] [MAX_LEN <bytes>] [CORPUS <dir>])
#   Builds bin/<name> and adds the ctest <label>.<test>, a short run with a
#   fixed seed. CORPUS is a folder of seed inputs read, never written: the run
#   writes what it finds into a fresh folder in the build tree.
#
# Run as a script (-P) it is the ctest command:
#   -DFUZZER=<program> -DWORK=<folder> -DSECONDS=<n> -DMAX_LEN=<bytes> [-DCORPUS=<dir>]

if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  set(args -max_total_time=${SECONDS} -seed=1 -rss_limit_mb=1024 -timeout=10)
  if(MAX_LEN)
    list(APPEND args -max_len=${MAX_LEN})
  endif()
  set(ENV{ASAN_OPTIONS} "detect_leaks=1")
  execute_process(COMMAND "${FUZZER}" ${args} "${WORK}" ${CORPUS} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${rc})")
  endif()
  return()
endif()

find_program(GLIMORA_FUZZ_CLANGXX NAMES clang++ clang++-14)
set(GLIMORA_FUZZ_OK FALSE)
if(GLIMORA_FUZZ_CLANGXX)
  execute_process(COMMAND ${GLIMORA_FUZZ_CLANGXX} -print-resource-dir
                  OUTPUT_VARIABLE resources OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS "${resources}/lib/linux/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a")
    set(GLIMORA_FUZZ_OK TRUE)
  endif()
endif()

function(glimora_fuzz_target name)
  if(NOT GLIMORA_FUZZ_OK)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST;LABEL;SECONDS;MAX_LEN;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  set(flags -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined
            -fno-sanitize-recover=undefined)
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CCACHE_PROGRAM})
  endif()
  set(objects)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
    if(generated)
      file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${source})
      set(rel generated/${rel})
    else()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    endif()
    set(object ${CMAKE_CURRENT_BINARY_DIR}/fuzz-obj/${rel}.o)
    # Fuzzers of one folder share the objects of the sources they have in common.
    get_property(known DIRECTORY PROPERTY GLIMORA_FUZZ_OBJECTS)
    if(NOT object IN_LIST known)
      set_property(DIRECTORY APPEND PROPERTY GLIMORA_FUZZ_OBJECTS ${object})
      add_custom_command(
        OUTPUT ${object}
        COMMAND ${launcher} ${GLIMORA_FUZZ_CLANGXX} ${flags} -fsanitize=fuzzer-no-link
                -I${CMAKE_SOURCE_DIR}/src -MD -MF ${object}.d -c ${source} -o ${object}
        DEPENDS ${source}
        DEPFILE ${object}.d
        COMMENT "Compiling ${rel} for the fuzzers"
        VERBATIM)
    endif()
    list(APPEND objects ${object})
  endforeach()
  set(program ${GLIMORA_PROGRAM_DIR}/${name})
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${GLIMORA_FUZZ_CLANGXX} ${flags} -fsanitize=fuzzer ${objects} ${ARG_LIBS} -o ${program}
    DEPENDS ${objects}
    COMMENT "Linking ${name} with libFuzzer"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${program})

  set(corpus)
  if(ARG_CORPUS)
    set(corpus -DCORPUS=${ARG_CORPUS})
  endif()
  add_test(NAME ${ARG_LABEL}.${ARG_TEST}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=${program} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name}
                   -DSECONDS=${ARG_SECONDS} -DMAX_LEN=${ARG_MAX_LEN} ${corpus}
                   -P ${CMAKE_SOURCE_DIR}/cmake/GlimoraFuzz.cmake)
  set_tests_properties(${ARG_LABEL}.${ARG_TEST} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120)
endfunction()
