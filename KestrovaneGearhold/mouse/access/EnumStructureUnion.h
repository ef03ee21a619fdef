// The values the mouse protocol gives meaning to, named once for the parser, the
// vendor frames and the pages; the meta-object turns a value into its key for
// the trace log.
#pragma once

#include <QMetaEnum>
#include <QObject>

// Q_OBJECT and the Q_ENUM lines are what let KeyOf find an enum by its name at run time; an enum
// without its Q_ENUM would still compile, but its keys would come back empty. The TLV walk passes
// enum names as strings, so renaming an enum means changing those strings too.
class CEnumStructureUnion : public QObject {
    Q_OBJECT
public:
    // Compared with a reply's command_id. The access centre awaits 0x50 after get_tlv and 0xDF
    // after set_vendor_defined; after get_device_info it awaits 0x02, which has no key here.
    enum enumTYK44Mouse_Protocol_Command {
        eiTYK44Mouse_Protocol_Command_GetDeviceInfo = 0x50,
        eiTYK44Mouse_Protocol_Command_VendorDefined = 0xDF,
    };
    Q_ENUM(enumTYK44Mouse_Protocol_Command)

    enum enumTYK44Mouse_TLV_Type {
        eiTYK44Mouse_TLV_Type_DeviceInfo = 0x02,
        // From here to 0x65 a Set value is even and its Get value is the next odd one, such as
        // 0x40 and 0x41. Reply matching clears the low bit to reach the Set value, so a new pair
        // must keep this layout.
        eiTYK44Mouse_TLV_Type_SetReportRate = 0x40,
        eiTYK44Mouse_TLV_Type_GetReportRate = 0x41,
        // Same value as Set_Dpi and declared first, so the log shows 0x44 under this key.
        eiTYK44Mouse_TLV_Type_DpiIndex = 0x44,
        eiTYK44Mouse_TLV_Type_Set_Dpi = 0x44,
        eiTYK44Mouse_TLV_Type_Get_Dpi = 0x45,
        eiTYK44Mouse_TLV_Type_SetKeyInfo = 0x48,
        eiTYK44Mouse_TLV_Type_GetKeyInfo = 0x49,
        eiTYK44Mouse_TLV_Type_Set_Sensor_Lod = 0x4C,
        eiTYK44Mouse_TLV_Type_Get_Sensor_Lod = 0x4D,
        eiTYK44Mouse_TLV_Type_Set_KeyFilterTime = 0x4E,
        eiTYK44Mouse_TLV_Type_Get_KeyFilterTime = 0x4F,
        eiTYK44Mouse_TLV_Type_SetTemperatureInfo = 0x60,
        eiTYK44Mouse_TLV_Type_GetTemperatureInfo = 0x61,
        eiTYK44Mouse_TLV_Type_SetLightInfo = 0x62,
        eiTYK44Mouse_TLV_Type_GetLightInfo = 0x63,
        eiTYK44Mouse_TLV_Type_SetSensorCorrectionParameter = 0x64,
        eiTYK44Mouse_TLV_Type_GetSensorCorrectionParameter = 0x65,
        eiTYK44Mouse_TLV_Type_Reset = 0x70,
    };
    Q_ENUM(enumTYK44Mouse_TLV_Type)

    enum enumTYK44Mouse_TLV_ChildType_DeviceInfo {
        eiTYK44Mouse_TLV_ChildType_DeviceInfo_Battery = 0x25,
        eiTYK44Mouse_TLV_ChildType_DeviceInfo_FirmwareVersion = 0x04,
    };
    Q_ENUM(enumTYK44Mouse_TLV_ChildType_DeviceInfo)

    enum enumTYK44KeyType {
        eiTYK44KeyType_Keyboard = 0,
        eiTYK44KeyType_MultiMeida = 2,
        eiTYK44KeyType_Mouse = 4,
        eiTYK44KeyType_Combinations = 5,
        eiTYK44KeyType_Macro = 0x10,
        eiTYK44KeyType_MacroWithDelay = 0x20,
        eiTYK44KeyType_Default = 0xFF,
    };
    Q_ENUM(enumTYK44KeyType)

    enum enumTYK44MouseKeyInProtocol {
        eiTYK44MouseKeyInProtocol_Left = 1,
        eiTYK44MouseKeyInProtocol_Middle = 4,
        eiTYK44MouseKeyInProtocol_Right = 2,
        eiTYK44MouseKeyInProtocol_Forward = 0x10,
        eiTYK44MouseKeyInProtocol_Back = 8,
    };
    Q_ENUM(enumTYK44MouseKeyInProtocol)

    enum enumTYK44MouseCombinationsKeyControlKeyValue {
        // One bit per key, so a sum stays unambiguous: Control with Alt is 1 + 4 = 5.
        eiTYK44MouseCombinationsKeyControlKeyValue_Control = 1,
        eiTYK44MouseCombinationsKeyControlKeyValue_Shift = 2,
        eiTYK44MouseCombinationsKeyControlKeyValue_Alt = 4,
        eiTYK44MouseCombinationsKeyControlKeyValue_Win = 8,
    };
    Q_ENUM(enumTYK44MouseCombinationsKeyControlKeyValue)

    enum enumTYK44MouseLightSwitchSpeed {
        // The faster setting has the smaller number: 40, 25 and 15 from Low to High.
        eiTYK44MouseLightSwitchSpeed_Low = 0x28,
        eiTYK44MouseLightSwitchSpeed_Middle = 0x19,
        eiTYK44MouseLightSwitchSpeed_High = 0x0F,
    };
    Q_ENUM(enumTYK44MouseLightSwitchSpeed)

    enum enumTYK44MouseLightBrightness {
        eiTYK44MouseLightBrightness_Low = 0x1E,
        eiTYK44MouseLightBrightness_Middle = 0x3C,
        eiTYK44MouseLightBrightness_High = 0x64,
    };
    Q_ENUM(enumTYK44MouseLightBrightness)

    // The key of value in the enum named enumName ("" when either is unknown);
    // two keys of one value give the first declared.
    static QByteArray KeyOf(const char* enumName, int value);
};
