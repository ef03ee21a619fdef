"""Texts of the Bluetooth guide and of the home page's Bluetooth state (source text -> English)."""

ENGLISH = {
    "设备已连接": "The device is connected",
    "请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。":
        "Add the device KV QLC31 Cooler Pro in the PC's Bluetooth settings; it is shown automatically once connected.",
    "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。":
        "For the first connection, connect the KV QLC31 Cooler Pro by cable, check for and install the latest "
        "firmware, then connect over Bluetooth.",
    "蓝牙不可用：另一个程序占用了本机端口 %1，端口空出后将自动重试。":
        "Bluetooth is unavailable: another program holds local port %1. It is tried again once the port is free.",
    "蓝牙不可用：另一个用户（%1）的程序占用了本机端口 %2，端口空出后将自动重试。":
        "Bluetooth is unavailable: a program of another user (%1) holds local port %2. It is tried again once the "
        "port is free.",
}

CONTEXTS = {
    "Qlc31BluetoothGuide": [
        "设备已连接",
        "请在电脑蓝牙添加设备KV QLC31 Cooler Pro，连接成功后自动显示设备。",
        "由于新框架优化调整，首次连接请先使用有线连接KV QLC31 Cooler Pro检查升级至最新固件，再连接蓝牙。",
        "提示",
    ],
}

APPEND = {
    "formHomepageKestrovaneGearhold": [
        "蓝牙不可用：另一个程序占用了本机端口 %1，端口空出后将自动重试。",
        "蓝牙不可用：另一个用户（%1）的程序占用了本机端口 %2，端口空出后将自动重试。",
    ],
}
