# Warnings and sanitizers for our own targets only; imported libraries stay untouched.
add_library(glimora_options INTERFACE)
target_compile_options(glimora_options INTERFACE -Wall -Wextra)
if(GLIMORA_SANITIZE)
  target_compile_options(glimora_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(glimora_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(glimora_options INTERFACE GLIMORA_SANITIZE=1)
endif()
