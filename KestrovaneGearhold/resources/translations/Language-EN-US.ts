<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>DialogImageCrop</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>裁剪图片</source>
        <translation>Crop image</translation>
    </message>
    <message>
        <source>请缩放裁剪至合适尺寸</source>
        <translation>Zoom and drag the picture to fit the frame</translation>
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
        <source>图片保存失败</source>
        <translation>The cropped image could not be saved.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>DialogProcessing</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DialogProgressBar</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
</context>
<context>
    <name>FanPercentage</name>
    <message>
        <source>FanPercentage</source>
        <translation>FanPercentage</translation>
    </message>
</context>
<context>
    <name>FanTempRpmChart</name>
    <message>
        <source>转速高于红线，QLC31将进入狂暴模式。
适用于极端情况下的迅速降温，此时将会产生较大噪音。</source>
        <translation>Above the red line the QLC31 enters its turbo mode.
Meant for cooling down fast in extreme cases; it is loud.</translation>
    </message>
</context>
<context>
    <name>FormQlc31FunctionsBase</name>
    <message>
        <source>是否保存修改？</source>
        <translation>Save the changes?</translation>
    </message>
</context>
<context>
    <name>FormQlc31Product</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>QLC31笔记本散热器</source>
        <translation>QLC31 Laptop Cooler</translation>
    </message>
    <message>
        <source>前往设置↗</source>
        <translation>Settings ↗</translation>
    </message>
</context>
<context>
    <name>FormTyk44Product</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>TYK44电竞鼠标</source>
        <translation>TYK44 Gaming Mouse</translation>
    </message>
    <message>
        <source>前往设置↗</source>
        <translation>Settings ↗</translation>
    </message>
</context>
<context>
    <name>HPercentage</name>
    <message>
        <source>HPercentage</source>
        <translation>HPercentage</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>微软雅黑</source>
        <translation>DejaVu Sans</translation>
    </message>
</context>
<context>
    <name>Qlc31BluetoothGuide</name>
    <message>
        <source>设备已连接</source>
        <translation>The device is connected</translation>
    </message>
    <message>
        <source>请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。</source>
        <translation>Add the device KV QLC31 Cooler Pro in the PC's Bluetooth settings; it is shown automatically once connected.</translation>
    </message>
    <message>
        <source>由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。</source>
        <translation>For the first connection, connect the KV QLC31 Cooler Pro by cable, check for and install the latest firmware, then connect over Bluetooth.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>WaveChart</name>
    <message>
        <source>WaveChart</source>
        <translation>WaveChart</translation>
    </message>
</context>
<context>
    <name>dialogAbout</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Kestrovane Gearhold v%s</source>
        <translation>Kestrovane Gearhold v%s</translation>
    </message>
    <message>
        <source>版权所有 © 2024 Kestrovane 科技有限公司。保留所有权利。</source>
        <translation>Copyright © 2024 Kestrovane Technology Co., Ltd. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>dialogInputBox</name>
    <message>
        <source>点击显示密码</source>
        <translation>Click to show the password</translation>
    </message>
    <message>
        <source>点击隐藏密码</source>
        <translation>Click to hide the password</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>请输入内容</source>
        <translation>Please enter the text</translation>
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
    <name>dialogMain</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>切换语言</source>
        <translation>Switch language</translation>
    </message>
    <message>
        <source>切换皮肤</source>
        <translation>Switch skin</translation>
    </message>
    <message>
        <source>切换到：明亮模式</source>
        <translation>Switch to: light mode</translation>
    </message>
    <message>
        <source>切换到：暗黑模式</source>
        <translation>Switch to: dark mode</translation>
    </message>
    <message>
        <source>切换到：中文界面</source>
        <translation>Switch to: Chinese</translation>
    </message>
    <message>
        <source>切换到：英文界面</source>
        <translation>Switch to: English</translation>
    </message>
    <message>
        <source>Kestrovane Gearhold</source>
        <translation>Kestrovane Gearhold</translation>
    </message>
    <message>
        <source>在线升级</source>
        <translation>Online update</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>显示窗口</source>
        <translation>Show window</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>有新版本可用，是否更新？</source>
        <translation>A new version is available. Update now?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>正在切换，请稍后...</source>
        <translation>Switching, please wait...</translation>
    </message>
    <message>
        <source>检测到TYK44鼠标，但无法打开它：
%1

请以管理员身份运行 scripts/run.sh 安装设备访问规则，然后重新插拔鼠标。</source>
        <translation>A TYK44 mouse was found but cannot be opened:
