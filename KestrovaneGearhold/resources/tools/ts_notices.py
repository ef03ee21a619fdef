"""Texts that tell the user why something did not happen: no update server,
a mouse that went away, a failed fetch. Added to the contexts that show them."""

ENGLISH = {
    "未配置更新服务器": "No update server is configured.",
    "获取固件版本信息失败": "The firmware version information could not be fetched.",
    "鼠标已断开连接": "The mouse was disconnected.",
    "鼠标已断开连接，按键设置未保存": "The mouse was disconnected; the key setting was not saved.",
}

CONTEXTS = {}

APPEND = {
    "dialogUpdateOnline": ["未配置更新服务器"],
    "formTYK44Functions_Setting": ["未配置更新服务器", "获取固件版本信息失败"],
    "dialogMain": ["鼠标已断开连接"],
    "formTYK44Functions_Key": ["鼠标已断开连接，按键设置未保存"],
}
