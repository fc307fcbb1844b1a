#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// The registration order the language files and the callers rely on.
const char* const RegisteredOrder =
    "SPlayInfo SStopInfo SPauseInfo SFrameInfo SWarning SError SInfo SNotControlPort SControlNameFormat "
    "SNoEqualControlProtCount SComMaxCount SControlLEDCount SSingleControlPortCount SMasterControlPortCount "
    "SStartEndError SFrameCopy SFrameCut SframeDel SFrameDelCount SFrameCopyCount SFrameCopyBlock SFrameCutBlock "
    "SframeDelBlock SFrameMask SStartFrame SEndFrame SFirstFrame SLastFrame SOK SCancel SRowCol SWidthHeightDepth "
    "SLineShunXuDanXian SLineShunXuZheFan SLineShunXuDanDian SLineShunXuLianXu SLineFengKong SLineFengKongEx "
    "SLDFLineFilter SFileFormatError SSongTi SChipBinFilter SFengKongCountError SBlockCopyRowCols SChongFuInput "
    "SMasterInfo SControlInfo SFenControl SFenControlInfo SLayerNoInfo SSelectedPoint SDontSelectChipType "
    "SFKCountError SCurSorInfo SProgramInfo SPortInfo SPortLEDCount SEmptyStr SNotOpenAVI SSelectAVIFile "
    "SLoadTiaoSepan SRowColCountNot SRCInfo SFileFormatUpdate SCADFileInfo SChooseColorsFirst "
    "SStart SEnd SSDSaveOK Swidth SHeight "
    "SNoChangeCom SPortMaxCount SSelectWhiteTiaoSe SSelectYellowTiaoSe SNewline SLinePlace SGoOnSetupIC "
    "SGoOnSetupRGB SSaveCurrentFile SNotLine SNoCircle SNoLine SPlaceParste SComXianZhi SPortMaxCount512 "
    "SComHideError SComNoFind SSelectICType SScene SChangeFrameSize SFrameCount SOutOfMemory STimeDay SWeek1 "
    "SWeek2 SWeek3 SWeek4 SWeek5 SWeek6 SWeek7 SNO SCommandType SDayWeek STime SFileName SBri STimeCommand "
    "SDayCommand SWeekCommand SDefault SNoFileName SgtFileNameLength SLEDCount SNone SInputBri SInputFrameCount "
    "SScreenCaptureX11";

std::string Upper(const char* Name, const char* BuiltIn) { return std::string(Name) + ":" + BuiltIn; }

}  // namespace

TEST(MessageStrings, AllNamesInRegistrationOrder)
{
    std::istringstream order(RegisteredOrder);
    std::string name;
    int32_t i = 0;
    std::set<std::string> names, texts;
    for (; order >> name; ++i) {
        EXPECT_EQ(LangStringName(i), name) << i;
        names.insert(LangStringName(i));
        EXPECT_STRNE(LangStringBuiltIn(i), "") << name;
    }
    EXPECT_EQ(i, 118);
    EXPECT_EQ(LangStringCount, 118);
    EXPECT_EQ(names.size(), 118u);
    EXPECT_STREQ(LangStringName(118), "");
    EXPECT_STREQ(LangStringName(-1), "");
}

TEST(MessageStrings, BuiltInTextsAndTheTranslatorHook)
{
    EXPECT_EQ(LangStr(SWarning), "警告");
    EXPECT_EQ(LangStr(SFileFormatError), "文件格式错误");
    EXPECT_EQ(LangStr(SBlockCopyRowCols), "块复制的行数:%d,列数%d\r块粘贴的行数:%d,列数:%d");
    EXPECT_EQ(Format(LangStr(SPortLEDCount), {12}), "共12个点");
    EXPECT_EQ(LangStr(TLangString{LangStringCount}), "");
    EXPECT_STREQ(SProductName, "Glimora");

    SetLangTranslator(&Upper);
    EXPECT_EQ(LangStr(SWarning), "SWarning:警告");
    // A name converts to the text current when it is used: the allocation
    // failures raised anywhere below report in the chosen language.
    try {
        throw EOutOfMemory(SOutOfMemory);
    } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "SOutOfMemory:内存不足");
    }
    SetLangTranslator(nullptr);
    EXPECT_EQ(std::string(SOutOfMemory), "内存不足");
}
