<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CDoEverythingCenter</name>
    <message>
        <source>压缩包解压后超过%1 MB的上限，已停止解压</source>
        <translation>The archive unpacks to more than its %1 MB limit; unpacking was stopped.</translation>
    </message>
    <message>
        <source>磁盘空间不足，无法解压，已停止解压</source>
        <translation>There is not enough disk space to unpack the archive; unpacking was stopped.</translation>
    </message>
</context>
<context>
    <name>CDownloadCache</name>
    <message>
        <source>固件文件超过64 MB的上限，已停止下载</source>
        <translation>The firmware file is larger than its 64 MB limit; the download was stopped.</translation>
    </message>
    <message>
        <source>磁盘空间不足，无法保存固件，已停止下载</source>
        <translation>There is not enough disk space for the firmware; the download was stopped.</translation>
    </message>
    <message>
        <source>固件下载过慢或超过时限，已停止下载</source>
        <translation>The firmware download was too slow or took too long; it was stopped.</translation>
    </message>
</context>
<context>
    <name>CProductCard</name>
    <message>
        <source>有线连接</source>
        <translation>Wired connection</translation>
    </message>
    <message>
        <source>蓝牙连接</source>
        <translation>Bluetooth connection</translation>
    </message>
    <message>
        <source>2.4G无线连接</source>
        <translation>2.4 GHz wireless connection</translation>
    </message>
</context>
<context>
    <name>CQlc31CoolerWiring</name>
    <message>
        <source>散热器已断开连接</source>
        <translation>The cooler was disconnected.</translation>
    </message>
    <message>
        <source>散热器已断开连接，更改未保存</source>
        <translation>The cooler was disconnected. Your changes were not saved.</translation>
    </message>
