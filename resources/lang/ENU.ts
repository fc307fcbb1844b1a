<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>LangStrings</name>
    <message>
        <source>播放</source>
        <comment>SPlayInfo</comment>
        <translation>Play</translation>
    </message>
    <message>
        <source>停止</source>
        <comment>SStopInfo</comment>
        <translation>Stop</translation>
    </message>
    <message>
        <source>暂停</source>
        <comment>SPauseInfo</comment>
        <translation>Pause</translation>
    </message>
    <message>
        <source>第%d 帧</source>
        <comment>SFrameInfo</comment>
        <translation>Frame %d</translation>
    </message>
    <message>
        <source>警告</source>
        <comment>SWarning</comment>
        <translation>Warning</translation>
    </message>
    <message>
        <source>错误</source>
        <comment>SError</comment>
        <translation>Error</translation>
    </message>
    <message>
        <source>未知错误</source>
        <comment>SUnknownError</comment>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>信息</source>
        <comment>SInfo</comment>
        <translation>Information</translation>
    </message>
    <message>
        <source>用户文件夹 %s 不属于当前用户或其他用户可写入, 不在其中启动保存帧的辅助程序</source>
        <comment>SUserFolderNotPrivate</comment>
        <translation>The user folder %s does not belong to the current user or others can write to it; the helper program that keeps the frames is not started there</translation>
    </message>
    <message>
        <source>没有控制器编号和端口号(1-P1)</source>
        <comment>SNotControlPort</comment>
        <translation>No controller and port number (1-P1)</translation>
    </message>
    <message>
        <source>控制器编号和端口号格式不正确,应为1-p1</source>
        <comment>SControlNameFormat</comment>
        <translation>The controller and port number is not well formed, it should be 1-p1</translation>
    </message>
    <message>
        <source>控制器端口数和接线图端不同</source>
        <comment>SNoEqualControlProtCount</comment>
        <translation>The number of controller ports differs from the wires of the drawing</translation>
    </message>
    <message>
        <source>端口点数大于512点</source>
        <comment>SComMaxCount</comment>
        <translation>A port holds more than 512 points</translation>
    </message>
    <message>
        <source>控制器总点数:%d点</source>
        <comment>SControlLEDCount</comment>
        <translation>Controller points in total: %d</translation>
    </message>
    <message>
        <source>单机的端口数要小于8</source>
        <comment>SSingleControlPortCount</comment>
        <translation>A stand-alone controller must have fewer than 8 ports</translation>
    </message>
    <message>
        <source>主控带的分控的端口数要小于8</source>
        <comment>SMasterControlPortCount</comment>
        <translation>The sub-controllers of a master must have fewer than 8 ports</translation>
    </message>
    <message>
        <source>起始帧大于结束帧,请重新选择</source>
        <comment>SStartEndError</comment>
        <translation>The start frame is after the end frame, please choose again</translation>
    </message>
    <message>
        <source>帧复制</source>
        <comment>SFrameCopy</comment>
        <translation>Copy frames</translation>
    </message>
    <message>
        <source>帧剪切</source>
        <comment>SFrameCut</comment>
        <translation>Cut frames</translation>
    </message>
    <message>
        <source>帧删除</source>
        <comment>SframeDel</comment>
        <translation>Delete frames</translation>
    </message>
    <message>
        <source>间隔帧数</source>
        <comment>SFrameDelCount</comment>
        <translation>Frames between</translation>
    </message>
    <message>
        <source>每帧重复次数</source>
        <comment>SFrameCopyCount</comment>
        <translation>Repeats of each frame</translation>
    </message>
    <message>
        <source>区域复制</source>
        <comment>SFrameCopyBlock</comment>
        <translation>Copy region</translation>
    </message>
    <message>
        <source>区域剪切</source>
        <comment>SFrameCutBlock</comment>
        <translation>Cut region</translation>
    </message>
    <message>
        <source>区域删除</source>
        <comment>SframeDelBlock</comment>
        <translation>Delete region</translation>
    </message>
    <message>
        <source>蒙板</source>
        <comment>SFrameMask</comment>
        <translation>Mask</translation>
    </message>
    <message>
        <source>起始帧</source>
        <comment>SStartFrame</comment>
        <translation>Start frame</translation>
    </message>
    <message>
        <source>结束帧</source>
        <comment>SEndFrame</comment>
        <translation>End frame</translation>
    </message>
    <message>
        <source>首帧</source>
        <comment>SFirstFrame</comment>
        <translation>First frame</translation>
    </message>
    <message>
        <source>末帧</source>
        <comment>SLastFrame</comment>
        <translation>Last frame</translation>
    </message>
    <message>
        <source>确定</source>
        <comment>SOK</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <comment>SCancel</comment>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>行:%d,列:%d</source>
        <comment>SRowCol</comment>
        <translation>Row:%d,Col:%d</translation>
    </message>
    <message>
        <source>行:%d 列:%d 点:%d</source>
        <comment>SWidthHeightDepth</comment>
        <translation>Rows:%d Cols:%d Points:%d</translation>
    </message>
    <message>
        <source>单线</source>
        <comment>SLineShunXuDanXian</comment>
        <translation>Single line</translation>
    </message>
    <message>
        <source>折返</source>
        <comment>SLineShunXuZheFan</comment>
        <translation>Snake</translation>
    </message>
    <message>
        <source>单点</source>
        <comment>SLineShunXuDanDian</comment>
        <translation>Single point</translation>
    </message>
    <message>
        <source>连续</source>
        <comment>SLineShunXuLianXu</comment>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>第%d端口-第%d点</source>
        <comment>SLineFengKong</comment>
        <translation>Port %d - point %d</translation>
    </message>
    <message>
        <source>第%s端口-第%d点</source>
        <comment>SLineFengKongEx</comment>
        <translation>Port %s - point %d</translation>
    </message>
    <message>
        <source>线路文件(*.%s)|*.%s</source>
        <comment>SLDFLineFilter</comment>
        <translation>Line files(*.%s)|*.%s</translation>
    </message>
    <message>
        <source>文件格式错误</source>
        <comment>SFileFormatError</comment>
        <translation>Wrong file format</translation>
    </message>
    <message>
        <source>宋体</source>
        <comment>SSongTi</comment>
        <translation>SimSun</translation>
    </message>
    <message>
        <source>芯片文件(*.%s)|*.%s</source>
        <comment>SChipBinFilter</comment>
        <translation>Chip files(*.%s)|*.%s</translation>
    </message>
    <message>
        <source>第%d个端口超过%d点</source>
        <comment>SFengKongCountError</comment>
        <translation>Port %d holds more than %d points</translation>
    </message>
    <message>
        <source>块复制的行数:%d,列数%d&#xd;块粘贴的行数:%d,列数:%d</source>
        <comment>SBlockCopyRowCols</comment>
        <translation>Block copy rows:%d, cols:%d&#xd;Block paste rows:%d, cols:%d</translation>
    </message>
    <message>
        <source>输入重复</source>
        <comment>SChongFuInput</comment>
        <translation>Duplicate input</translation>
    </message>
    <message>
        <source>主控%d[%s]</source>
        <comment>SMasterInfo</comment>
        <translation>Master%d[%s]</translation>
    </message>
    <message>
        <source>控制器%d[%s]</source>
        <comment>SControlInfo</comment>
        <translation>Controller%d[%s]</translation>
    </message>
    <message>
        <source>分控</source>
        <comment>SFenControl</comment>
        <translation>Sub-controller</translation>
    </message>
    <message>
        <source>分控%d[%s]</source>
        <comment>SFenControlInfo</comment>
        <translation>Sub-controller%d[%s]</translation>
    </message>
    <message>
        <source>第%d层</source>
        <comment>SLayerNoInfo</comment>
        <translation>Layer %d</translation>
    </message>
    <message>
        <source>选中点</source>
        <comment>SSelectedPoint</comment>
        <translation>Selected points</translation>
    </message>
    <message>
        <source>请选择芯片类型</source>
        <comment>SDontSelectChipType</comment>
        <translation>Please select the chip type</translation>
    </message>
    <message>
        <source>分控点数大于%d</source>
        <comment>SFKCountError</comment>
        <translation>The sub-controller holds more than %d points</translation>
    </message>
    <message>
        <source>光标在第%d行  </source>
        <comment>SCurSorInfo</comment>
        <translation>Cursor on line %d  </translation>
    </message>
    <message>
        <source>程序信息</source>
        <comment>SProgramInfo</comment>
        <translation>Program information</translation>
    </message>
    <message>
        <source>端口</source>
        <comment>SPortInfo</comment>
        <translation>Port</translation>
    </message>
    <message>
        <source>共%d个点</source>
        <comment>SPortLEDCount</comment>
        <translation> (%d points)</translation>
    </message>
    <message>
        <source>--------------空--------------</source>
        <comment>SEmptyStr</comment>
        <translation>-------------Empty-------------</translation>
    </message>
    <message>
        <source>不能打开的视频文件</source>
        <comment>SNotOpenAVI</comment>
        <translation>The video file cannot be opened</translation>
    </message>
    <message>
        <source>视频文件声明的内容远超其大小所能容纳的范围</source>
        <comment>SVideoStatesTooMuch</comment>
        <translation>The video file states far more than its size can hold</translation>
    </message>
    <message>
        <source>视频文件的轨道经过压缩，无法读取</source>
        <comment>SVideoTrackPacked</comment>
        <translation>The video file's tracks are compressed and cannot be read</translation>
    </message>
    <message>
        <source>视频文件“%s”打开时需要超过 %d MB 内存，已停止读取</source>
        <comment>SVideoNeedsMemory</comment>
        <translation>The video file "%s" needs more than %d MB to open; reading it was stopped</translation>
    </message>
    <message>
        <source>视频文件“%s”打开时 %d 秒没有进展，已停止读取</source>
        <comment>SVideoOpenTimeOut</comment>
        <translation>Opening the video file "%s" made no progress for %d s; reading it was stopped</translation>
    </message>
    <message>
        <source>读取视频文件“%s”的程序意外结束</source>
        <comment>SVideoReaderEnded</comment>
        <translation>The program reading the video file "%s" ended unexpectedly</translation>
    </message>
    <message>
        <source>正在打开视频文件“%s”…</source>
        <comment>SVideoOpening</comment>
        <translation>Opening the video file "%s"…</translation>
    </message>
    <message>
        <source>读取视频文件“%s”时需要超过 %d MB 内存，已停止读取</source>
        <comment>SVideoReadNeedsMemory</comment>
        <translation>Reading the video file "%s" needs more than %d MB; reading it was stopped</translation>
    </message>
    <message>
        <source>视频文件“%s”的一帧未能在 %d 秒内读出，已停止读取</source>
        <comment>SVideoFrameTimeOut</comment>
        <translation>A frame of the video file "%s" was not read within %d s; reading it was stopped</translation>
    </message>
    <message>
        <source>正在读取视频文件“%s”的画面…</source>
        <comment>SVideoReading</comment>
        <translation>Reading a picture of the video file "%s"…</translation>
    </message>
    <message>
        <source>视频文件包含超过 %d 条轨道，无法读取</source>
        <comment>SVideoTooManyTracks</comment>
        <translation>The video file holds more than %d tracks; it cannot be read</translation>
    </message>
    <message>
        <source>请选择视频文件</source>
        <comment>SSelectAVIFile</comment>
        <translation>Please choose a video file</translation>
    </message>
    <message>
        <source>加载调色盘</source>
        <comment>SLoadTiaoSepan</comment>
        <translation>Load palette</translation>
    </message>
    <message>
        <source>行列数不对</source>
        <comment>SRowColCountNot</comment>
        <translation>The row or column count is wrong</translation>
    </message>
    <message>
        <source>%s  行数:%d 列数:%d &#xd;</source>
        <comment>SRCInfo</comment>
        <translation>%s  Rows:%d Cols:%d &#xd;</translation>
    </message>
    <message>
        <source>文件格式已更新</source>
        <comment>SFileFormatUpdate</comment>
        <translation>File format updated</translation>
    </message>
    <message>
        <source>CAD文件信息</source>
        <comment>SCADFileInfo</comment>
        <translation>CAD file information</translation>
    </message>
    <message>
        <source>请先选择颜色</source>
        <comment>SChooseColorsFirst</comment>
        <translation>Please choose the colours first</translation>
    </message>
    <message>
        <source>开始</source>
        <comment>SStart</comment>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <comment>SEnd</comment>
        <translation>End</translation>
    </message>
    <message>
        <source>SD卡数据保存完成</source>
        <comment>SSDSaveOK</comment>
        <translation>SD card data saved</translation>
    </message>
    <message>
        <source>宽度</source>
        <comment>Swidth</comment>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <comment>SHeight</comment>
        <translation>Height</translation>
    </message>
    <message>
        <source>端口不能交换</source>
        <comment>SNoChangeCom</comment>
        <translation>The ports cannot be exchanged</translation>
    </message>
    <message>
        <source>端口点数大于1024</source>
        <comment>SPortMaxCount</comment>
        <translation>A port holds more than 1024 points</translation>
    </message>
    <message>
        <source>请选择白色调色板</source>
        <comment>SSelectWhiteTiaoSe</comment>
        <translation>Please choose a white palette</translation>
    </message>
    <message>
        <source>请选择黄色调色板</source>
        <comment>SSelectYellowTiaoSe</comment>
        <translation>Please choose a yellow palette</translation>
    </message>
    <message>
        <source>新建造型</source>
        <comment>SNewline</comment>
        <translation>New layout</translation>
    </message>
    <message>
        <source>模块放置</source>
        <comment>SLinePlace</comment>
        <translation>Module placement</translation>
    </message>
    <message>
        <source>继续设置IC类型</source>
        <comment>SGoOnSetupIC</comment>
        <translation>Please set the IC type of every controller</translation>
    </message>
    <message>
        <source>继续设置RGB顺序</source>
        <comment>SGoOnSetupRGB</comment>
        <translation>Please set the RGB order of every port</translation>
    </message>
    <message>
        <source>是否保存当前文件</source>
        <comment>SSaveCurrentFile</comment>
        <translation>Save the current file?</translation>
    </message>
    <message>
        <source>没有造型</source>
        <comment>SNotLine</comment>
        <translation>No layout</translation>
    </message>
    <message>
        <source>没有圆</source>
        <comment>SNoCircle</comment>
        <translation>No circles</translation>
    </message>
    <message>
        <source>没有连线</source>
        <comment>SNoLine</comment>
        <translation>No wires</translation>
    </message>
    <message>
        <source>放置点数%d大于端口内像素点数%d</source>
        <comment>SPlaceParste</comment>
        <translation>%d points to place are more than the %d pixels of the port</translation>
    </message>
    <message>
        <source>放置点数%d大于端口限制像素点数%d</source>
        <comment>SComXianZhi</comment>
        <translation>%d points to place are more than the port limit of %d pixels</translation>
    </message>
    <message>
        <source>端口点数大于512</source>
        <comment>SPortMaxCount512</comment>
        <translation>A port holds more than 512 points</translation>
    </message>
    <message>
        <source>此端口是隐藏状态不能交换</source>
        <comment>SComHideError</comment>
        <translation>This port is hidden and cannot be exchanged</translation>
    </message>
    <message>
        <source>没有此端口号</source>
        <comment>SComNoFind</comment>
        <translation>No such port number</translation>
    </message>
    <message>
        <source>选择IC类型</source>
        <comment>SSelectICType</comment>
        <translation>Select the IC type</translation>
    </message>
    <message>
        <source>场景</source>
        <comment>SScene</comment>
        <translation>Scene</translation>
    </message>
    <message>
        <source>是否确定修改?</source>
        <comment>SChangeFrameSize</comment>
        <translation>Apply the change?</translation>
    </message>
    <message>
        <source>帧数</source>
        <comment>SFrameCount</comment>
        <translation>Frames</translation>
    </message>
    <message>
        <source>内存不足</source>
        <comment>SOutOfMemory</comment>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>%d月%d日</source>
        <comment>STimeDay</comment>
        <translation>%d/%d</translation>
    </message>
    <message>
        <source>星期一</source>
        <comment>SWeek1</comment>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <comment>SWeek2</comment>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <comment>SWeek3</comment>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <comment>SWeek4</comment>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <comment>SWeek5</comment>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <comment>SWeek6</comment>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期日</source>
        <comment>SWeek7</comment>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>序号</source>
        <comment>SNO</comment>
        <translation>No.</translation>
    </message>
    <message>
        <source>指令类型</source>
        <comment>SCommandType</comment>
        <translation>Command</translation>
    </message>
    <message>
        <source>日期/星期</source>
        <comment>SDayWeek</comment>
        <translation>Date/Weekday</translation>
    </message>
    <message>
        <source>时间</source>
        <comment>STime</comment>
        <translation>Time</translation>
    </message>
    <message>
        <source>文件名字</source>
        <comment>SFileName</comment>
        <translation>File name</translation>
    </message>
    <message>
        <source>亮度</source>
        <comment>SBri</comment>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>时间指令</source>
        <comment>STimeCommand</comment>
        <translation>Time command</translation>
    </message>
    <message>
        <source>日期指令</source>
        <comment>SDayCommand</comment>
        <translation>Date command</translation>
    </message>
    <message>
        <source>星期指令</source>
        <comment>SWeekCommand</comment>
        <translation>Weekday command</translation>
    </message>
    <message>
        <source>默认</source>
        <comment>SDefault</comment>
        <translation>Default</translation>
    </message>
    <message>
        <source>无文件名</source>
        <comment>SNoFileName</comment>
        <translation>No file name</translation>
    </message>
    <message>
        <source>文件名长度大于 %d</source>
        <comment>SgtFileNameLength</comment>
        <translation>The file name is longer than %d</translation>
    </message>
    <message>
        <source>总点数是%d</source>
        <comment>SLEDCount</comment>
        <translation>Points in total: %d</translation>
    </message>
    <message>
        <source>无</source>
        <comment>SNone</comment>
        <translation>None</translation>
    </message>
    <message>
        <source>输入亮度值</source>
        <comment>SInputBri</comment>
        <translation>Enter the brightness</translation>
    </message>
    <message>
        <source>输入帧数</source>
        <comment>SInputFrameCount</comment>
        <translation>Enter the frame count</translation>
    </message>
    <message>
        <source>截屏需要X11桌面会话,Wayland下无法读取屏幕</source>
        <comment>SScreenCaptureX11</comment>
        <translation>Screen capture needs an X11 desktop session; under Wayland the screen cannot be read</translation>
    </message>
    <message>
        <source>“%s”不是Flash影片</source>
        <comment>SSwfNotMovie</comment>
        <translation>&quot;%s&quot; is not a Flash movie</translation>
    </message>
    <message>
        <source>Flash影片“%s”已损坏</source>
        <comment>SSwfDamaged</comment>
        <translation>The Flash movie &quot;%s&quot; is damaged</translation>
    </message>
    <message>
        <source>Flash影片“%s”的文件头声明%d字节，文件只容纳%d字节</source>
        <comment>SSwfShorterThanStated</comment>
        <translation>The head of the Flash movie &quot;%s&quot; states %d bytes; the file holds only %d</translation>
    </message>
    <message>
        <source>Flash影片“%s”超过%d MiB，不予导入</source>
        <comment>SSwfTooLarge</comment>
        <translation>The Flash movie &quot;%s&quot; is larger than %d MiB and is not imported</translation>
    </message>
    <message>
        <source>Flash影片“%s”的文件头声明%d帧，影片只含%d帧</source>
        <comment>SSwfFramesNotHeld</comment>
        <translation>The head of the Flash movie &quot;%s&quot; states %d frames; the movie holds only %d</translation>
    </message>
    <message>
        <source>Flash播放器需要chromium，但它没有安装</source>
        <comment>SFlashNoBrowser</comment>
        <translation>The Flash player needs chromium, which is not installed</translation>
    </message>
    <message>
        <source>程序旁没有安装Flash模拟器(缺少%s)</source>
        <comment>SFlashNoEmulator</comment>
        <translation>The Flash emulator is not installed beside the program (%s is missing)</translation>
    </message>
    <message>
        <source>Flash播放器无法启动</source>
        <comment>SFlashNotStarted</comment>
        <translation>The Flash player could not start</translation>
    </message>
    <message>
        <source>Flash播放器没有及时应答</source>
        <comment>SFlashNoAnswer</comment>
        <translation>The Flash player did not answer in time</translation>
    </message>
    <message>
        <source>Flash播放器已意外结束</source>
        <comment>SFlashEnded</comment>
        <translation>The Flash player has ended unexpectedly</translation>
    </message>
    <message>
        <source>Flash播放器出错</source>
        <comment>SFlashFailed</comment>
        <translation>The Flash player failed</translation>
    </message>
    <message>
        <source>Flash播放器无法加载这个影片</source>
        <comment>SFlashMovieNotLoaded</comment>
        <translation>The Flash player could not load the movie</translation>
    </message>
    <message>
        <source>Flash播放器无法转到第%d帧</source>
        <comment>SFlashNoFrame</comment>
        <translation>The Flash player could not go to frame %d</translation>
    </message>
    <message>
        <source>无法读取二进制DXF文件，请把图纸另存为ASCII DXF</source>
        <comment>SDxfBinary</comment>
        <translation>Binary DXF files cannot be read; save the drawing as ASCII DXF</translation>
    </message>
    <message>
        <source>DXF第%d行含有零字节，文件的其余部分被忽略</source>
        <comment>SDxfZeroByte</comment>
        <translation>DXF line %d holds a zero byte; the rest of the file is ignored</translation>
    </message>
    <message>
        <source>DXF第%d行：“%s”不是组码</source>
        <comment>SDxfNotGroupCode</comment>
        <translation>DXF line %d: '%s' is not a group code</translation>
    </message>
    <message>
        <source>图纸没有ENTITIES段</source>
        <comment>SDxfNoEntities</comment>
        <translation>The drawing has no ENTITIES section</translation>
    </message>
    <message>
        <source>ENTITIES段在DXF第%d行结束而没有ENDSEC，文件被截断或已损坏</source>
        <comment>SDxfNoEndSec</comment>
        <translation>The ENTITIES section ends at DXF line %d without ENDSEC; the file is truncated or damaged</translation>
    </message>
    <message>
        <source>ENTITIES段是空的</source>
        <comment>SDxfEntitiesEmpty</comment>
        <translation>The ENTITIES section is empty</translation>
    </message>
    <message>
        <source>图纸不以EOF结尾，可能被截断</source>
        <comment>SDxfNoEof</comment>
        <translation>The drawing does not end with EOF; it may be truncated</translation>
    </message>
    <message>
        <source>DXF第%d行：“%s”不是数字(组码%d)</source>
        <comment>SDxfNotNumber</comment>
        <translation>DXF line %d: '%s' is not a number (group %d)</translation>
    </message>
    <message>
        <source>DXF第%d行：%s超出范围(组码%d)</source>
        <comment>SDxfOutOfRange</comment>
        <translation>DXF line %d: %s is out of range (group %d)</translation>
    </message>
    <message>
        <source>DXF第%d行：“%s”不是整数(组码%d)</source>
        <comment>SDxfNotInteger</comment>
        <translation>DXF line %d: '%s' is not an integer (group %d)</translation>
    </message>
    <message>
        <source>DXF第%d行：半径%s超出范围</source>
        <comment>SDxfRadiusRange</comment>
        <translation>DXF line %d: the radius %s is out of range</translation>
    </message>
    <message>
        <source>DXF第%d行：椭圆的轴超出范围</source>
        <comment>SDxfAxisRange</comment>
        <translation>DXF line %d: the ellipse axis is out of range</translation>
    </message>
    <message>
        <source>%s图元%d没有起点，已略去</source>
        <comment>SDxfNoStartPoint</comment>
        <translation>%s entity %d has no start point; it is left out</translation>
    </message>
    <message>
        <source>%s图元%d没有圆心，已略去</source>
        <comment>SDxfNoCentre</comment>
        <translation>%s entity %d has no centre; it is left out</translation>
    </message>
    <message>
        <source>%s图元%d没有插入点，已略去</source>
        <comment>SDxfNoInsertionPoint</comment>
        <translation>%s entity %d has no insertion point; it is left out</translation>
    </message>
    <message>
        <source>%s图元%d没有位置，已略去</source>
        <comment>SDxfNoLocation</comment>
        <translation>%s entity %d has no location; it is left out</translation>
    </message>
    <message>
        <source>LWPOLYLINE图元%d声明有%d个顶点，实际有%d个</source>
        <comment>SDxfLwVertices</comment>
        <translation>LWPOLYLINE entity %d announces %d vertices but holds %d</translation>
    </message>
    <message>
        <source>SPLINE图元%d声明有%d个控制点，实际有%d个</source>
        <comment>SDxfSplinePoints</comment>
        <translation>SPLINE entity %d announces %d control points but holds %d</translation>
    </message>
    <message>
        <source>水平比例不是数字</source>
        <comment>SDxfScaleNotNumber</comment>
        <translation>The horizontal scale is not a number</translation>
    </message>
    <message>
        <source>水平比例%g会压扁或镜像图纸</source>
        <comment>SDxfScaleFlattens</comment>
        <translation>The horizontal scale %g flattens or mirrors the drawing</translation>
    </message>
    <message>
        <source>图纸太大，无法放置：它跨越%.6g x %.6g个图纸单位</source>
        <comment>SDxfTooLarge</comment>
        <translation>The drawing is too large to place: it spans %.6g x %.6g drawing units</translation>
    </message>
    <message>
        <source>CIRCLE图元%d的半径为负数%g，按其大小使用</source>
        <comment>SDxfNegativeRadius</comment>
        <translation>CIRCLE entity %d has the negative radius %g; its size is used</translation>
    </message>
    <message>
        <source>灯点没有半径，相近的重复灯点被保留</source>
        <comment>SDxfNoLampRadius</comment>
        <translation>The lamps have no radius; near-duplicate lamps are kept</translation>
    </message>
    <message>
        <source>灯点半径未知，只有端点完全重合的连线段才被连接</source>
        <comment>SDxfJoinExactly</comment>
        <translation>No lamp radius is known, so wire segments are joined only where their ends coincide exactly</translation>
    </message>
    <message>
        <source>无法估计灯点的间距(灯点半径%g)</source>
        <comment>SDxfNoSpacing</comment>
        <translation>The spacing of the lamps could not be estimated (lamp radius %g)</translation>
    </message>
    <message>
        <source>灯点无法放在%g x %g的单元格上</source>
        <comment>SDxfNoCells</comment>
        <translation>Lamps cannot be placed on a grid of cells %g x %g</translation>
    </message>
    <message>
        <source>没有灯点间距，连线上没有分配灯点</source>
        <comment>SDxfNoWireLamps</comment>
        <translation>Without a lamp spacing no lamps were assigned to the wires</translation>
    </message>
    <message>
        <source>主控编号%s(标签“%s”)大于255</source>
        <comment>SDxfMasterAbove255</comment>
        <translation>The master number %s of the label '%s' is above 255</translation>
    </message>
    <message>
        <source>控制器编号%s(标签“%s”)大于255</source>
        <comment>SDxfControllerAbove255</comment>
        <translation>The controller number %s of the label '%s' is above 255</translation>
    </message>
    <message>
        <source>端口编号%s(标签“%s”)大于255</source>
        <comment>SDxfPortAbove255</comment>
        <translation>The port number %s of the label '%s' is above 255</translation>
    </message>
    <message>
        <source>网格大小%d x %d超出1..%d</source>
        <comment>SGridSizeRange</comment>
        <translation>Grid size %d x %d outside 1..%d</translation>
    </message>
    <message>
        <source>每端口灯点数%d超出1..%d</source>
        <comment>SGridPortRange</comment>
        <translation>Lamps per port %d outside 1..%d</translation>
    </message>
    <message>
        <source>无法创建文件“%s”。%s</source>
        <comment>SCannotCreateFile</comment>
        <translation>Cannot create file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>无法写入文件“%s”。%s</source>
        <comment>SCannotWriteFile</comment>
        <translation>Cannot write file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>无法创建文件夹“%s”。%s</source>
        <comment>SCannotCreateFolder</comment>
        <translation>Cannot create folder &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>无法创建文件“%s”：已有同名的文件夹</source>
        <comment>SFolderInTheWay</comment>
        <translation>Cannot create file &quot;%s&quot;: a folder of that name is in the way</translation>
    </message>
    <message>
        <source>无法创建文件夹“%s”：已有同名的文件</source>
        <comment>SFileInTheWay</comment>
        <translation>Cannot create folder &quot;%s&quot;: a file of that name is in the way</translation>
    </message>
    <message>
        <source>无法创建文件夹“%s”：已有同名的链接</source>
        <comment>SLinkInTheWay</comment>
        <translation>Cannot create folder &quot;%s&quot;: a link of that name is in the way</translation>
    </message>
    <message>
        <source>无法写入文件夹“%s”。%s</source>
        <comment>SCannotWriteFolder</comment>
        <translation>Cannot write to folder &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>无法删除文件“%s”。%s</source>
        <comment>SCannotRemoveFile</comment>
        <translation>Cannot remove file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>“%s”在输出期间有了改动，这次的输出没有写入任何文件</source>
        <comment>SFileChangedMeanwhile</comment>
        <translation>&quot;%s&quot; changed while the output was written; this output wrote nothing</translation>
    </message>
    <message>
        <source>“%s”中有1个先前输出的文件，这次的输出不会替换它，留下会使卡上混有两个节目。是否删除它?</source>
        <comment>SEarlierCardFile</comment>
        <translation>&quot;%s&quot; holds a file of an earlier output that this output does not replace; left there, the card would mix two shows. Delete it?</translation>
    </message>
    <message>
        <source>“%s”中有%d个先前输出的文件，这次的输出不会替换它们，留下会使卡上混有两个节目。是否删除它们?</source>
        <comment>SEarlierCardFiles</comment>
        <translation>&quot;%s&quot; holds %d files of an earlier output that this output does not replace; left there, the card would mix two shows. Delete them?</translation>
    </message>
    <message>
        <source>节目没有可写入的帧</source>
        <comment>SNoFramesToWrite</comment>
        <translation>The show has no frames to write</translation>
    </message>
    <message>
        <source>这个布局的一帧太大，无法读回</source>
        <comment>SReadBackTooLarge</comment>
        <translation>A frame of this layout is too large to read back</translation>
    </message>
    <message>
        <source>%d x %d个单元格的帧大于任何布局</source>
        <comment>SReadBackGrid</comment>
        <translation>A frame of %d x %d cells is larger than any layout</translation>
    </message>
    <message>
        <source>已从“%s”读回数据，替换了当前场景的帧</source>
        <comment>SSceneReadBack</comment>
        <translation>The data of &quot;%s&quot; was read back into the current scene in place of its frames</translation>
    </message>
    <message>
        <source>程序无法存放%d字节的帧数据：%s</source>
        <comment>SBlockStoreRefused</comment>
        <translation>The program could not keep %d bytes of frame data: %s</translation>
    </message>
    <message>
        <source>无法打开文件“%s”。%s</source>
        <comment>SCannotOpenFile</comment>
        <translation>Cannot open file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>%d x %d 的灯点网格超出任何造型的大小</source>
        <comment>SLampGridTooLarge</comment>
        <translation>A lamp grid of %d x %d cells is larger than any layout</translation>
    </message>
    <message>
        <source>用户文件夹 %s 不属于当前用户或其他用户可写入, 本次运行的设置和备份不会保留</source>
        <comment>SUserFolderNotKept</comment>
        <translation>The user folder %s does not belong to the current user or others can write to it; the settings and backups of this run are not kept</translation>
    </message>
    <message>
        <source>没有访问权限</source>
        <comment>SErrAccess</comment>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许此操作</source>
        <comment>SErrNotPermitted</comment>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <comment>SErrNoEntry</comment>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <comment>SErrNoSpace</comment>
        <translation>No space left on the disk</translation>
    </message>
    <message>
        <source>超出了磁盘配额</source>
        <comment>SErrQuota</comment>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <comment>SErrReadOnly</comment>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <comment>SErrIsFolder</comment>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <comment>SErrNameTooLong</comment>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>已有同名的文件或文件夹</source>
        <comment>SErrExists</comment>
        <translation>A file or folder of that name already exists</translation>
    </message>
    <message>
        <source>路径中有一部分不是文件夹</source>
        <comment>SErrNotFolder</comment>
        <translation>A part of the path is not a folder</translation>
    </message>
    <message>
        <source>路径中的符号链接太多，或在不允许链接的地方遇到了链接</source>
        <comment>SErrLinkLoop</comment>
        <translation>The path holds too many symbolic links, or a link where none is allowed</translation>
    </message>
    <message>
        <source>读写磁盘或设备时出错</source>
        <comment>SErrIo</comment>
        <translation>Input/output error on the disk or device</translation>
    </message>
    <message>
        <source>文件或设备正忙</source>
        <comment>SErrBusy</comment>
        <translation>The file or device is busy</translation>
    </message>
    <message>
        <source>这个文件是正在运行的程序</source>
        <comment>SErrProgramRunning</comment>
        <translation>The file is a program that is running</translation>
    </message>
    <message>
        <source>程序打开的文件太多</source>
        <comment>SErrProcessFiles</comment>
        <translation>The program has too many files open</translation>
    </message>
    <message>
        <source>系统打开的文件太多</source>
        <comment>SErrSystemFiles</comment>
        <translation>The system has too many files open</translation>
    </message>
    <message>
        <source>文件超出了系统允许的大小</source>
        <comment>SErrFileTooLarge</comment>
        <translation>The file is larger than the system allows</translation>
    </message>
    <message>
        <source>文件或数值太大，无法在这里处理</source>
        <comment>SErrOverflow</comment>
        <translation>The file or a value is too large to be handled here</translation>
    </message>
    <message>
        <source>不能在不同的文件系统之间移动</source>
        <comment>SErrCrossDevice</comment>
        <translation>Cannot move between different file systems</translation>
    </message>
    <message>
        <source>文件夹不是空的</source>
        <comment>SErrNotEmpty</comment>
        <translation>The folder is not empty</translation>
    </message>
    <message>
        <source>链接或子文件夹太多</source>
        <comment>SErrTooManyLinks</comment>
        <translation>Too many links or subfolders</translation>
    </message>
    <message>
        <source>资源暂时不可用，请稍后再试</source>
        <comment>SErrTryAgain</comment>
        <translation>The resource is not available at the moment; try again later</translation>
    </message>
    <message>
        <source>操作被中断</source>
        <comment>SErrInterrupted</comment>
        <translation>The operation was interrupted</translation>
    </message>
    <message>
        <source>操作或其参数无效</source>
        <comment>SErrInvalid</comment>
        <translation>The operation or one of its arguments is not valid</translation>
    </message>
    <message>
        <source>文件句柄无效</source>
        <comment>SErrBadHandle</comment>
        <translation>The file handle is not valid</translation>
    </message>
    <message>
        <source>程序传递了无效的地址</source>
        <comment>SErrBadAddress</comment>
        <translation>The program passed an invalid address</translation>
    </message>
    <message>
        <source>没有这样的设备</source>
        <comment>SErrNoDevice</comment>
        <translation>No such device</translation>
    </message>
    <message>
        <source>文件系统不支持此操作</source>
        <comment>SErrNotSupported</comment>
        <translation>The file system does not support this operation</translation>
    </message>
    <message>
        <source>无法在这个文件中定位（它是管道或套接字）</source>
        <comment>SErrNotSeekable</comment>
        <translation>The position cannot be moved in this file (it is a pipe or a socket)</translation>
    </message>
    <message>
        <source>管道的另一端已关闭</source>
        <comment>SErrBrokenPipe</comment>
        <translation>The other end of the pipe was closed</translation>
    </message>
    <message>
        <source>网络文件句柄已失效</source>
        <comment>SErrStale</comment>
        <translation>The network file handle is no longer valid</translation>
    </message>
    <message>
        <source>没有可用的文件锁</source>
        <comment>SErrNoLocks</comment>
        <translation>No file lock is available</translation>
    </message>
    <message>
        <source>加锁会造成死锁</source>
        <comment>SErrDeadlock</comment>
        <translation>Taking the lock would deadlock</translation>
    </message>
    <message>
        <source>操作超时</source>
        <comment>SErrTimedOut</comment>
        <translation>The operation timed out</translation>
    </message>
    <message>
        <source>文件系统的连接已断开</source>
        <comment>SErrNotConnected</comment>
        <translation>The file system's connection is gone</translation>
    </message>
    <message>
        <source>驱动器中没有介质</source>
        <comment>SErrNoMedium</comment>
        <translation>There is no medium in the drive</translation>
    </message>
    <message>
        <source>文件系统需要修复</source>
        <comment>SErrNeedsRepair</comment>
        <translation>The file system needs repair</translation>
    </message>
    <message>
        <source>磁盘上的数据已损坏</source>
        <comment>SErrDataDamaged</comment>
        <translation>The data on the disk is damaged</translation>
    </message>
    <message>
        <source>这不是可以运行的程序</source>
        <comment>SErrNotProgram</comment>
        <translation>This is not a program that can run</translation>
    </message>
    <message>
        <source>参数列表太长</source>
        <comment>SErrArgsTooLong</comment>
        <translation>The argument list is too long</translation>
    </message>
    <message>
        <source>系统不提供这个功能</source>
        <comment>SErrNoFunction</comment>
        <translation>The system does not offer this function</translation>
    </message>
    <message>
        <source>名称中有文件系统不接受的字符</source>
        <comment>SErrBadName</comment>
        <translation>The name holds characters the file system does not accept</translation>
    </message>
    <message>
        <source>加密文件夹的密钥不可用</source>
        <comment>SErrNoKey</comment>
        <translation>The key of the encrypted folder is not available</translation>
    </message>
    <message>
        <source>系统错误（编号%d）</source>
        <comment>SErrOther</comment>
        <translation>System error (number %d)</translation>
    </message>
    <message>
        <source>无法读取文件“%s”。%s</source>
        <comment>SCannotReadFile</comment>
        <translation>Cannot read file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>VID文件</source>
        <comment>SVidFiles</comment>
        <translation>VID files</translation>
    </message>
    <message>
        <source>TOL文件</source>
        <comment>STolFiles</comment>
        <translation>TOL files</translation>
    </message>
    <message>
        <source>QDF文件</source>
        <comment>SQdfFiles</comment>
        <translation>QDF files</translation>
    </message>
    <message>
        <source>BMP图片</source>
        <comment>SBmpFiles</comment>
        <translation>BMP pictures</translation>
    </message>
    <message>
        <source>程序文件</source>
        <comment>SExeFiles</comment>
        <translation>Programs</translation>
    </message>
    <message>
        <source>SD文件</source>
        <comment>SSdFiles</comment>
        <translation>SD files</translation>
    </message>
    <message>
        <source>DXF文件</source>
        <comment>SDxfFiles</comment>
        <translation>DXF files</translation>
    </message>
    <message>
        <source>CFG文件</source>
        <comment>SCfgFiles</comment>
        <translation>CFG files</translation>
    </message>
    <message>
        <source>SCU文件</source>
        <comment>SScuFiles</comment>
        <translation>SCU files</translation>
    </message>
    <message>
        <source>AVI视频</source>
        <comment>SAviFiles</comment>
        <translation>AVI videos</translation>
    </message>
    <message>
        <source>AVI视频(H264)</source>
        <comment>SAviH264Files</comment>
        <translation>AVI videos (H264)</translation>
    </message>
    <message>
        <source>文件夹</source>
        <comment>SFolderKind</comment>
        <translation>Folder</translation>
    </message>
    <message>
        <source>%s文件</source>
        <comment>SFileKind</comment>
        <translation>%s file</translation>
    </message>
    <message>
        <source>无法打开存放帧的文件“%s”。%s</source>
        <comment>SBlockTableCannotOpen</comment>
        <translation>Cannot open the frame file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>存放帧的文件“%s”正被使用。%s</source>
        <comment>SBlockTableInUse</comment>
        <translation>The frame file &quot;%s&quot; is in use. %s</translation>
    </message>
    <message>
        <source>无法创建存放帧的文件“%s”。%s</source>
        <comment>SBlockTableCannotCreate</comment>
        <translation>Cannot create the frame file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>存放帧的文件“%s”已损坏</source>
        <comment>SBlockTableDamaged</comment>
        <translation>The frame file &quot;%s&quot; is damaged</translation>
    </message>
    <message>
        <source>程序存放帧的文件不能再存放更多的帧</source>
        <comment>SBlockFileFull</comment>
        <translation>The program's file for frames takes no more frames</translation>
    </message>
    <message>
        <source>无法写入存放帧的文件“%s”。%s</source>
        <comment>SBlockTableCannotWrite</comment>
        <translation>Cannot write the frame file &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>无法读取图片“%s”。%s</source>
        <comment>SCannotReadPicture</comment>
        <translation>Cannot read the picture &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：图片格式不受支持或图片已损坏</source>
        <comment>SPictureNotReadable</comment>
        <translation>Cannot read the picture &quot;%s&quot;: its format is not supported or it is damaged</translation>
    </message>
    <message>
        <source>这些图片无法读取，已跳过：</source>
        <comment>SPicturesSkipped</comment>
        <translation>These pictures could not be read and were skipped:</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：文件内容不是扩展名所示的图片格式</source>
        <comment>SPngNotPng</comment>
        <translation>Cannot read the picture &quot;%s&quot;: the data is not a PNG image</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：图片数据不完整，文件可能被截断</source>
        <comment>SPngCutShort</comment>
        <translation>Cannot read the picture &quot;%s&quot;: the PNG data ends before the picture does; the file may have been cut short</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：图片数据已损坏</source>
        <comment>SPngDamaged</comment>
        <translation>Cannot read the picture &quot;%s&quot;: the PNG data is damaged</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：图片太大</source>
        <comment>SPngTooLarge</comment>
        <translation>Cannot read the picture &quot;%s&quot;: the picture is too large</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：图片头所述的尺寸超出了文件中的数据</source>
        <comment>SPngLargerThanData</comment>
        <translation>Cannot read the picture &quot;%s&quot;: its header states a picture larger than its data</translation>
    </message>
    <message>
        <source>无法读取图片“%s”：不支持这种像素格式</source>
        <comment>SPngPixelFormat</comment>
        <translation>Cannot read the picture &quot;%s&quot;: its PNG pixel format is not supported</translation>
    </message>
    <message>
        <source>无法读取芯片表“%s”。%s</source>
        <comment>SChipTableUnreadable</comment>
        <translation>Cannot read the chip table &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>芯片表“%s”第%d行：“%s”不是有效的芯片代码</source>
        <comment>SChipCodeInvalid</comment>
        <translation>Chip table &quot;%s&quot;, line %d: &apos;%s&apos; is not a valid chip code</translation>
    </message>
    <message>
        <source>是否覆盖 %s?</source>
        <comment>SOverwriteFile</comment>
        <translation>Overwrite %s?</translation>
    </message>
    <message>
        <source>压缩包解压出的数据远超其大小所允许的范围</source>
        <comment>SArchiveUnpacksTooMuch</comment>
        <translation>The archive unpacks to far more than its size allows</translation>
    </message>
    <message>
        <source>文件已损坏</source>
        <comment>SFileDamaged</comment>
        <translation>The file is damaged</translation>
    </message>
    <message>
        <source>文件已损坏或是另一种文件</source>
        <comment>SFileDamagedOrOther</comment>
        <translation>The file is damaged or of another kind</translation>
    </message>
    <message>
        <source>花样文件只有%d帧，少于它记录的%d帧</source>
        <comment>SQdfFramesShort</comment>
        <translation>The pattern file holds %d of the %d frames it counts</translation>
    </message>
    <message>
        <source>花样文件第%d帧的数据已损坏</source>
        <comment>SQdfFramesDamaged</comment>
        <translation>The data of frame %d of the pattern file is damaged</translation>
    </message>
    <message>
        <source>压缩包已损坏或不是RAR压缩包</source>
        <comment>SArchiveUnreadable</comment>
        <translation>The archive is damaged or is not a RAR archive</translation>
    </message>
    <message>
        <source>没有这种视频编码器</source>
        <comment>SVideoNoEncoder</comment>
        <translation>No such video encoder is installed</translation>
    </message>
    <message>
        <source>无法创建视频编码器</source>
        <comment>SVideoEncoderFailed</comment>
        <translation>Cannot make the video encoder</translation>
    </message>
    <message>
        <source>无法编码视频帧</source>
        <comment>SVideoFrameFailed</comment>
        <translation>Cannot encode the video frame</translation>
    </message>
    <message>
        <source>保存帧的辅助程序已结束，它保存的帧已丢失</source>
        <comment>SMemholdRestarted</comment>
        <translation>The helper program that kept the frames ended, and the frames it kept are lost</translation>
    </message>
    <message>
        <source>保存帧的辅助程序已存有4 GiB的帧，不能再存放更多</source>
        <comment>SMemholdFull</comment>
        <translation>The helper program that keeps the frames holds 4 GiB of them and takes no more</translation>
    </message>
    <message>
        <source>一帧太大，保存帧的辅助程序无法存放</source>
        <comment>SMemholdBlockTooLarge</comment>
        <translation>A frame is too large for the helper program that keeps the frames</translation>
    </message>
    <message>
        <source>无法启动保存帧的辅助程序</source>
        <comment>SMemholdNotStarted</comment>
        <translation>The helper program that keeps the frames could not be started</translation>
    </message>
    <message>
        <source>共享内存没有空间存放帧</source>
        <comment>SMemholdNoRoom</comment>
        <translation>The shared memory has no room for the frames</translation>
    </message>
    <message>
        <source>保存帧的辅助程序没有存下这一帧</source>
        <comment>SMemholdNotStored</comment>
        <translation>The helper program that keeps the frames did not store the frame</translation>
    </message>
    <message>
        <source>没有空闲的通道连接保存帧的辅助程序</source>
        <comment>SMemholdNoChannel</comment>
        <translation>No free channel to the helper program that keeps the frames</translation>
    </message>
    <message>
        <source>读取文件时保存帧的辅助程序一再意外结束，读入的帧随之丢失，节目没有打开。文件没有改变，可以再打开一次。</source>
        <comment>SFramesLostInRead</comment>
        <translation>The helper program that keeps the frames ended again and again while the file was read, and the frames read were lost with it: the show was not opened. The file is as it was; try to open it again.</translation>
    </message>
    <message>
        <source>读取期间文件被改写了，节目没有打开。文件写完以后可以再打开一次。</source>
        <comment>SFileChangedInRead</comment>
        <translation>The file was changed while it was read: the show was not opened. Open it again once it is written.</translation>
    </message>
    <message>
        <source>打开这个节目约需%d MB内存，而本程序现在只能再用%d MB：节目没有打开，当前的节目保持原样</source>
        <comment>SShowNeedsMoreMemory</comment>
        <translation>Opening the show takes about %d MB of memory, but the program can use only %d MB more now: the show was not opened, and the one open stays as it was</translation>
    </message>
    <message>
        <source>正在打开节目“%s”…</source>
        <comment>SShowOpening</comment>
        <translation>Opening the show &quot;%s&quot;…</translation>
    </message>
    <message>
        <source>打开已停止：当前的节目保持原样</source>
        <comment>SShowOpenStopped</comment>
        <translation>The open was stopped: the show open stays as it was</translation>
    </message>
    <message>
        <source>正在把节目“%s”放入窗口…</source>
        <comment>SShowPlacing</comment>
        <translation>Putting the show &quot;%s&quot; in the window…</translation>
    </message>
    <message>
        <source>无法启动“%s”。%s</source>
        <comment>SCannotStartProgram</comment>
        <translation>Cannot start &quot;%s&quot;. %s</translation>
    </message>
    <message>
        <source>“%s”刚启动就结束了</source>
        <comment>SProgramEndedAtStart</comment>
        <translation>&quot;%s&quot; ended as it started</translation>
    </message>
    <message>
        <source>系统的共享内存没有空间用来传递帧。%s</source>
        <comment>SMapNoRoom</comment>
        <translation>The system's shared memory has no room left to pass frames. %s</translation>
    </message>
    <message>
        <source>程序存放帧的内存已满</source>
        <comment>SMemoryStoreFull</comment>
        <translation>The program's memory for frames is full</translation>
    </message>
    <message>
        <source>程序没有存放帧的文件</source>
        <comment>SBlockStoreNoFile</comment>
        <translation>The program has no file to keep frames in</translation>
    </message>
    <message>
        <source>无法用文件“%s”存放帧：程序已在用它存放帧</source>
        <comment>SBlockFileInUse</comment>
        <translation>The file &quot;%s&quot; cannot be used to keep frames: the program already keeps frames in it</translation>
    </message>
    <message>
        <source>存放帧的文件“%s”只能读取，不能再存入帧</source>
        <comment>SBlockFileReadOnly</comment>
        <translation>The file &quot;%s&quot; that keeps frames can only be read: no more frames can be put in it</translation>
    </message>
    <message>
        <source>存放帧的文件已满：它最多容纳2 GiB的帧</source>
        <comment>SBlockFileTooLarge</comment>
        <translation>The file that keeps frames is full: it holds at most 2 GiB of frames</translation>
    </message>
    <message>
        <source>一帧已存储的数据（%d字节）已丢失，无法读取</source>
        <comment>SBlockLost</comment>
        <translation>The stored data of a frame (%d bytes) was lost and cannot be read</translation>
    </message>
    <message>
        <source>程序内存中%d帧的数据已丢失，这些帧无法读取（各图层丢失的帧数：%s；第一帧在图层%d、场景%d、第%d帧）</source>
        <comment>SFramesLost</comment>
        <translation>The data of %d frames was lost from the program's memory, and the frames cannot be read (frames lost per layer: %s; the first in layer %d, scene %d, frame %d)</translation>
    </message>
    <message>
        <source>%s。是否用黑帧替换这些帧？选“否”则它们保持丢失，保存、备份和输出都不会写入它们。</source>
        <comment>SReplaceLostFrames</comment>
        <translation>%s. Replace these frames with black frames? With No they stay lost, and no save, backup or output writes them.</translation>
    </message>
    <message>
        <source>%d帧的更改已从程序内存中丢失，且没有任何文件保存这些更改：这些帧已按文件“%s”中的内容读回（第一帧在图层%d、场景%d、第%d帧）</source>
        <comment>SFramesChangesLost</comment>
        <translation>The changes of %d frames were lost from the program's memory, and no file holds them: the frames were read back as the file &quot;%s&quot; holds them (the first in layer %d, scene %d, frame %d)</translation>
    </message>
    <message>
        <source>文件“%s”在读取之后被其他程序改动过：其中%d帧已不是原来的内容，没有从它读回</source>
        <comment>SFramesFileChanged</comment>
        <translation>The file &quot;%s&quot; was changed by another program after it was read: %d frames in it are no longer as they were and were not read back from it</translation>
    </message>
    <message>
        <source>%d个撤销步骤的帧已从程序内存中丢失，且没有文件保存它们：这些步骤已删除，不能再撤销或重做</source>
        <comment>SUndoStepsDropped</comment>
        <translation>The frames of %d undo steps were lost from the program's memory, and no file holds them: these steps were dropped and can no longer be undone or redone</translation>
    </message>
    <message>
        <source>程序内存中一帧的数据已丢失，这一帧无法读取（图层%d、场景%d、第%d帧）</source>
        <comment>SFramesLostOne</comment>
        <translation>The data of one frame was lost from the program's memory, and the frame cannot be read (layer %d, scene %d, frame %d)</translation>
    </message>
    <message>
        <source>%s。是否用黑帧替换这一帧？选“否”则它保持丢失，保存、备份和输出都不会写入它。</source>
        <comment>SReplaceLostFrame</comment>
        <translation>%s. Replace this frame with a black frame? With No it stays lost, and no save, backup or output writes it.</translation>
    </message>
    <message>
        <source>一帧的更改已从程序内存中丢失，且没有任何文件保存这些更改：这一帧已按文件“%s”中的内容读回（图层%d、场景%d、第%d帧）</source>
        <comment>SFramesChangesLostOne</comment>
        <translation>The changes of one frame were lost from the program's memory, and no file holds them: the frame was read back as the file &quot;%s&quot; holds it (layer %d, scene %d, frame %d)</translation>
    </message>
    <message>
        <source>文件“%s”在读取之后被其他程序改动过：其中一帧已不是原来的内容，没有从它读回</source>
        <comment>SFramesFileChangedOne</comment>
        <translation>The file &quot;%s&quot; was changed by another program after it was read: a frame in it is no longer as it was and was not read back from it</translation>
    </message>
    <message>
        <source>一个撤销步骤的帧已从程序内存中丢失，且没有文件保存它们：这个步骤已删除，不能再撤销或重做</source>
        <comment>SUndoStepsDroppedOne</comment>
        <translation>The frames of an undo step were lost from the program's memory, and no file holds them: the step was dropped and can no longer be undone or redone</translation>
    </message>
    <message>
        <source>有%d帧保存在文件“%s”中，但程序此刻无法把它们放回内存（%s）：这些帧暂时无法读取，不会被换成黑帧，下次保存时会再从文件读回</source>
        <comment>SFramesHeldNotKept</comment>
        <translation>%d frames that the file &quot;%s&quot; holds could not be taken back into the program's memory just now (%s): they stay unreadable for now, are not replaced by black frames, and are read from the file again at the next save</translation>
    </message>
    <message>
        <source>有一帧保存在文件“%s”中，但程序此刻无法把它放回内存（%s）：这一帧暂时无法读取，不会被换成黑帧，下次保存时会再从文件读回</source>
        <comment>SFramesHeldNotKeptOne</comment>
        <translation>A frame that the file &quot;%s&quot; holds could not be taken back into the program's memory just now (%s): it stays unreadable for now, is not replaced by a black frame, and is read from the file again at the next save</translation>
    </message>
    <message>
        <source>%d帧是在文件“%s”读取或保存之后加入的，它们已从程序内存中丢失，且没有任何文件保存它们：这些帧已从所在场景中删除（第一帧原在图层%d、场景%d、第%d帧）</source>
        <comment>SFramesTakenOut</comment>
        <translation>%d frames added after the file &quot;%s&quot; was read or saved were lost from the program's memory, and no file holds them: they were taken out of their scenes (the first was layer %d, scene %d, frame %d)</translation>
    </message>
    <message>
        <source>一帧是在文件“%s”读取或保存之后加入的，它已从程序内存中丢失，且没有任何文件保存它：这一帧已从所在场景中删除（原在图层%d、场景%d、第%d帧）</source>
        <comment>SFramesTakenOutOne</comment>
        <translation>One frame added after the file &quot;%s&quot; was read or saved was lost from the program's memory, and no file holds it: it was taken out of its scene (it was layer %d, scene %d, frame %d)</translation>
    </message>
    <message>
        <source>%s。选“是”：用黑帧替换这些帧，保存节目后退出。选“否”：不保存节目就退出，%s。选“取消”：不退出。</source>
        <comment>SEndWithLostFrames</comment>
        <translation>%s. Yes: black frames take their place, the show is saved and the program ends. No: the program ends without saving the show; %s. Cancel: the program goes on.</translation>
    </message>
    <message>
        <source>%s。选“是”：用黑帧替换这一帧，保存节目后退出。选“否”：不保存节目就退出，%s。选“取消”：不退出。</source>
        <comment>SEndWithLostFrame</comment>
        <translation>%s. Yes: a black frame takes its place, the show is saved and the program ends. No: the program ends without saving the show; %s. Cancel: the program goes on.</translation>
    </message>
    <message>
        <source>节目此刻无法保存。选“是”：不保存节目就退出，%s。选“否”：不退出。</source>
        <comment>SEndShowUnsavable</comment>
        <translation>The show cannot be saved just now. Yes: the program ends without saving the show; %s. No: the program goes on.</translation>
    </message>
    <message>
        <source>“%s”保留上一次保存在其中的节目</source>
        <comment>SEndKeepsFile</comment>
        <translation>“%s” keeps the show as it was last saved there</translation>
    </message>
    <message>
        <source>节目自上次保存以来的改动都不会保留</source>
        <comment>SEndKeepsNothing</comment>
        <translation>nothing the show changed since it was last saved is kept</translation>
    </message>
    <message>
        <source>这不是普通文件</source>
        <comment>SErrNotRegularFile</comment>
        <translation>It is not a regular file</translation>
    </message>
    <message>
        <source>运行结束时未能保留节目：%s</source>
        <comment>SShowNotKept</comment>
        <translation>The show could not be kept when the run ended: %s</translation>
    </message>
    <message>
        <source>节目超过备份的大小上限</source>
        <comment>SShowTooLargeToKeep</comment>
        <translation>The show is larger than a backup may be</translation>
    </message>
    <message>
        <source>另有 %d 个节目在运行意外结束时保留，以后每次启动时打开一个，最新的先打开</source>
        <comment>SMoreKeptShows</comment>
        <translation>Other shows kept when runs ended unexpectedly: %d. Each later start opens one, the newest first</translation>
    </message>
    <message>
        <source>上次关闭时保存的节目也在等待，排在保留的节目之后打开</source>
        <comment>SClosedShowWaits</comment>
        <translation>The show saved when the program was last closed waits too; it opens after the kept shows</translation>
    </message>
    <message>
        <source>要现在就打开下一个，请再启动一次程序：新启动的窗口会把它带回</source>
        <comment>SNextKeptShowNow</comment>
        <translation>To have the next one now, start the program once more: the window it opens brings it back</translation>
    </message>
    <message>
        <source>最新的备份无法读取。另一份较早的备份（备份于 %s）还在：现在打开它吗？选“否”则把它另外保留，下次启动时打开，以后的备份都不会覆盖它。</source>
        <comment>SOlderBackupOffer</comment>
        <translation>The newest backup could not be read. An older backup (made %s) is still there: open it now? No keeps it aside for the next start to open, and no later backup writes over it.</translation>
    </message>
    <message>
        <source>这不是文件本身的问题：它原样保留在原处，不会被搁置，也不会有较早的节目取代它。现在再读一次吗？选“否”则在下次启动时再打开它。</source>
        <comment>SShowOnOfferRetry</comment>
        <translation>This is not the file's own fault: it stays where it is, is not set aside, and no older show takes its place. Read it again now? No opens it at the next start.</translation>
    </message>
    <message>
        <source>一帧已存储的数据（%d字节）此刻无法读取：保存帧的辅助程序没有及时应答，请稍后再试</source>
        <comment>SBlockUnread</comment>
        <translation>The stored data of a frame (%d bytes) could not be read just now: the helper program that keeps the frames did not answer in time. Please try again later</translation>
    </message>
    <message>
        <source>文件不是项目文件，没有打开</source>
        <comment>SProjectNotProject</comment>
        <translation>The file is not a project; it was not opened</translation>
    </message>
    <message>
        <source>项目文件的版本%d不受支持，没有打开</source>
        <comment>SProjectVersion</comment>
        <translation>Project version %d is not supported; the file was not opened</translation>
    </message>
    <message>
        <source>项目文件已损坏，没有打开：文件被截断，或它的索引指向文件之外</source>
        <comment>SProjectIndexDamaged</comment>
        <translation>The project is damaged and was not opened: the file is cut short or its index points outside it</translation>
    </message>
    <message>
        <source>项目文件已损坏，没有打开：其中的校验块无法完整读取</source>
        <comment>SProjectBlockDamaged</comment>
        <translation>The project is damaged and was not opened: its checked block cannot be read whole</translation>
    </message>
    <message>
        <source>项目文件已损坏，没有打开：其中的文字部分无法完整读取</source>
        <comment>SProjectTextsDamaged</comment>
        <translation>The project is damaged and was not opened: its text part cannot be read whole</translation>
    </message>
    <message>
        <source>项目文件已损坏，没有打开：其中的控制器部分无法完整读取</source>
        <comment>SProjectWiringDamaged</comment>
        <translation>The project is damaged and was not opened: its controller set cannot be read whole</translation>
    </message>
    <message>
        <source>项目文件已损坏，没有打开：其中的图层部分（节目的帧）无法完整读取</source>
        <comment>SProjectLayersDamaged</comment>
        <translation>The project is damaged and was not opened: its layer stack (the show's frames) cannot be read whole</translation>
    </message>
    <message>
        <source>项目文件已损坏，没有打开：其中的播放数据无法完整读取</source>
        <comment>SProjectPlayDamaged</comment>
        <translation>The project is damaged and was not opened: its play data cannot be read whole</translation>
    </message>
    <message>
        <source>剪贴板上复制的数据已损坏，没有粘贴</source>
        <comment>SClipboardDamaged</comment>
        <translation>The copied data on the clipboard is damaged; nothing was pasted</translation>
    </message>
</context>
<context>
    <name>glimora::TAboutFrm</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>网址:</source>
        <translation>Web:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>© Glimora 开发者</source>
        <translation>© Glimora developers</translation>
    </message>
    <message>
        <source>电子邮件:</source>
        <translation>Email:</translation>
    </message>
</context>
<context>
    <name>glimora::TSetupFrm</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>显示简单版</source>
        <translation>Show the simple edition</translation>
    </message>
    <message>
        <source>允许Rova08主控带超过32个分控</source>
        <translation>Over 32 sub-controllers on a Rova08 master</translation>
    </message>
    <message>
        <source>大文件</source>
        <translation>Big files</translation>
    </message>
    <message>
        <source>对齐模式</source>
        <translation>Align to the grid</translation>
    </message>
    <message>
        <source>自动备份</source>
        <translation>Automatic backups</translation>
    </message>
    <message>
        <source>水平竖直缩放比例     </source>
        <translation>Drawing scale (H and V)</translation>
    </message>
    <message>
        <source>花样层数    </source>
        <translation>Pattern layers</translation>
    </message>
    <message>
        <source>点位图缩放比   </source>
        <translation>Wiring picture scale</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TCommandFrm</name>
    <message>
        <source>播放指令</source>
        <translation>Play command</translation>
    </message>
    <message>
        <source>日期指令</source>
        <translation>Date command</translation>
    </message>
    <message>
        <source>星期指令</source>
        <translation>Weekday command</translation>
    </message>
    <message>
        <source>时间指令</source>
        <translation>Time command</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>星期</source>
        <translation>Weekday</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>文件名字</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>相同</source>
        <translation>Same</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无文件名</source>
        <translation>No file name</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>文件名长度大于 %1</source>
        <translation>File name longer than %1</translation>
    </message>
</context>
<context>
    <name>glimora::TFrmLEDType</name>
    <message>
        <source>灯管类型</source>
        <translation>LED type</translation>
    </message>
    <message>
        <source>灯管的引脚总数</source>
        <translation>Pins per lamp</translation>
    </message>
    <message>
        <source>光标在第%1行  </source>
        <translation>Cursor on line %1  </translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>相反</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>请重新输入数据</source>
        <translation>Please enter the data again</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>文件格式错误</source>
        <translation>File format error</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开文件</source>
        <translation>Cannot open the file</translation>
    </message>
    <message>
        <source>无法保存文件</source>
        <translation>Cannot save the file</translation>
    </message>
</context>
<context>
    <name>glimora::TChipOutputFrm</name>
    <message>
        <source>SD数据输出</source>
        <translation>SD data output</translation>
    </message>
    <message>
        <source>芯片类型</source>
        <translation>Chip type</translation>
    </message>
    <message>
        <source>红绿蓝顺序</source>
        <translation>RGB order</translation>
    </message>
    <message>
        <source>颜色取反</source>
        <translation>Invert colours</translation>
    </message>
    <message>
        <source>伽马矫正</source>
        <translation>Gamma correction</translation>
    </message>
    <message>
        <source>加密cfg文件</source>
        <translation>Encrypt cfg file</translation>
    </message>
    <message>
        <source>DAT压缩   </source>
        <translation>Compress DAT   </translation>
    </message>
    <message>
        <source>自定义伽马</source>
        <translation>Custom gamma</translation>
    </message>
    <message>
        <source>淡入淡出帧数</source>
        <translation>Fade frames</translation>
    </message>
    <message>
        <source>初始亮度</source>
        <translation>Start brightness</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>脚位调整</source>
        <translation>Pin order</translation>
    </message>
    <message>
        <source>定时列表</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>脚位调整的格式不正确</source>
        <translation>The pin order is not in a valid form</translation>
    </message>
</context>
<context>
    <name>glimora::TTimeListFrm</name>
    <message>
        <source>播放列表</source>
        <translation>Play list</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>指令类型</source>
        <translation>Command kind</translation>
    </message>
    <message>
        <source>日期/星期</source>
        <translation>Date/weekday</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>文件名字</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>无法保存文件</source>
        <translation>Cannot save the file</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开文件</source>
        <translation>Cannot open the file</translation>
    </message>
</context>
<context>
    <name>glimora::TfloortileFrm</name>
    <message>
        <source>地砖灯工具</source>
        <translation>Floor tile tool</translation>
    </message>
    <message>
        <source>数据包</source>
        <translation>Packet</translation>
    </message>
    <message>
        <source>擦除</source>
        <translation>Erase</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>组号</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>文件太小，没有可发送的数据</source>
        <translation>The file is too small: there is nothing to send</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>文件大于128MB，无法发送</source>
        <translation>The file is larger than 128 MB and cannot be sent</translation>
    </message>
    <message>
        <source>无法读取文件</source>
        <translation>Cannot read the file</translation>
    </message>
</context>
<context>
    <name>glimora::TLineFrame</name>
    <message>
        <source>修改将清除现有的 %d 帧，是否确定修改?</source>
        <translation>This change clears the %d frames of the show. Change it?</translation>
    </message>
    <message>
        <source>图纸中的%d个灯点没有一个能放进端口，布局保持不变：%s</source>
        <translation>None of the %d lamps of the drawing could go into a port; the layout stays as it was: %s</translation>
    </message>
    <message>
        <source>图纸中没有灯点</source>
        <translation>the drawing has no lamps</translation>
    </message>
    <message>
        <source>没有一个端口标签对应到存在的端口和连线</source>
        <translation>no port label names a port and a wire that exist</translation>
    </message>
    <message>
        <source>没有连线把灯点串起来</source>
        <translation>no wire links the lamps</translation>
    </message>
    <message>
        <source>点重复</source>
        <translation>Duplicate points</translation>
    </message>
    <message>
        <source>线段重复</source>
        <translation>Duplicate segments</translation>
    </message>
    <message>
        <source>圆间距最小</source>
        <translation>Smallest circle spacing</translation>
    </message>
    <message>
        <source>过圆心</source>
        <translation>Through centres</translation>
    </message>
    <message>
        <source>端口点数大于512</source>
        <translation>More than 512 points in a port</translation>
    </message>
    <message>
        <source>端口点数大于1024</source>
        <translation>More than 1024 points in a port</translation>
    </message>
    <message>
        <source>端口限制点数</source>
        <translation>Port point limit</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>添加控制器</source>
        <translation>Add controller</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>插入控制器</source>
        <translation>Insert controller</translation>
    </message>
    <message>
        <source>修改控制器</source>
        <translation>Change controller</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清除 IC</source>
        <translation>Clear IC</translation>
    </message>
    <message>
        <source>复制模式</source>
        <translation>Copy mode</translation>
    </message>
    <message>
        <source>水平复制</source>
        <translation>Copy horizontally</translation>
    </message>
    <message>
        <source>竖直复制</source>
        <translation>Copy vertically</translation>
    </message>
    <message>
        <source>RGB自定义</source>
        <translation>Custom RGB</translation>
    </message>
    <message>
        <source>全部展开</source>
        <translation>Expand all</translation>
    </message>
    <message>
        <source>全部收起</source>
        <translation>Collapse all</translation>
    </message>
    <message>
        <source>端口插入</source>
        <translation>Insert port</translation>
    </message>
    <message>
        <source>端口删除</source>
        <translation>Delete port</translation>
    </message>
    <message>
        <source>端口复制</source>
        <translation>Copy port</translation>
    </message>
    <message>
        <source>端口剪切</source>
        <translation>Cut port</translation>
    </message>
    <message>
        <source>端口粘贴</source>
        <translation>Paste port</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>端口反向</source>
        <translation>Reverse port</translation>
    </message>
    <message>
        <source>3通道</source>
        <translation>3 channels</translation>
    </message>
    <message>
        <source>主控%d-分控%d-端口%d</source>
        <translation>Master %d-sub-controller %d-port %d</translation>
    </message>
    <message>
        <source>控制器%d-端口%d</source>
        <translation>Controller %d-port %d</translation>
    </message>
    <message>
        <source>此端口没有点,没有可删除的内容</source>
        <translation>This port holds no points: there is nothing to delete</translation>
    </message>
    <message>
        <source>文件夹名“%s”无效：不能含有 / 或 \，也不能是 . 或 ..</source>
        <translation>The folder name "%s" is not valid: it may not hold / or \ and may not be . or ..</translation>
    </message>
    <message>
        <source>“%s”中已有1个同名的文件，它不是先前输出的文件，这次的输出会替换它。是否替换?</source>
        <translation>&quot;%s&quot; already holds a file of the same name that no earlier output made. This output would replace it. Replace it?</translation>
    </message>
    <message>
        <source>“%s”中已有%d个同名的文件，它们不是先前输出的文件，这次的输出会替换它们。是否替换?</source>
        <translation>&quot;%s&quot; already holds %d files of the same names that no earlier output made. This output would replace them. Replace them?</translation>
    </message>
    <message>
        <source>SD卡数据保存失败：%s</source>
        <translation>The SD card data could not be saved: %s</translation>
    </message>
    <message>
        <source>控制器太多：要同时打开%d个文件，系统只允许%d个</source>
        <translation>Too many controllers: %d files would be open at once, the system allows %d</translation>
    </message>
    <message>
        <source>dxf文件(*.dxf)</source>
        <translation>DXF files (*.dxf)</translation>
    </message>
    <message>
        <source>布局文件</source>
        <translation>Layout files</translation>
    </message>
    <message>
        <source>scu文件</source>
        <translation>SCU files</translation>
    </message>
    <message>
        <source>cfg文件</source>
        <translation>CFG files</translation>
    </message>
    <message>
        <source>无法合并“%s”：合并只接受DXF图纸和CFG布局文件，这个文件不是其中一种或已损坏</source>
        <translation>Cannot merge &quot;%s&quot;: a merge takes DXF drawings and CFG layout files, and this file is neither or is damaged</translation>
    </message>
</context>
<context>
    <name>glimora::TFrameCreate</name>
    <message>
        <source>新建花样将清除现有的 %d 帧，是否继续?</source>
        <translation>A new pattern clears the %d frames of the show. Go on?</translation>
    </message>
    <message>
        <source>新建花样将清除现有的 %d 帧和 %d 个灯点的造型，是否继续?</source>
        <translation>A new pattern clears the %d frames and the layout of %d lamps. Go on?</translation>
    </message>
    <message>
        <source>花样</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>播放速度</source>
        <translation>Play speed</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
</context>
<context>
    <name>glimora::TswfInput</name>
    <message>
        <source>swf转网格</source>
        <translation>SWF to Grid</translation>
    </message>
    <message>
        <source>节拍</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>开始节拍</source>
        <translation>Start frame</translation>
    </message>
    <message>
        <source>结束节拍</source>
        <translation>End frame</translation>
    </message>
    <message>
        <source>网格文件大小</source>
        <translation>Grid size</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>大造型</source>
        <translation>Big layout</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭或按Esc停止导入，不加入任何帧</source>
        <translation>Close or press Esc to stop the import; no frames are added</translation>
    </message>
    <message>
        <source>正在检查Flash影片，关闭或按Esc停止</source>
        <translation>Checking the Flash movie; close or press Esc to stop</translation>
    </message>
</context>
<context>
    <name>glimora::TMovieFrm</name>
    <message>
        <source>视频导入</source>
        <translation>Video Import</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>开始位置</source>
        <translation>Start frame</translation>
    </message>
    <message>
        <source>采集帧数</source>
        <translation>Frames to capture</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>视频大小</source>
        <translation>Video size</translation>
    </message>
    <message>
        <source>网格大小</source>
        <translation>Grid size</translation>
    </message>
    <message>
        <source>截取方式</source>
        <translation>Crop mode</translation>
    </message>
    <message>
        <source>成比例拉伸</source>
        <translation>Keep proportions</translation>
    </message>
    <message>
        <source>截取</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>拉伸</source>
        <translation>Stretch</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scaling</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>平滑缩放</source>
        <translation>Smooth scaling</translation>
    </message>
    <message>
        <source>大造型</source>
        <translation>Big layout</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>视频文件</source>
        <translation>Video files</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
</context>
<context>
    <name>glimora::TFontFrm</name>
    <message>
        <source>特效字</source>
        <translation>Effect Text</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>宽高比</source>
        <translation>Width ratio</translation>
    </message>
    <message>
        <source>字间距</source>
        <translation>Spacing</translation>
    </message>
    <message>
        <source>渲染</source>
        <translation>Color pattern</translation>
    </message>
    <message>
        <source>位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>步长</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>重复次数</source>
        <translation>Repeats</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>字符反向</source>
        <translation>Reverse characters</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>Regular</translation>
    </message>
    <message>
        <source>粗体</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>斜体</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>粗斜体</source>
        <translation>Bold Italic</translation>
    </message>
    <message>
        <source>向左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>向右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>向上</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>向下</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>向左上</source>
        <translation>Up-left</translation>
    </message>
    <message>
        <source>向右上</source>
        <translation>Up-right</translation>
    </message>
    <message>
        <source>向右下</source>
        <translation>Down-right</translation>
    </message>
    <message>
        <source>向左下</source>
        <translation>Down-left</translation>
    </message>
</context>
<context>
    <name>glimora::TNewFrameFrm</name>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>定义网格</source>
        <translation>Define the grid</translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>网格宽</source>
        <translation>Cell width</translation>
    </message>
    <message>
        <source>网格高</source>
        <translation>Cell height</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TMainHighFrm</name>
    <message>
        <source>这个文件是哪个控制器的数据？(1-%d)</source>
        <translation>Which controller is this file for? (1-%d)</translation>
    </message>
    <message>
        <source>     花样    </source>
        <translation>     Pattern    </translation>
    </message>
    <message>
        <source>     输出    </source>
        <translation>     Output    </translation>
    </message>
    <message>
        <source>     造型    </source>
        <translation>     Layout    </translation>
    </message>
    <message>
        <source>  列  </source>
        <translation>  Col  </translation>
    </message>
    <message>
        <source>  行   </source>
        <translation>  Row   </translation>
    </message>
    <message>
        <source> 中文</source>
        <translation> English</translation>
    </message>
    <message>
        <source> 单向 </source>
        <translation> One way </translation>
    </message>
    <message>
        <source> 折返 </source>
        <translation> Snake </translation>
    </message>
    <message>
        <source>RGB通道</source>
        <translation>RGB channels</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>保存花样</source>
        <translation>Save pattern</translation>
    </message>
    <message>
        <source>保存造型</source>
        <translation>Save layout</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>全显</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>删除场景</source>
        <translation>Delete scene</translation>
    </message>
    <message>
        <source>区域</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>单向(列)</source>
        <translation>One way (columns)</translation>
    </message>
    <message>
        <source>单向(行)</source>
        <translation>One way (rows)</translation>
    </message>
    <message>
        <source>地砖</source>
        <translation>Floor tile</translation>
    </message>
    <message>
        <source>场景上移</source>
        <translation>Move scene up</translation>
    </message>
    <message>
        <source>场景下移</source>
        <translation>Move scene down</translation>
    </message>
    <message>
        <source>场景处理</source>
        <translation>Scenes</translation>
    </message>
    <message>
        <source>定时列表</source>
        <translation>Play schedule</translation>
    </message>
    <message>
        <source>导入DXF</source>
        <translation>Import DXF</translation>
    </message>
    <message>
        <source>导入png图片序列</source>
        <translation>Import PNG sequence</translation>
    </message>
    <message>
        <source>导入花样</source>
        <translation>Import pattern</translation>
    </message>
    <message>
        <source>导入视频</source>
        <translation>Import video</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>截屏</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>所有视频格式 (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf,*.vid)</source>
        <translation>All video formats (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf,*.vid)</translation>
    </message>
    <message>
        <source>打开DAT文件</source>
        <translation>Open DAT file</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>打开花样</source>
        <translation>Open pattern</translation>
    </message>
    <message>
        <source>打开造型</source>
        <translation>Open layout</translation>
    </message>
    <message>
        <source>折返(列)</source>
        <translation>Snake (columns)</translation>
    </message>
    <message>
        <source>折返(行)</source>
        <translation>Snake (rows)</translation>
    </message>
    <message>
        <source>拖动</source>
        <translation>Drag</translation>
    </message>
    <message>
        <source>插入场景</source>
        <translation>Insert scene</translation>
    </message>
    <message>
        <source>插入模式</source>
        <translation>Insert mode</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>效果制作</source>
        <translation>Effects</translation>
    </message>
    <message>
        <source>新建花样</source>
        <translation>New pattern</translation>
    </message>
    <message>
        <source>新建造型</source>
        <translation>New layout</translation>
    </message>
    <message>
        <source>模块放置</source>
        <translation>Place module</translation>
    </message>
    <message>
        <source>水平合并造型文件</source>
        <translation>Merge layout files side by side</translation>
    </message>
    <message>
        <source>水平镜像</source>
        <translation>Mirror H</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>添加场景</source>
        <translation>Add scene</translation>
    </message>
    <message>
        <source>添加模式</source>
        <translation>Append mode</translation>
    </message>
    <message>
        <source>点重叠</source>
        <translation>Overlap</translation>
    </message>
    <message>
        <source>特效字</source>
        <translation>Effect text</translation>
    </message>
    <message>
        <source>竖直合并造型文件</source>
        <translation>Merge layout files one above the other</translation>
    </message>
    <message>
        <source>竖直镜像</source>
        <translation>Mirror V</translation>
    </message>
    <message>
        <source>粘贴颜色</source>
        <translation>Paste colours</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>自定义脚位</source>
        <translation>Custom pins</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>蒙板</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>覆盖模式</source>
        <translation>Overwrite mode</translation>
    </message>
    <message>
        <source>转接</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输出exe</source>
        <translation>Export exe</translation>
    </message>
    <message>
        <source>输出图片</source>
        <translation>Export picture</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>造型点唯一</source>
        <translation>One point per cell</translation>
    </message>
    <message>
        <source>造型点重复</source>
        <translation>Several points per cell</translation>
    </message>
    <message>
        <source>阵列</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>顺序反向</source>
        <translation>Reverse order</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>颜色处理</source>
        <translation>Colour tools</translation>
    </message>
    <message>
        <source>高级版</source>
        <translation>Advanced edition</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>灯管类型</source>
        <translation>LED type</translation>
    </message>
</context>
<context>
    <name>glimora::TProjectSession</name>
    <message>
        <source>校验块</source>
        <translation>Checked block</translation>
    </message>
    <message>
        <source>文字</source>
        <translation>Texts</translation>
    </message>
    <message>
        <source>控制器</source>
        <translation>Controllers</translation>
    </message>
    <message>
        <source>图层</source>
        <translation>Layers</translation>
    </message>
    <message>
        <source>播放数据</source>
        <translation>Play data</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>文件部分损坏，以下内容未读入：%s</source>
        <translation>The file is partly damaged. These parts were not read: %s</translation>
    </message>
    <message>
        <source>工程文件(*.zur)|*.zur</source>
        <translation>Project file(*.zur)|*.zur</translation>
    </message>
</context>
<context>
    <name>glimora::TBlockCopyFrm</name>
    <message>
        <source>块复制</source>
        <translation>Block Copy</translation>
    </message>
</context>
<context>
    <name>glimora::TBlockPasteFrm</name>
    <message>
        <source>块粘贴</source>
        <translation>Block Paste</translation>
    </message>
    <message>
        <source>粘贴模式</source>
        <translation>Paste mode</translation>
    </message>
    <message>
        <source>插入</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>覆盖</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source>粘贴方向</source>
        <translation>Paste direction</translation>
    </message>
    <message>
        <source>原来方向</source>
        <translation>As is</translation>
    </message>
    <message>
        <source>相反方向</source>
        <translation>Reversed</translation>
    </message>
    <message>
        <source>水平翻转</source>
        <translation>Flip horizontally</translation>
    </message>
    <message>
        <source>竖直翻转</source>
        <translation>Flip vertically</translation>
    </message>
    <message>
        <source>起始帧</source>
        <translation>Start frame</translation>
    </message>
    <message>
        <source>粘贴次数</source>
        <translation>Paste times</translation>
    </message>
    <message>
        <source>透明粘贴</source>
        <translation>Transparent paste</translation>
    </message>
    <message>
        <source>正常覆盖</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>相加运算</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>相减运算</source>
        <translation>Subtract</translation>
    </message>
    <message>
        <source>蒙板运算</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>颜色文本空</source>
        <translation>The colour text is empty</translation>
    </message>
</context>
<context>
    <name>glimora::TColorToolFrm</name>
    <message>
        <source>颜色处理</source>
        <translation>Colour Tools</translation>
    </message>
    <message>
        <source>颜色亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>灰色处理</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>颜色替换,颜色</source>
        <translation>Replace colour</translation>
    </message>
    <message>
        <source>替换为</source>
        <translation>with</translation>
    </message>
    <message>
        <source>颜色分量交换 由RGB变为</source>
        <translation>Swap channels, RGB to</translation>
    </message>
    <message>
        <source>帧范围</source>
        <translation>Frame range</translation>
    </message>
    <message>
        <source>开始帧:</source>
        <translation>Start frame:</translation>
    </message>
    <message>
        <source>首帧</source>
        <translation>First</translation>
    </message>
    <message>
        <source>结束帧:</source>
        <translation>End frame:</translation>
    </message>
    <message>
        <source>末帧</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>外扩点数</source>
        <translation>Expand points</translation>
    </message>
</context>
<context>
    <name>glimora::THYPalettePage</name>
    <message>
        <source>当前色  </source>
        <translation>Current color  </translation>
    </message>
    <message>
        <source>过度颜色数  </source>
        <translation>Blend colors  </translation>
    </message>
    <message>
        <source>颜色总数:    </source>
        <translation>Total colors:    </translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>加载</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>颜色模板</source>
        <translation>Color templates</translation>
    </message>
    <message>
        <source>--------------空--------------</source>
        <translation>--------------Empty--------------</translation>
    </message>
    <message>
        <source>请选择白色调色板</source>
        <translation>Please choose a white palette</translation>
    </message>
    <message>
        <source>请选择黄色调色板</source>
        <translation>Please choose a yellow palette</translation>
    </message>
</context>
<context>
    <name>glimora::THYParticlePage</name>
    <message>
        <source>初始位置</source>
        <translation>Start position</translation>
    </message>
    <message>
        <source>加速度</source>
        <translation>Acceleration</translation>
    </message>
    <message>
        <source>初始速度</source>
        <translation>Start speed</translation>
    </message>
    <message>
        <source>阵风</source>
        <translation>Gusts</translation>
    </message>
    <message>
        <source>随机</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>中间</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>顶上</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>底下</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>东风</source>
        <translation>East wind</translation>
    </message>
    <message>
        <source>西风</source>
        <translation>West wind</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>发射速度  </source>
        <translation>Emission  </translation>
    </message>
    <message>
        <source>样板</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>帧数 </source>
        <translation>Frames </translation>
    </message>
    <message>
        <source>宽度 </source>
        <translation>Width </translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>随机舞动</source>
        <translation>Random dance</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下落</source>
        <translation>Descent</translation>
    </message>
    <message>
        <source>管道</source>
        <translation>Conduit</translation>
    </message>
    <message>
        <source>喷洒</source>
        <translation>Sparge</translation>
    </message>
</context>
<context>
    <name>glimora::TMainFrm</name>
    <message>
        <source>Glimora 灯光控制软件  [ver 1.2]  </source>
        <translation>Glimora LED Lighting Control</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>关闭 &amp;C  </source>
        <translation>&amp;Close  </translation>
    </message>
    <message>
        <source>导入造型文件</source>
        <translation>Import layout</translation>
    </message>
    <message>
        <source>导入视频和flash</source>
        <translation>Import video and Flash</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>简单版</source>
        <translation>Simple</translation>
    </message>
    <message>
        <source>高级版</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>导入dxf文件</source>
        <translation>Import DXF</translation>
    </message>
    <message>
        <source>导出dxf文件</source>
        <translation>Export DXF</translation>
    </message>
    <message>
        <source>   造  型   </source>
        <translation>Layout</translation>
    </message>
    <message>
        <source>  保存图片   </source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>512点</source>
        <translation>512 points</translation>
    </message>
    <message>
        <source>1024点</source>
        <translation>1024 points</translation>
    </message>
    <message>
        <source>导入视频</source>
        <translation>Import video</translation>
    </message>
    <message>
        <source>花样</source>
        <translation>Patterns</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>删除帧</source>
        <translation>Delete frames</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>同心圆改好了</source>
        <translation>The wires now run through the lamps' centres</translation>
    </message>
    <message>
        <source>dxf文件(*.dxf)</source>
        <translation>DXF files (*.dxf)</translation>
    </message>
    <message>
        <source>所有视频格式 (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf)</source>
        <translation>All video formats (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf)</translation>
    </message>
    <message>
        <source>Dxf文件(*.dxf)</source>
        <translation>DXF file (*.dxf)</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>glimora::THYFrm</name>
    <message>
        <source>步长     </source>
        <translation>Step</translation>
    </message>
    <message>
        <source>竖直块数     </source>
        <translation>Vertical blocks</translation>
    </message>
    <message>
        <source>水平块数     </source>
        <translation>Horizontal blocks</translation>
    </message>
    <message>
        <source>生成帧数     </source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>错位     </source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>色盘循环数     </source>
        <translation>Palette cycles</translation>
    </message>
    <message>
        <source>生成帧数  </source>
        <translation>Frames per picture</translation>
    </message>
    <message>
        <source>宽度     </source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度     </source>
        <translation>Height</translation>
    </message>
    <message>
        <source>块数     </source>
        <translation>Points</translation>
    </message>
    <message>
        <source>间隔     </source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>积木宽     </source>
        <translation>Brick width</translation>
    </message>
    <message>
        <source>积木高     </source>
        <translation>Brick height</translation>
    </message>
    <message>
        <source>间距     </source>
        <translation>Lanes</translation>
    </message>
    <message>
        <source>滤过     </source>
        <translation>Start delay</translation>
    </message>
    <message>
        <source>反弹高度     </source>
        <translation>Bounce height</translation>
    </message>
    <message>
        <source>频率     </source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>生成帧数    </source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>推移</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>扩散</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>移动2</source>
        <translation>Move 2</translation>
    </message>
    <message>
        <source>渐变</source>
        <translation>Gradient</translation>
    </message>
    <message>
        <source>对称</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>交错</source>
        <translation>Interleave</translation>
    </message>
    <message>
        <source>音符</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>V型</source>
        <translation>Chevron</translation>
    </message>
    <message>
        <source>图文</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>随机</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>滴水</source>
        <translation>Water drip</translation>
    </message>
    <message>
        <source>堆积木</source>
        <translation>Toy bricks</translation>
    </message>
    <message>
        <source>向左</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>向右</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>向上</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>向下</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>花样1</source>
        <translation>Pattern 1</translation>
    </message>
    <message>
        <source>花样2</source>
        <translation>Pattern 2</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>左移</source>
        <translation>Move left</translation>
    </message>
    <message>
        <source>右移</source>
        <translation>Move right</translation>
    </message>
    <message>
        <source>左上角移</source>
        <translation>Move to top left</translation>
    </message>
    <message>
        <source>右上角移</source>
        <translation>Move to top right</translation>
    </message>
    <message>
        <source>左下角移</source>
        <translation>Move to bottom left</translation>
    </message>
    <message>
        <source>右下角移</source>
        <translation>Move to bottom right</translation>
    </message>
    <message>
        <source>淡入淡出</source>
        <translation>Fade</translation>
    </message>
    <message>
        <source>中间缩放</source>
        <translation>Zoom from centre</translation>
    </message>
    <message>
        <source>左上角缩放</source>
        <translation>Zoom from top left</translation>
    </message>
    <message>
        <source>右上角缩放</source>
        <translation>Zoom from top right</translation>
    </message>
    <message>
        <source>左下角缩放</source>
        <translation>Zoom from bottom left</translation>
    </message>
    <message>
        <source>右下角缩放</source>
        <translation>Zoom from bottom right</translation>
    </message>
    <message>
        <source>上覆盖</source>
        <translation>Cover from top</translation>
    </message>
    <message>
        <source>下覆盖</source>
        <translation>Cover from bottom</translation>
    </message>
    <message>
        <source>左覆盖</source>
        <translation>Cover from left</translation>
    </message>
    <message>
        <source>右覆盖</source>
        <translation>Cover from right</translation>
    </message>
    <message>
        <source>左上角覆盖(斜角)</source>
        <translation>Cover from top left (diagonal)</translation>
    </message>
    <message>
        <source>右上角覆盖(斜角)</source>
        <translation>Cover from top right (diagonal)</translation>
    </message>
    <message>
        <source>左下角覆盖(斜角)</source>
        <translation>Cover from bottom left (diagonal)</translation>
    </message>
    <message>
        <source>右下角覆盖(斜角)</source>
        <translation>Cover from bottom right (diagonal)</translation>
    </message>
    <message>
        <source>左上角覆盖(直角)</source>
        <translation>Cover from top left (square)</translation>
    </message>
    <message>
        <source>右上角覆盖(直角)</source>
        <translation>Cover from top right (square)</translation>
    </message>
    <message>
        <source>左下角覆盖(直角)</source>
        <translation>Cover from bottom left (square)</translation>
    </message>
    <message>
        <source>右下角覆盖(直角)</source>
        <translation>Cover from bottom right (square)</translation>
    </message>
    <message>
        <source>正时针360度</source>
        <translation>Clockwise 360°</translation>
    </message>
    <message>
        <source>逆时针360度</source>
        <translation>Anticlockwise 360°</translation>
    </message>
    <message>
        <source>正时针180度</source>
        <translation>Clockwise 180°</translation>
    </message>
    <message>
        <source>逆时针180度</source>
        <translation>Anticlockwise 180°</translation>
    </message>
    <message>
        <source>正时针90度</source>
        <translation>Clockwise 90°</translation>
    </message>
    <message>
        <source>逆时针90度</source>
        <translation>Anticlockwise 90°</translation>
    </message>
    <message>
        <source>左右对开</source>
        <translation>Open left and right</translation>
    </message>
    <message>
        <source>左右闭合</source>
        <translation>Close left and right</translation>
    </message>
    <message>
        <source>上下对开</source>
        <translation>Open top and bottom</translation>
    </message>
    <message>
        <source>上下闭合</source>
        <translation>Close top and bottom</translation>
    </message>
    <message>
        <source>水平百叶窗</source>
        <translation>Horizontal blinds</translation>
    </message>
    <message>
        <source>垂直百叶窗</source>
        <translation>Vertical blinds</translation>
    </message>
    <message>
        <source>矩形展开</source>
        <translation>Rectangle out</translation>
    </message>
    <message>
        <source>矩形收缩</source>
        <translation>Rectangle in</translation>
    </message>
    <message>
        <source>菱形展开</source>
        <translation>Diamond out</translation>
    </message>
    <message>
        <source>菱形收缩</source>
        <translation>Diamond in</translation>
    </message>
    <message>
        <source>十字展开</source>
        <translation>Cross out</translation>
    </message>
    <message>
        <source>十字收缩</source>
        <translation>Cross in</translation>
    </message>
    <message>
        <source>椭圆形展开</source>
        <translation>Ellipse out</translation>
    </message>
    <message>
        <source>椭圆收缩</source>
        <translation>Ellipse in</translation>
    </message>
    <message>
        <source>静止</source>
        <translation>Still</translation>
    </message>
    <message>
        <source>     效果制作        </source>
        <translation>     Effect Maker        </translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>粒子</source>
        <translation>Particles</translation>
    </message>
    <message>
        <source>素材</source>
        <translation>Clips</translation>
    </message>
    <message>
        <source>素材2</source>
        <translation>Clips 2</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>V型翻转</source>
        <translation>Chevron flipped</translation>
    </message>
    <message>
        <source>V型双倍相向</source>
        <translation>Double chevron, facing</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>特技   </source>
        <translation>Transition</translation>
    </message>
    <message>
        <source>形状     </source>
        <translation>Shape</translation>
    </message>
    <message>
        <source>呼吸</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>方块</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>圆</source>
        <translation>Circle</translation>
    </message>
    <message>
        <source>球</source>
        <translation>Ball</translation>
    </message>
    <message>
        <source>亮点</source>
        <translation>Bright spot</translation>
    </message>
    <message>
        <source>图片文件</source>
        <translation>Picture files</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>没有素材：程序文件夹中没有可读的素材库 %1。</source>
        <translation>No clips: the program folder holds no readable clip library %1.</translation>
    </message>
</context>
<context>
    <name>glimora::TRGBFrm</name>
    <message>
        <source>控制引脚设置</source>
        <translation>Control pin settings</translation>
    </message>
    <message>
        <source>像素个数</source>
        <translation>Pixel count</translation>
    </message>
    <message>
        <source>控制芯片引脚总位数</source>
        <translation>Total chip pins</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>快捷输入</source>
        <translation>Quick input</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TArrayParsteFrm</name>
    <message>
        <source>阵列</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>宽/块</source>
        <translation>Blocks across</translation>
    </message>
    <message>
        <source>高/块</source>
        <translation>Blocks down</translation>
    </message>
    <message>
        <source>水平间距</source>
        <translation>H. spacing</translation>
    </message>
    <message>
        <source>竖直间距</source>
        <translation>V. spacing</translation>
    </message>
    <message>
        <source>开始位置</source>
        <translation>Start corner</translation>
    </message>
    <message>
        <source>折返(行)</source>
        <translation>Snake (rows)</translation>
    </message>
    <message>
        <source>折返(列)</source>
        <translation>Snake (columns)</translation>
    </message>
    <message>
        <source>单向(行)</source>
        <translation>One way (rows)</translation>
    </message>
    <message>
        <source>单向(列)</source>
        <translation>One way (columns)</translation>
    </message>
    <message>
        <source>一块一个端口</source>
        <translation>One port per block</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TScreenshotsFrm</name>
    <message>
        <source>录制频率(帧率)</source>
        <translation>Frame rate (fps)</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>glimora::TdemoFrm</name>
    <message>
        <source>花样</source>
        <translation>Patterns</translation>
    </message>
    <message>
        <source>推移从左到右</source>
        <translation>Push left to right</translation>
    </message>
    <message>
        <source>推移从右到左</source>
        <translation>Push right to left</translation>
    </message>
    <message>
        <source>推移从上到下</source>
        <translation>Push top to bottom</translation>
    </message>
    <message>
        <source>推移从下到上</source>
        <translation>Push bottom to top</translation>
    </message>
    <message>
        <source>推移向左上</source>
        <translation>Push to top left</translation>
    </message>
    <message>
        <source>推移向左下</source>
        <translation>Push to bottom left</translation>
    </message>
    <message>
        <source>推移向右上</source>
        <translation>Push to top right</translation>
    </message>
    <message>
        <source>推移向右下</source>
        <translation>Push to bottom right</translation>
    </message>
    <message>
        <source>椭圆扩散</source>
        <translation>Ellipse out</translation>
    </message>
    <message>
        <source>椭圆收缩</source>
        <translation>Ellipse in</translation>
    </message>
    <message>
        <source>菱形扩散</source>
        <translation>Diamond out</translation>
    </message>
    <message>
        <source>菱形收缩</source>
        <translation>Diamond in</translation>
    </message>
    <message>
        <source>矩形扩散</source>
        <translation>Rectangle out</translation>
    </message>
    <message>
        <source>矩形收缩</source>
        <translation>Rectangle in</translation>
    </message>
    <message>
        <source>正螺旋</source>
        <translation>Spiral</translation>
    </message>
    <message>
        <source>反螺旋</source>
        <translation>Reverse spiral</translation>
    </message>
    <message>
        <source>正旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>反旋转</source>
        <translation>Reverse rotate</translation>
    </message>
    <message>
        <source>整体跳变</source>
        <translation>Colour jump</translation>
    </message>
    <message>
        <source>整体渐变</source>
        <translation>Colour fade</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>glimora::TsculptFrm</name>
    <message>
        <source>     新建造型        </source>
        <translation>     New layout        </translation>
    </message>
    <message>
        <source>宽度</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>控制器  </source>
        <translation>Controller  </translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TlineFrm</name>
    <message>
        <source>     放置        </source>
        <translation>     Place        </translation>
    </message>
    <message>
        <source>新建造型</source>
        <translation>New layout</translation>
    </message>
    <message>
        <source>模块放置</source>
        <translation>Module placement</translation>
    </message>
    <message>
        <source>宽度        </source>
        <translation>Width        </translation>
    </message>
    <message>
        <source>高度       </source>
        <translation>Height       </translation>
    </message>
    <message>
        <source>水平间距                 </source>
        <translation>Horizontal spacing       </translation>
    </message>
    <message>
        <source>竖直间距                 </source>
        <translation>Vertical spacing         </translation>
    </message>
    <message>
        <source>折返(行)</source>
        <translation>Snake (rows)</translation>
    </message>
    <message>
        <source>折返(列)</source>
        <translation>Snake (columns)</translation>
    </message>
    <message>
        <source>单向(行)</source>
        <translation>One way (rows)</translation>
    </message>
    <message>
        <source>单向(列)</source>
        <translation>One way (columns)</translation>
    </message>
    <message>
        <source>开始位置</source>
        <translation>Start corner</translation>
    </message>
    <message>
        <source>一块一个端口</source>
        <translation>One port per block</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TLineSizeFrm</name>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>宽度  </source>
        <translation>Width  </translation>
    </message>
    <message>
        <source>高度  </source>
        <translation>Height  </translation>
    </message>
    <message>
        <source>开始位置</source>
        <translation>Start corner</translation>
    </message>
    <message>
        <source>水平镜像</source>
        <translation>Mirror horizontally</translation>
    </message>
    <message>
        <source>竖直镜像</source>
        <translation>Mirror vertically</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>glimora::TQtUserPrompts</name>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
</context>
</TS>
