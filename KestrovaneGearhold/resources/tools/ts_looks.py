"""Texts of pictures that say what they stand for: the connection pictures of
the device cards and the × of a scene's program tile."""

ENGLISH = {
    "有线连接": "Wired connection",
    "蓝牙连接": "Bluetooth connection",
    "2.4G无线连接": "2.4 GHz wireless connection",
    "移除此程序": "Remove this program",
}

CONTEXTS = {
    "CProductCard": ["有线连接", "蓝牙连接", "2.4G无线连接"],
    "formQLC31Functions_Scene_Process_Item": ["移除此程序"],
}
