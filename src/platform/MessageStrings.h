// The program's named message strings: every text a message box, a formatted
// caption or a tree node is built from. Each name carries its built-in
// Simplified Chinese text; LangStr gives the text of the current language
// through the translator the window layer installs (without one, the built-in
// text). Names are values that convert to the current text where they are used,
// so a string taken at the moment of a message follows the language switch.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace glimora {

// clang-format off
#define GLIMORA_MESSAGE_STRINGS(X) \
    X(SPlayInfo, "播放") \
    X(SStopInfo, "停止") \
    X(SPauseInfo, "暂停") \
    X(SFrameInfo, "第%d 帧") \
    X(SWarning, "警告") \
    X(SError, "错误") \
    X(SUnknownError, "未知错误") \
    X(SInfo, "信息") \
    X(SUserFolderNotPrivate, "用户文件夹 %s 不属于当前用户或其他用户可写入, 不在其中启动保存帧的辅助程序") \
    X(SNotControlPort, "没有控制器编号和端口号(1-P1)") \
    X(SControlNameFormat, "控制器编号和端口号格式不正确,应为1-p1") \
    X(SNoEqualControlProtCount, "控制器端口数和接线图端不同") \
    X(SComMaxCount, "端口点数大于512点") \
    X(SControlLEDCount, "控制器总点数:%d点") \
    X(SSingleControlPortCount, "单机的端口数要小于8") \
    X(SMasterControlPortCount, "主控带的分控的端口数要小于8") \
    X(SStartEndError, "起始帧大于结束帧,请重新选择") \
    X(SFrameCopy, "帧复制") \
    X(SFrameCut, "帧剪切") \
    X(SframeDel, "帧删除") \
    X(SFrameDelCount, "间隔帧数") \
    X(SFrameCopyCount, "每帧重复次数") \
    X(SFrameCopyBlock, "区域复制") \
    X(SFrameCutBlock, "区域剪切") \
    X(SframeDelBlock, "区域删除") \
    X(SFrameMask, "蒙板") \
    X(SStartFrame, "起始帧") \
    X(SEndFrame, "结束帧") \
    X(SFirstFrame, "首帧") \
    X(SLastFrame, "末帧") \
    X(SOK, "确定") \
    X(SCancel, "取消") \
    X(SRowCol, "行:%d,列:%d") \
    X(SWidthHeightDepth, "行:%d 列:%d 点:%d") \
    X(SLineShunXuDanXian, "单线") \
    X(SLineShunXuZheFan, "折返") \
    X(SLineShunXuDanDian, "单点") \
    X(SLineShunXuLianXu, "连续") \
    X(SLineFengKong, "第%d端口-第%d点") \
    X(SLineFengKongEx, "第%s端口-第%d点") \
    X(SLDFLineFilter, "线路文件(*.%s)|*.%s") \
    X(SFileFormatError, "文件格式错误") \
    X(SSongTi, "宋体") \
    X(SChipBinFilter, "芯片文件(*.%s)|*.%s") \
    X(SFengKongCountError, "第%d个端口超过%d点") \
    X(SBlockCopyRowCols, "块复制的行数:%d,列数%d\r块粘贴的行数:%d,列数:%d") \
    X(SChongFuInput, "输入重复") \
    X(SMasterInfo, "主控%d[%s]") \
    X(SControlInfo, "控制器%d[%s]") \
    X(SFenControl, "分控") \
    X(SFenControlInfo, "分控%d[%s]") \
    X(SLayerNoInfo, "第%d层") \
    X(SSelectedPoint, "选中点") \
    X(SDontSelectChipType, "请选择芯片类型") \
    X(SFKCountError, "分控点数大于%d") \
    X(SCurSorInfo, "光标在第%d行  ") \
    X(SProgramInfo, "程序信息") \
    X(SPortInfo, "端口") \
    X(SPortLEDCount, "共%d个点") \
    X(SEmptyStr, "--------------空--------------") \
    X(SNotOpenAVI, "不能打开的视频文件") \
    X(SVideoStatesTooMuch, "视频文件声明的内容远超其大小所能容纳的范围") \
    X(SVideoTrackPacked, "视频文件的轨道经过压缩，无法读取") \
    X(SSelectAVIFile, "请选择视频文件") \
    X(SLoadTiaoSepan, "加载调色盘") \
    X(SRowColCountNot, "行列数不对") \
    X(SRCInfo, "%s  行数:%d 列数:%d \r") \
    X(SFileFormatUpdate, "文件格式已更新") \
    X(SCADFileInfo, "CAD文件信息") \
    X(SChooseColorsFirst, "请先选择颜色") \
    X(SStart, "开始") \
    X(SEnd, "结束") \
    X(SSDSaveOK, "SD卡数据保存完成") \
    X(Swidth, "宽度") \
    X(SHeight, "高度") \
    X(SNoChangeCom, "端口不能交换") \
    X(SPortMaxCount, "端口点数大于1024") \
    X(SSelectWhiteTiaoSe, "请选择白色调色板") \
    X(SSelectYellowTiaoSe, "请选择黄色调色板") \
    X(SNewline, "新建造型") \
    X(SLinePlace, "模块放置") \
    X(SGoOnSetupIC, "继续设置IC类型") \
    X(SGoOnSetupRGB, "继续设置RGB顺序") \
    X(SSaveCurrentFile, "是否保存当前文件") \
    X(SNotLine, "没有造型") \
    X(SNoCircle, "没有圆") \
    X(SNoLine, "没有连线") \
    X(SPlaceParste, "放置点数%d大于端口内像素点数%d") \
    X(SComXianZhi, "放置点数%d大于端口限制像素点数%d") \
    X(SPortMaxCount512, "端口点数大于512") \
    X(SComHideError, "此端口是隐藏状态不能交换") \
    X(SComNoFind, "没有此端口号") \
    X(SSelectICType, "选择IC类型") \
    X(SScene, "场景") \
    X(SChangeFrameSize, "是否确定修改?") \
    X(SFrameCount, "帧数") \
    X(SOutOfMemory, "内存不足") \
    X(STimeDay, "%d月%d日") \
    X(SWeek1, "星期一") \
    X(SWeek2, "星期二") \
    X(SWeek3, "星期三") \
    X(SWeek4, "星期四") \
    X(SWeek5, "星期五") \
    X(SWeek6, "星期六") \
    X(SWeek7, "星期日") \
    X(SNO, "序号") \
    X(SCommandType, "指令类型") \
    X(SDayWeek, "日期/星期") \
    X(STime, "时间") \
    X(SFileName, "文件名字") \
    X(SBri, "亮度") \
    X(STimeCommand, "时间指令") \
    X(SDayCommand, "日期指令") \
    X(SWeekCommand, "星期指令") \
    X(SDefault, "默认") \
    X(SNoFileName, "无文件名") \
    X(SgtFileNameLength, "文件名长度大于 %d") \
    X(SLEDCount, "总点数是%d") \
    X(SNone, "无") \
    X(SInputBri, "输入亮度值") \
    X(SInputFrameCount, "输入帧数") \
    X(SScreenCaptureX11, "截屏需要X11桌面会话,Wayland下无法读取屏幕") \
    X(SSwfNotMovie, "“%s”不是Flash影片") \
    X(SSwfDamaged, "Flash影片“%s”已损坏") \
    X(SSwfShorterThanStated, "Flash影片“%s”的文件头声明%d字节，文件只容纳%d字节") \
    X(SSwfTooLarge, "Flash影片“%s”超过%d MiB，不予导入") \
    X(SSwfFramesNotHeld, "Flash影片“%s”的文件头声明%d帧，影片只含%d帧") \
    X(SFlashNoBrowser, "Flash播放器需要chromium，但它没有安装") \
    X(SFlashNoEmulator, "程序旁没有安装Flash模拟器(缺少%s)") \
    X(SFlashNotStarted, "Flash播放器无法启动") \
    X(SFlashNoAnswer, "Flash播放器没有及时应答") \
    X(SFlashEnded, "Flash播放器已意外结束") \
    X(SFlashFailed, "Flash播放器出错") \
    X(SFlashMovieNotLoaded, "Flash播放器无法加载这个影片") \
    X(SFlashNoFrame, "Flash播放器无法转到第%d帧") \
    X(SDxfBinary, "无法读取二进制DXF文件，请把图纸另存为ASCII DXF") \
    X(SDxfZeroByte, "DXF第%d行含有零字节，文件的其余部分被忽略") \
    X(SDxfNotGroupCode, "DXF第%d行：“%s”不是组码") \
    X(SDxfNoEntities, "图纸没有ENTITIES段") \
    X(SDxfNoEndSec, "ENTITIES段在DXF第%d行结束而没有ENDSEC，文件被截断或已损坏") \
    X(SDxfEntitiesEmpty, "ENTITIES段是空的") \
    X(SDxfNoEof, "图纸不以EOF结尾，可能被截断") \
    X(SDxfNotNumber, "DXF第%d行：“%s”不是数字(组码%d)") \
    X(SDxfOutOfRange, "DXF第%d行：%s超出范围(组码%d)") \
    X(SDxfNotInteger, "DXF第%d行：“%s”不是整数(组码%d)") \
    X(SDxfRadiusRange, "DXF第%d行：半径%s超出范围") \
    X(SDxfAxisRange, "DXF第%d行：椭圆的轴超出范围") \
    X(SDxfNoStartPoint, "%s图元%d没有起点，已略去") \
    X(SDxfNoCentre, "%s图元%d没有圆心，已略去") \
    X(SDxfNoInsertionPoint, "%s图元%d没有插入点，已略去") \
    X(SDxfNoLocation, "%s图元%d没有位置，已略去") \
    X(SDxfLwVertices, "LWPOLYLINE图元%d声明有%d个顶点，实际有%d个") \
    X(SDxfSplinePoints, "SPLINE图元%d声明有%d个控制点，实际有%d个") \
    X(SDxfScaleNotNumber, "水平比例不是数字") \
    X(SDxfScaleFlattens, "水平比例%g会压扁或镜像图纸") \
    X(SDxfTooLarge, "图纸太大，无法放置：它跨越%.6g x %.6g个图纸单位") \
    X(SDxfNegativeRadius, "CIRCLE图元%d的半径为负数%g，按其大小使用") \
    X(SDxfNoLampRadius, "灯点没有半径，相近的重复灯点被保留") \
    X(SDxfJoinExactly, "灯点半径未知，只有端点完全重合的连线段才被连接") \
    X(SDxfNoSpacing, "无法估计灯点的间距(灯点半径%g)") \
    X(SDxfNoCells, "灯点无法放在%g x %g的单元格上") \
    X(SDxfNoWireLamps, "没有灯点间距，连线上没有分配灯点") \
    X(SDxfMasterAbove255, "主控编号%s(标签“%s”)大于255") \
    X(SDxfControllerAbove255, "控制器编号%s(标签“%s”)大于255") \
    X(SDxfPortAbove255, "端口编号%s(标签“%s”)大于255") \
    X(SGridSizeRange, "网格大小%d x %d超出1..%d") \
    X(SGridPortRange, "每端口灯点数%d超出1..%d") \
    X(SCannotCreateFile, "无法创建文件“%s”。%s") \
    X(SCannotWriteFile, "无法写入文件“%s”。%s") \
    X(SCannotCreateFolder, "无法创建文件夹“%s”。%s") \
    X(SFolderInTheWay, "无法创建文件“%s”：已有同名的文件夹") \
    X(SFileInTheWay, "无法创建文件夹“%s”：已有同名的文件") \
    X(SLinkInTheWay, "无法创建文件夹“%s”：已有同名的链接") \
    X(SCannotWriteFolder, "无法写入文件夹“%s”。%s") \
    X(SCannotRemoveFile, "无法删除文件“%s”。%s") \
    X(SFileChangedMeanwhile, "“%s”在输出期间有了改动，这次的输出没有写入任何文件") \
    X(SEarlierCardFile, "“%s”中有1个先前输出的文件，这次的输出不会替换它，留下会使卡上混有两个节目。是否删除它?") \
    X(SEarlierCardFiles, "“%s”中有%d个先前输出的文件，这次的输出不会替换它们，留下会使卡上混有两个节目。是否删除它们?") \
    X(SNoFramesToWrite, "节目没有可写入的帧") \
    X(SReadBackTooLarge, "这个布局的一帧太大，无法读回") \
    X(SReadBackGrid, "%d x %d个单元格的帧大于任何布局") \
    X(SSceneReadBack, "已从“%s”读回数据，替换了当前场景的帧") \
    X(SBlockStoreRefused, "程序无法存放%d字节的帧数据：%s") \
    X(SCannotOpenFile, "无法打开文件“%s”。%s") \
    X(SLampGridTooLarge, "%d x %d 的灯点网格超出任何造型的大小") \
    X(SUserFolderNotKept, "用户文件夹 %s 不属于当前用户或其他用户可写入, 本次运行的设置和备份不会保留") \
    X(SErrAccess, "没有访问权限") \
    X(SErrNotPermitted, "不允许此操作") \
    X(SErrNoEntry, "文件或文件夹不存在") \
    X(SErrNoSpace, "磁盘空间不足") \
    X(SErrQuota, "超出了磁盘配额") \
    X(SErrReadOnly, "文件系统是只读的") \
    X(SErrIsFolder, "这是一个文件夹") \
    X(SErrNameTooLong, "文件名太长") \
    X(SErrExists, "已有同名的文件或文件夹") \
    X(SErrNotFolder, "路径中有一部分不是文件夹") \
    X(SErrLinkLoop, "路径中的符号链接太多，或在不允许链接的地方遇到了链接") \
    X(SErrIo, "读写磁盘或设备时出错") \
    X(SErrBusy, "文件或设备正忙") \
    X(SErrProgramRunning, "这个文件是正在运行的程序") \
    X(SErrProcessFiles, "程序打开的文件太多") \
    X(SErrSystemFiles, "系统打开的文件太多") \
    X(SErrFileTooLarge, "文件超出了系统允许的大小") \
    X(SErrOverflow, "文件或数值太大，无法在这里处理") \
    X(SErrCrossDevice, "不能在不同的文件系统之间移动") \
    X(SErrNotEmpty, "文件夹不是空的") \
    X(SErrTooManyLinks, "链接或子文件夹太多") \
    X(SErrTryAgain, "资源暂时不可用，请稍后再试") \
    X(SErrInterrupted, "操作被中断") \
    X(SErrInvalid, "操作或其参数无效") \
    X(SErrBadHandle, "文件句柄无效") \
    X(SErrBadAddress, "程序传递了无效的地址") \
    X(SErrNoDevice, "没有这样的设备") \
    X(SErrNotSupported, "文件系统不支持此操作") \
    X(SErrNotSeekable, "无法在这个文件中定位（它是管道或套接字）") \
    X(SErrBrokenPipe, "管道的另一端已关闭") \
    X(SErrStale, "网络文件句柄已失效") \
    X(SErrNoLocks, "没有可用的文件锁") \
    X(SErrDeadlock, "加锁会造成死锁") \
    X(SErrTimedOut, "操作超时") \
    X(SErrNotConnected, "文件系统的连接已断开") \
    X(SErrNoMedium, "驱动器中没有介质") \
    X(SErrNeedsRepair, "文件系统需要修复") \
    X(SErrDataDamaged, "磁盘上的数据已损坏") \
    X(SErrNotProgram, "这不是可以运行的程序") \
    X(SErrArgsTooLong, "参数列表太长") \
    X(SErrNoFunction, "系统不提供这个功能") \
    X(SErrBadName, "名称中有文件系统不接受的字符") \
    X(SErrNoKey, "加密文件夹的密钥不可用") \
    X(SErrOther, "系统错误（编号%d）") \
    X(SCannotReadFile, "无法读取文件“%s”。%s") \
    X(SVidFiles, "VID文件") \
    X(STolFiles, "TOL文件") \
    X(SQdfFiles, "QDF文件") \
    X(SBmpFiles, "BMP图片") \
    X(SExeFiles, "程序文件") \
    X(SSdFiles, "SD文件") \
    X(SDxfFiles, "DXF文件") \
    X(SCfgFiles, "CFG文件") \
    X(SScuFiles, "SCU文件") \
    X(SAviFiles, "AVI视频") \
    X(SAviH264Files, "AVI视频(H264)") \
    X(SFolderKind, "文件夹") \
    X(SFileKind, "%s文件") \
    X(SBlockTableCannotOpen, "无法打开存放帧的文件“%s”。%s") \
    X(SBlockTableInUse, "存放帧的文件“%s”正被使用。%s") \
    X(SBlockTableCannotCreate, "无法创建存放帧的文件“%s”。%s") \
    X(SBlockTableDamaged, "存放帧的文件“%s”已损坏") \
    X(SBlockFileFull, "程序存放帧的文件不能再存放更多的帧") \
    X(SBlockTableCannotWrite, "无法写入存放帧的文件“%s”。%s") \
    X(SCannotReadPicture, "无法读取图片“%s”。%s") \
    X(SPictureNotReadable, "无法读取图片“%s”：图片格式不受支持或图片已损坏") \
    X(SPicturesSkipped, "这些图片无法读取，已跳过：") \
    X(SPngNotPng, "无法读取图片“%s”：文件内容不是扩展名所示的图片格式") \
    X(SPngCutShort, "无法读取图片“%s”：图片数据不完整，文件可能被截断") \
    X(SPngDamaged, "无法读取图片“%s”：图片数据已损坏") \
    X(SPngTooLarge, "无法读取图片“%s”：图片太大") \
    X(SPngLargerThanData, "无法读取图片“%s”：图片头所述的尺寸超出了文件中的数据") \
    X(SPngPixelFormat, "无法读取图片“%s”：不支持这种像素格式") \
    X(SChipTableUnreadable, "无法读取芯片表“%s”。%s") \
    X(SChipCodeInvalid, "芯片表“%s”第%d行：“%s”不是有效的芯片代码") \
    X(SOverwriteFile, "是否覆盖 %s?") \
    X(SArchiveUnpacksTooMuch, "压缩包解压出的数据远超其大小所允许的范围") \
    X(SFileDamaged, "文件已损坏") \
    X(SFileDamagedOrOther, "文件已损坏或是另一种文件") \
    X(SQdfFramesShort, "花样文件只有%d帧，少于它记录的%d帧") \
    X(SQdfFramesDamaged, "花样文件第%d帧的数据已损坏") \
    X(SArchiveUnreadable, "压缩包已损坏或不是RAR压缩包") \
    X(SVideoNoEncoder, "没有这种视频编码器") \
    X(SVideoEncoderFailed, "无法创建视频编码器") \
    X(SVideoFrameFailed, "无法编码视频帧") \
    X(SMemholdRestarted, "保存帧的辅助程序已结束，它保存的帧已丢失") \
    X(SMemholdFull, "保存帧的辅助程序已存有4 GiB的帧，不能再存放更多") \
    X(SMemholdBlockTooLarge, "一帧太大，保存帧的辅助程序无法存放") \
    X(SMemholdNotStarted, "无法启动保存帧的辅助程序") \
    X(SMemholdNoRoom, "共享内存没有空间存放帧") \
    X(SMemholdNotStored, "保存帧的辅助程序没有存下这一帧") \
    X(SMemholdNoChannel, "没有空闲的通道连接保存帧的辅助程序") \
    X(SFramesLostInRead, "读取文件时保存帧的辅助程序一再意外结束，读入的帧随之丢失，节目没有打开。文件没有改变，可以再打开一次。") \
    X(SFileChangedInRead, "读取期间文件被改写了，节目没有打开。文件写完以后可以再打开一次。") \
    X(SShowNeedsMoreMemory, "打开这个节目约需%d MB内存，而本程序现在只能再用%d MB：节目没有打开，当前的节目保持原样") \
    X(SShowOpening, "正在打开节目“%s”…") \
    X(SShowOpenStopped, "打开已停止：当前的节目保持原样") \
    X(SShowPlacing, "正在把节目“%s”放入窗口…") \
    X(SCannotStartProgram, "无法启动“%s”。%s") \
    X(SProgramEndedAtStart, "“%s”刚启动就结束了") \
    X(SMapNoRoom, "系统的共享内存没有空间用来传递帧。%s") \
    X(SMemoryStoreFull, "程序存放帧的内存已满") \
    X(SBlockStoreNoFile, "程序没有存放帧的文件") \
    X(SBlockFileInUse, "无法用文件“%s”存放帧：程序已在用它存放帧") \
    X(SBlockFileReadOnly, "存放帧的文件“%s”只能读取，不能再存入帧") \
    X(SBlockFileTooLarge, "存放帧的文件已满：它最多容纳2 GiB的帧") \
    X(SBlockLost, "一帧已存储的数据（%d字节）已丢失，无法读取") \
    X(SFramesLost, "程序内存中%d帧的数据已丢失，这些帧无法读取（各图层丢失的帧数：%s；第一帧在图层%d、场景%d、第%d帧）") \
    X(SReplaceLostFrames, "%s。是否用黑帧替换这些帧？选“否”则它们保持丢失，保存、备份和输出都不会写入它们。") \
    X(SFramesChangesLost, "%d帧的更改已从程序内存中丢失，且没有任何文件保存这些更改：这些帧已按文件“%s”中的内容读回（第一帧在图层%d、场景%d、第%d帧）") \
    X(SFramesFileChanged, "文件“%s”在读取之后被其他程序改动过：其中%d帧已不是原来的内容，没有从它读回") \
    X(SUndoStepsDropped, "%d个撤销步骤的帧已从程序内存中丢失，且没有文件保存它们：这些步骤已删除，不能再撤销或重做") \
    X(SFramesLostOne, "程序内存中一帧的数据已丢失，这一帧无法读取（图层%d、场景%d、第%d帧）") \
    X(SReplaceLostFrame, "%s。是否用黑帧替换这一帧？选“否”则它保持丢失，保存、备份和输出都不会写入它。") \
    X(SFramesChangesLostOne, "一帧的更改已从程序内存中丢失，且没有任何文件保存这些更改：这一帧已按文件“%s”中的内容读回（图层%d、场景%d、第%d帧）") \
    X(SFramesFileChangedOne, "文件“%s”在读取之后被其他程序改动过：其中一帧已不是原来的内容，没有从它读回") \
    X(SUndoStepsDroppedOne, "一个撤销步骤的帧已从程序内存中丢失，且没有文件保存它们：这个步骤已删除，不能再撤销或重做") \
    X(SFramesHeldNotKept, "有%d帧保存在文件“%s”中，但程序此刻无法把它们放回内存（%s）：这些帧暂时无法读取，不会被换成黑帧，下次保存时会再从文件读回") \
    X(SFramesHeldNotKeptOne, "有一帧保存在文件“%s”中，但程序此刻无法把它放回内存（%s）：这一帧暂时无法读取，不会被换成黑帧，下次保存时会再从文件读回") \
    X(SFramesTakenOut, "%d帧是在文件“%s”读取或保存之后加入的，它们已从程序内存中丢失，且没有任何文件保存它们：这些帧已从所在场景中删除（第一帧原在图层%d、场景%d、第%d帧）") \
    X(SFramesTakenOutOne, "一帧是在文件“%s”读取或保存之后加入的，它已从程序内存中丢失，且没有任何文件保存它：这一帧已从所在场景中删除（原在图层%d、场景%d、第%d帧）") \
    X(SEndWithLostFrames, "%s。选“是”：用黑帧替换这些帧，保存节目后退出。选“否”：不保存节目就退出，%s。选“取消”：不退出。") \
    X(SEndWithLostFrame, "%s。选“是”：用黑帧替换这一帧，保存节目后退出。选“否”：不保存节目就退出，%s。选“取消”：不退出。") \
    X(SEndShowUnsavable, "节目此刻无法保存。选“是”：不保存节目就退出，%s。选“否”：不退出。") \
    X(SEndKeepsFile, "“%s”保留上一次保存在其中的节目") \
    X(SEndKeepsNothing, "节目自上次保存以来的改动都不会保留") \
    X(SErrNotRegularFile, "这不是普通文件") \
    X(SShowNotKept, "运行结束时未能保留节目：%s") \
    X(SShowTooLargeToKeep, "节目超过备份的大小上限") \
    X(SMoreKeptShows, "另有 %d 个节目在运行意外结束时保留，以后每次启动时打开一个，最新的先打开") \
    X(SClosedShowWaits, "上次关闭时保存的节目也在等待，排在保留的节目之后打开") \
    X(SNextKeptShowNow, "要现在就打开下一个，请再启动一次程序：新启动的窗口会把它带回") \
    X(SOlderBackupOffer, "最新的备份无法读取。另一份较早的备份（备份于 %s）还在：现在打开它吗？选“否”则把它另外保留，下次启动时打开，以后的备份都不会覆盖它。") \
    X(SShowOnOfferRetry, "这不是文件本身的问题：它原样保留在原处，不会被搁置，也不会有较早的节目取代它。现在再读一次吗？选“否”则在下次启动时再打开它。") \
    X(SBlockUnread, "一帧已存储的数据（%d字节）此刻无法读取：保存帧的辅助程序没有及时应答，请稍后再试") \
    X(SProjectNotProject, "文件不是项目文件，没有打开") \
    X(SProjectVersion, "项目文件的版本%d不受支持，没有打开") \
    X(SProjectIndexDamaged, "项目文件已损坏，没有打开：文件被截断，或它的索引指向文件之外") \
    X(SProjectBlockDamaged, "项目文件已损坏，没有打开：其中的校验块无法完整读取") \
    X(SProjectTextsDamaged, "项目文件已损坏，没有打开：其中的文字部分无法完整读取") \
    X(SProjectWiringDamaged, "项目文件已损坏，没有打开：其中的控制器部分无法完整读取") \
    X(SProjectLayersDamaged, "项目文件已损坏，没有打开：其中的图层部分（节目的帧）无法完整读取") \
    X(SProjectPlayDamaged, "项目文件已损坏，没有打开：其中的播放数据无法完整读取") \
    X(SClipboardDamaged, "剪贴板上复制的数据已损坏，没有粘贴") \
    X(SVideoNeedsMemory, "视频文件“%s”打开时需要超过 %d MB 内存，已停止读取") \
    X(SVideoOpenTimeOut, "视频文件“%s”打开时 %d 秒没有进展，已停止读取") \
    X(SVideoReaderEnded, "读取视频文件“%s”的程序意外结束") \
    X(SVideoOpening, "正在打开视频文件“%s”…") \
    X(SVideoReadNeedsMemory, "读取视频文件“%s”时需要超过 %d MB 内存，已停止读取") \
    X(SVideoFrameTimeOut, "视频文件“%s”的一帧未能在 %d 秒内读出，已停止读取") \
    X(SVideoReading, "正在读取视频文件“%s”的画面…") \
    X(SVideoTooManyTracks, "视频文件包含超过 %d 条轨道，无法读取")
