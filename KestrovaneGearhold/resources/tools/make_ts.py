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
    "正在切换，请稍后...": "Switching, please wait...",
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
    "检查更新": "Check updates",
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
    "正在获取版本信息，请稍后": "Fetching the version information, please wait",
    "获取版本信息失败，请重试": "The version information could not be fetched. Please try again.",
    "当前版本已是最新.": "This version is up to date.",
    "当前版本已不可用，请更新软件": "This version can no longer be used. Please update the program.",
    "正在下载安装包，请稍后...": "Downloading the installer, please wait...",
    "升级包下载失败，请重试...": "The installer could not be downloaded. Please try again...",
    "升级包MD5校验失败，请重试...": "The installer failed its MD5 check. Please try again...",
    "安装包无法交给桌面打开，请重试...": "The desktop could not open the installer. Please try again...",
}

CONTEXTS = {
    "DialogImageCrop": ["Dialog", "裁剪图片", "请缩放裁剪至合适尺寸", "确定", "取消", "图片保存失败", "提示"],
    "DialogProcessing": ["Dialog", "提示", "取消"],
    "FormQlc31FunctionsBase": ["是否保存修改？"],
    "FormTyk44Product": ["Form", "TYK44电竞鼠标", "前往设置↗"],
    "dialogInputBox": ["点击显示密码", "点击隐藏密码", "Dialog", "输入", "请输入内容", "确定", "取消"],
    "dialogMain": ["Dialog", "切换语言", "切换皮肤", "切换到：明亮模式", "切换到：暗黑模式", "切换到：中文界面",
                   "切换到：英文界面", "Kestrovane Gearhold", "在线升级", "关于", "显示窗口", "测试", "退出",
                   "有新版本可用，是否更新？", "提示", "正在切换，请稍后..."],
    "dialogMsgBox": ["Dialog", "不再提示", "确定", "是", "否", "取消", "重试"],
    "dialogToast": ["Dialog"],
    "formDeviceConnectTip": ["Form", "请连接设备"],
    "formOverlay": ["Form"],
    "formPlaceholderPage": ["Form", "首页", "鼠标", "散热器", "设置"],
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
                    "正在切换，请稍后...", "选择保存位置", "压缩文件 (*.zip);;所有文件 (*)", "日志导出完成", "日志导出失败"],
    "dialogAbout": ["Dialog", "关于", "Kestrovane Gearhold v%s", "版权所有 © 2024 Kestrovane 科技有限公司。保留所有权利。"],
    "dialogUpdateOnline": ["Dialog", "在线升级", "当前版本:", "最新版本:", "更新", "确定", "取消", "正在获取版本信息，请稍后",
                           "获取版本信息失败，请重试", "当前版本已是最新.", "当前版本已不可用，请更新软件",
                           "正在下载安装包，请稍后...", "升级包下载失败，请重试...", "升级包MD5校验失败，请重试...",
                           "安装包无法交给桌面打开，请重试..."],
    # The application font family chosen at start-up.
    "QObject": ["微软雅黑"],
}
CHINESE_FONT = {"微软雅黑": "Noto Sans CJK SC"}

# Each area keeps its texts in a module of its own beside this one (ts_*.py):
# ENGLISH (source -> English), CONTEXTS (context -> sources) and, optionally,
# APPEND (sources added to a context another table owns).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
for _name in sorted(f[:-3] for f in os.listdir(os.path.dirname(os.path.abspath(__file__)))
                    if f.startswith("ts_") and f.endswith(".py")):
    _area = __import__(_name)
    for _src, _en in _area.ENGLISH.items():
        ENGLISH.setdefault(_src, _en)  # a text the main table translates keeps that translation
    CONTEXTS.update(_area.CONTEXTS)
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
            out.append(f"        <translation>{escape(translate(src))}</translation>")
            out.append("    </message>")
        out.append("</context>")
    out.append("</TS>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "translations")
write(os.path.join(here, "Language-EN-US.ts"), "en_US", lambda s: ENGLISH[s])
write(os.path.join(here, "Language-ZH-CN.ts"), "zh_CN", lambda s: CHINESE_FONT.get(s, s))
