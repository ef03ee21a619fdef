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
        <source>检测到TYK44鼠标，但无法打开它：
%1

请以管理员身份运行 scripts/run.sh 安装设备访问规则，然后重新插拔鼠标。</source>
        <translation>A TYK44 mouse was found but cannot be opened:
%1

Run scripts/run.sh as an administrator to install the device access rules, then unplug the mouse and plug it in again.</translation>
    </message>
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
</TS>