// clang-format on

// One entry of the table, by its place in it.
struct TLangString {
    // Position of the entry in GLIMORA_MESSAGE_STRINGS, counted from 0. The named constants below
    // get theirs from the enum in message_string_index, so SPlayInfo is 0 and SStopInfo is 1. An
    // index outside 0..LangStringCount-1 makes LangStr return an empty string, and LangStringName
    // and LangStringBuiltIn return "".
    int32_t Index;
    // Calls LangStr on each conversion, so the text comes from whatever translator is installed at
    // that moment. A TLangString held in a variable and converted after a language switch gives
    // the new language's text. A std::string converted earlier keeps the old one.
    operator std::string() const;  // the current text
};

namespace message_string_index {
#define GLIMORA_MESSAGE_STRING_INDEX(Name, Text) Name,
// Count comes after the last entry, so it equals the number of entries. The enum is unnamed and
// sits in its own namespace so that its enumerators can share their names with the TLangString
// constants declared in glimora.
enum : int32_t { GLIMORA_MESSAGE_STRINGS(GLIMORA_MESSAGE_STRING_INDEX) Count };
#undef GLIMORA_MESSAGE_STRING_INDEX
}  // namespace message_string_index

// Gives each entry a constant TLangString of the same name in namespace glimora. The qualified
// message_string_index::Name refers to the enumerator, not to the constant being declared. Because
// the constants are inline, every file that includes this header shares one definition without
// linker clashes.
#define GLIMORA_MESSAGE_STRING_NAME(Name, Text) inline constexpr TLangString Name{message_string_index::Name};
// Applies the macro to the whole table, giving one constexpr constant per entry in table order.
// Because each constant is a compile-time value, it can sit in constexpr tables such as
// SystemReasons.
GLIMORA_MESSAGE_STRINGS(GLIMORA_MESSAGE_STRING_NAME)
#undef GLIMORA_MESSAGE_STRING_NAME

