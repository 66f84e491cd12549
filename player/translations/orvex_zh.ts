<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>batch</name>
    <message>
        <source>it cannot be read as a video</source>
        <translation>无法作为视频读取</translation>
    </message>
    <message>
        <source>it has no video that can be read</source>
        <translation>其中没有可读取的视频</translation>
    </message>
    <message>
        <source>not a supported file (.mp4, .mov, .flv, .jpg, .jpeg)</source>
        <translation>不是支持的文件（.mp4、.mov、.flv、.jpg、.jpeg）</translation>
    </message>
    <message>
        <source>its picture cannot be read</source>
        <translation>无法读取其画面</translation>
    </message>
    <message>
        <source>a standard picture, nothing to stitch</source>
        <translation>标准全景画面，无需拼接</translation>
    </message>
    <message>
        <source>it cannot be stitched: </source>
        <translation>无法拼接：</translation>
    </message>
    <message>
        <source>%1 %2 is wider than the source (%3)</source>
        <translation>%1 %2 比源文件更宽（%3）</translation>
    </message>
    <message>
        <source>the width</source>
        <translation>宽度</translation>
    </message>
    <message>
        <source>%1 exists (%2)</source>
        <translation>%1 已存在（%2）</translation>
    </message>
    <message>
        <source>&quot;Replace existing panoramas&quot; replaces it</source>
        <translation>勾选“替换已有全景”可替换它</translation>
    </message>
    <message>
        <source>its calibration cannot be read for the stitch</source>
        <translation>无法读取用于拼接的标定数据</translation>
    </message>
    <message>
        <source>%1 is another file&apos;s output too</source>
        <translation>%1 也是另一个文件的输出</translation>
    </message>
    <message>
        <source>its EXIF data is damaged, so its calibration cannot be read</source>
        <translation>其 EXIF 数据已损坏，无法读取标定数据</translation>
    </message>
    <message>
        <source>%1 is an input of this batch and is never replaced</source>
        <translation>%1 是本批次的输入文件，绝不会被替换</translation>
    </message>
    <message>
        <source>its picture is too small to stitch (%1 pixels wide)</source>
        <translation>其画面太小，无法拼接（宽 %1 像素）</translation>
    </message>
    <message>
        <source>it has %1 sound tracks; only the main one is exported</source>
        <translation>其中有 %1 条音轨，只导出主音轨</translation>
    </message>
    <message>
        <source>only two-lens videos are stabilized; it is exported as recorded</source>
        <translation>只有双镜头视频可以防抖；按原样导出</translation>
    </message>
    <message>
        <source>only two-lens files are reframed</source>
        <translation>只有双镜头文件可以重构取景</translation>
    </message>
    <message>
        <source>%1 exists</source>
        <translation>%1 已存在</translation>
    </message>
</context>
<context>
    <name>bottom_bar</name>
    <message>
        <source>View Mode</source>
        <translation>视图模式</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全屏</translation>
    </message>
</context>
<context>
    <name>export</name>
    <message>
        <source>exiftool is not installed</source>
        <translation>未安装 exiftool</translation>
    </message>
    <message>
        <source>exiftool cannot be started: </source>
        <translation>无法启动 exiftool：</translation>
    </message>
    <message>
        <source>exiftool took too long</source>
        <translation>exiftool 运行时间过长</translation>
    </message>
    <message>
        <source>exiftool failed: </source>
        <translation>exiftool 失败：</translation>
    </message>
</context>
<context>
    <name>feedback</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>file_filters</name>
    <message>
        <source>All files</source>
        <translation>所有文件</translation>
    </message>
    <message>
        <source>Videos&amp;&amp;Images</source>
        <translation>视频和图片</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>视频</translation>
    </message>
</context>
<context>
    <name>media</name>
    <message>
        <source>no decoder for %1</source>
        <translation>没有 %1 的解码器</translation>
    </message>
    <message>
        <source>cannot open the %1 decoder: %2</source>
        <translation>无法打开 %1 解码器：%2</translation>
    </message>
    <message>
        <source>the stream sent nothing usable for %1 s</source>
        <translation>数据流 %1 秒内没有可用内容</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件为空</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>not a media file (%1)</source>
        <translation>不是媒体文件（%1）</translation>
    </message>
    <message>
        <source>cannot read the streams (%1)</source>
        <translation>无法读取数据流（%1）</translation>
    </message>
    <message>
        <source>no video or audio stream</source>
        <translation>没有视频或音频流</translation>
    </message>
