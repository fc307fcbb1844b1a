# Runs when ctest starts: lists the tests of one GoogleTest program and
# registers a ctest test for each of its suites, or for each test of a suite
# named in GLIMORA_EACH_TEST. Set by the including file: GLIMORA_TEST_EXE,
# GLIMORA_TEST_LABEL, GLIMORA_TEST_DIR, GLIMORA_EACH_TEST, GLIMORA_TEST_LAUNCHER
# (what runs the program) and GLIMORA_TEST_ARGS (its arguments before the
# filter). GLIMORA_ADDED names the tests registered here.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)
# The listing is kept beside the program's tests and taken again only when
# the program is rebuilt: under the sanitizers each listing costs a start.
get_filename_component(program "${GLIMORA_TEST_EXE}" NAME)
set(kept "${GLIMORA_TEST_DIR}/${program}_listing.txt")
if(EXISTS "${kept}" AND NOT "${GLIMORA_TEST_EXE}" IS_NEWER_THAN "${kept}")
  file(READ "${kept}" listing)
else()
  execute_process(COMMAND "${GLIMORA_TEST_EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed
    TIMEOUT 120)
  if(listed EQUAL 0)
    file(WRITE "${kept}" "${listing}")
  else()
    # A program that cannot even list its tests fails as one test, with its output.
    file(REMOVE "${kept}")
    add_test("${GLIMORA_TEST_LABEL}.listing" "${GLIMORA_TEST_EXE}" --gtest_list_tests)
    set_tests_properties("${GLIMORA_TEST_LABEL}.listing" PROPERTIES
      LABELS "${GLIMORA_TEST_LABEL}" WORKING_DIRECTORY "${GLIMORA_TEST_DIR}")
    set(listing "")
  endif()
endif()

function(glimora_add_gtest name filter)
  get_property(taken GLOBAL PROPERTY GLIMORA_SUITE_NAMES)
  if(name IN_LIST taken)
    set(name "${GLIMORA_TEST_LABEL}/${name}")
  endif()
  set_property(GLOBAL APPEND PROPERTY GLIMORA_SUITE_NAMES "${name}")
  add_test("${name}" ${GLIMORA_TEST_LAUNCHER} "${GLIMORA_TEST_EXE}" ${GLIMORA_TEST_ARGS} "--gtest_filter=${filter}")
  list(APPEND GLIMORA_ADDED "${name}")
  set(GLIMORA_ADDED "${GLIMORA_ADDED}" PARENT_SCOPE)
  set_tests_properties("${name}" PROPERTIES
    LABELS "${GLIMORA_TEST_LABEL}" WORKING_DIRECTORY "${GLIMORA_TEST_DIR}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARGN})
endfunction()

set(GLIMORA_ADDED "")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
  # Typed and value-parameterised tests carry a comment after the name.
  string(REGEX REPLACE "  *#.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST GLIMORA_EACH_TEST)
      glimora_add_gtest("${suite}" "${suite}.*")
    endif()
  elseif(line MATCHES "^ +([^ ]+)$" AND suite IN_LIST GLIMORA_EACH_TEST)
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      glimora_add_gtest("${suite}.${test}" "${suite}.${test}"
        SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endif()
  endif()
endforeach()
cmake_policy(POP)
