// The fuzzers keep blocks in the block table and never start Memhold, so the
// program image the data layer carries is left empty here.
__asm__(".pushsection .rodata, \"a\"\n"
        ".global glimora_memhold_program_begin\n"
        "glimora_memhold_program_begin:\n"
        ".global glimora_memhold_program_end\n"
        "glimora_memhold_program_end:\n"
        ".byte 0\n"
        ".popsection\n");
