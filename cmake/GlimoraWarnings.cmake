# Warnings and sanitizers for our own targets only; imported libraries stay untouched.
add_library(glimora_options INTERFACE)
target_compile_options(glimora_options INTERFACE -Wall -Wextra)
# GCC 12 reports false -Wrestrict overlaps inside std::string at -O3
# (its bug 105329); the later compilers do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(glimora_options INTERFACE -Wno-restrict)
endif()
# A precompiled header without its build time in it can be cached.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(glimora_options INTERFACE "SHELL:-Xclang -fno-pch-timestamp")
endif()
if(GLIMORA_SANITIZE)
  target_compile_options(glimora_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(glimora_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(glimora_options INTERFACE GLIMORA_SANITIZE=1)
endif()