// The product name is no entry of the table: it never changes with the language.
inline constexpr const char* SProductName = "Glimora";

// The bound that LangStr, LangStringName and LangStringBuiltIn check indices against, and that the
// static_assert in MessageStrings.cpp compares with the size of the Entries table.
inline constexpr int32_t LangStringCount = message_string_index::Count;

// The entry's name ("SWarning") and built-in text; empty for an index outside the table.
const char* LangStringName(int32_t Index);
// Returns the text compiled into the table, ignoring the translator. The pointer refers to a
// string literal, so it stays valid for the whole run. SystemErrorText falls back on it when
// Format raises EConvertError on the translated SErrOther, for example when a translation's format
// does not fit the number passed.
const char* LangStringBuiltIn(int32_t Index);

// The text of the current language.
std::string LangStr(TLangString Name);

// Answers an entry's text in the current language from its name and built-in
// text. The window layer installs one when it registers the strings; nullptr
// goes back to the built-in texts. Callable from any thread.
using TLangTranslator = std::string (*)(const char* Name, const char* BuiltIn);
// Stored with release order and read with acquire order by each LangStr call, so it takes effect
// from the next lookup on. Texts already converted to std::string stay as they are. With nullptr
// installed, LangStr returns the entry's built-in text.
void SetLangTranslator(TLangTranslator Translator);

