// Pointerwire: the TYK44 mouse HID library. Plain C exports; every status is
// 0 on success or a negative code:
//   -1 library-level failure, -2 device id not open (or no current device),
//   -3 command longer than the output report, -4 argument refused,
//   -5 short or failed write.
// Replies of the mouse arrive as JSON texts through the JSON callback.
#pragma once

#include <stddef.h>
#include <wchar.h>

#if defined(POINTERWIRE_BUILD)
// A library built with hidden default visibility still exports what carries this mark; a program
// that merely includes the header gets an empty macro.
#define PW_API __attribute__((visibility("default")))
#else
#define PW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- HID layer (hidapi-style interface under its own names) ----
typedef struct hid_device_ hid_device;

// One node of the linked list hid_enumerate returns. hid_free_enumeration releases the whole list
// with its strings, so copy a path or name that must outlive it.
struct hid_device_info {
    char* path;
    unsigned short vendor_id;
    unsigned short product_id;
    wchar_t* serial_number;
    unsigned short release_number;
    wchar_t* manufacturer_string;
    wchar_t* product_string;
    unsigned short usage_page;
    unsigned short usage;
    int interface_number;
    unsigned short input_report_byte_length; // report id byte included
    // This bounds the length of a command: with 65 here, 64 bytes remain after the report id, and
    // a longer command is refused with -3.
    unsigned short output_report_byte_length; // report id byte included
    // Null on the last node.
    struct hid_device_info* next;
};

PW_API int hid_init(void);
PW_API int hid_exit(void);
// As in hidapi, a vendor or product id of 0 matches every value, and a null result means that
// nothing was found or the search failed.
PW_API struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id);
PW_API void hid_free_enumeration(struct hid_device_info* devs);
PW_API hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number);
PW_API hid_device* hid_open_path(const char* path);
PW_API void hid_close(hid_device* dev);
// As in hidapi, data[0] is the report id (0 for a device without numbered reports) and length
// counts that byte too.
PW_API int hid_write(hid_device* dev, const unsigned char* data, size_t length);
// As in hidapi, 0 means the time ran out without a report, a negative result is an error, and -1
// milliseconds waits without limit.
PW_API int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
PW_API int hid_read(hid_device* dev, unsigned char* data, size_t length);
PW_API int hid_set_nonblocking(hid_device* dev, int nonblock);
PW_API int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length);
PW_API int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length);
PW_API int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen);
PW_API int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen);
PW_API int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen);
PW_API int hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen);
PW_API const wchar_t* hid_error(hid_device* dev);

// ---- mouse functions ----
typedef void (*PwJsonCallback)(const char* json);
// Gets texts in the form ParseUsbUevent builds, such as "Adding:369B_0253". The window's receiver
// only posts the text on, so the widgets are left to the GUI thread.
typedef void (*PwHotplugCallback)(const char* text);
typedef void (*PwPlainCallback)(void);

// One DPI stage as set_dpi reads it (8 bytes, natural alignment).
typedef struct DpiStage {
    unsigned short value;
    unsigned char color_index;
    // Fills the byte that alignment would insert anyway, so color sits at offset 4 and an array of
    // stages advances by 8 bytes.
    unsigned char reserved;
    // The command carries the low 24 bits: encode::SetDpi masks the rest away, so 0x12FF8000 goes
    // out as ff8000.
    unsigned int color; // 0xRRGGBB
} DpiStage;