</context>
<context>
    <name>media_file</name>
    <message>
        <source>not a JPEG picture</source>
        <translation>不是 JPEG 图片</translation>
    </message>
</context>
<context>
    <name>reasons</name>
    <message>
        <source>is a directory</source>
        <translation>是一个文件夹</translation>
    </message>
    <message>
        <source>is a FIFO, not a regular file</source>
        <translation>是一个 FIFO，不是普通文件</translation>
    </message>
    <message>
        <source>is a device, not a regular file</source>
        <translation>是一个设备，不是普通文件</translation>
    </message>
    <message>
        <source>is a socket, not a regular file</source>
        <translation>是一个套接字，不是普通文件</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>no file named</source>
        <translation>未指定文件</translation>
    </message>
    <message>
        <source>no output file named</source>
        <translation>未指定输出文件</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>the file is shorter than it was</source>
        <translation>文件比原来短</translation>
    </message>
    <message>
        <source>is a symbolic link to a missing file</source>
        <translation>是指向不存在文件的符号链接</translation>
    </message>
    <message>
        <source>is the input file; choose another output</source>
        <translation>是输入文件；请选择其他输出</translation>
    </message>
    <message>
        <source>the folder %1 does not exist</source>
        <translation>文件夹 %1 不存在</translation>
    </message>
    <message>
        <source>nothing could be written</source>
        <translation>无法写入任何内容</translation>
    </message>
    <message>
        <source>no such file or directory</source>
        <translation>文件或文件夹不存在</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>没有权限</translation>
    </message>
    <message>
        <source>read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>no space left on device</source>
        <translation>磁盘空间不足</translation>
    </message>
    <message>
        <source>disk quota exceeded</source>
        <translation>超出磁盘配额</translation>
    </message>
    <message>
        <source>file name too long</source>
        <translation>文件名过长</translation>
    </message>
    <message>
        <source>input/output error</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>file too large</source>
        <translation>文件过大</translation>
    </message>
    <message>
        <source>too many open files</source>
        <translation>打开的文件过多</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>not a JPEG picture</source>
        <translation>不是 JPEG 图片</translation>
    </message>
    <message>
        <source>the picture is cut short</source>
        <translation>图片不完整</translation>
    </message>
    <message>
        <source>the picture is damaged (%1)</source>
        <translation>图片已损坏（%1）</translation>
    </message>
    <message>
        <source>no marker where one must be</source>
        <translation>缺少必需的标记</translation>
    </message>
    <message>
        <source>unexpected marker</source>
        <translation>意外的标记</translation>
    </message>
    <message>
        <source>a segment shorter than its header</source>
        <translation>数据段比其头部还短</translation>
    </message>
    <message>
        <source>short frame header</source>
        <translation>帧头过短</translation>
    </message>
    <message>
        <source>coded data before the frame header</source>
        <translation>帧头之前出现编码数据</translation>
    </message>
    <message>
        <source>the picture has no frame header</source>
        <translation>图片没有帧头</translation>
    </message>
    <message>
        <source>the picture has no size in its frame header</source>
        <translation>图片帧头中没有尺寸</translation>
    </message>
    <message>
        <source>the picture is %1x%2, larger than the %3 pixels a side that can be used</source>
        <translation>图片为 %1x%2，超过每边可用的 %3 像素</translation>
    </message>
    <message>
        <source>the calibration cannot be used: %1</source>
        <translation>标定数据无法使用：%1</translation>
    </message>
    <message>
        <source>it has %1 numbers, its layout needs %2</source>
        <translation>其中有 %1 个数值，其格式需要 %2 个</translation>
    </message>
    <message>
        <source>number %1 %2 is not a finite number</source>
        <translation>第 %1 个数值 %2 不是有限数</translation>
    </message>
    <message>
        <source>%1 is 0</source>
        <translation>%1为 0</translation>
    </message>
    <message>
        <source>%1 is negative</source>
        <translation>%1为负数</translation>
    </message>
    <message>
        <source>the calibration width</source>
        <translation>标定宽度</translation>
    </message>
    <message>
        <source>the calibration height</source>
        <translation>标定高度</translation>
    </message>
    <message>
        <source>the field of view</source>
        <translation>视场角</translation>
    </message>
    <message>
        <source>the second field of view</source>
        <translation>第二个视场角</translation>
    </message>
    <message>
        <source>the first lens radius</source>
        <translation>第一个镜头半径</translation>
    </message>
    <message>
        <source>the second lens radius</source>
        <translation>第二个镜头半径</translation>
    </message>
    <message>
        <source>the field of view is over 360 degrees</source>
        <translation>视场角超过 360 度</translation>
    </message>
    <message>
        <source>Invalid data found when processing input</source>
        <translation>处理输入时发现无效数据</translation>
    </message>
    <message>
        <source>End of file</source>
        <translation>文件结束</translation>
    </message>
    <message>
        <source>%1 is 0 as a whole number of pixels %2</source>
        <translation>%1按整数像素计为 0 %2</translation>
    </message>
    <message>
        <source>only a two-lens video can be stabilized</source>
        <translation>只有双镜头视频可以防抖</translation>
    </message>
    <message>
        <source>the file cannot be read as a video</source>
        <translation>无法作为视频读取该文件</translation>
    </message>
    <message>
        <source>the file has no video that can be decoded</source>
        <translation>该文件没有可解码的视频</translation>
    </message>
    <message>
        <source>the video cannot be decoded</source>
        <translation>无法解码该视频</translation>
    </message>
    <message>
        <source>no frame of the video could be decoded</source>
        <translation>视频中没有能解码的画面</translation>
    </message>
    <message>
        <source>the file cannot be read</source>
        <translation>无法读取该文件</translation>
    </message>
