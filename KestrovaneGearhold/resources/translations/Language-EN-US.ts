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
    <name>FormQlc31FunctionsBase</name>
    <message>
        <source>是否保存修改？</source>
        <translation>Save the changes?</translation>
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
    <name>QObject</name>
    <message>
        <source>微软雅黑</source>
        <translation>DejaVu Sans</translation>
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
    <name>formSplashScreen</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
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