PW_API int GetMyThreadCount(void);
PW_API int Transfergif(int dev, const char* path, int delay_ms);
PW_API void audio_coefficient(void);
PW_API void audio_pause(void);
PW_API void audio_resume(void);
PW_API int devices_open(const int* rows, int row_count);
// For this and the other queries to the mouse, the return value tells whether the request went
// out. The answer comes later as JSON, so the JSON callback has to be set beforehand.
PW_API int get_debounce_time(int dev);
PW_API int get_device_info(int dev);
PW_API int get_dll_version(void);
PW_API int get_dpi(int dev);
PW_API int get_key_custom_color(int dev, int row, int col);
PW_API int get_keymap(int dev);
PW_API int get_lod(int dev);
PW_API int get_macro(int a, int b, int c, int d);
PW_API int get_opened_dev_count(void);
PW_API int get_opened_devlist(void);
PW_API int get_protocol_version(int dev);
PW_API int get_switching_hands(int dev);
PW_API int get_tlv(int dev);
PW_API int get_usbreport_rate(int dev);
PW_API int get_wireless_status(int dev);
PW_API int geteffect_brightness(int dev);
PW_API int geteffect_color1(int dev);
PW_API int geteffect_mode(int dev);
PW_API int geteffect_speed(int dev);
PW_API int getfirmwareinfo(int dev);
PW_API int getgamemode(int dev, int offset, int length);
PW_API int getgifprocesspos(double* progress3);
// Layer, row and column travel as one byte each, so keep them within 0 to 255.
PW_API int getkeycode(int dev, int layer, int row, int col);
// The offset travels as two bytes and the length as one, which limits a single read to 255 bytes;
// larger areas need several calls with a rising offset.
PW_API int getkeymapbuffer(int dev, int offset, int length);
PW_API int getmacrobuffer(int dev, int offset, int length);
PW_API int getmacrobuffersize(int dev);
PW_API int getmacrocount(int dev);
PW_API int getpidvid(int dev);
PW_API int getprofilename(int dev, int profile_id);
PW_API int getprofilestatus(int dev);
PW_API int getreportrate(int dev);
PW_API int getsleeptime(int dev);
PW_API int getsn(int dev);
PW_API int gettime(int dev);
PW_API unsigned char log_onoff(int on);
PW_API int macroreset(int dev);
PW_API int reset(int dev);
PW_API int set_debounce_time(int dev, int debouncetime);
PW_API int set_delay(int ms);
PW_API int set_dpi(int dev, int dpi_index, int size, const DpiStage* stages);
PW_API void set_hotplug_cb(const int* vendor_ids, int count, PwHotplugCallback cb);
PW_API int set_key_custom_color(int dev, int row, int col, int color);
PW_API int set_keymap(int dev, int lead, int datasize, const unsigned char* data);
PW_API int set_lod(int dev, int lod_index, int datalength, const unsigned short* data);
// Takes the macro as hexadecimal text, two digits per byte, not as raw bytes. The encoder appends
// the text as it stands after the index, offset and length.
PW_API int set_macro(int dev, int macro_index, int offset, int macrolength, const char* hex_text);
PW_API void set_recv_callback(PwPlainCallback cb);
PW_API void set_recv_callback_json(PwJsonCallback cb);
PW_API int set_switching_hands(int dev, int hand);
PW_API int set_usbreport_rate(int dev, int rate_index);
PW_API int set_vendor_defined(int dev, int datasize, const unsigned char* data);
PW_API int seteffect_brightness(int dev, int brightness);
PW_API int seteffect_color1(int dev, int color);
PW_API int seteffect_mode(int dev, int mode);
PW_API int seteffect_speed(int dev, int speed);
PW_API int setgamemode(int dev, int offset, int length, const unsigned char* keycodes);
// The command gives width and height two bytes each, size and crc four. A checksum with its top
// bit set is passed as a negative int and keeps its bit pattern.
PW_API int setgifinfo(int dev, int width, int height, int size, int crc);
PW_API int setkeycode(int dev, int layer, int row, int col, int keycode);
PW_API int setmacrobuffer(int dev, int offset, int datalen, const unsigned char* data);
PW_API int setprofilename(int dev, int profile_id, int length, const unsigned char* name);
PW_API int setprofilestatus(int dev, int profile_id);
PW_API int setreportrate(int dev, int rate);
PW_API int setsleeptime(int dev, int sleeptime, int suspendtime);
PW_API int setsn(int dev, int length, const unsigned char* sn);
// There is no length parameter: the array must hold six bytes, and they are sent in the order
// given.
PW_API int settime(int dev, const unsigned char* time6);
PW_API int test_devopen(int vendor_id, int product_id, int usage_page, int usage);
PW_API int transData(const unsigned char* data, int len);
PW_API void unset_hotplug_cb(void);
PW_API void unset_recv_callback(void);
PW_API void unset_recv_callback_json(void);

#ifdef __cplusplus
}
#endif
