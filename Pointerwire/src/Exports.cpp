// The mouse exports: each forwards to the one UsbHid object. Arguments that
// carry 8 bits arrive in a full int; only their low byte counts.

#include "ExportGuard.h"
#include "PwCodec.h"
#include "PwLog.h"
#include "PwStatus.h"
#include "UsbHid.h"

#include <json/json.h>

namespace {

// Gives the host its C functions and forwards them to the single UsbHid object, turning exceptions
// into logged error values. Commands without arguments go through Query, which finds the message
// by the export's name. Those with a few plain numbers log them and encode the message here, while
// those with buffers or state of their own are left to a UsbHid method. Replies such as the
// version or the device list reach the host through the JSON callback, not through the return
// value. On unload, a destructor function ends the UsbHid object and then the log.
inline UsbHid& H()
{
    return UsbHid::Instance();
}
// Values out of range wrap and are not refused: 300 becomes 44 and -1 becomes 255. Device ids need
// all their bits and must not go through here.
inline int B(int v)
{
    return v & 0xFF;
}

// Sends the export's query (a command without arguments) to dev.
int Query(const char* name, int dev)
{
    // The name has to match an entry that FindQuery knows; a misspelt one still compiles, then
    // gives kFailed at run time with nothing sent.
    const pwcodec::MouseQuery* q = pwcodec::FindQuery(name);
    if (q == nullptr) {
        return pwstatus::kFailed;
    }
    PWLOG(q->logName, "Params:dev_id:{:#10x}", dev);
    // The message text and the logging flag both come from the table entry, so a change to a query
    // belongs there and not in its export.
    return H().Command(q->logName, dev, q->text, q->logSdata);
}

// Stops and joins every thread of the library and closes its interfaces when
// it is unloaded (dlclose or process exit), before static destruction.
__attribute__((destructor)) void PointerwireUnload()
{
    // The order matters: the library's threads write to the log, the GIF worker among them, so
    // they have to end before the log shuts down.
    UsbHid::Destroy();
    pwlog::Shutdown();
}

} // namespace