</context>
<context>
    <name>title_bar</name>
    <message>
        <source>中文</source>
        <translation>English</translation>
    </message>
</context>
<context>
    <name>type_bar</name>
    <message>
        <source>Please choose file type</source>
        <translation>请选择文件类型</translation>
    </message>
</context>
<context>
    <name>vistamo::app::BottomBar</name>
    <message>
        <source>Equirectangular</source>
        <translation>全景展开</translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation>鱼眼</translation>
    </message>
    <message>
        <source>Little planet</source>
        <translation>小行星</translation>
    </message>
    <message>
        <source>Show source</source>
        <translation>原始画面</translation>
    </message>
    <message>
        <source>Match lenses</source>
        <translation>匹配镜头</translation>
    </message>
    <message>
        <source>Match the exposure and colour of the two lenses at the seams (L)</source>
        <translation>在拼接缝处匹配两个镜头的曝光和颜色（L）</translation>
    </message>
    <message>
        <source>Reset horizon</source>
        <translation>重置地平线</translation>
    </message>
    <message>
        <source>Undo the levelling of the horizon (Shift+drag or Shift+arrow keys levels it)</source>
        <translation>撤销地平线的校平（按住 Shift 拖动或按 Shift+方向键进行校平）</translation>
    </message>
    <message>
        <source>Stabilize</source>
        <translation>防抖</translation>
    </message>
    <message>
        <source>Steady a shaken two-lens video (V switches)</source>
        <translation>稳定晃动的双镜头视频（V 键切换）</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Smooth</source>
        <translation>平滑</translation>
    </message>
    <message>
        <source>Horizon lock</source>
        <translation>锁定地平线</translation>
    </message>
    <message>
        <source>Reframe</source>
        <translation>重构取景</translation>
    </message>
    <message>
        <source>Choose where a flat video looks: keyframes of direction and zoom (5)</source>
        <translation>选择平面视频的观看方向：方向和缩放的关键帧 (5)</translation>
    </message>
    <message>
        <source>Keyframes</source>
        <translation>关键帧</translation>
    </message>
    <message>
        <source>Add keyframe</source>
        <translation>添加关键帧</translation>
    </message>
    <message>
        <source>Delete keyframe</source>
        <translation>删除关键帧</translation>
    </message>
    <message>
        <source>Frame shape</source>
        <translation>画面比例</translation>
    </message>
    <message>
        <source>Save keyframes…</source>
        <translation>保存关键帧…</translation>
    </message>
    <message>
        <source>Load keyframes…</source>
        <translation>载入关键帧…</translation>
    </message>
    <message>
        <source>Export flat video…</source>
        <translation>导出平面视频…</translation>
    </message>
