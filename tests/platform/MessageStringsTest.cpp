/*
 * Tests the table of named user-visible strings and the machinery that turns them into text. Each
 * name has an index, a registered name and a built-in text. SetLangTranslator installs one
 * process-wide hook that every later lookup goes through, so each test that sets it puts back
 * nullptr before ending. TLangMessage and the exception types keep an English rendering for what()
 * and format the text in force only when asked. System error numbers map through a table of
 * reasons, and file dialogs build their filters from the same names.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// The registration order the language files and the callers rely on.
const char* const RegisteredOrder =
    "SPlayInfo SStopInfo SPauseInfo SFrameInfo SWarning SError SUnknownError SInfo SUserFolderNotPrivate SNotControlPort "
    "SControlNameFormat SNoEqualControlProtCount SComMaxCount SControlLEDCount SSingleControlPortCount SMasterControlPortCount "
    "SStartEndError SFrameCopy SFrameCut SframeDel SFrameDelCount SFrameCopyCount SFrameCopyBlock SFrameCutBlock "
    "SframeDelBlock SFrameMask SStartFrame SEndFrame SFirstFrame SLastFrame SOK SCancel SRowCol SWidthHeightDepth "
    "SLineShunXuDanXian SLineShunXuZheFan SLineShunXuDanDian SLineShunXuLianXu SLineFengKong SLineFengKongEx "
    "SLDFLineFilter SFileFormatError SSongTi SChipBinFilter SFengKongCountError SBlockCopyRowCols SChongFuInput "
    "SMasterInfo SControlInfo SFenControl SFenControlInfo SLayerNoInfo SSelectedPoint SDontSelectChipType SFKCountError "
    "SCurSorInfo SProgramInfo SPortInfo SPortLEDCount SEmptyStr SNotOpenAVI SVideoStatesTooMuch SVideoTrackPacked "
    "SSelectAVIFile SLoadTiaoSepan SRowColCountNot SRCInfo SFileFormatUpdate SCADFileInfo SChooseColorsFirst "
    "SStart SEnd SSDSaveOK Swidth SHeight SNoChangeCom SPortMaxCount SSelectWhiteTiaoSe SSelectYellowTiaoSe "
    "SNewline SLinePlace SGoOnSetupIC SGoOnSetupRGB SSaveCurrentFile SNotLine SNoCircle SNoLine SPlaceParste "
    "SComXianZhi SPortMaxCount512 SComHideError SComNoFind SSelectICType SScene SChangeFrameSize SFrameCount "
    "SOutOfMemory STimeDay SWeek1 SWeek2 SWeek3 SWeek4 SWeek5 SWeek6 SWeek7 SNO SCommandType SDayWeek STime "
    "SFileName SBri STimeCommand SDayCommand SWeekCommand SDefault SNoFileName SgtFileNameLength SLEDCount "
    "SNone SInputBri SInputFrameCount SScreenCaptureX11 SSwfNotMovie SSwfDamaged SSwfShorterThanStated SSwfTooLarge "
    "SSwfFramesNotHeld SFlashNoBrowser SFlashNoEmulator SFlashNotStarted SFlashNoAnswer SFlashEnded SFlashFailed "
    "SFlashMovieNotLoaded SFlashNoFrame SDxfBinary SDxfZeroByte SDxfNotGroupCode SDxfNoEntities SDxfNoEndSec "
    "SDxfEntitiesEmpty SDxfNoEof SDxfNotNumber SDxfOutOfRange SDxfNotInteger SDxfRadiusRange SDxfAxisRange "
    "SDxfNoStartPoint SDxfNoCentre SDxfNoInsertionPoint SDxfNoLocation SDxfLwVertices SDxfSplinePoints SDxfScaleNotNumber "
    "SDxfScaleFlattens SDxfTooLarge SDxfNegativeRadius SDxfNoLampRadius SDxfJoinExactly SDxfNoSpacing SDxfNoCells "
    "SDxfNoWireLamps SDxfMasterAbove255 SDxfControllerAbove255 SDxfPortAbove255 SGridSizeRange SGridPortRange "
    "SCannotCreateFile SCannotWriteFile SCannotCreateFolder SFolderInTheWay SFileInTheWay SLinkInTheWay SCannotWriteFolder "
    "SCannotRemoveFile SFileChangedMeanwhile SEarlierCardFile SEarlierCardFiles SNoFramesToWrite SReadBackTooLarge SReadBackGrid "
    "SSceneReadBack SBlockStoreRefused SCannotOpenFile SLampGridTooLarge SUserFolderNotKept SErrAccess SErrNotPermitted "
    "SErrNoEntry SErrNoSpace SErrQuota SErrReadOnly SErrIsFolder SErrNameTooLong SErrExists SErrNotFolder SErrLinkLoop "
    "SErrIo SErrBusy SErrProgramRunning SErrProcessFiles SErrSystemFiles SErrFileTooLarge SErrOverflow SErrCrossDevice "
    "SErrNotEmpty SErrTooManyLinks SErrTryAgain SErrInterrupted SErrInvalid SErrBadHandle SErrBadAddress SErrNoDevice "
    "SErrNotSupported SErrNotSeekable SErrBrokenPipe SErrStale SErrNoLocks SErrDeadlock SErrTimedOut SErrNotConnected "
    "SErrNoMedium SErrNeedsRepair SErrDataDamaged SErrNotProgram SErrArgsTooLong SErrNoFunction SErrBadName "
    "SErrNoKey SErrOther SCannotReadFile SVidFiles STolFiles SQdfFiles SBmpFiles SExeFiles SSdFiles SDxfFiles "
    "SCfgFiles SScuFiles SAviFiles SAviH264Files SFolderKind SFileKind SBlockTableCannotOpen SBlockTableInUse "
    "SBlockTableCannotCreate SBlockTableDamaged SBlockFileFull SBlockTableCannotWrite SCannotReadPicture SPictureNotReadable "
    "SPicturesSkipped SPngNotPng SPngCutShort SPngDamaged SPngTooLarge SPngLargerThanData SPngPixelFormat "
    "SChipTableUnreadable SChipCodeInvalid SOverwriteFile SArchiveUnpacksTooMuch SFileDamaged SFileDamagedOrOther SQdfFramesShort "
    "SQdfFramesDamaged SArchiveUnreadable SVideoNoEncoder SVideoEncoderFailed SVideoFrameFailed SMemholdRestarted "
    "SMemholdFull SMemholdBlockTooLarge SMemholdNotStarted SMemholdNoRoom SMemholdNotStored SMemholdNoChannel "
    "SFramesLostInRead SFileChangedInRead SShowNeedsMoreMemory SShowOpening SShowOpenStopped SShowPlacing "
    "SCannotStartProgram SProgramEndedAtStart SMapNoRoom SMemoryStoreFull SBlockStoreNoFile SBlockFileInUse "
    "SBlockFileReadOnly SBlockFileTooLarge SBlockLost SFramesLost SReplaceLostFrames SFramesChangesLost SFramesFileChanged SUndoStepsDropped "
    "SFramesLostOne SReplaceLostFrame SFramesChangesLostOne SFramesFileChangedOne SUndoStepsDroppedOne "
    "SFramesHeldNotKept SFramesHeldNotKeptOne SFramesTakenOut SFramesTakenOutOne "
    "SEndWithLostFrames SEndWithLostFrame SEndShowUnsavable SEndKeepsFile "
    "SEndKeepsNothing SErrNotRegularFile SShowNotKept SShowTooLargeToKeep SMoreKeptShows SClosedShowWaits SNextKeptShowNow "
    "SOlderBackupOffer SShowOnOfferRetry "
    "SBlockUnread SProjectNotProject SProjectVersion SProjectIndexDamaged SProjectBlockDamaged SProjectTextsDamaged "
    "SProjectWiringDamaged SProjectLayersDamaged SProjectPlayDamaged SClipboardDamaged "
    "SVideoNeedsMemory SVideoOpenTimeOut SVideoReaderEnded SVideoOpening SVideoReadNeedsMemory SVideoFrameTimeOut SVideoReading SVideoTooManyTracks";

// As a translator it yields "Name:builtIn", so a test can see both which entry was looked up and
// that its built-in text was passed along.
std::string Upper(const char* Name, const char* BuiltIn) { return std::string(Name) + ":" + BuiltIn; }

// A translation whose specifiers do not fit the arguments.
std::string Misfit(const char*, const char*) { return "%s%s%s"; }

}  // namespace

TEST(MessageStrings, AllNamesInRegistrationOrder)
{
    // Names are read one per whitespace-separated token, and i is the index each one must have.
    std::istringstream order(RegisteredOrder);
    std::string name;
    int32_t i = 0;
    std::set<std::string> names, texts;
    for (; order >> name; ++i) {
        EXPECT_EQ(LangStringName(i), name) << i;
        names.insert(LangStringName(i));
        // Every registered entry needs a non-empty built-in text.
        EXPECT_STRNE(LangStringBuiltIn(i), "") << name;
    }
    // The order above names every entry once, and nothing lies past it.
    EXPECT_EQ(i, LangStringCount);
    // A set the size of the count means no name appears twice.
    EXPECT_EQ(names.size(), static_cast<size_t>(LangStringCount));
    // Indices past either end answer with an empty name instead of failing.
    EXPECT_STREQ(LangStringName(LangStringCount), "");
    EXPECT_STREQ(LangStringName(-1), "");
}

TEST(MessageStrings, BuiltInTextsAndTheTranslatorHook)
{
    EXPECT_EQ(LangStr(SWarning), "警告");
    EXPECT_EQ(LangStr(SFileFormatError), "文件格式错误");
    // LangStr returns the pattern itself, with its specifiers left for Format to fill.
    EXPECT_EQ(LangStr(SBlockCopyRowCols), "块复制的行数:%d,列数%d\r块粘贴的行数:%d,列数:%d");
    EXPECT_EQ(Format(LangStr(SPortLEDCount), {12}), "共12个点");
    // An index equal to the count is outside the table and gives an empty string.
    EXPECT_EQ(LangStr(TLangString{LangStringCount}), "");
    EXPECT_STREQ(SProductName, "Glimora");

    // From here on, every lookup goes through the hook until it is reset.
    SetLangTranslator(&Upper);
    EXPECT_EQ(LangStr(SWarning), "SWarning:警告");
    // A name converts to the text current when it is used: the allocation
    // failures raised anywhere below report in the chosen language.
    try {
        // The exception is built from the name alone, so its text comes through the translator in
        // force.
        throw EOutOfMemory(SOutOfMemory);
    } catch (const EOutOfMemory& e) {
        EXPECT_STREQ(e.what(), "SOutOfMemory:内存不足");
    }
    SetLangTranslator(nullptr);
    // With the hook removed, converting the name gives the built-in text again.
    EXPECT_EQ(std::string(SOutOfMemory), "内存不足");
}

TEST(MessageStrings, MessagesKeepTheirEnglishAndShowTheLanguageInForce)
{
    // The message keeps its name, its English pattern and its arguments. Each rendering formats
    // one of the two patterns with the same arguments.
    const TLangMessage m(SDxfNoEndSec,
                         "The ENTITIES section ends at DXF line %d without ENDSEC; the file is truncated or damaged", {12});
    EXPECT_EQ(m.English(), "The ENTITIES section ends at DXF line 12 without ENDSEC; the file is truncated or damaged");
    EXPECT_EQ(m.Text(), "ENTITIES段在DXF第12行结束而没有ENDSEC，文件被截断或已损坏");
    SetLangTranslator(&Upper);
    EXPECT_EQ(m.Text(), "SDxfNoEndSec:ENTITIES段在DXF第12行结束而没有ENDSEC，文件被截断或已损坏");
    // Misfit's three %s cannot take the one integer argument, so Text falls back to the English
    // rendering instead of formatting wrongly.
    SetLangTranslator(&Misfit);
    EXPECT_EQ(m.Text(), m.English());
    SetLangTranslator(nullptr);
    // A plain English message has nothing else to show.
    EXPECT_EQ(TLangMessage("Stream read error").Text(), "Stream read error");

    // Replace changes the argument itself, so the English and the translated text both show the
    // new path.
    TLangMessage file(SCannotWriteFile, "Cannot write file \"%s\". %s", {"/card/.tmp-1.cfg", "Disk full"});
    file.Replace("/card/.tmp-1.cfg", "/card/play.cfg");
    EXPECT_EQ(file.English(), "Cannot write file \"/card/play.cfg\". Disk full");
    EXPECT_EQ(file.Text(), "无法写入文件“/card/play.cfg”。Disk full");
}

TEST(MessageStrings, WhatTheUserIsShownForAnException)
{
    const EReadError named(SReadBackGrid, "A frame of %d x %d cells is larger than any layout", {70000, 2});
    // what() gives the English rendering, while ExceptionText gives the text in the language.
    EXPECT_STREQ(named.what(), "A frame of 70000 x 2 cells is larger than any layout");
    EXPECT_EQ(ExceptionText(named), "70000 x 2个单元格的帧大于任何布局");
    EXPECT_EQ(ExceptionText(EReadError("Stream read error")), "Stream read error");
    // bad_alloc maps to the common out-of-memory text, and a foreign exception is shown by its own
    // what().
    EXPECT_EQ(ExceptionText(std::bad_alloc()), "内存不足");
    EXPECT_EQ(ExceptionText(std::runtime_error("outside")), "outside");
    // Carried on when rethrown as another kind.
    EXPECT_EQ(ExceptionText(EWriteError(named.UserMessage())), ExceptionText(named));
}

TEST(MessageStrings, EverySystemReasonIsToldInTheLanguage)
{
    // What the calls behind our files, folders, locks, mappings and program
    // starts may give (their manual pages' ERRORS); ENXIO: what was opened is
    // no regular file, ENOMEM: the common out-of-memory text.
    const std::set<int> fileCalls = {EACCES, EPERM,  ENOENT,    ENOSPC, EDQUOT,    EROFS,     EISDIR,  ENAMETOOLONG,
                                     ENXIO,  EEXIST, ENOTDIR,   ELOOP,  EIO,       EBUSY,     ETXTBSY, EMFILE,
                                     ENFILE, ENOMEM, EFBIG,     EOVERFLOW, EXDEV,  ENOTEMPTY, EMLINK,  EAGAIN,
                                     EINTR,  EINVAL, EBADF,     EFAULT, ENODEV,    EOPNOTSUPP, ESPIPE, EPIPE,
                                     ESTALE, ENOLCK, EDEADLK,   ETIMEDOUT, ENOTCONN, ENOMEDIUM, EUCLEAN, EBADMSG,
                                     ENOEXEC, E2BIG, ENOSYS,    EILSEQ, ENOKEY,    EWOULDBLOCK, ENOTSUP, EDEADLOCK};
    // named collects each error number in the table, and texts collects the strings those entries
    // read as.
    std::set<int> named;
    std::set<std::string> texts;
    for (const TSystemReason* r = SystemReasonsBegin(); r != SystemReasonsEnd(); ++r) {
        // The insert fails for a number already seen, so a number listed twice is reported.
        EXPECT_TRUE(named.insert(r->Error).second) << "named twice: " << r->Error;
        texts.insert(LangStr(r->Text));
        // SystemErrorText must give exactly the text of the table entry for that number.
        EXPECT_EQ(SystemErrorText(r->Error), LangStr(r->Text)) << r->Error;
    }
    EXPECT_EQ(texts.size(), named.size()) << "two reasons read alike";
    // Each number the calls can give needs its own entry. On Linux, EWOULDBLOCK equals EAGAIN,
    // ENOTSUP equals EOPNOTSUPP and EDEADLOCK equals EDEADLK, so the set holds each such number
    // once.
    for (int e : fileCalls)
        EXPECT_EQ(named.count(e), 1u) << "no reason of its own: " << e << " " << std::strerror(e);
    EXPECT_EQ(SystemErrorText(ENOMEM), LangStr(SOutOfMemory));
    // Any other number (one Linux gives, and one it never does) is a system
    // error that names its number, never the system's English.
    for (int other : {ECHRNG, ENOTUNIQ, 4000}) {
        // These numbers must not appear in the table, so they take the numbered fallback text.
        EXPECT_EQ(named.count(other), 0u);
        EXPECT_EQ(SystemErrorText(other), Format("系统错误（编号%d）", {other})) << other;
    }
    // Even 0 and unnamed numbers must never come back as the system's own strerror text.
    for (int e = 0; e < 300; ++e)
        EXPECT_NE(SystemErrorText(e), std::strerror(e)) << e;
    SetLangTranslator(&Upper);
    // A named reason is looked up under its own name.
    EXPECT_EQ(SystemErrorText(ENOSPC), "SErrNoSpace:磁盘空间不足");
    // Numbers without an entry go through SErrOther, still formatted with the number.
    EXPECT_EQ(SystemErrorText(ECHRNG), Format("SErrOther:系统错误（编号%d）", {ECHRNG}));
    SetLangTranslator(&Misfit);
    // A translation that does not fit still says the number.
    EXPECT_EQ(SystemErrorText(ECHRNG), Format("系统错误（编号%d）", {ECHRNG}));
    SetLangTranslator(nullptr);
}

TEST(MessageStrings, AMessageWithASystemReasonKeepsItsEnglishAndTellsTheReasonInTheLanguage)
{
    const EFCreateError e(SCannotCreateFile, "Cannot create file \"%s\". %s", {"/ro/show.zur"}, TSystemError{EACCES});
    // what() fills the second %s with strerror of the carried error number.
    EXPECT_EQ(std::string(e.what()), std::string("Cannot create file \"/ro/show.zur\". ") + std::strerror(EACCES));
    // The message keeps the raw number, not a text, so the reason can be looked up later.
    EXPECT_EQ(e.UserMessage().SystemError(), EACCES);
    // ExceptionText puts the reason in the language in place of the strerror text.
    EXPECT_EQ(ExceptionText(e), "无法创建文件“/ro/show.zur”。没有访问权限");
    // The reason is looked up when the message is shown, so it follows a language switch.
    SetLangTranslator(&Upper);
    EXPECT_EQ(ExceptionText(e), "SCannotCreateFile:无法创建文件“/ro/show.zur”。SErrAccess:没有访问权限");
    SetLangTranslator(nullptr);
    // A copy keeps the system reason, and Replace changes only the path argument.
    TLangMessage moved = e.UserMessage();
    moved.Replace("/ro/show.zur", "/ro/other.zur");
    EXPECT_EQ(moved.Text(), "无法创建文件“/ro/other.zur”。没有访问权限");
}

TEST(MessageStrings, FileTypeFiltersNameEachFormatInTheLanguage)
{
    // The filter reads "name (*.ext)|*.ext", with the name taken from the string table.
    EXPECT_EQ(FileTypeFilter(SVidFiles, "vid"), "VID文件 (*.vid)|*.vid");
    // Names join with ", ", and the semicolon-separated extensions each gain "*.", joined by
    // spaces before the bar and by semicolons after it.
    EXPECT_EQ(FileTypesFilter({SVidFiles, STolFiles}, "vid;tol"), "VID文件, TOL文件 (*.vid *.tol)|*.vid;*.tol");
    SetLangTranslator(&Upper);
    // Only the name goes through the translator, and the extension part stays as given.
    EXPECT_EQ(FileTypeFilter(SSdFiles, "dat"), "SSdFiles:SD文件 (*.dat)|*.dat");
    SetLangTranslator(nullptr);
}