extern "C" {

PW_API int GetMyThreadCount(void)
{
    return pwguard::Guarded("GetMyThreadCount", pwstatus::kFailed, [&] { return H().GetThreadCount(); });
}
// Here dev is only logged. The chunks go to the device that is current at the time of the call, so
// setgifinfo for the same mouse should come first.
PW_API int Transfergif(int dev, const char* path, int delay_ms)
{
    return pwguard::Guarded("Transfergif", pwstatus::kFailed, [&] { return H().Transfergif(dev, path, delay_ms); });
}
PW_API void audio_coefficient(void) { }
PW_API void audio_pause(void) { }
PW_API void audio_resume(void) { }
// row_count is passed on unmasked, because UsbHid::devices_open must see the sign to refuse a
// negative count before it takes the low byte.
PW_API int devices_open(const int* rows, int row_count)
{
    return pwguard::Guarded("devices_open", pwstatus::kFailed, [&] { return H().devices_open(rows, row_count); });
}
// The -1 is used only when the body throws; a name that FindQuery does not know still gives
// kFailed. The exports differ in this value, so look at each one's own call to Guarded before
// relying on it.
PW_API int get_debounce_time(int dev)
{
    return pwguard::Guarded("get_debounce_time", -1, [&] { return Query("get_debounce_time", dev); });
}
PW_API int get_device_info(int dev)
{
    return pwguard::Guarded("get_device_info", pwstatus::kFailed, [&] { return Query("get_device_info", dev); });
}

// Sends nothing to a mouse. The version goes to the JSON callback, and the return value carries
// only the status.
PW_API int get_dll_version(void)
{
    return pwguard::Guarded("get_dll_version", pwstatus::kFailed, [&] {
        Json::Value v(Json::objectValue);
        v["command_id_text"] = "get_dll_version";
        v["version"] = "0.0.15"; // the library version
        H().DeliverJson(pwcodec::JsonCompact(v));
        return pwstatus::kOk;
    });
}

PW_API int get_dpi(int dev)
{
    return pwguard::Guarded("get_dpi", pwstatus::kFailed, [&] { return Query("get_dpi", dev); });
}

// row and col are passed on whole, without B(), so the log shows what the host gave and any
// narrowing is left to the encoder. The last argument of Command stands where Query passes
// logSdata.
PW_API int get_key_custom_color(int dev, int row, int col)
{
    return pwguard::Guarded("get_key_custom_color", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::get_key_custom_color", "Params:dev_id:{:#10x},row:{:#04x},col:{:#04x}", dev, row, col);
        return H().Command("UsbHid::get_key_custom_color", dev, pwcodec::encode::GetKeyCustomColor(row, col), false);
    });
}

PW_API int get_keymap(int dev)
{
    return pwguard::Guarded("get_keymap", pwstatus::kFailed, [&] { return Query("get_keymap", dev); });
}
PW_API int get_lod(int dev)
{
    return pwguard::Guarded("get_lod", pwstatus::kFailed, [&] { return Query("get_lod", dev); });
}
PW_API int get_macro(int, int, int, int)
{
    return 0;
}
// More than the read of a counter: unplugged devices are pruned first, so each call waits for a
// delay and an enumeration and can close handles.
PW_API int get_opened_dev_count(void)
{
    return pwguard::Guarded("get_opened_dev_count", pwstatus::kFailed, [&] { return H().get_opened_dev_count(); });
}
// The list itself arrives through the JSON callback. With no callback set the table is still
// pruned and the result is still kOk, but nothing is delivered.
PW_API int get_opened_devlist(void)
{
    return pwguard::Guarded("get_opened_devlist", pwstatus::kFailed, [&] { return H().get_opened_devlist(); });
}
PW_API int get_protocol_version(int dev)
{
    return pwguard::Guarded("get_protocol_version", -1, [&] { return Query("get_protocol_version", dev); });
}
PW_API int get_switching_hands(int dev)
{
    return pwguard::Guarded("get_switching_hands", -1, [&] { return Query("get_switching_hands", dev); });
}
PW_API int get_tlv(int dev)
{
    return pwguard::Guarded("get_tlv", pwstatus::kFailed, [&] { return Query("get_tlv", dev); });
}
PW_API int get_usbreport_rate(int dev)
{
    return pwguard::Guarded("get_usbreport_rate", -1, [&] { return Query("get_usbreport_rate", dev); });
}
PW_API int get_wireless_status(int dev)
{
    return pwguard::Guarded("get_wireless_status", -1, [&] { return Query("get_wireless_status", dev); });
}
PW_API int geteffect_brightness(int dev)
{
    return pwguard::Guarded("geteffect_brightness", -1, [&] { return Query("geteffect_brightness", dev); });
}
PW_API int geteffect_color1(int dev)
{
    return pwguard::Guarded("geteffect_color1", -1, [&] { return Query("geteffect_color1", dev); });
}
PW_API int geteffect_mode(int dev)
{
    return pwguard::Guarded("geteffect_mode", pwstatus::kFailed, [&] { return Query("geteffect_mode", dev); });
}
PW_API int geteffect_speed(int dev)
{
    return pwguard::Guarded("geteffect_speed", -1, [&] { return Query("geteffect_speed", dev); });
}
PW_API int getfirmwareinfo(int dev)
{
    return pwguard::Guarded("getfirmwareinfo", -1, [&] { return Query("getfirmwareinfo", dev); });
}

// Needs only numbers, so the message is built here and no UsbHid method of its own is involved.
PW_API int getgamemode(int dev, int offset, int length)
{
    return pwguard::Guarded("getgamemode", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::getgamemode", "Params:dev_id:{:#10x},offset:{:#04x},getlength:{:#04x}", dev, offset, length);
        return H().Command("UsbHid::getgamemode", dev, pwcodec::encode::GetGameMode(offset, length), false);
    });
}

// progress3 needs room for three doubles: the share sent from 0 to 1, the bytes sent and the total
// bytes. A null pointer is refused. The counters are read from memory, so polling causes no
// traffic to the mouse.
PW_API int getgifprocesspos(double* progress3)
{
    return pwguard::Guarded("getgifprocesspos", pwstatus::kFailed, [&] { return H().GetGifProgress(progress3); });
}

// The last argument of Command is true here, unlike in getgamemode and getkeymapbuffer.
PW_API int getkeycode(int dev, int layer, int row, int col)
{
    return pwguard::Guarded("getkeycode", pwstatus::kFailed, [&] {
        PWLOG(
            "UsbHid::getkeycode", "Params:dev_id:{:#10x},layer:{:#04x},row:{:#04x},col:{:#04x}", dev, layer, row, col);
        return H().Command("UsbHid::getkeycode", dev, pwcodec::encode::GetKeyCode(layer, row, col), true);
    });
}

PW_API int getkeymapbuffer(int dev, int offset, int length)
{
    return pwguard::Guarded("getkeymapbuffer", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::getkeymapbuffer", "Params:dev_id:{:#10x},offset:{:#04x},getlen:{:#04x}", dev, offset, length);
        return H().Command("UsbHid::getkeymapbuffer", dev, pwcodec::encode::GetKeymapBuffer(offset, length), false);
    });
}

// Only dev has an effect; the two unnamed arguments do not reach the query.
PW_API int getmacrobuffer(int dev, int, int)
{
    return pwguard::Guarded("getmacrobuffer", pwstatus::kFailed, [&] { return Query("getmacrobuffer", dev); });
}
PW_API int getmacrobuffersize(int dev)
{
    return pwguard::Guarded("getmacrobuffersize", -1, [&] { return Query("getmacrobuffersize", dev); });
}
PW_API int getmacrocount(int dev)
{
    return pwguard::Guarded("getmacrocount", pwstatus::kFailed, [&] { return Query("getmacrocount", dev); });
}
PW_API int getpidvid(int dev)
{
    return pwguard::Guarded("getpidvid", pwstatus::kFailed, [&] { return Query("getpidvid", dev); });
}

PW_API int getprofilename(int dev, int profile_id)
{
    return pwguard::Guarded("getprofilename", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::getprofilename", "Params:dev_id:{:#10x},profileId:{:#04x}", dev, profile_id);
        return H().Command("UsbHid::getprofilename", dev, pwcodec::encode::GetProfileName(profile_id), false);
    });
}

PW_API int getprofilestatus(int dev)
{
    return pwguard::Guarded("getprofilestatus", -1, [&] { return Query("getprofilestatus", dev); });
}
PW_API int getreportrate(int dev)
{
    return pwguard::Guarded("getreportrate", pwstatus::kFailed, [&] { return Query("getreportrate", dev); });
}
PW_API int getsleeptime(int dev)
{
    return pwguard::Guarded("getsleeptime", pwstatus::kFailed, [&] { return Query("getsleeptime", dev); });
}
PW_API int getsn(int dev)
{
    return pwguard::Guarded("getsn", pwstatus::kFailed, [&] { return Query("getsn", dev); });
}
PW_API int gettime(int dev)
{
    return pwguard::Guarded("gettime", pwstatus::kFailed, [&] { return Query("gettime", dev); });
}
// The cast makes Guarded deduce unsigned char as its result type, the same as the export's; a
// plain 0 would make it int.
PW_API unsigned char log_onoff(int on)
{
    return pwguard::Guarded("log_onoff", static_cast<unsigned char>(0), [&] { return H().SetLogOnOff(on); });
}
// Goes through Query like the getters because the command carries no arguments; reset works the
// same way.
PW_API int macroreset(int dev)
{
    return pwguard::Guarded("macroreset", pwstatus::kFailed, [&] { return Query("macroreset", dev); });
}
PW_API int reset(int dev)
{
    return pwguard::Guarded("reset", pwstatus::kFailed, [&] { return Query("reset", dev); });
}

// B() is applied for the log and for the encoder alike, so the log shows the value that is
// encoded: 300 (0x12c) appears as 0x2c in both.
PW_API int set_debounce_time(int dev, int debouncetime)
{
    return pwguard::Guarded("set_debounce_time", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::set_debounce_time", "Params:dev_id:{:#10x},debouncetime:{:#04x}", dev, B(debouncetime));
        return H().Command("UsbHid::set_debounce_time", dev, pwcodec::encode::SetDebounceTime(B(debouncetime)), true);
    });
}

PW_API int set_delay(int ms)
{
    return pwguard::Guarded("set_delay", pwstatus::kFailed, [&] { return H().SetDelay(ms); });
}
// Index and size are cut to their low byte before UsbHid sees them, so a size of 257 arrives as 1.
// That size is the only length passed along with the stages pointer.
PW_API int set_dpi(int dev, int dpi_index, int size, const DpiStage* stages)
{
    return pwguard::Guarded(
        "set_dpi", pwstatus::kFailed, [&] { return H().set_dpi(dev, B(dpi_index), B(size), stages); });
}
// An exception is logged and then dropped, so the host gets no sign that the registration failed.
PW_API void set_hotplug_cb(const int* vendor_ids, int count, PwHotplugCallback cb)
{
    pwguard::GuardedVoid("set_hotplug_cb", [&] { H().SetHotplugCallback(vendor_ids, count, cb); });
}

// color is passed on as a whole int, since B() would leave only its lowest 8 bits.
PW_API int set_key_custom_color(int dev, int row, int col, int color)
{
    return pwguard::Guarded("set_key_custom_color", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::set_key_custom_color", "Params:dev_id:{:#10x},row:{:#04x},col:{:#04x},color:{:#08x}", dev, row,
            col, color);
        return H().Command(
            "UsbHid::set_key_custom_color", dev, pwcodec::encode::SetKeyCustomColor(row, col, color), false);
    });
}