</context>
<context>
    <name>vistamo::app::ExportController</name>
    <message>
        <source>is exporting</source>
        <translation>正在导出</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Export failed!</source>
        <translation>导出失败！</translation>
    </message>
    <message>
        <source>Only two-lens files can be reframed</source>
        <translation>只有双镜头文件可以重构取景</translation>
    </message>
</context>
<context>
    <name>vistamo::app::FileOpener</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
    <message>
        <source>File format not supported!</source>
        <translation>不支持的文件格式！</translation>
    </message>
    <message>
        <source>%1 cannot be stitched: %2. It is shown as it was recorded.</source>
        <translation>%1 无法拼接：%2。将按原始画面显示。</translation>
    </message>
    <message>
        <source>Cannot add %1</source>
        <translation>无法添加 %1</translation>
    </message>
    <message>
        <source>These files could not be added:</source>
        <translation>以下文件无法添加：</translation>
    </message>
    <message numerus="yes">
        <source>and %n more.</source>
        <translation>
            <numerusform>另外还有 %n 个。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>vistamo::app::MainWindow</name>
    <message>
        <source>Please drop your file</source>
        <translation>请拖入文件</translation>
    </message>
    <message>
        <source>Please select the folder to save the result</source>
        <translation>请选择保存结果的位置</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>The opengl version supported by your graphics card is too low, Vistamo Player cannot work normally. Please update your graphics card driver.</source>
        <translation>您的显卡支持的 OpenGL 版本过低，Vistamo Player 无法正常工作。请更新显卡驱动。</translation>
    </message>
    <message>
        <source>Export failed!</source>
        <translation>导出失败！</translation>
    </message>
    <message>
        <source>Please restart Vistamo Player before the language change can take effect.</source>
        <translation>请重新启动 Vistamo Player 以使语言更改生效。</translation>
    </message>
    <message>
        <source>The language setting cannot be saved in %1. Please check that you have the required access rights.</source>
        <translation>无法将语言设置保存到 %1。请检查您是否具有所需的访问权限。</translation>
    </message>
    <message>
        <source>Save failed!</source>
        <translation>保存失败！</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Exporting now, closing Vistamo Player will stop the export.</source>
        <translation>正在导出，关闭 Vistamo Player 将停止导出。</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>Save keyframes</source>
        <translation>保存关键帧</translation>
    </message>
    <message>
        <source>Keyframe files (*.txt)</source>
        <translation>关键帧文件 (*.txt)</translation>
    </message>
    <message>
        <source>Load keyframes</source>
        <translation>载入关键帧</translation>
    </message>
</context>
<context>
    <name>vistamo::app::PlaybackController</name>
    <message>
        <source>No picture could be shown from this file.</source>
        <translation>无法显示此文件的画面。</translation>
    </message>
    <message>
        <source>Resumed at %1</source>
        <translation>从 %1 继续播放</translation>
    </message>
    <message>
        <source>Volume %1%</source>
        <translation>音量 %1%</translation>
    </message>
    <message>
        <source>Speed %1×</source>
        <translation>速度 %1×</translation>
    </message>
    <message>
        <source>Loop from %1</source>
        <translation>循环起点 %1</translation>
    </message>
    <message>
        <source>Loop %1 to %2</source>
        <translation>循环 %1 至 %2</translation>
    </message>
    <message>
        <source>Loop off</source>
        <translation>循环关闭</translation>
    </message>
</context>
<context>
    <name>vistamo::app::RecentMenu</name>
    <message>
        <source>Recent files</source>
        <translation>最近的文件</translation>
    </message>
    <message>
        <source>No recent files</source>
        <translation>没有最近的文件</translation>
    </message>
