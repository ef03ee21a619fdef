"""Texts of the settings page's log export, the cooler's removal notice, the
cooler's update check without an update host and the macro key list's refresh
icon."""

ENGLISH = {
    "Kestrovane Gearhold日志": "Kestrovane Gearhold Log",
    "散热器已断开连接": "The cooler was disconnected.",
}

CONTEXTS = {
    "CQlc31CoolerWiring": ["散热器已断开连接"],
}

APPEND = {
    "formSetting": ["Kestrovane Gearhold日志"],
    "formKeySelect_MacroKey": ["刷新"],
}
