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
    # The application font family chosen at start-up.
    "QObject": ["微软雅黑"],
}
CHINESE_FONT = {"微软雅黑": "Noto Sans CJK SC"}

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ts_mouse  # noqa: E402

for _src, _en in ts_mouse.ENGLISH.items():
    ENGLISH.setdefault(_src, _en)
CONTEXTS.update(ts_mouse.CONTEXTS)
for _ctx, _texts in ts_mouse.APPEND.items():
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
