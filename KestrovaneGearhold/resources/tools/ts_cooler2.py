"""Texts of the cooler's light, screen, scene and settings pages for
make_ts.py: source text -> English, and the contexts (class names) that use
them."""

ENGLISH = {
    "灯效设置": "Lighting",
    "彩色流动": "Color flow",
    "彩色循环": "Color cycle",
    "呼吸": "Breathing",
    "常亮": "Static",
    "闪烁": "Blinking",
    "响应": "Reactive",
    "音频同步": "Audio sync",
    "刷新": "Refresh",
    "确定重置所有灯效设置？": "Reset all lighting settings?",
    "保存成功": "Saved",
    "保存失败": "Saving failed",
    "颜色": "Color",
    "彩色": "Multi-color",
    "单色": "Single color",
    "彩虹": "Rainbow",
    "蓝紫追逐": "Blue-violet chase",
    "黄绿": "Yellow-green",
    "红蓝": "Red-blue",
    "橙紫": "Orange-violet",
    "色相": "Hue",
    "亮度": "Brightness",
    "速度": "Speed",
}

CONTEXTS = {
    "formQLC31Functions_Light": ["Form", "灯效设置", "彩色流动", "彩色循环", "呼吸", "常亮", "闪烁", "响应", "音频同步",
                                 "刷新", "重置", "保存更改", "是否保存修改？", "确定重置所有灯效设置？", "提示", "保存成功",
                                 "保存失败"],
    "formQLC31Functions_Light_Config": ["Form", "颜色", "彩色", "单色", "彩虹", "蓝紫追逐", "黄绿", "红蓝", "橙紫", "色相",
                                        "亮度", "速度"],
}
