#!/usr/bin/env python3
"""Writes translations/Language-ZH-CN.ts and Language-EN-US.ts from the table
below (source text -> English). Source texts are the Chinese texts of the
interface; the Chinese file keeps them, the English file translates them.
Run it after adding a translatable text, then commit both .ts files."""
import os
import sys
from xml.sax.saxutils import escape

ENGLISH = {
    "Dialog": "Dialog",
    "Form": "Form",
    "裁剪图片": "Crop image",
    "请缩放裁剪至合适尺寸": "Zoom and drag the picture to fit the frame",
    "确定": "OK",
    "取消": "Cancel",
    "图片保存失败": "The cropped image could not be saved.",
    "提示": "Notice",
    "是否保存修改？": "Save the changes?",
    "TYK44电竞鼠标": "TYK44 Gaming Mouse",
    "前往设置↗": "Settings ↗",
    "点击显示密码": "Click to show the password",
    "点击隐藏密码": "Click to hide the password",
    "输入": "Input",
    "请输入内容": "Please enter the text",
    "切换语言": "Switch language",
    "切换皮肤": "Switch skin",
    "切换到：明亮模式": "Switch to: light mode",
    "切换到：暗黑模式": "Switch to: dark mode",
    "切换到：中文界面": "Switch to: Chinese",
    "切换到：英文界面": "Switch to: English",
    "Kestrovane Gearhold": "Kestrovane Gearhold",
    "在线升级": "Online update",
    "关于": "About",
    "显示窗口": "Show window",
    "测试": "Test",
    "退出": "Quit",
    "有新版本可用，是否更新？": "A new version is available. Update now?",
    "正在切换，请稍候...": "Switching, please wait...",
    "不再提示": "Don't ask again",
    "是": "Yes",
    "否": "No",
    "重试": "Retry",
    "请连接设备": "Please connect the device",
    "首页": "Home",
    "鼠标": "Mouse",
    "散热器": "Cooler",
    "设置": "Settings",
    "微软雅黑": "DejaVu Sans",
    # Home page, dashboard and system parameters.
    "系统主页": "Home",
    "添加蓝牙设备": "Pair device",
    "仪表板": "Dashboard",
    "系统参数": "System parameters",
    "CPU 负载": "CPU load",
    "GPU 负载": "GPU load",
    "内存占用率": "Memory usage",
    "磁盘占用率": "Disk usage",
    "网络状态": "Network",
    "下载：": "Download:",
    "上传：": "Upload:",
    "FanPercentage": "FanPercentage",
    "HPercentage": "HPercentage",
    "WaveChart": "WaveChart",
    "主板": "Motherboard",
    "处理器": "Processor",
    "内存": "Memory",
    "硬盘": "Disks",
    "显卡": "Graphics",
    "显示器": "Monitors",
    "音频卡": "Audio",
    "网卡": "Network adapters",
    "加载中...": "Loading...",
    "通用即插即用监视器": "Generic monitor",
    # Settings page.
    "语言": "Language",
    "皮肤": "Skin",
    "暗黑模式": "Dark",
    "明亮模式": "Light",
    "温度": "Temperature",
    "启动设置": "Start-up",
    "开机自启": "Start with the desktop session",
    "关闭窗口设置": "Close button",
    "最小化": "Minimise to the tray",
    "退出软件": "Quit the program",
    "Log 日志": "Log",
    "导出本次启动的日志文档": "Export the logs of this run",
    "导出": "Export",
    "App 版本": "App version",
    "检查更新": "Check for updates",
    "℃": "℃",
    "℉": "℉",
    "选择保存位置": "Choose where to save",
    "压缩文件 (*.zip);;所有文件 (*)": "Archives (*.zip);;All files (*)",
    "日志导出完成": "Logs exported",
    "日志导出失败": "The logs could not be exported",
    # About dialog.
    "Kestrovane Gearhold v%s": "Kestrovane Gearhold v%s",
    "版权所有 © 2024 Kestrovane 科技有限公司。保留所有权利。": "Copyright © 2024 Kestrovane Technology Co., Ltd. All rights reserved.",
    # Online update.
    "当前版本:": "Installed version:",
    "最新版本:": "Latest version:",
    "更新": "Update",
    "正在获取版本信息，请稍候": "Fetching the version information, please wait",
    "获取版本信息失败，请重试": "The version information could not be fetched. Please try again.",
    "当前版本已是最新.": "This version is up to date.",
    "当前版本已不可用，请更新软件": "This version can no longer be used. Please update the program.",
    "正在下载安装包，请稍候...": "Downloading the installer, please wait...",
    "升级包下载失败，请重试...": "The installer could not be downloaded. Please try again...",
    "升级包MD5校验失败，请重试...": "The installer failed its MD5 check. Please try again...",
    "安装包无法交给桌面打开，请重试...": "The desktop could not open the installer. Please try again...",
    "检测到TYK44鼠标，但无法打开它：\n%1\n\n请以管理员身份运行 scripts/run.sh 安装设备访问规则，然后重新插拔鼠标。":
        "A TYK44 mouse was found but could not be opened:\n%1\n\nRun scripts/run.sh as administrator to install "
        "the device access rules, then plug the mouse in again.",
    # Mouse keys and macros.
    "<": "<",
    ">": ">",
    "上一页": "Previous page",
    "下一页": "Next page",
    "第": "Page",
    "页": " ",
    "编辑": "Edit",
    "删除": "Delete",
    "重命名": "Rename",
    "新建宏1": "New macro 1",
    "新建宏%1": "New macro %1",
    "确定删除 [ %1 ] 吗？": "Delete [ %1 ]?",
    "请输入宏的名字": "Enter the macro's name",
    "宏重命名": "Rename macro",
    "宏列表": "Macros",
    "添加宏": "Add macro",
    "刷新": "Refresh",
    "绑定宏请去按键页面": "Bind macros to buttons on the Keys page",
    "添加失败": "The macro could not be added",
    "删除失败": "Could not delete",
    "修改失败": "Could not change the macro",
    "宏定义": "Macro",
    "添加宏步骤": "Add step",
    "重置": "Reset",
    "序号": "No.",
    "按键": "Keys",
    "持续时间": "Duration",
    "间隔时间": "Interval",
    "返回": "Back",
    "循环间隔时间": "Loop interval",
    "触发类型": "Trigger",
    "保存更改": "Save changes",
    "宏步骤最大不能超过25步": "A macro holds at most 25 steps",
    "当前触发类型不支持修改循环间隔时间": "This trigger type has no loop interval",
    "确定删除所有宏步骤吗？": "Delete all steps of this macro?",
    "点击修改按键": "Click to set keys",
    "点按": "Tap",
    "长按": "Long press",
    "点按循环": "Tap loop",
    "长按循环": "Long-press loop",
    "统一修改": "Apply to all steps",
    "鼠标键值": "Mouse buttons",
    "字母、数字与符号键": "Letters, digits and symbols",
    "功能、编辑与修饰键": "Function, editing and modifier keys",
    "左键": "Left",
    "中键": "Middle",
    "右键": "Right",
    "DPI": "DPI",
    "媒体键值": "Media keys",
    "当前未添加宏，点击跳转宏页面": "No macros yet. Click to go to the macro page",
    "基础按键": "Basic keys",
    "功能按键": "Function keys",
    "宏按键": "Macro",
    "关闭": "Close",
    "鼠标左键": "Left button",
    "鼠标右键": "Right button",
    "鼠标中键": "Middle button",
    "后退键": "Back button",
    "前进键": "Forward button",
    "DPI键": "DPI button",
    "按键设置": "Keys",
    "鼠标左键不支持修改": "The left button cannot be changed",
    "按键中至少保留一个左键": "Keep at least one left button",
    "确定重置按键吗？": "Reset all buttons?",
    "宏上传失败": "The macro could not be sent to the mouse",
    "设置失败，宏步骤为空": "Failed: the macro has no steps",
    "设置失败，宏步骤超过25步": "Failed: the macro has more than 25 steps",
    "宏配置已修改，是否应用至当前绑定按键？": "The macro was changed. Apply it to the buttons it is bound to?",
}