%1

Run scripts/run.sh as an administrator to install the device access rules, then unplug the mouse and plug it in again.</translation>
    </message>
</context>
<context>
    <name>dialogMsgBox</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Don't ask again</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>dialogTYK44Functions_Performance_AdvanceOption</name>
    <message>
        <source>高级选项</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <source>睡眠</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>min</translation>
    </message>
    <message>
        <source>直线修正</source>
        <translation>Angle snapping</translation>
    </message>
    <message>
        <source>移动同步</source>
        <translation>Motion sync</translation>
    </message>
    <message>
        <source>抖动控制</source>
        <translation>Jitter control</translation>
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
    <name>dialogToast</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
</context>
<context>
    <name>dialogUpdateOnline</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>在线升级</source>
        <translation>Online update</translation>
    </message>
    <message>
        <source>当前版本:</source>
        <translation>Installed version:</translation>
    </message>
    <message>
        <source>最新版本:</source>
        <translation>Latest version:</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Update</translation>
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
        <source>正在获取版本信息，请稍后</source>
        <translation>Fetching the version information, please wait</translation>
    </message>
    <message>
        <source>获取版本信息失败，请重试</source>
        <translation>The version information could not be fetched. Please try again.</translation>
    </message>
    <message>
        <source>当前版本已是最新.</source>
        <translation>This version is up to date.</translation>
    </message>
    <message>
        <source>当前版本已不可用，请更新软件</source>
        <translation>This version can no longer be used. Please update the program.</translation>
    </message>
    <message>
        <source>正在下载安装包，请稍后...</source>
        <translation>Downloading the installer, please wait...</translation>
    </message>
    <message>
        <source>升级包下载失败，请重试...</source>
        <translation>The installer could not be downloaded. Please try again...</translation>
    </message>
    <message>
        <source>升级包MD5校验失败，请重试...</source>
        <translation>The installer failed its MD5 check. Please try again...</translation>
    </message>
    <message>
        <source>安装包无法交给桌面打开，请重试...</source>
        <translation>The desktop could not open the installer. Please try again...</translation>
    </message>
</context>
<context>
    <name>formCpuStatus</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>CPU 负载</source>
        <translation>CPU load</translation>
    </message>
</context>
<context>
    <name>formDashboard</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>formDeviceConnectTip</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>请连接设备</source>
        <translation>Please connect the device</translation>
    </message>
</context>
<context>
    <name>formDiskStatus</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>磁盘占用率</source>
        <translation>Disk usage</translation>
    </message>
</context>
<context>
    <name>formGpuStatus</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>GPU 负载</source>
        <translation>GPU load</translation>
    </message>
</context>
<context>
    <name>formHomepageKestrovaneGearhold</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>系统主页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>添加蓝牙设备</source>
        <translation>Pair device</translation>
    </message>
    <message>
        <source>仪表板</source>
        <translation>Dashboard</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>System parameters</translation>
    </message>
</context>
<context>
    <name>formMemoryStatus</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>内存占用率</source>
        <translation>Memory usage</translation>
    </message>
</context>
<context>
    <name>formNetworkStatus</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>网络状态</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>下载：</source>
        <translation>Download:</translation>
    </message>
    <message>
        <source>上传：</source>
        <translation>Upload:</translation>
    </message>
</context>
<context>
    <name>formOverlay</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>formPlaceholderPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>首页</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>鼠标</source>
        <translation>Mouse</translation>
    </message>
    <message>
        <source>散热器</source>
        <translation>Cooler</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>formQLC31</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>QLC31 笔记本散热器</source>
        <translation>QLC31 Laptop Cooler</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>散热</source>
        <translation>Cooling</translation>
    </message>
    <message>
        <source>灯效</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>屏幕</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>情景</source>
        <translation>Scenes</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