// datasize is masked before the call, so 256 arrives as 0 while the data pointer is passed on
// unchanged. set_vendor_defined treats its size the same way.
PW_API int set_keymap(int dev, int lead, int datasize, const unsigned char* data)
{
    return pwguard::Guarded(
        "set_keymap", pwstatus::kFailed, [&] { return H().set_keymap(dev, B(lead), B(datasize), data); });
}
PW_API int set_lod(int dev, int lod_index, int datalength, const unsigned short* data)
{
    return pwguard::Guarded(
        "set_lod", pwstatus::kFailed, [&] { return H().set_lod(dev, B(lod_index), B(datalength), data); });
}
// The offset is masked along with the index and the length, so 256 arrives as 0. An exception
// gives -1 here, where the other setters give kFailed.
PW_API int set_macro(int dev, int macro_index, int offset, int macrolength, const char* hex_text)
{
    return pwguard::Guarded(
        "set_macro", -1, [&] { return H().set_macro(dev, B(macro_index), B(offset), B(macrolength), hex_text); });
}
PW_API void set_recv_callback(PwPlainCallback cb)
{
    pwguard::GuardedVoid("set_recv_callback", [&] { H().SetPlainCallback(cb); });
}
PW_API void set_recv_callback_json(PwJsonCallback cb)
{
    pwguard::GuardedVoid("set_recv_callback_json", [&] { H().SetJsonCallback(cb); });
}
PW_API int set_switching_hands(int dev, int hand)
{
    return pwguard::Guarded(
        "set_switching_hands", pwstatus::kFailed, [&] { return H().set_switching_hands(dev, B(hand)); });
}

