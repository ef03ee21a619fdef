"""Texts of the Bluetooth guide (source text -> English)."""

ENGLISH = {
    "设备已连接": "The device is connected",
    "请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。":
        "Add the device KV QLC31 Cooler Pro in the PC's Bluetooth settings; it is shown automatically once connected.",
    "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。":
        "For the first connection, connect the KV QLC31 Cooler Pro by cable, check for and install the latest "
        "firmware, then connect over Bluetooth.",
}

CONTEXTS = {
    "Qlc31BluetoothGuide": [
        "设备已连接",
        "请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。",
        "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。",
        "提示",
    ],
}