</context>
<context>
    <name>vistamo::app::ReframeController</name>
    <message>
        <source>Only two-lens files can be reframed</source>
        <translation>只有双镜头文件可以重构取景</translation>
    </message>
    <message>
        <source>Reframe %1: drag and zoom, K adds a keyframe</source>
        <translation>重构取景 %1：拖动和缩放，按 K 添加关键帧</translation>
    </message>
    <message>
        <source>Keyframe at %1: %2 in all</source>
        <translation>关键帧位于 %1：共 %2 个</translation>
    </message>
    <message>
        <source>No keyframe here: click a mark on the position bar first</source>
        <translation>此处没有关键帧：请先点击进度条上的标记</translation>
    </message>
    <message>
        <source>Keyframe at %1 deleted: %2 left</source>
        <translation>已删除 %1 处的关键帧：剩余 %2 个</translation>
    </message>
    <message>
        <source>Frame %1</source>
        <translation>画面 %1</translation>
    </message>
    <message>
        <source>No keyframes to save</source>
        <translation>没有可保存的关键帧</translation>
    </message>
    <message>
        <source>The keyframes cannot be saved: </source>
        <translation>无法保存关键帧：</translation>
    </message>
    <message>
        <source>%1 keyframes saved</source>
        <translation>已保存 %1 个关键帧</translation>
    </message>
    <message>
        <source>The keyframes cannot be loaded: </source>
        <translation>无法载入关键帧：</translation>
    </message>
    <message>
        <source>%1 keyframes loaded</source>
        <translation>已载入 %1 个关键帧</translation>
    </message>
</context>
<context>
    <name>vistamo::app::StatisticsOverlay</name>
    <message>
        <source>Decoder: none</source>
        <translation>解码器：无</translation>
    </message>
    <message>
        <source>Decoder: %1 (%2)</source>
        <translation>解码器：%1（%2）</translation>
    </message>
    <message>
        <source>hardware</source>
        <translation>硬件</translation>
    </message>
    <message>
        <source>software</source>
        <translation>软件</translation>
    </message>
    <message>
        <source>Source: %1 at %2 fps</source>
        <translation>源：%1，%2 帧/秒</translation>
    </message>
    <message>
        <source>Source: %1</source>
        <translation>源：%1</translation>
    </message>
    <message>
        <source>Colour: %1</source>
        <translation>色彩：%1</translation>
    </message>
    <message>
        <source>Frames: decoded %1, shown %2, dropped %3 of %4</source>
        <translation>帧：已解码 %1，已显示 %2，已丢弃 %3，共 %4</translation>
    </message>
    <message>
        <source>View: %1 paints/s</source>
        <translation>视图：每秒绘制 %1 次</translation>
    </message>
    <message>
        <source>View: %1 paints/s, %2 new frames/s</source>
        <translation>视图：每秒绘制 %1 次，每秒新帧 %2</translation>
    </message>
</context>
<context>
    <name>vistamo::app::UpdateChecker</name>
    <message>
        <source>A software update is available. Proceed to download the update?</source>
        <translation>有新版本可用。是否下载更新？</translation>
    </message>
</context>
<context>
    <name>vistamo::app::ViewController</name>
    <message>
        <source>Lens matching on</source>
        <translation>镜头匹配：开</translation>
    </message>
    <message>
        <source>Lens matching off</source>
        <translation>镜头匹配：关</translation>
    </message>
    <message>
        <source>Horizon as recorded</source>
        <translation>地平线：按原始拍摄</translation>
    </message>
    <message>
        <source>View reset</source>
        <translation>视角已复位</translation>
    </message>
    <message>
        <source>Level %1°, %2°</source>
        <translation>水平校正 %1°，%2°</translation>
    </message>
    <message>
        <source>Only two-lens videos can be stabilized</source>
        <translation>只有双镜头视频可以防抖</translation>
    </message>
    <message>
        <source>Stabilize: smooth</source>
        <translation>防抖：平滑</translation>
    </message>
    <message>
        <source>Stabilize: horizon lock</source>
        <translation>防抖：锁定地平线</translation>
    </message>
    <message>
        <source>Stabilize: off</source>
        <translation>防抖：关闭</translation>
    </message>
    <message>
        <source>The motion cannot be worked out: %1</source>
        <translation>无法计算相机运动：%1</translation>
    </message>
    <message>
        <source>Steadying %1%</source>
        <translation>防抖分析 %1%</translation>
    </message>
    <message>
        <source>smooth</source>
        <translation>平滑</translation>
    </message>
    <message>
        <source>horizon lock</source>
        <translation>锁定地平线</translation>
    </message>
    <message>
        <source>off</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Stabilize: %1, motion analysed %2%</source>
        <translation>防抖：%1，运动已分析 %2%</translation>
    </message>
    <message>
        <source>Frame turned by %1°, %2 features agree</source>
        <translation>画面转动 %1°，%2 个特征一致</translation>
    </message>