// Not the same command as setreportrate: this one masks its value and encodes it with
// SetUsbReportRate, while setreportrate passes its rate whole to SetReportRate.
PW_API int set_usbreport_rate(int dev, int rate_index)
{
    return pwguard::Guarded("set_usbreport_rate", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::set_usbreport_rate", "Params:dev_id:{:#10x},rate_index:{:#04x}", dev, B(rate_index));
        return H().Command("UsbHid::set_usbreport_rate", dev, pwcodec::encode::SetUsbReportRate(B(rate_index)), true);
    });
}

PW_API int set_vendor_defined(int dev, int datasize, const unsigned char* data)
{
    return pwguard::Guarded(
        "set_vendor_defined", pwstatus::kFailed, [&] { return H().set_vendor_defined(dev, B(datasize), data); });
}
// v is not masked, so 300 reaches seteffect as 300 and does not wrap to 44. The 255 and the 1
// belong together: 255 is the largest value that fits in one byte.
PW_API int seteffect_brightness(int dev, int v)
{
    return pwguard::Guarded("seteffect_brightness", pwstatus::kFailed,
        [&] { return H().seteffect("UsbHid::seteffect_brightness", "brightness", dev, "070301", v, 255, 1); });
}
// The same call as for brightness, but with 0xFFFFFF and 3, the largest value that three bytes
// hold. Changing one of the two numbers means changing the other.
PW_API int seteffect_color1(int dev, int v)
{
    return pwguard::Guarded("seteffect_color1", pwstatus::kFailed,
        [&] { return H().seteffect("UsbHid::seteffect_color1", "color", dev, "070304", v, 0xFFFFFF, 3); });
}
PW_API int seteffect_mode(int dev, int v)
{
    return pwguard::Guarded("seteffect_mode", pwstatus::kFailed,
        [&] { return H().seteffect("UsbHid::seteffect_mode", "mode", dev, "070302", v, 255, 1); });
}
PW_API int seteffect_speed(int dev, int v)
{
    return pwguard::Guarded("seteffect_speed", pwstatus::kFailed,
        [&] { return H().seteffect("UsbHid::seteffect_speed", "speed", dev, "070303", v, 255, 1); });
}
// Offset and length are passed on unmasked, unlike the size in set_keymap, so UsbHid::setgamemode
// sees negative or large values just as the host gave them. setmacrobuffer, setprofilename and
// setsn do the same with their lengths.
PW_API int setgamemode(int dev, int offset, int length, const unsigned char* keycodes)
{
    return pwguard::Guarded(
        "setgamemode", pwstatus::kFailed, [&] { return H().setgamemode(dev, offset, length, keycodes); });
}
// Comes before Transfergif and zeroes the progress that getgifprocesspos reports. Size and crc are
// the host's own figures and reach the encoder as given.
PW_API int setgifinfo(int dev, int width, int height, int size, int crc)
{
    return pwguard::Guarded(
        "setgifinfo", pwstatus::kFailed, [&] { return H().setgifinfo(dev, width, height, size, crc); });
}

