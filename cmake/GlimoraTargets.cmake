set(GLIMORA_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GlimoraSuitesAdd.cmake)

# Most of a source's compile time here goes on parsing the standard library,
# Qt and GoogleTest; precompiled once per target, they are parsed once.
set(GLIMORA_PCH_STD <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <limits> <map>
                    <memory> <stdexcept> <string> <string_view> <unordered_map> <utility> <vector>)
# Only folders that build widgets take Qt's headers: its keyword macros
# (emit, signals, slots) must not reach the lower folders. GCC loads a
# precompiled header whole, and with Qt's widgets it passes 200 MB: loading
# it costs more than parsing what a source includes. Clang reads only what a
# source uses, so only there do Qt's headers pay.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(GLIMORA_PCH_QT <QApplication> <QCheckBox> <QComboBox> <QDialog> <QImage> <QLabel> <QLineEdit>
                     <QMouseEvent> <QPainter> <QPushButton> <QSpinBox> <QString> <QTimer> <QWidget>)
else()
  set(GLIMORA_PCH_QT)
endif()
set(GLIMORA_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <filesystem> <fstream>)

# Every .cpp of the calling folder and of the role subfolders it names. Other
# subfolders (program/, gallery/, x11/) hold programs of their own.
function(glimora_folder_sources out)
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${sub} is not a folder")
    endif()
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# glimora_library(<folder> [QT] [SUBDIRS roles...] [DEPS targets...])
#   One static library per src folder, named glimora_<folder>, from every .cpp in
#   it and in its role subfolders. QT: the folder builds widgets and precompiles
#   Qt's headers too.
function(glimora_library folder)
  cmake_parse_arguments(ARG "QT" "" "SUBDIRS;DEPS" ${ARGN})
  glimora_folder_sources(sources ${ARG_SUBDIRS})
  add_library(glimora_${folder} STATIC ${sources})
  target_include_directories(glimora_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(glimora_${folder} PUBLIC glimora_options ${ARG_DEPS})
  target_precompile_headers(glimora_${folder} PRIVATE ${GLIMORA_PCH_STD})
  if(ARG_QT AND GLIMORA_PCH_QT)
    target_precompile_headers(glimora_${folder} PRIVATE ${GLIMORA_PCH_QT})
  endif()
endfunction()

# glimora_test(<folder> [QT] [SUBDIRS roles...] [LIBS targets...])
#   One GoogleTest executable per folder, test_<folder>, from every .cpp in tests/<folder>
#   and in its role subfolders, whose tests find the folder's shared helpers by name;
#   each test carries the ctest label <folder>. QT as for glimora_library.
#   ALONE: sources compiled on their own, outside the batches (see
#   scripts/unity_check.py). EACH_TEST: suites whose tests each need a
#   process of their own; every other suite runs as one ctest test.
function(glimora_test folder)
  cmake_parse_arguments(ARG "QT" "" "SUBDIRS;LIBS;ALONE;EACH_TEST" ${ARGN})
  glimora_folder_sources(sources ${ARG_SUBDIRS})
  add_executable(test_${folder} ${sources} ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
  target_include_directories(test_${folder} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(test_${folder} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_precompile_headers(test_${folder} PRIVATE ${GLIMORA_PCH_STD} ${GLIMORA_PCH_TEST})
  if(ARG_QT AND GLIMORA_PCH_QT)
    target_precompile_headers(test_${folder} PRIVATE ${GLIMORA_PCH_QT})
  endif()
  if(GLIMORA_UNITY_TESTS GREATER 1)
    set_target_properties(test_${folder} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${GLIMORA_UNITY_TESTS})
    set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    # A fixture in an anonymous namespace is no fault when its source is
    # compiled as part of a batch.
    target_compile_options(test_${folder} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_compile_definitions(test_${folder} PRIVATE
    GLIMORA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    GLIMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    GLIMORA_PROGRAM_DIR="${GLIMORA_PROGRAM_DIR}")
  glimora_test_suites(test_${folder} ${folder} "${ARG_EACH_TEST}")
endfunction()

# Starting a test program costs more than most of its tests, above all under
# the sanitizers, so ctest runs a suite per process: a suite's tests share
# nothing a test of another suite could disturb. The suites are listed when
# ctest starts, so a new test needs no configure.
# glimora_test_suites(<target> <label> <each_test> [LAUNCHER cmd...] [ARGS args...]
#                     [LABELS labels...] [ENVIRONMENT vars...] [TIMEOUT seconds])
#   LAUNCHER runs the program (an X server, say); ARGS go before the filter;
#   the rest are each test's properties in place of the label and the
#   offscreen platform.
function(glimora_test_suites target label each_test)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LAUNCHER;ARGS;LABELS;ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  foreach(part LAUNCHER ARGS)
    set(${part} "")
    foreach(word IN LISTS ARG_${part})
      string(APPEND ${part} " [==[${word}]==]")
    endforeach()
  endforeach()
  # Each property's value whole, semicolons and all.
  set(properties "")
  foreach(property LABELS ENVIRONMENT TIMEOUT)
    if(DEFINED ARG_${property})
      string(APPEND properties " ${property} [==[${ARG_${property}}]==]")
    endif()
  endforeach()
  if(properties)
    set(properties "foreach(added IN LISTS GLIMORA_ADDED)
  set_tests_properties(\"\${added}\" PROPERTIES${properties})
endforeach()
")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(GLIMORA_TEST_EXE \"$<TARGET_FILE:${target}>\")
set(GLIMORA_TEST_LABEL \"${label}\")
set(GLIMORA_TEST_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(GLIMORA_EACH_TEST \"${each_test}\")
set(GLIMORA_TEST_LAUNCHER${LAUNCHER})
set(GLIMORA_TEST_ARGS${ARGS})
include(\"${GLIMORA_SUITES_SCRIPT}\")
${properties}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
