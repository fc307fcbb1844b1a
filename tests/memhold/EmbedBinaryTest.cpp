/*
 * Checks that the bytes between the linked-in begin and end symbols match the program file at
 * MEMHOLD_PROGRAM in both size and content.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Classes.h"

extern "C" const unsigned char glimora_memhold_image_begin[], glimora_memhold_image_end[];

using namespace glimora;

TEST(EmbedBinary, CarriesTheBuiltProgramByteForByte)
{
    TMemoryStream file;
    file.LoadFromFile(MEMHOLD_PROGRAM);
    const auto size = glimora_memhold_image_end - glimora_memhold_image_begin;
    ASSERT_EQ(size, file.Size());
    EXPECT_EQ(std::memcmp(glimora_memhold_image_begin, file.Memory(), size_t(size)), 0);
}