</context>
<context>
    <name>formQLC31FunctionsStandIn</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>灯效</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>屏幕</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>情景</source>
        <translation>Scenes</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Cooling</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>散热设置</source>
        <translation>Cooling</translation>
    </message>
    <message>
        <source>当前供电不足，连接专用电源可达设定风扇转速</source>
        <translation>Insufficient power: connect the dedicated power supply to reach the set fan speed</translation>
    </message>
    <message>
        <source>低噪</source>
        <translation>Quiet</translation>
    </message>
    <message>
        <source>平衡</source>
        <translation>Balanced</translation>
    </message>
    <message>
        <source>强效</source>
        <translation>Strong</translation>
    </message>
    <message>
        <source>超频</source>
        <translation>Overclock</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>保存更改</source>
        <translation>Save changes</translation>
    </message>
    <message>
        <source>是否保存修改？</source>
        <translation>Save the changes?</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>确定重置所有散热设置？</source>
        <translation>Reset all cooling settings?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Cooling_Config</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Cooling_Config_Chart</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>智能变频</source>
        <translation>Smart speed</translation>
    </message>
    <message>
        <source>拖动锚点自定义不同温度下的转速</source>
        <translation>Drag the anchors to set the fan speed for each temperature</translation>
    </message>
    <message>
        <source>拖动滑块设置当前模式转速</source>
        <translation>Drag the slider to set this mode's fan speed</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Cooling_Config_Option</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>散热模式</source>
        <translation>Cooling mode</translation>
    </message>
    <message>
        <source>固定转速</source>
        <translation>Fixed speed</translation>
    </message>
    <message>
        <source>智能变频</source>
        <translation>Smart speed</translation>
    </message>
    <message>
        <source>单位选项</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>智能参照温度更高项</source>
        <translation>Follows the higher temperature</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>GPU 0℃</source>
        <translation>GPU 0℃</translation>
    </message>
    <message>
        <source>CPU %1℃</source>
        <translation>CPU %1℃</translation>
    </message>
    <message>
        <source>GPU %1℃</source>
        <translation>GPU %1℃</translation>
    </message>
    <message>
        <source>Current RPM %1 Rpm</source>
        <translation>Current RPM %1 Rpm</translation>
    </message>
    <message>
        <source>智能变频仅在Kestrovane Gearhold开启时生效</source>
        <translation>Smart speed works only while Kestrovane Gearhold is running</translation>
    </message>
    <message>
        <source>您的电脑不支持读取GPU温度</source>
        <translation>This PC's GPU temperature cannot be read</translation>
    </message>
    <message>
        <source>您的电脑不支持读取CPU温度</source>
        <translation>This PC's CPU temperature cannot be read</translation>
    </message>
</context>
<context>
    <name>formQLC31_DeviceShow</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>转速</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>GPU</source>
        <translation>GPU</translation>
    </message>
    <message>
        <source>确定断开连接？</source>
        <translation>Disconnect the cooler?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>formSetting</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>皮肤</source>
        <translation>Skin</translation>
    </message>
    <message>
        <source>暗黑模式</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>明亮模式</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>启动设置</source>
        <translation>Start-up</translation>
    </message>
    <message>
        <source>开机自启</source>
        <translation>Start with the desktop session</translation>
    </message>
    <message>
        <source>关闭窗口设置</source>
        <translation>Close button</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise to the tray</translation>
    </message>
    <message>
        <source>退出软件</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>Log 日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>导出本次启动的日志文档</source>
        <translation>Export the logs of this run</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>App 版本</source>
        <translation>App version</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check updates</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>℉</source>
        <translation>℉</translation>
    </message>
    <message>
        <source>正在切换，请稍后...</source>
        <translation>Switching, please wait...</translation>
    </message>
    <message>
        <source>选择保存位置</source>
        <translation>Choose where to save</translation>
    </message>
    <message>
        <source>压缩文件 (*.zip);;所有文件 (*)</source>
        <translation>Archives (*.zip);;All files (*)</translation>
    </message>
    <message>
        <source>日志导出完成</source>
        <translation>Logs exported</translation>
    </message>
    <message>
        <source>日志导出失败</source>
        <translation>The logs could not be exported</translation>
    </message>
</context>
<context>
    <name>formSplashScreen</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>formSystemParameters</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>主板</source>
        <translation>Motherboard</translation>
    </message>
    <message>
        <source>处理器</source>
        <translation>Processor</translation>
    </message>
    <message>
        <source>内存</source>
        <translation>Memory</translation>
    </message>
    <message>
        <source>硬盘</source>
        <translation>Disks</translation>
    </message>
    <message>
        <source>显卡</source>
        <translation>Graphics</translation>
    </message>
    <message>
        <source>显示器</source>
        <translation>Monitors</translation>
    </message>
    <message>
        <source>音频卡</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>网卡</source>
        <translation>Network adapters</translation>
    </message>
    <message>
        <source>加载中...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>通用即插即用监视器</source>
        <translation>Generic monitor</translation>
    </message>