</context>
<context>
    <name>vistamo::app::WindowCommands</name>
    <message>
        <source>Play or pause</source>
        <translation>播放或暂停</translation>
    </message>
    <message>
        <source>Back 5 seconds</source>
        <translation>后退 5 秒</translation>
    </message>
    <message>
        <source>On 5 seconds</source>
        <translation>前进 5 秒</translation>
    </message>
    <message>
        <source>Next frame (pauses)</source>
        <translation>下一帧（暂停）</translation>
    </message>
    <message>
        <source>Previous frame (pauses)</source>
        <translation>上一帧（暂停）</translation>
    </message>
    <message>
        <source>Faster</source>
        <translation>加快</translation>
    </message>
    <message>
        <source>Slower</source>
        <translation>减慢</translation>
    </message>
    <message>
        <source>Normal speed</source>
        <translation>正常速度</translation>
    </message>
    <message>
        <source>A-B loop: mark A, then B, then off</source>
        <translation>A-B 循环：先标记 A，再标记 B，再次按下关闭</translation>
    </message>
    <message>
        <source>Louder</source>
        <translation>音量增大</translation>
    </message>
    <message>
        <source>Quieter</source>
        <translation>音量减小</translation>
    </message>
    <message>
        <source>Mute or unmute</source>
        <translation>静音或取消静音</translation>
    </message>
    <message>
        <source>Equirectangular view</source>
        <translation>等距柱状投影视图</translation>
    </message>
    <message>
        <source>Fisheye view</source>
        <translation>鱼眼视图</translation>
    </message>
    <message>
        <source>Little planet view</source>
        <translation>小行星视图</translation>
    </message>
    <message>
        <source>Show source</source>
        <translation>显示原片</translation>
    </message>
    <message>
        <source>Look left</source>
        <translation>向左看</translation>
    </message>
    <message>
        <source>Look right</source>
        <translation>向右看</translation>
    </message>
    <message>
        <source>Look up</source>
        <translation>向上看</translation>
    </message>
    <message>
        <source>Look down</source>
        <translation>向下看</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Reset the view (turn and zoom)</source>
        <translation>复位视角（方向和缩放）</translation>
    </message>
    <message>
        <source>Match the lenses on or off</source>
        <translation>开启或关闭镜头匹配</translation>
    </message>
    <message>
        <source>Level: turn anticlockwise</source>
        <translation>水平校正：逆时针旋转</translation>
    </message>
    <message>
        <source>Level: turn clockwise</source>
        <translation>水平校正：顺时针旋转</translation>
    </message>
    <message>
        <source>Level: raise</source>
        <translation>水平校正：抬高</translation>
    </message>
    <message>
        <source>Level: lower</source>
        <translation>水平校正：降低</translation>
    </message>
    <message>
        <source>Reset horizon</source>
        <translation>复位地平线</translation>
    </message>
    <message>
        <source>Open a file</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Leave full screen</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>统计信息</translation>
    </message>
    <message>
        <source>This list of keys</source>
        <translation>本快捷键列表</translation>
    </message>
    <message>
        <source>View menu</source>
        <translation>视图菜单</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Maximise</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>菜单</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Show or hide the play list</source>
        <translation>显示或隐藏播放列表</translation>
    </message>
    <message>
        <source>Add files to the play list</source>
        <translation>向播放列表添加文件</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Media type</source>
        <translation>媒体类型</translation>
    </message>
    <message>
        <source>Open file…</source>
        <translation>打开文件…</translation>
    </message>
    <message>
        <source>Media type…</source>
        <translation>媒体类型…</translation>
    </message>
    <message>
        <source>Stabilize: off, smooth, horizon lock</source>
        <translation>防抖：关闭、平滑、锁定地平线</translation>
    </message>
    <message>
        <source>Reframe: choose where a flat video looks</source>
        <translation>重构取景：选择平面视频的观看方向</translation>
    </message>
    <message>
        <source>Reframe: add the view as a keyframe</source>
        <translation>重构取景：将当前视角添加为关键帧</translation>
    </message>
    <message>
        <source>Reframe: delete the keyframe here</source>
        <translation>重构取景：删除此处的关键帧</translation>
    </message>
    <message>
        <source>Reframe: frame 16:9, 9:16 or 1:1</source>
        <translation>重构取景：画面 16:9、9:16 或 1:1</translation>
    </message>
