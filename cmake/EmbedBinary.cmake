# glimora_embed_binary(<target> <binary-target> <symbol>)
#   Links the file that <binary-target> builds into <target> as read-only bytes
#   from <symbol>_begin up to <symbol>_end, declared in C++ as
#     extern "C" const unsigned char <symbol>_begin[], <symbol>_end[];
#   The bytes are pulled in by the assembler; the generated source names the
#   file's SHA-256, so a changed binary is a changed source for every cache.
#
# Run as a script (-P) it writes that source: -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<symbol>.

if(CMAKE_SCRIPT_MODE_FILE)
  file(SHA256 "${INPUT}" digest)
  string(REPLACE "\\" "\\\\" path "${INPUT}")
  string(REPLACE "\"" "\\\"" path "${path}")
  set(text "// Generated from ${INPUT}; do not edit.\n// sha256 ${digest}\n")
  string(APPEND text "__asm__(\".pushsection .rodata, \\\"a\\\"\\n\"\n")
  string(APPEND text "        \".balign 16\\n\"\n")
  string(APPEND text "        \".global ${SYMBOL}_begin\\n\"\n")
  string(APPEND text "        \".type ${SYMBOL}_begin, @object\\n\"\n")
  string(APPEND text "        \"${SYMBOL}_begin:\\n\"\n")
  string(APPEND text "        \".incbin \\\"${path}\\\"\\n\"\n")
  string(APPEND text "        \".global ${SYMBOL}_end\\n\"\n")
  string(APPEND text "        \"${SYMBOL}_end:\\n\"\n")
  string(APPEND text "        \".byte 0\\n\"\n")
  string(APPEND text "        \".popsection\\n\");\n")
  set(old "")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
  endif()
  return()
endif()

function(glimora_embed_binary target binary symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=$<TARGET_FILE:${binary}> -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${binary} $<TARGET_FILE:${binary}> ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding ${binary} as ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