</context>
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
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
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
    <name>KeyText</name>
    <message>
        <source>Left mouse button</source>
        <translation>Left mouse button</translation>
    </message>
    <message>
        <source>Right mouse button</source>
        <translation>Right mouse button</translation>
    </message>
    <message>
        <source>Middle mouse button</source>
        <translation>Middle mouse button</translation>
    </message>
    <message>
        <source>X1 mouse button</source>
        <translation>X1 mouse button</translation>
    </message>
    <message>
        <source>X2 mouse button</source>
        <translation>X2 mouse button</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>Backspace</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>Ctrl</source>
        <translation>Ctrl</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Caps Lock</source>
        <translation>Caps Lock</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Page Up</source>
        <translation>Page Up</translation>
    </message>
    <message>
        <source>Page Down</source>
        <translation>Page Down</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Left Arrow</source>
        <translation>Left Arrow</translation>
    </message>
    <message>
        <source>Up Arrow</source>
        <translation>Up Arrow</translation>
    </message>
    <message>
        <source>Right Arrow</source>
        <translation>Right Arrow</translation>
    </message>
    <message>
        <source>Down Arrow</source>
        <translation>Down Arrow</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Print</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Execute</source>
        <translation>Execute</translation>
    </message>
    <message>
        <source>Print Screen</source>
        <translation>Print Screen</translation>
    </message>
    <message>
        <source>Insert</source>
        <translation>Insert</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Left Windows</source>
        <translation>Left Windows</translation>
    </message>
    <message>
        <source>Right Windows</source>
        <translation>Right Windows</translation>
    </message>
    <message>
        <source>Applications</source>
        <translation>Applications</translation>
    </message>
    <message>
        <source>Sleep</source>
        <translation>Sleep</translation>
    </message>
    <message>
        <source>Num 0</source>
        <translation>Num 0</translation>
    </message>
    <message>
        <source>Num 1</source>
        <translation>Num 1</translation>
    </message>
    <message>
        <source>Num 2</source>
        <translation>Num 2</translation>
    </message>
    <message>
        <source>Num 3</source>
        <translation>Num 3</translation>
    </message>
    <message>
        <source>Num 4</source>
        <translation>Num 4</translation>
    </message>
    <message>
        <source>Num 5</source>
        <translation>Num 5</translation>
    </message>
    <message>
        <source>Num 6</source>
        <translation>Num 6</translation>
    </message>
    <message>
        <source>Num 7</source>
        <translation>Num 7</translation>
    </message>
    <message>
        <source>Num 8</source>
        <translation>Num 8</translation>
    </message>
    <message>
        <source>Num 9</source>
        <translation>Num 9</translation>
    </message>
    <message>
        <source>Num *</source>
        <translation>Num *</translation>
    </message>
    <message>
        <source>Num +</source>
        <translation>Num +</translation>
    </message>
    <message>
        <source>Num Separator</source>
        <translation>Num Separator</translation>
    </message>
    <message>
        <source>Num -</source>
        <translation>Num -</translation>
    </message>
    <message>
        <source>Num .</source>
        <translation>Num .</translation>
    </message>
    <message>
        <source>Num /</source>
        <translation>Num /</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>F3</source>
        <translation>F3</translation>
    </message>
    <message>
        <source>F4</source>
        <translation>F4</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>F6</source>
        <translation>F6</translation>
    </message>
    <message>
        <source>F7</source>
        <translation>F7</translation>
    </message>
    <message>
        <source>F8</source>
        <translation>F8</translation>
    </message>
    <message>
        <source>F9</source>
        <translation>F9</translation>
    </message>
    <message>
        <source>F10</source>
        <translation>F10</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>F12</source>
        <translation>F12</translation>
    </message>
    <message>
        <source>Num Lock</source>
        <translation>Num Lock</translation>
    </message>
    <message>
        <source>Scroll Lock</source>
        <translation>Scroll Lock</translation>
    </message>
    <message>
        <source>Left Shift</source>
        <translation>Left Shift</translation>
    </message>
    <message>
        <source>Right Shift</source>
        <translation>Right Shift</translation>
    </message>
    <message>
        <source>Left Ctrl</source>
        <translation>Left Ctrl</translation>
    </message>
    <message>
        <source>Right Ctrl</source>
        <translation>Right Ctrl</translation>
    </message>
    <message>
        <source>Left Alt</source>
        <translation>Left Alt</translation>
    </message>
    <message>
        <source>Right Alt</source>
        <translation>Right Alt</translation>
    </message>
    <message>
        <source>Browser Back</source>
        <translation>Browser Back</translation>
    </message>
    <message>
        <source>Browser Forward</source>
        <translation>Browser Forward</translation>
    </message>
    <message>
        <source>Browser Refresh</source>
        <translation>Browser Refresh</translation>
    </message>
    <message>
        <source>Browser Stop</source>
        <translation>Browser Stop</translation>
    </message>
    <message>
        <source>Browser Search</source>
        <translation>Browser Search</translation>
    </message>
    <message>
        <source>Browser Favorites</source>
        <translation>Browser Favorites</translation>
    </message>
    <message>
        <source>Browser Home</source>
        <translation>Browser Home</translation>
    </message>
    <message>
        <source>Volume Mute</source>
        <translation>Volume Mute</translation>
    </message>
    <message>
        <source>Volume Down</source>
        <translation>Volume Down</translation>
    </message>
    <message>
        <source>Volume Up</source>
        <translation>Volume Up</translation>
    </message>
    <message>
        <source>Next Track</source>
        <translation>Next Track</translation>
    </message>
    <message>
        <source>Previous Track</source>
        <translation>Previous Track</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Launch Mail</source>
        <translation>Launch Mail</translation>
    </message>
    <message>
        <source>Launch Media</source>
        <translation>Launch Media</translation>
    </message>
    <message>
        <source>Launch App 1</source>
        <translation>Launch App 1</translation>
    </message>
    <message>
        <source>Launch App 2</source>
        <translation>Launch App 2</translation>
    </message>
    <message>
        <source>IME Process</source>
        <translation>IME Process</translation>
    </message>
    <message>
        <source>Attn</source>
        <translation>Attn</translation>
    </message>
    <message>
        <source>CrSel</source>
        <translation>CrSel</translation>
    </message>
    <message>
        <source>ExSel</source>
        <translation>ExSel</translation>
    </message>
    <message>
        <source>Erase EOF</source>
        <translation>Erase EOF</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>NoName</source>
        <translation>NoName</translation>
    </message>
    <message>
        <source>PA1</source>
        <translation>PA1</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Key %1</source>
        <translation>Key %1</translation>
    </message>
