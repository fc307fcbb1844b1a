# libFuzzer targets, under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Run as a script (-P) it is the ctest command:
#   -DFUZZER=<program> -DWORK=<folder> -DSECONDS=<n> -DMAX_LEN=<bytes> [-DCORPUS=<dir>]

if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  # An input's time is a hang guard: a seed that takes seconds of processor
  # time under the sanitizer takes several times that on a busy machine.
  set(args -max_total_time=${SECONDS} -seed=1 -rss_limit_mb=1024 -timeout=120)
  if(MAX_LEN)
    list(APPEND args -max_len=${MAX_LEN})
  endif()
  # The C libraries under the readers (libarchive among them) ask malloc for
  # sizes a file states and take its NULL as the refusal it is outside the
  # sanitizer; a C++ new that cannot be met is still reported.
  set(ENV{ASAN_OPTIONS} "detect_leaks=1:allocator_may_return_null=1")
  execute_process(COMMAND "${FUZZER}" ${args} "${WORK}" ${CORPUS} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${rc})")
  endif()
  return()
endif()

# The fuzzers are built in the sanitizer tree when clang compiles it: every
# library there already carries AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer's coverage, so a fuzzer is its own source linked against the
# libraries it reads through, and no source is compiled a second time for it.
set(GLIMORA_FUZZ_OK FALSE)
if(GLIMORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                  OUTPUT_VARIABLE resources OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS "${resources}/lib/linux/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a")
    set(GLIMORA_FUZZ_OK TRUE)
  endif()
endif()

# glimora_fuzz_target(<name> TEST <test> LABEL <ctest label> SOURCES <files...>
#                     LIBS <targets...> [SECONDS <n>] [MAX_LEN <bytes>] [CORPUS <dir>])
#   Builds bin/<name> and adds the ctest <label>.<test>, a short run with a
#   fixed seed. CORPUS is a folder of seed inputs read, never written: the run
#   writes what it finds into a fresh folder in the build tree.
function(glimora_fuzz_target name)
  if(NOT GLIMORA_FUZZ_OK)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST;LABEL;SECONDS;MAX_LEN;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 10)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)

  set(corpus)
  if(ARG_CORPUS)
    set(corpus -DCORPUS=${ARG_CORPUS})
  endif()
  add_test(NAME ${ARG_LABEL}.${ARG_TEST}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name}
                   -DSECONDS=${ARG_SECONDS} -DMAX_LEN=${ARG_MAX_LEN} ${corpus}
                   -P ${CMAKE_SOURCE_DIR}/cmake/GlimoraFuzz.cmake)
  set_tests_properties(${ARG_LABEL}.${ARG_TEST} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 600)
endfunction()

if(GLIMORA_FUZZ_OK)
  target_compile_options(glimora_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