</context>
<context>
    <name>vistamo::exporting::BatchExportDialog</name>
    <message>
        <source>Please select the folder to save the results</source>
        <translation>请选择保存结果的文件夹</translation>
    </message>
    <message>
        <source>Export selected files</source>
        <translation>导出所选文件</translation>
    </message>
    <message>
        <source>1 file selected</source>
        <translation>已选择 1 个文件</translation>
    </message>
    <message>
        <source>%1 files selected</source>
        <translation>已选择 %1 个文件</translation>
    </message>
    <message>
        <source>Beside each file</source>
        <translation>与各文件相同的位置</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>By width</source>
        <translation>按宽度</translation>
    </message>
    <message>
        <source>H.264 up to %1 pixels wide, H.265 above: many phones and graphics cards cannot play H.264 wider.</source>
        <translation>宽度不超过 %1 像素时使用 H.264，超过时使用 H.265：许多手机和显卡无法播放更宽的 H.264。</translation>
    </message>
    <message>
        <source>The source&apos;s width</source>
        <translation>源文件的宽度</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>宽度</translation>
    </message>
    <message>
        <source>Replace existing panoramas</source>
        <translation>替换已有的全景</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>码率</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>尺寸</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>%1 is not a folder.</source>
        <translation>%1 不是文件夹。</translation>
    </message>
    <message>
        <source>Exporting %1 (%2 of %3)</source>
        <translation>正在导出 %1（第 %2 个，共 %3 个）</translation>
    </message>
    <message>
        <source>skipped, %1</source>
        <translation>已跳过，%1</translation>
    </message>
    <message>
        <source>Preparing…</source>
        <translation>正在准备…</translation>
    </message>
    <message>
        <source>Files left: %1</source>
        <translation>剩余文件：%1</translation>
    </message>
    <message>
        <source>Stopped between two files</source>
        <translation>在两个文件之间停止</translation>
    </message>
    <message>
        <source>Stopped during %1</source>
        <translation>在导出 %1 时停止</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>导出已取消</translation>
    </message>
    <message>
        <source>Export finished</source>
        <translation>导出完成</translation>
    </message>
    <message>
        <source>Not exported: %1</source>
        <translation>未导出：%1</translation>
    </message>
    <message>
        <source>%1 exported, %2 failed, %3 skipped</source>
        <translation>%1 个已导出，%2 个失败，%3 个已跳过</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>The width must be a multiple of %1.</source>
        <translation>宽度必须是 %1 的倍数。</translation>
    </message>
</context>
<context>
    <name>vistamo::exporting::ExportDialog</name>
    <message>
        <source>Wider than %1 pixels: H.265 is proposed, because many phones and graphics cards cannot play H.264 this wide.</source>
        <translation>宽度超过 %1 像素：建议使用 H.265，因为许多手机和显卡无法播放这么宽的 H.264。</translation>
    </message>
    <message>
        <source>Please select the folder to save the result</source>
        <translation>请选择保存结果的位置</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>默认</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>码率</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>格式</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>分辨率</translation>
    </message>
    <message>
        <source>Exp Path</source>
        <translation>导出路径</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The save path is empty, exporting aborted!</source>
        <translation>保存路径为空，已取消导出！</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>is exporting</source>
        <translation>正在导出</translation>
    </message>
    <message>
        <source>no file is open</source>
        <translation>没有打开的文件</translation>
    </message>
    <message>
        <source>has been exported successfully! Please check</source>
        <translation>已成功导出！请查看</translation>
    </message>
    <message>
        <source>Projection</source>
        <translation>投影</translation>
    </message>
    <message>
        <source>Equirectangular</source>
        <translation>全景展开</translation>
    </message>
    <message>
        <source>Flat</source>
        <translation>平面</translation>
    </message>
    <message>
        <source>Little planet</source>
        <translation>小行星</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>尺寸</translation>
    </message>
    <message>
        <source>1920 × 1080 (landscape)</source>
        <translation>1920 × 1080（横向）</translation>
    </message>
    <message>
        <source>1080 × 1920 (portrait)</source>
        <translation>1080 × 1920（竖向）</translation>
    </message>
    <message>
        <source>1080 × 1080 (square)</source>
        <translation>1080 × 1080（方形）</translation>
    </message>
    <message>
        <source>Your own</source>
        <translation>自定义</translation>
    </message>