</context>
<context>
    <name>formTYK44</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>TYK44 电竞鼠标</source>
        <translation>TYK44 Gaming Mouse</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions</name>
    <message>
        <source>温度</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>性能</source>
        <translation>Performance</translation>
    </message>
    <message>
        <source>灯效</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>宏</source>
        <translation>Macros</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Light</name>
    <message>
        <source>灯效</source>
        <translation>Lighting</translation>
    </message>
    <message>
        <source>该模式灯效配置跟随标准模式</source>
        <translation>In this mode brightness, speed and colour follow the standard mode</translation>
    </message>
    <message>
        <source>保存更改</source>
        <translation>Save changes</translation>
    </message>
    <message>
        <source>标准模式</source>
        <translation>Standard mode</translation>
    </message>
    <message>
        <source>温度模式</source>
        <translation>Temperature mode</translation>
    </message>
    <message>
        <source>确定重置灯效吗？</source>
        <translation>Reset the lighting to its factory settings?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Light_LightingMode_Edit</name>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Light_StandardMode</name>
    <message>
        <source>灯光模式</source>
        <translation>Lighting effect</translation>
    </message>
    <message>
        <source>彩色流动</source>
        <translation>Colour flow</translation>
    </message>
    <message>
        <source>彩色循环</source>
        <translation>Colour cycle</translation>
    </message>
    <message>
        <source>呼吸</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>常亮</source>
        <translation>Steady</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Light_TemperatureMode</name>
    <message>
        <source>正常模式</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>低温模式</source>
        <translation>Cold</translation>
    </message>
    <message>
        <source>高温模式</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>彩色流动</source>
        <translation>Colour flow</translation>
    </message>
    <message>
        <source>彩色循环</source>
        <translation>Colour cycle</translation>
    </message>
    <message>
        <source>呼吸</source>
        <translation>Breathing</translation>
    </message>
    <message>
        <source>常亮</source>
        <translation>Steady</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Performance</name>
    <message>
        <source>性能设置</source>
        <translation>Performance</translation>
    </message>
    <message>
        <source>回报率设置</source>
        <translation>Report rate</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
    <message>
        <source>按键防抖延迟</source>
        <translation>Debounce time</translation>
    </message>
    <message>
        <source>LOD响应高度</source>
        <translation>Lift-off distance</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>保存更改</source>
        <translation>Save changes</translation>
    </message>
    <message>
        <source>高级选项</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation> ms</translation>
    </message>
    <message>
        <source>毫米</source>
        <translation> mm</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Setting</name>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>TYK44 电竞鼠标</source>
        <translation>TYK44 Gaming Mouse</translation>
    </message>
    <message>
        <source>皮肤设置</source>
        <translation>Shell colour</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check updates</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>正在切换，请稍后...</source>
        <translation>Switching, please wait...</translation>
    </message>
    <message>
        <source>没有固件可用</source>
        <translation>No new firmware available</translation>
    </message>
    <message>
        <source>有新固件(%1)可用，是否更新?</source>
        <translation>New firmware (%1) is available. Update now?</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>OTA升级仅支持有线状态且电量大于30%</source>
        <translation>Updates need a wired connection and a battery of at least 30%</translation>
    </message>
    <message>
        <source>升级中，请不要关闭软件</source>
        <translation>Updating, please do not close the program</translation>
    </message>
    <message>
        <source>固件升级完成</source>
        <translation>Firmware updated</translation>
    </message>
    <message>
        <source>固件升级失败</source>
        <translation>The firmware update failed</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Temperature</name>
    <message>
        <source>温度设置</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>普通模式</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>制冷模式</source>
        <translation>Cooling mode</translation>
    </message>
    <message>
        <source>制热模式</source>
        <translation>Warming mode</translation>
    </message>
    <message>
        <source>低</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>中</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>高</source>
        <translation>High</translation>
    </message>
    <message>
        <source>智享</source>
        <translation>Smart</translation>
    </message>
    <message>
        <source>*关闭温度模式，制冷晶片聚集的部分热量会回温至掌托并快速消散，属于正常现象。</source>
        <translation>*When the temperature mode is switched off, some heat gathered by the cooling chip returns to the palm rest and quickly fades. This is normal.</translation>
    </message>
    <message>
        <source>保存更改</source>
        <translation>Save changes</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
</context>
<context>
    <name>formTYK44_DeviceShow</name>
    <message>
        <source>鼠标左键</source>
        <translation>Left button</translation>
    </message>
    <message>
        <source>鼠标右键</source>
        <translation>Right button</translation>
    </message>
    <message>
        <source>鼠标中键</source>
        <translation>Middle button</translation>
    </message>
    <message>
        <source>后退键</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>前进键</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
</context>
</TS>