KEY_NAMES = ['Left mouse button', 'Right mouse button', 'Middle mouse button', 'X1 mouse button', 'X2 mouse button', 'Backspace', 'Tab', 'Enter', 'Shift', 'Ctrl', 'Alt', 'Pause', 'Caps Lock', 'Esc', 'Space', 'Page Up', 'Page Down', 'End', 'Home', 'Left Arrow', 'Up Arrow', 'Right Arrow', 'Down Arrow', 'Select', 'Print', 'Execute', 'Print Screen', 'Insert', 'Delete', 'Help', 'Left Windows', 'Right Windows', 'Applications', 'Sleep', 'Num 0', 'Num 1', 'Num 2', 'Num 3', 'Num 4', 'Num 5', 'Num 6', 'Num 7', 'Num 8', 'Num 9', 'Num *', 'Num +', 'Num Separator', 'Num -', 'Num .', 'Num /', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12', 'Num Lock', 'Scroll Lock', 'Left Shift', 'Right Shift', 'Left Ctrl', 'Right Ctrl', 'Left Alt', 'Right Alt', 'Browser Back', 'Browser Forward', 'Browser Refresh', 'Browser Stop', 'Browser Search', 'Browser Favorites', 'Browser Home', 'Volume Mute', 'Volume Down', 'Volume Up', 'Next Track', 'Previous Track', 'Stop', 'Play/Pause', 'Launch Mail', 'Launch Media', 'Launch App 1', 'Launch App 2', 'IME Process', 'Attn', 'CrSel', 'ExSel', 'Erase EOF', 'Play', 'Zoom', 'NoName', 'PA1', 'Clear', 'Key %1']

CONTEXTS = {
    "DialogImageCrop": ["Dialog", "裁剪图片", "请缩放裁剪至合适尺寸", "确定", "取消", "图片保存失败", "提示"],
    "DialogProcessing": ["Dialog", "提示", "取消"],
    "FormQlc31FunctionsBase": ["是否保存修改？"],
    "FormTyk44Product": ["Form", "TYK44电竞鼠标", "前往设置↗"],
    "dialogInputBox": ["点击显示密码", "点击隐藏密码", "Dialog", "输入", "请输入内容", "确定", "取消"],
    "dialogMain": ["Dialog", "切换语言", "切换皮肤", "切换到：明亮模式", "切换到：暗黑模式", "切换到：中文界面",
                   "切换到：英文界面", "Kestrovane Gearhold", "在线升级", "关于", "显示窗口", "测试", "退出",
                   "有新版本可用，是否更新？", "提示", "正在切换，请稍候...",
                   "检测到TYK44鼠标，但无法打开它：\n%1\n\n请以管理员身份运行 scripts/run.sh 安装设备访问规则，然后重新插拔鼠标。"],
    "dialogMsgBox": ["Dialog", "不再提示", "确定", "是", "否", "取消", "重试", "关闭",
                     "未配置更新服务器。请在设置文件 %1 的 [Default] 一节中填写 UpdateHost（以 https:// 开头的地址），然后重新启动程序。", "提示"],
    "dialogToast": ["Dialog"],
    "formDeviceConnectTip": ["Form", "请连接设备"],
    "formOverlay": ["Form"],
    "formSplashScreen": ["Form"],
    "formHomepageKestrovaneGearhold": ["Form", "系统主页", "添加蓝牙设备", "仪表板", "系统参数"],
    "formDashboard": ["Form"],
    "formCpuStatus": ["Form", "CPU 负载"],
    "formGpuStatus": ["Form", "GPU 负载"],
    "formMemoryStatus": ["Form", "内存占用率"],
    "formDiskStatus": ["Form", "磁盘占用率"],
    "formNetworkStatus": ["Form", "网络状态", "下载：", "上传："],
    "FanPercentage": ["FanPercentage"],
    "HPercentage": ["HPercentage"],
    "WaveChart": ["WaveChart"],
    "formSystemParameters": ["Form", "主板", "处理器", "内存", "硬盘", "显卡", "显示器", "音频卡", "网卡", "加载中...",
                             "通用即插即用监视器"],
    "formSetting": ["Form", "设置", "语言", "皮肤", "暗黑模式", "明亮模式", "温度", "启动设置", "开机自启", "关闭窗口设置",
                    "最小化", "退出软件", "Log 日志", "导出本次启动的日志文档", "导出", "App 版本", "检查更新", "℃", "℉",
                    "正在切换，请稍候...", "选择保存位置", "压缩文件 (*.zip);;所有文件 (*)", "日志导出完成", "日志导出失败"],
    "dialogAbout": ["Dialog", "关于", "Kestrovane Gearhold v%s", "版权所有 © 2024 Kestrovane 科技有限公司。保留所有权利。"],
    "dialogUpdateOnline": ["Dialog", "在线升级", "当前版本:", "最新版本:", "更新", "确定", "取消", "正在获取版本信息，请稍候",
                           "获取版本信息失败，请重试", "当前版本已是最新.", "当前版本已不可用，请更新软件",
                           "正在下载安装包，请稍候...", "升级包下载失败，请重试...", "升级包MD5校验失败，请重试...",
                           "安装包无法交给桌面打开，请重试..."],
    "KeyText": KEY_NAMES,
    "PageNavigator": ["<", ">", "上一页", "下一页", "第", "页"],
    "formListItemMacro": ["编辑", "删除", "重命名", "新建宏1", "确定删除 [ %1 ] 吗？", "提示", "请输入宏的名字", "宏重命名"],
    "formTYK44Functions_Macro_List": ["宏列表", "添加宏", "刷新", "绑定宏请去按键页面", "新建宏%1", "请输入宏的名字",
                                      "添加失败", "删除失败", "修改失败"],
    "formTYK44Functions_Macro_Edit": ["宏定义", "添加宏步骤", "刷新", "重置", "序号", "按键", "持续时间", "间隔时间", "返回",
                                      "循环间隔时间", "触发类型", "保存更改", "删除失败", "宏步骤最大不能超过25步",
                                      "当前触发类型不支持修改循环间隔时间", "确定删除所有宏步骤吗？", "提示"],
    "formListItemMacroStep": ["删除", "点击修改按键"],
    "dialogTriggerModeSelect": ["Dialog", "触发类型", "点按", "长按", "点按循环", "长按循环"],
    "dialogTimeModify": ["Dialog", "持续时间", "循环间隔时间", "间隔时间", "统一修改", "确定", "取消"],
    "formKeySelect_BasicKey": ["鼠标键值", "字母、数字与符号键", "功能、编辑与修饰键", "左键", "中键", "右键", "DPI"],
    "formKeySelect_FunctionKey": ["媒体键值"],
    "formKeySelect_MacroKey": ["宏列表", "当前未添加宏，点击跳转宏页面"],
    "dialogKeySelect": ["Dialog", "基础按键", "功能按键", "宏按键", "重置", "关闭", "确定"],
    "formTYK44Functions_Key": ["鼠标左键", "鼠标右键", "鼠标中键", "后退键", "前进键", "DPI键", "按键设置", "刷新", "保存更改",
                               "重置", "点击修改按键", "鼠标左键不支持修改", "按键中至少保留一个左键", "确定重置按键吗？", "提示",
                               "宏按键", "宏上传失败", "设置失败，宏步骤为空", "设置失败，宏步骤超过25步",
                               "宏配置已修改，是否应用至当前绑定按键？"],
    # The application font family chosen at start-up.
    "QObject": ["微软雅黑"],
}
# Chinese of the few source texts that are not Chinese themselves (areas add
# theirs with a CHINESE table), and the Chinese font.
CHINESE = {"微软雅黑": "Noto Sans CJK SC"}
# Key names are English in the source; the Chinese file names them in Chinese.
KEY_NAMES_CHINESE = {'Left mouse button': '鼠标左键', 'Right mouse button': '鼠标右键', 'Middle mouse button': '鼠标中键', 'X1 mouse button': '鼠标侧键1', 'X2 mouse button': '鼠标侧键2', 'Backspace': '退格', 'Tab': 'Tab', 'Enter': '回车', 'Pause': '暂停', 'Caps Lock': '大写锁定', 'Space': '空格', 'Page Up': '上翻页', 'Page Down': '下翻页', 'Left Arrow': '左方向键', 'Up Arrow': '上方向键', 'Right Arrow': '右方向键', 'Down Arrow': '下方向键', 'Select': '选择', 'Print': '打印', 'Execute': '执行', 'Print Screen': '截屏', 'Insert': '插入', 'Delete': '删除', 'Help': '帮助', 'Left Windows': '左Win', 'Right Windows': '右Win', 'Applications': '菜单键', 'Sleep': '睡眠', 'Num *': '小键盘*', 'Num +': '小键盘+', 'Num Separator': '小键盘分隔符', 'Num -': '小键盘-', 'Num .': '小键盘.', 'Num /': '小键盘/', 'Num Lock': '数字锁定', 'Scroll Lock': '滚动锁定', 'Left Shift': '左Shift', 'Right Shift': '右Shift', 'Left Ctrl': '左Ctrl', 'Right Ctrl': '右Ctrl', 'Left Alt': '左Alt', 'Right Alt': '右Alt', 'Browser Back': '浏览器后退', 'Browser Forward': '浏览器前进', 'Browser Refresh': '浏览器刷新', 'Browser Stop': '浏览器停止', 'Browser Search': '浏览器搜索', 'Browser Favorites': '浏览器收藏夹', 'Browser Home': '浏览器主页', 'Volume Mute': '静音', 'Volume Down': '音量减', 'Volume Up': '音量加', 'Next Track': '下一曲', 'Previous Track': '上一曲', 'Stop': '停止', 'Play/Pause': '播放/暂停', 'Launch Mail': '邮件', 'Launch Media': '媒体', 'Launch App 1': '应用1', 'Launch App 2': '应用2', 'IME Process': '输入法处理', 'Erase EOF': '擦除EOF', 'Play': '播放', 'Zoom': '缩放', 'Clear': '清除', 'Key %1': '按键%1', 'Num 0': '小键盘0', 'Num 1': '小键盘1', 'Num 2': '小键盘2', 'Num 3': '小键盘3', 'Num 4': '小键盘4', 'Num 5': '小键盘5', 'Num 6': '小键盘6', 'Num 7': '小键盘7', 'Num 8': '小键盘8', 'Num 9': '小键盘9'}

# The English of a context an area owns comes from that area's table first, so
# one Chinese text can read differently on two areas' pages.
AREA_ENGLISH = {}

# Each area keeps its texts in a module of its own beside this one (ts_*.py):
# ENGLISH (source -> English), CONTEXTS (context -> sources) and, optionally,
# APPEND (sources added to a context another table owns) and CHINESE (source ->
# Chinese, for a source text that is not Chinese).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
for _name in sorted(f[:-3] for f in os.listdir(os.path.dirname(os.path.abspath(__file__)))
                    if f.startswith("ts_") and f.endswith(".py")):
    _area = __import__(_name)
    for _src, _en in _area.ENGLISH.items():
        ENGLISH.setdefault(_src, _en)  # a text the main table translates keeps that translation
    CONTEXTS.update(_area.CONTEXTS)
    for _ctx in _area.CONTEXTS:
        AREA_ENGLISH[_ctx] = _area.ENGLISH
    CHINESE.update(getattr(_area, "CHINESE", {}))
    for _ctx, _texts in getattr(_area, "APPEND", {}).items():
        CONTEXTS.setdefault(_ctx, []).extend(t for t in _texts if t not in CONTEXTS.get(_ctx, []))

def write(path, language, translate):
    out = ['<?xml version="1.0" encoding="utf-8"?>', '<!DOCTYPE TS>',
           f'<TS version="2.1" language="{language}" sourcelanguage="zh_CN">']
    for ctx in sorted(CONTEXTS):
        out.append("<context>")
        out.append(f"    <name>{ctx}</name>")
        for src in CONTEXTS[ctx]:
            out.append("    <message>")
            out.append(f"        <source>{escape(src)}</source>")
            out.append(f"        <translation>{escape(translate(src, ctx))}</translation>")
            out.append("    </message>")
        out.append("</context>")
    out.append("</TS>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "translations")
write(os.path.join(here, "Language-EN-US.ts"), "en_US",
      lambda s, ctx: s if ctx == "KeyText" else AREA_ENGLISH.get(ctx, {}).get(s, ENGLISH[s]))
write(os.path.join(here, "Language-ZH-CN.ts"), "zh_CN",
      lambda s, ctx: KEY_NAMES_CHINESE.get(s, s) if ctx == "KeyText" else CHINESE.get(s, s))