</context>
<context>
    <name>PageNavigator</name>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
    <message>
        <source>第</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>页</source>
        <translation> </translation>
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
    <message>
        <source>关闭</source>
        <translation>Close</translation>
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
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>dialogKeySelect</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>基础按键</source>
        <translation>Basic keys</translation>
    </message>
    <message>
        <source>功能按键</source>
        <translation>Function keys</translation>
    </message>
    <message>
        <source>宏按键</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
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
        <source>正在切换，请稍候...</source>
        <translation>Switching, please wait...</translation>
    </message>
    <message>
        <source>检测到TYK44鼠标，但无法打开它：
%1

请以管理员身份运行 scripts/run.sh 安装设备访问规则，然后重新插拔鼠标。</source>
        <translation>A TYK44 mouse was found but could not be opened:
%1

Run scripts/run.sh as administrator to install the device access rules, then plug the mouse in again.</translation>
    </message>
    <message>
        <source>检测到屏幕发生变化，请重新打开Kestrovane Gearhold。</source>
        <translation>A screen change was detected. Please open Kestrovane Gearhold again.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>鼠标已断开连接</source>
        <translation>The mouse was disconnected.</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimise</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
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
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>未配置更新服务器。请在设置文件 %1 的 [Default] 一节中填写 UpdateHost（以 https:// 开头的地址），然后重新启动程序。</source>
        <translation>No update server is configured. Set UpdateHost (an address starting with https://) in the [Default] section of the settings file %1, then start the program again.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>dialogQLC31Functions_Screen_Official_Img</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>官方精选</source>
        <translation>Official pictures</translation>
    </message>
    <message>
        <source>图像预设</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>预设一</source>
        <translation>Preset 1</translation>
    </message>
    <message>
        <source>预设二</source>
        <translation>Preset 2</translation>
    </message>
    <message>
        <source>预设三</source>
        <translation>Preset 3</translation>
    </message>
    <message>
        <source>预设四</source>
        <translation>Preset 4</translation>
    </message>
    <message>
        <source>预设五</source>
        <translation>Preset 5</translation>
    </message>
    <message>
        <source>预设六</source>
        <translation>Preset 6</translation>
    </message>
    <message>
        <source>预设七</source>
        <translation>Preset 7</translation>
    </message>
    <message>
        <source>预设八</source>
        <translation>Preset 8</translation>
    </message>
    <message>
        <source>预设九</source>
        <translation>Preset 9</translation>
    </message>
    <message>
        <source>预设十</source>
        <translation>Preset 10</translation>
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
    <name>dialogQLC31Functions_Screen_Param_Option</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>显示的设备信息</source>
        <translation>Device information shown</translation>
    </message>
    <message>
        <source>CPU温度</source>
        <translation>CPU temperature</translation>
    </message>
    <message>
        <source>GPU温度</source>
        <translation>GPU temperature</translation>
    </message>
    <message>
        <source>CPU负载</source>
        <translation>CPU load</translation>
    </message>
    <message>
        <source>GPU负载</source>
        <translation>GPU load</translation>
    </message>
    <message>
        <source>风扇转速</source>
        <translation>Fan speed</translation>
    </message>
    <message>
        <source>磁盘占用率</source>
        <translation>Disk usage</translation>
    </message>
    <message>
        <source>运存使用率</source>
        <translation>Memory usage</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>选择先后顺序为屏幕左右顺序</source>
        <translation>The order you check them in is their order on the screen, left to right</translation>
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
        <source>请选择三项参数</source>
        <translation>Please choose three items</translation>
    </message>
</context>
<context>
    <name>dialogQLC31Functions_Screen_Param_Preview</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>效果预览</source>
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
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>dialogTimeModify</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>持续时间</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>循环间隔时间</source>
        <translation>Loop interval</translation>
    </message>
    <message>
        <source>间隔时间</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>统一修改</source>
        <translation>Apply to all steps</translation>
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
        <source>关闭</source>
        <translation>Close</translation>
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
    <name>dialogTriggerModeSelect</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>触发类型</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>点按</source>
        <translation>Tap</translation>
    </message>
    <message>
        <source>长按</source>
        <translation>Long press</translation>
    </message>
    <message>
        <source>点按循环</source>
        <translation>Tap loop</translation>
    </message>
    <message>
        <source>长按循环</source>
        <translation>Long-press loop</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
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
        <source>正在获取版本信息，请稍候</source>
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
        <source>正在下载安装包，请稍候...</source>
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
    <message>
        <source>升级包超过512 MB的上限，已停止下载</source>
        <translation>The installer is larger than its 512 MB limit; the download was stopped.</translation>
    </message>
    <message>
        <source>磁盘空间不足，无法保存升级包，已停止下载</source>
        <translation>There is not enough disk space for the installer; the download was stopped.</translation>
    </message>
    <message>
        <source>升级包下载过慢或超过时限，已停止下载</source>
        <translation>The installer download was too slow or took too long; it was stopped.</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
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
    <message>
        <source>蓝牙不可用：另一个程序占用了本机端口 %1，端口空出后将自动重试。</source>
        <translation>Bluetooth is unavailable: another program holds local port %1. It is tried again once the port is free.</translation>
    </message>
    <message>
        <source>蓝牙不可用：另一个用户（%1）的程序占用了本机端口 %2，端口空出后将自动重试。</source>
        <translation>Bluetooth is unavailable: a program of another user (%1) holds local port %2. It is tried again once the port is free.</translation>
    </message>
</context>
<context>
    <name>formKeySelect_BasicKey</name>
    <message>
        <source>鼠标键值</source>
        <translation>Mouse buttons</translation>
    </message>
    <message>
        <source>字母、数字与符号键</source>
        <translation>Letters, digits and symbols</translation>
    </message>
    <message>
        <source>功能、编辑与修饰键</source>
        <translation>Function, editing and modifier keys</translation>
    </message>
    <message>
        <source>左键</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>中键</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>右键</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
</context>
<context>
    <name>formKeySelect_FunctionKey</name>
    <message>
        <source>媒体键值</source>
        <translation>Media keys</translation>
    </message>
</context>
<context>
    <name>formKeySelect_MacroKey</name>
    <message>
        <source>宏列表</source>
        <translation>Macros</translation>
    </message>
    <message>
        <source>当前未添加宏，点击跳转宏页面</source>
        <translation>No macros yet. Click to go to the macro page</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
</context>
<context>
    <name>formListItemMacro</name>
    <message>
        <source>编辑</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>新建宏1</source>
        <translation>New macro 1</translation>
    </message>
    <message>
        <source>确定删除 [ %1 ] 吗？</source>
        <translation>Delete [ %1 ]?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请输入宏的名字</source>
        <translation>Enter the macro's name</translation>
    </message>
    <message>
        <source>宏重命名</source>
        <translation>Rename macro</translation>
    </message>
    <message>
        <source>更多操作</source>
        <translation>More actions</translation>
    </message>
</context>
<context>
    <name>formListItemMacroStep</name>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>点击修改按键</source>
        <translation>Click to set keys</translation>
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
        <source>当前转速 %1 RPM</source>
        <translation>Current speed %1 RPM</translation>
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
    <name>formQLC31Functions_Light</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>灯效设置</source>
        <translation>Lighting</translation>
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
        <translation>Static</translation>
    </message>
    <message>
        <source>闪烁</source>
        <translation>Blinking</translation>
    </message>
    <message>
        <source>响应</source>
        <translation>Reactive</translation>
    </message>
    <message>
        <source>音频同步</source>
        <translation>Audio sync</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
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
        <source>确定重置所有灯效设置？</source>
        <translation>Reset all lighting settings?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Saving failed</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Light_Config</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>彩色</source>
        <translation>Multi-colour</translation>
    </message>
    <message>
        <source>单色</source>
        <translation>Single colour</translation>
    </message>
    <message>
        <source>彩虹</source>
        <translation>Rainbow</translation>
    </message>
    <message>
        <source>蓝紫追逐</source>
        <translation>Blue-violet chase</translation>
    </message>
    <message>
        <source>黄绿</source>
        <translation>Yellow-green</translation>
    </message>
    <message>
        <source>红蓝</source>
        <translation>Red-blue</translation>
    </message>
    <message>
        <source>橙紫</source>
        <translation>Orange-violet</translation>
    </message>
    <message>
        <source>色相</source>
        <translation>Hue</translation>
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
    <name>formQLC31Functions_Scene</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>情景设置</source>
        <translation>Scenes</translation>
    </message>
    <message>
        <source>当前供电不足，连接专用电源可达设定风扇转速</source>
        <translation>Insufficient power: connect the dedicated power supply to reach the set fan speed</translation>
    </message>
    <message>
        <source>配置A</source>
        <translation>Scene A</translation>
    </message>
    <message>
        <source>配置B</source>
        <translation>Scene B</translation>
    </message>
    <message>
        <source>配置C</source>
        <translation>Scene C</translation>
    </message>
    <message>
        <source>配置D</source>
        <translation>Scene D</translation>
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
        <source>确定重置情景设置？</source>
        <translation>Reset the scene settings?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Scene_Config</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>灯效模式</source>
        <translation>Lighting mode</translation>
    </message>
    <message>
        <source>转速档位</source>
        <translation>Fan mode</translation>
    </message>
    <message>
        <source>进程管理</source>
        <translation>Programs</translation>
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
        <translation>Static</translation>
    </message>
    <message>
        <source>闪烁</source>
        <translation>Blinking</translation>
    </message>
    <message>
        <source>响应</source>
        <translation>Reactive</translation>
    </message>
    <message>
        <source>音频同步</source>
        <translation>Audio sync</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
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
        <source>进程数量已添加至上限</source>
        <translation>A scene holds ten programs at most</translation>
    </message>
    <message>
        <source>选择进程文件</source>
        <translation>Choose a program</translation>
    </message>
    <message>
        <source>可执行文件(*)</source>
        <translation>Programs (*)</translation>
    </message>
    <message>
        <source>请选择可执行文件</source>
        <translation>Please choose an executable program</translation>
    </message>
    <message>
        <source>该进程已经被添加过了</source>
        <translation>This program has already been added</translation>
    </message>
    <message>
        <source>添加进程失败</source>
        <translation>The program could not be added</translation>
    </message>
    <message>
        <source>删除进程失败</source>
        <translation>The program could not be removed</translation>
    </message>
    <message>
        <source>获取情景进程列表失败</source>
        <translation>The scene's programs could not be read</translation>
    </message>
    <message>
        <source>添加程序</source>
        <translation>Add a program</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Scene_Process_Item</name>
    <message>
        <source>移除此程序</source>
        <translation>Remove this program</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Screen</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>屏幕设置</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>官方精选</source>
        <translation>Official pictures</translation>
    </message>
    <message>
        <source>本地上传</source>
        <translation>Upload a picture</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>确定重置屏幕设置？</source>
        <translation>Reset the screen settings?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>选择屏保图片</source>
        <translation>Choose a screensaver picture</translation>
    </message>
    <message>
        <source>图片文件(*.jpg *.jpeg *.png *.gif *.bmp)</source>
        <translation>Pictures (*.jpg *.jpeg *.png *.gif *.bmp)</translation>
    </message>
    <message>
        <source>无法打开图片文件</source>
        <translation>The picture file cannot be opened.</translation>
    </message>
    <message>
        <source>无效的图片文件</source>
        <translation>This is not a valid picture.</translation>
    </message>
    <message>
        <source>图片尺寸过大</source>
        <translation>The picture is too large.</translation>
    </message>
    <message>
        <source>图片尺寸必须大于 428 x 142</source>
        <translation>The picture must be at least 428 x 142.</translation>
    </message>
    <message>
        <source>未选择图片</source>
        <translation>No picture chosen</translation>
    </message>
    <message>
        <source>图片格式转换失败</source>
        <translation>The picture could not be converted</translation>
    </message>
    <message>
        <source>图片文件为空</source>
        <translation>The picture file is empty</translation>
    </message>
    <message>
        <source>设置屏保图片信息失败</source>
        <translation>The cooler did not accept the screensaver picture.</translation>
    </message>
    <message>
        <source>正在上传屏保图片，请勿关闭软件...</source>
        <translation>Uploading the screensaver picture, do not close the program...</translation>
    </message>
    <message>
        <source>图片上传</source>
        <translation>Picture upload</translation>
    </message>
    <message>
        <source>发送屏保图片数据过程出现错误</source>
        <translation>An error occurred while sending the screensaver picture.</translation>
    </message>
    <message>
        <source>发送屏保图片数据失败</source>
        <translation>Sending the screensaver picture failed.</translation>
    </message>
    <message>
        <source>图片验证失败：设备无应答</source>
        <translation>Verification failed: the cooler did not answer.</translation>
    </message>
    <message>
        <source>图片验证失败：ID不匹配
期望：%1
实际：%2</source>
        <translation>Verification failed: the ids differ
Expected: %1
Actual: %2</translation>
    </message>
    <message>
        <source>图片验证失败：CRC校验不匹配
期望：0x%1
实际：0x%2</source>
        <translation>Verification failed: the CRCs differ
Expected: 0x%1
Actual: 0x%2</translation>
    </message>
    <message>
        <source>图片验证失败：大小不匹配
期望：%1 字节
实际：%2 字节</source>
        <translation>Verification failed: the sizes differ
Expected: %1 bytes
Actual: %2 bytes</translation>
    </message>
    <message>
        <source>图片验证失败：设备端CRC校验未通过</source>
        <translation>Verification failed: the cooler's own check of the picture failed.</translation>
    </message>
    <message>
        <source>屏保图片上传成功！</source>
        <translation>The screensaver picture was uploaded.</translation>
    </message>
    <message>
        <source>图片获取</source>
        <translation>Picture read-back</translation>
    </message>
    <message>
        <source>接收屏保图片数据失败：CRC校验不匹配
期望：0x%1
实际：0x%2</source>
        <translation>Reading the screensaver picture failed: the CRCs differ
Expected: 0x%1
Actual: 0x%2</translation>
    </message>
</context>
<context>
    <name>formQLC31Functions_Setting</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Device information</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>QLC31 笔记本散热器</source>
        <translation>QLC31 Laptop Cooler</translation>
    </message>
    <message>
        <source>智能启停</source>
        <translation>Follow the PC</translation>
    </message>
    <message>
        <source>通电自启</source>
        <translation>Start on power</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>恢复出厂设置</source>
        <translation>Factory reset</translation>
    </message>
    <message>
        <source>设置启停状态失败</source>
        <translation>Setting the power options failed</translation>
    </message>
    <message>
        <source>散热器将跟随电脑开关机</source>
        <translation>The cooler switches on and off with the PC</translation>
    </message>
    <message>
        <source>散热器接入电源自动开机</source>
        <translation>The cooler switches on when it gets power</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定恢复出厂设置？</source>
        <translation>Restore the factory settings?</translation>
    </message>
    <message>
        <source>已恢复出厂设置</source>
        <translation>Factory settings restored</translation>
    </message>
    <message>
        <source>出厂设置失败</source>
        <translation>Factory reset failed</translation>
    </message>
    <message>
        <source>OTA升级仅支持有线状态</source>
        <translation>Firmware updates work only over the USB cable.</translation>
    </message>
    <message>
        <source>固件升级</source>
        <translation>Firmware update</translation>
    </message>
    <message>
        <source>已检测到最新固件，更新期间无法断电或退出页面，是否立即更新？</source>
        <translation>New firmware found. Do not cut the power or leave this page during the update. Update now?</translation>
    </message>
    <message>
        <source>有新固件(%1)可用，是否更新?</source>
        <translation>New firmware (%1) is available. Update?</translation>
    </message>
    <message>
        <source>没有固件可用</source>
        <translation>No new firmware</translation>
    </message>
    <message>
        <source>请检查网络是否正常后重试</source>
        <translation>Please check the network connection and try again.</translation>
    </message>
    <message>
        <source>固件版本更新信息错误</source>
        <translation>The firmware update information is wrong.</translation>
    </message>
    <message>
        <source>固件校验失败，请重试</source>
        <translation>The downloaded firmware failed its check. Please try again.</translation>
    </message>
    <message>
        <source>固件升级失败</source>
        <translation>Firmware update failed</translation>
    </message>
    <message>
        <source>固件升级失败，错误码：%1，是否重试？</source>
        <translation>Firmware update failed, error code %1. Try again?</translation>
    </message>
    <message>
        <source>固件升级完成</source>
        <translation>Firmware update complete</translation>
    </message>
    <message>
        <source>固件升级中，请勿断电或退出页面，操作不当可能导致设备异常！</source>
        <translation>Updating the firmware. Do not cut the power or leave this page, or the cooler may be damaged!</translation>
    </message>
    <message>
        <source>缺少固件检查文件 %1，无法检查处于升级模式的散热器</source>
        <translation>The firmware check file %1 is missing, so a cooler waiting in upgrade mode cannot be found.</translation>
    </message>
    <message>
        <source>散热器正停在升级模式中，需要重新写入固件，但未配置更新服务器，无法获取固件。</source>
        <translation>The cooler is waiting in update mode and needs its firmware written again, but no update server is configured, so the firmware cannot be fetched.</translation>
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
        <translation>Check for updates</translation>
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
        <source>正在切换，请稍候...</source>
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
    <message>
        <source>Kestrovane Gearhold日志</source>
        <translation>Kestrovane Gearhold Log</translation>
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
    <name>formTYK44Functions_Key</name>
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
        <translation>Back button</translation>
    </message>
    <message>
        <source>前进键</source>
        <translation>Forward button</translation>
    </message>
    <message>
        <source>DPI键</source>
        <translation>DPI button</translation>
    </message>
    <message>
        <source>按键设置</source>
        <translation>Keys</translation>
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
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>点击修改按键</source>
        <translation>Click to set keys</translation>
    </message>
    <message>
        <source>鼠标左键不支持修改</source>
        <translation>The left button cannot be changed</translation>
    </message>
    <message>
        <source>按键中至少保留一个左键</source>
        <translation>Keep at least one left button</translation>
    </message>
    <message>
        <source>确定重置按键吗？</source>
        <translation>Reset all buttons?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>宏按键</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>宏上传失败</source>
        <translation>The macro could not be sent to the mouse</translation>
    </message>
    <message>
        <source>设置失败，宏步骤为空</source>
        <translation>Failed: the macro has no steps</translation>
    </message>
    <message>
        <source>设置失败，宏步骤超过25步</source>
        <translation>Failed: the macro has more than 25 steps</translation>
    </message>
    <message>
        <source>宏配置已修改，是否应用至当前绑定按键？</source>
        <translation>The macro was changed. Apply it to the buttons it is bound to?</translation>
    </message>
    <message>
        <source>鼠标已断开连接，按键设置未保存</source>
        <translation>The mouse was disconnected; the key setting was not saved.</translation>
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
    <name>formTYK44Functions_Macro_Edit</name>
    <message>
        <source>宏定义</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>添加宏步骤</source>
        <translation>Add step</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>按键</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>持续时间</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>间隔时间</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>循环间隔时间</source>
        <translation>Loop interval</translation>
    </message>
    <message>
        <source>触发类型</source>
        <translation>Trigger</translation>
    </message>
    <message>
        <source>保存更改</source>
        <translation>Save changes</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Could not delete</translation>
    </message>
    <message>
        <source>宏步骤最大不能超过25步</source>
        <translation>A macro holds at most 25 steps</translation>
    </message>
    <message>
        <source>当前触发类型不支持修改循环间隔时间</source>
        <translation>This trigger type has no loop interval</translation>
    </message>
    <message>
        <source>确定删除所有宏步骤吗？</source>
        <translation>Delete all steps of this macro?</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>formTYK44Functions_Macro_List</name>
    <message>
        <source>宏列表</source>
        <translation>Macros</translation>
    </message>
    <message>
        <source>添加宏</source>
        <translation>Add macro</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>绑定宏请去按键页面</source>
        <translation>Bind macros to buttons on the Keys page</translation>
    </message>
    <message>
        <source>新建宏%1</source>
        <translation>New macro %1</translation>
    </message>
    <message>
        <source>请输入宏的名字</source>
        <translation>Enter the macro's name</translation>
    </message>
    <message>
        <source>添加失败</source>
        <translation>The macro could not be added</translation>
    </message>
    <message>
        <source>删除失败</source>
        <translation>Could not delete</translation>
    </message>
    <message>
        <source>修改失败</source>
        <translation>Could not change the macro</translation>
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
    <message>
        <source>降低DPI</source>
        <translation>Lower DPI</translation>
    </message>
    <message>
        <source>提高DPI</source>
        <translation>Raise DPI</translation>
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
        <translation>Check for updates</translation>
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
        <source>正在切换，请稍候...</source>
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
    <message>
        <source>固件升级失败：鼠标未进入升级模式</source>
        <translation>The firmware update failed: the mouse did not enter its update mode</translation>
    </message>
    <message>
        <source>获取固件版本信息失败</source>
        <translation>The firmware version information could not be fetched.</translation>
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