// Why a file or folder could not be opened, created or written, from the
// system's error number, in the language in force: each number a file call
// gives has a reason of its own, any other is told as a system error with its
// number. Never the system's own (English) text. Every such message names its
// reason here.
std::string SystemErrorText(int Error);
// The error numbers that have a message string of their own, with it.
struct TSystemReason {
    // A system error number as the calls set it in errno. SystemErrorText scans the table in order
    // and uses the first match. Numbers Linux gives the same value, such as EWOULDBLOCK and
    // EAGAIN, appear only once.
    int Error;
    // The entry whose current text SystemErrorText returns for Error. A number with no entry gets
    // the SErrOther text instead, formatted with the number itself.
    TLangString Text;
};
// Start of the table of error numbers paired with their message strings. Together with
// SystemReasonsEnd it forms a half-open range that can be walked with a pointer loop, for example
// to check every reason against the string table.
const TSystemReason* SystemReasonsBegin();
// One past the last pair, so an empty range would have begin equal to end. Neither pointer is ever
// null, since the table has static storage in MessageStrings.cpp.
const TSystemReason* SystemReasonsEnd();

// A file dialog's filter of one format: "label (*.ext)|*.ext", the label in
// the language in force. Exts: the extensions without dots, ';' between them.
std::string FileTypeFilter(TLangString Label, std::string_view Exts);
// One filter for several formats, each named by its label.
std::string FileTypesFilter(std::initializer_list<TLangString> Labels, std::string_view Exts);

}  // namespace glimora
