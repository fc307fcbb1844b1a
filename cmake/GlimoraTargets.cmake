# glimora_library(<folder> [DEPS targets...])
#   One static library per src folder, named glimora_<folder>, from every .cpp in it.
function(glimora_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(glimora_${folder} STATIC ${sources})
  target_include_directories(glimora_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(glimora_${folder} PUBLIC glimora_options ${ARG_DEPS})
endfunction()

# glimora_test(<folder> [LIBS targets...])
#   One GoogleTest executable per folder, test_<folder>, from every .cpp in tests/<folder>;
#   each test carries the ctest label <folder>.
function(glimora_test folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${folder} ${sources} ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
  target_include_directories(test_${folder} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_link_libraries(test_${folder} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(test_${folder} PRIVATE
    GLIMORA_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    GLIMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    GLIMORA_PROGRAM_DIR="${GLIMORA_PROGRAM_DIR}")
  gtest_discover_tests(test_${folder}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${folder} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
