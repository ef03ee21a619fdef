"""Texts that tell the user why something did not happen: no update server,
a mouse that went away, a failed fetch. Added to the contexts that show them."""

ENGLISH = {
    "未配置更新服务器。请在设置文件 %1 的 [Default] 一节中填写 UpdateHost（以 https:// 开头的地址），然后重新启动程序。":
        "No update server is configured. Set UpdateHost (an address starting with https://) in the [Default] section "
        "of the settings file %1, then start the program again.",
    "获取固件版本信息失败": "The firmware version information could not be fetched.",
    "鼠标已断开连接": "The mouse was disconnected.",
    "鼠标已断开连接，按键设置未保存": "The mouse was disconnected; the key setting was not saved.",
    "固件升级失败：鼠标未进入升级模式": "The firmware update failed: the mouse did not enter its update mode",
    # Texts that were in the .ts files only, kept when they are written again.
    "固件文件超过64 MB的上限，已停止下载": "The firmware file is larger than its 64 MB limit; the download was stopped.",
    "磁盘空间不足，无法保存固件，已停止下载": "There is not enough disk space for the firmware; the download was stopped.",
    "升级包超过512 MB的上限，已停止下载": "The installer is larger than its 512 MB limit; the download was stopped.",
    "磁盘空间不足，无法保存升级包，已停止下载": "There is not enough disk space for the installer; the download was stopped.",
    "固件下载过慢或超过时限，已停止下载": "The firmware download was too slow or took too long; it was stopped.",
    "升级包下载过慢或超过时限，已停止下载": "The installer download was too slow or took too long; it was stopped.",
    "压缩包解压后超过%1 MB的上限，已停止解压": "The archive unpacks to more than its %1 MB limit; unpacking was stopped.",
    "磁盘空间不足，无法解压，已停止解压": "There is not enough disk space to unpack the archive; unpacking was stopped.",
    "检测到屏幕发生变化，请重新打开Kestrovane Gearhold。": "A screen change was detected. Please open Kestrovane Gearhold again.",
}

CONTEXTS = {}

APPEND = {
    "dialogUpdateOnline": ["升级包超过512 MB的上限，已停止下载", "磁盘空间不足，无法保存升级包，已停止下载",
                           "升级包下载过慢或超过时限，已停止下载"],
    "CDownloadCache": ["固件文件超过64 MB的上限，已停止下载", "磁盘空间不足，无法保存固件，已停止下载",
                       "固件下载过慢或超过时限，已停止下载"],
    "CDoEverythingCenter": ["压缩包解压后超过%1 MB的上限，已停止解压", "磁盘空间不足，无法解压，已停止解压"],
    "formTYK44Functions_Setting": ["固件升级失败：鼠标未进入升级模式", "获取固件版本信息失败"],
    "dialogMain": ["检测到屏幕发生变化，请重新打开Kestrovane Gearhold。", "确定", "鼠标已断开连接"],
    "formTYK44Functions_Key": ["鼠标已断开连接，按键设置未保存"],
}