</context>
<context>
    <name>vistamo::exporting::ExportJob</name>
    <message>
        <source>the converter cannot be started: </source>
        <translation>无法启动转换程序：</translation>
    </message>
    <message>
        <source>the converter stopped reporting progress</source>
        <translation>转换程序停止报告进度</translation>
    </message>
    <message>
        <source>the converter is missing: </source>
        <translation>找不到转换程序：</translation>
    </message>
    <message>
        <source>the converter stopped unexpectedly</source>
        <translation>转换程序意外停止</translation>
    </message>
    <message>
        <source>the converter failed</source>
        <translation>转换失败</translation>
    </message>
    <message>
        <source>the converter wrote nothing</source>
        <translation>转换程序没有生成文件</translation>
    </message>
    <message>
        <source>the panorama metadata cannot be written: </source>
        <translation>无法写入全景元数据：</translation>
    </message>
    <message>
        <source>the panorama metadata cannot be written</source>
        <translation>无法写入全景元数据</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>已停止</translation>
    </message>
    <message>
        <source>the motion cannot be worked out: </source>
        <translation>无法计算相机运动：</translation>
    </message>
</context>
<context>
    <name>vistamo::media::AVPlayer</name>
    <message>
        <source>no file to open</source>
        <translation>没有要打开的文件</translation>
    </message>
    <message>
        <source>no bytes to read</source>
        <translation>没有可读取的数据</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
</context>
<context>
    <name>vistamo::playlist::PlayList</name>
    <message>
        <source>Failed to create play list file. Please check that you have the required access rights.</source>
        <translation>无法创建播放列表文件。请检查您是否具有所需的访问权限。</translation>
    </message>
    <message>
        <source>Failed to open play list file. Please check that you have the required access rights.</source>
        <translation>无法打开播放列表文件。请检查您是否具有所需的访问权限。</translation>
    </message>
    <message>
        <source>This file does not exist any more, it will be removed from the play list.</source>
        <translation>此文件已不存在，将从播放列表中移除。</translation>
    </message>
    <message>
        <source>The play list %1 could not be read. It was kept as %2, and a new, empty play list was started.</source>
        <translation>无法读取播放列表 %1。它已保存为 %2，并已新建一个空的播放列表。</translation>
    </message>
    <message>
        <source>Cannot open %1: %2. It will be removed from the play list.</source>
        <translation>无法打开 %1：%2。它将从播放列表中移除。</translation>
    </message>
    <message>
        <source>Export selected…</source>
        <translation>导出所选…</translation>
    </message>
    <message>
        <source>Stitch the selected files into panoramas, one after another</source>
        <translation>将所选文件依次拼接为全景</translation>
    </message>
    <message>
        <source>Remove from the list</source>
        <translation>从列表中移除</translation>
    </message>
</context>
<context>
    <name>vistamo::ui::About</name>
    <message>
        <source>Vistamo is free software. It comes with no warranty; it reads and writes your files only where you tell it to.</source>
        <translation>Vistamo 是自由软件，不提供任何担保；它只在您指定的位置读写您的文件。</translation>
    </message>
</context>
<context>
    <name>vistamo::ui::TitleBar</name>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>The help document %1 is missing.</source>
        <translation>帮助文档 %1 不存在。</translation>
    </message>
    <message>
        <source>No program to show PDF documents could be started. The help is the document %1.</source>
        <translation>无法启动显示 PDF 文档的程序。帮助文档位于 %1。</translation>
    </message>
</context>
<context>
    <name>vistamo::ui::TypeBar</name>
    <message>
        <source>Please choose file type</source>
        <translation>请选择文件类型</translation>
    </message>
</context>
</TS>