// The keycode is not cut to 8 bits; the log leaves room for four hex digits.
PW_API int setkeycode(int dev, int layer, int row, int col, int keycode)
{
    return pwguard::Guarded("setkeycode", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::setkeycode", "Params:dev_id:{:#10x},layer:{:#04x},row:{:#04x},col:{:#04x},keycode:{:#06x}", dev,
            layer, row, col, keycode);
        return H().Command("UsbHid::setkeycode", dev, pwcodec::encode::SetKeyCode(layer, row, col, keycode), true);
    });
}

PW_API int setmacrobuffer(int dev, int offset, int datalen, const unsigned char* data)
{
    return pwguard::Guarded(
        "setmacrobuffer", pwstatus::kFailed, [&] { return H().setmacrobuffer(dev, offset, datalen, data); });
}
PW_API int setprofilename(int dev, int profile_id, int length, const unsigned char* name)
{
    return pwguard::Guarded(
        "setprofilename", pwstatus::kFailed, [&] { return H().setprofilename(dev, profile_id, length, name); });
}

PW_API int setprofilestatus(int dev, int profile_id)
{
    return pwguard::Guarded("setprofilestatus", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::setprofilestatus", "Params:dev_id:{:#10x},profileId:{:#04x}", dev, profile_id);
        return H().Command("UsbHid::setprofilestatus", dev, pwcodec::encode::SetProfileStatus(profile_id), false);
    });
}

PW_API int setreportrate(int dev, int rate)
{
    return pwguard::Guarded("setreportrate", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::setreportrate", "Params:dev_id:{:#10x},rate:{:#04x}", dev, rate);
        return H().Command("UsbHid::setreportrate", dev, pwcodec::encode::SetReportRate(rate), false);
    });
}

PW_API int setsleeptime(int dev, int sleeptime, int suspendtime)
{
    return pwguard::Guarded("setsleeptime", pwstatus::kFailed, [&] {
        PWLOG("UsbHid::setsleeptime", "Params:dev_id:{:#10x},sleeptime:{:#04x},suspendtime:{:#04x}", dev, sleeptime,
            suspendtime);
        return H().Command("UsbHid::setsleeptime", dev, pwcodec::encode::SetSleepTime(sleeptime, suspendtime), false);
    });
}

PW_API int setsn(int dev, int length, const unsigned char* sn)
{
    return pwguard::Guarded("setsn", pwstatus::kFailed, [&] { return H().setsn(dev, length, sn); });
}
// time6 comes without a length, so the caller must supply as many bytes as UsbHid::settime reads.
PW_API int settime(int dev, const unsigned char* time6)
{
    return pwguard::Guarded("settime", pwstatus::kFailed, [&] { return H().settime(dev, time6); });
}
// Here -1 marks an exception; the other failures come back as pwstatus values from
// UsbHid::test_devopen.
PW_API int test_devopen(int vendor_id, int product_id, int usage_page, int usage)
{
    return pwguard::Guarded(
        "test_devopen", -1, [&] { return H().test_devopen(vendor_id, product_id, usage_page, usage); });
}
// Takes no device id, unlike set_vendor_defined, so the choice of target is left to
// UsbHid::transData.
PW_API int transData(const unsigned char* data, int len)
{
    return pwguard::Guarded("transData", pwstatus::kFailed, [&] { return H().transData(data, len); });
}
PW_API void unset_hotplug_cb(void)
{
    pwguard::GuardedVoid("unset_hotplug_cb", [&] { H().UnsetHotplugCallback(); });
}
// Clearing is the setter called with nullptr, so setting and clearing share one path; the JSON
// callback works the same way, while hotplug has an unset method of its own.
PW_API void unset_recv_callback(void)
{
    pwguard::GuardedVoid("unset_recv_callback", [&] { H().SetPlainCallback(nullptr); });
}
PW_API void unset_recv_callback_json(void)
{
    pwguard::GuardedVoid("unset_recv_callback_json", [&] { H().SetJsonCallback(nullptr); });
}

} // extern "C"
