// The setting commands that check their own arguments before they are sent.

#include "UsbHid.h"

#include "PwCodec.h"
#include "PwLog.h"
#include "PwStatus.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Checks and logs the arguments of the setting commands, has pwcodec::encode build the command
// text and sends it. Most methods take the report length from ReportLengthFor or a fixed limit and
// end in Command; seteffect and setsn select the device themselves and call SendMsg with the
// chosen target. Size and null checks come before the caller's array is read, for the log as well
// as for the command. A refused call returns a pwstatus code and sends nothing.
int UsbHid::set_dpi(int dev, int index, int size, const DpiStage* stages)
{
    const char* f = "UsbHid::set_dpi2";
    PWLOG(f, "Params:dev_id:{:#10x},dpi_index:{:#04x},size:{:#04x}", dev, index, size);
    const int L = ReportLengthFor(dev);
    // A stage is counted as 7 bytes plus one for the whole command. With L = 64, 8 stages come to
    // 57 and pass the limit of 62, while 9 come to 64 and are refused. A null array is accepted
    // when the size is 0.
    if (7 * size + 1 > L - 2 || (stages == nullptr && size > 0)) {
        return pwstatus::kRefused;
    }
    std::vector<pwcodec::DpiStageValues> values;
    for (int i = 0; i < size; ++i) {
        const DpiStage& s = stages[i];
        PWLOG(f, "Params:dpiset[{:d}]: DPI_value:{:#06x},DPI_color_index:{:#04x},DPI_color:{:#08x}", i, s.value,
            s.color_index, s.color);
        // Copied into the codec's own stage type, as the encoder does not know DpiStage.
        values.push_back({ s.value, s.color_index, s.color });
    }
    return Command(f, dev, pwcodec::encode::SetDpi(index, values), true);
}

int UsbHid::set_keymap(int dev, int lead, int datasize, const unsigned char* data)
{
    const char* f = "UsbHid::set_keymap";
    PWLOG(f, "Params:dev_id:{:#10x},datasize:{:#04x}", dev, datasize);
    const int L = ReportLengthFor(dev);
    // Must stay ahead of the dump below, which reads datasize bytes from the caller. With L = 64
    // up to 62 bytes pass.
    if (datasize > L - 2 || (data == nullptr && datasize > 0)) {
        return pwstatus::kRefused;
    }
    std::string dump;
    for (int i = 0; i < datasize; ++i) {
        dump += fmt::format("{:04x} ", data[i]);
    }
    PWLOG(f, "Params:data: {:s}", dump);
    return Command(f, dev, pwcodec::encode::SetKeymap(lead, data, static_cast<size_t>(datasize)), true);
}

int UsbHid::set_lod(int dev, int index, int count, const unsigned short* data)
{
    const char* f = "UsbHid::set_lod2";
    PWLOG(f, "Params:dev_id:{:#10x},LOD_index:{:#04x},datalength:{:#04x}", dev, index, count);
    const int L = ReportLengthFor(dev);
    // The count is in 16-bit words, hence the doubling: with L = 64 up to 31 words pass.
    if (2 * count > L - 2 || (data == nullptr && count > 0)) {
        return pwstatus::kRefused;
    }
    std::string dump;
    for (int i = 0; i < count; ++i) {
        dump += fmt::format("{:04x} ", data[i]);
    }
    PWLOG(f, "Params:data: {:s}", dump);
    return Command(f, dev, pwcodec::encode::SetLod(index, data, static_cast<size_t>(count)), true);
}

int UsbHid::set_macro(int dev, int index, int offset, int length, const char* text)
{
    const char* f = "UsbHid::set_macro";
    PWLOG(
        f, "Params:dev_id:{:#10x},macro_index:{:#04x},offset:{:#04x},macrolength:{:#04x}", dev, index, offset, length);
    if (text == nullptr) {
        return pwstatus::kRefused;
    }
    // Never look further than the longest text a report can carry.
    const size_t limit = 2 * 4096;
    // Looking one character past the limit tells a text of exactly 8192 digits, which passes, from
    // a longer one, without reading a long or unterminated text any further.
    const size_t len = strnlen(text, limit + 1);
    if (len > limit) {
        return pwstatus::kRefused;
    }
    const std::string data(text, len);
    PWLOG(f, "Params:data: {:s}", data);
    std::vector<uint8_t> probe;
    // The conversion serves as a check; the bytes in probe are not used, and the text itself goes
    // to the encoder. The text has already been logged here, so a refused one can be found in the
    // log.
    if (pwcodec::HexTextToBytes(data, probe) != pwcodec::HexTextResult::Ok) {
        return pwstatus::kRefused;
    }
    return Command(f, dev, pwcodec::encode::SetMacro(index, offset, length, data), true);
}

int UsbHid::set_switching_hands(int dev, int hand)
{
    const char* f = "UsbHid::set_switching_hands";
    PWLOG(f, "Params:dev_id:{:#10x},hand:{:#04x}", dev, hand);
    // Other values are refused, not clamped as in seteffect.
    if (hand != 0 && hand != 1) {
        return pwstatus::kRefused;
    }
    return Command(f, dev, pwcodec::encode::SetSwitchingHands(hand), true);
}

int UsbHid::set_vendor_defined(int dev, int datasize, const unsigned char* data)
{
    const char* f = "UsbHid::set_vendor_defined";
    PWLOG(f, "Params:dev_id:{:#10x},datasize:{:#04x}", dev, datasize);
    const int L = ReportLengthFor(dev);
    if (data == nullptr && datasize > 0) {
        return pwstatus::kRefused;
    }
    // The dump is limited to sizes that will be sent, so an oversized request is refused below
    // without its bytes being read.
    if (datasize <= L - 2) {
        std::string dump;
        for (int i = 0; i < datasize; ++i) {
            dump += fmt::format("{:#04x} ", data[i]);
        }
        PWLOG(f, "Params:data: {:s}", dump);
    }
    if (datasize > L - 2) {
        return pwstatus::kRefused;
    }
    return Command(f, dev, pwcodec::encode::SetVendorDefined(data, static_cast<size_t>(datasize)), true);
}

int UsbHid::seteffect(const char* func, const char* name, int dev, const char* prefix, int value, int max, int width)
{
    // Logs the value as the caller passed it; the text logged further down shows the clamped one.
    PWLOG(func, "Params:dev_id:{:#10x},{}:{:#x}", dev, name, value);
    Target target;
    if (!SelectDevice(dev, target)) {
        return pwstatus::kNoDevice;
    }
    // Out-of-range values are pulled to the nearest limit, not refused: with a max of 255, 300 is
    // sent as 255 and -1 as 0. The caller must pass a max of at least 0, as std::clamp requires
    // its bounds in order.
    const std::string text = pwcodec::encode::SetEffect(prefix, std::clamp(value, 0, max), width);
    PWLOG(func, "sdata:{}", text);
    return SendMsg(target, text);
}

int UsbHid::setgamemode(int dev, int offset, int length, const unsigned char* keycodes)
{
    const char* f = "UsbHid::setgamemode";
    // The limit here is a fixed 28 key codes, independent of the device's report length. A refused
    // call logs its numbers but not the bytes, since the pointer or the length may be unusable.
    if (length < 0 || length > 28 || (keycodes == nullptr && length > 0)) {
        PWLOG(f, "Params:dev_id:{:#10x},offset:{:#04x},length:{:#04x}", dev, offset, length);
        return pwstatus::kRefused;
    }
    PWLOG(f, "Params:dev_id:{:#10x},offset:{:#04x},length:{:#04x},keycode:{:n}", dev, offset, length,
        spdlog::to_hex(keycodes, keycodes + length));
    return Command(f, dev, pwcodec::encode::SetGameMode(offset, keycodes, static_cast<size_t>(length)), false);
}

int UsbHid::setmacrobuffer(int dev, int offset, int datalen, const unsigned char* data)
{
    const char* f = "UsbHid::setmacrobuffer";
    PWLOG(f, "Params:dev_id:{:#10x},offset:{:#06x},datalen:{:#04x}", dev, offset, datalen);
    const int L = ReportLengthFor(dev);
    // Four bytes of the report length are kept back, two more than for a keymap: with L = 64 up to
    // 60 data bytes pass. If L is below 4, even an empty block is refused.
    if (datalen < 0 || datalen > L - 4 || (data == nullptr && datalen > 0)) {
        return pwstatus::kRefused;
    }
    PWLOG(f, "Params:data: {:n}", spdlog::to_hex(data, data + datalen));
    return Command(f, dev, pwcodec::encode::SetMacroBuffer(offset, data, static_cast<size_t>(datalen)), false);
}

int UsbHid::setprofilename(int dev, int id, int length, const unsigned char* name)
{
    const char* f = "UsbHid::setprofilename";
    // Refusing negative lengths matters for the cast below, which would turn them into a huge
    // size_t. A null name is accepted with length 0.
    if (length < 0 || length > 20 || (name == nullptr && length > 0)) {
        PWLOG(f, "Params:dev_id:{:#10x},profileId:{:#04x},length:{:#04x}", dev, id, length);
        return pwstatus::kRefused;
    }
    PWLOG(f, "Params:dev_id:{:#10x},profileId:{:#04x},length:{:#04x},name:{:n}", dev, id, length,
        spdlog::to_hex(name, name + length));
    return Command(f, dev, pwcodec::encode::SetProfileName(id, name, static_cast<size_t>(length)), false);
}

int UsbHid::setsn(int dev, int length, const unsigned char* sn)
{
    const char* f = "UsbHid::setsn";
    if (length < 0 || (sn == nullptr && length > 0)) {
        PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x}", dev, length);
        return pwstatus::kRefused;
    }
    Target target;
    // The device is selected before the length is checked because the limit comes from the
    // target's own output length. An unknown device is therefore reported as such even when the
    // serial would also be too long.
    if (!SelectDevice(dev, target)) {
        PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x}", dev, length);
        return pwstatus::kNoDevice;
    }
    // Two command bytes and the serial after the report id; compared without
    // a sum that a huge length could overflow.
    if (target.outLen < 3 || length > target.outLen - 3) {
        // the writer refuses it; the caller's bytes are not read
        PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x}", dev, length);
        return pwstatus::kTooLong;
    }
    PWLOG(f, "Params:dev_id:{:#10x},length:{:#04x},sn:{:n}", dev, length, spdlog::to_hex(sn, sn + length));
    // Uses the target already selected above, so the length was checked against the same device
    // that receives the command.
    return SendMsg(target, pwcodec::encode::SetSerialNumber(sn, static_cast<size_t>(length)));
}

int UsbHid::settime(int dev, const unsigned char* t)
{
    const char* f = "UsbHid::settime";
    // Null is the one thing that can be checked here, as no length is passed: the caller must
    // supply at least six readable bytes, t[0] to t[5], which the log line reads.
    if (t == nullptr) {
        PWLOG(f, "Params:dev_id:{:#10x}", dev);
        return pwstatus::kRefused;
    }
    PWLOG(f, "Params:dev_id:{:#10x},YY:{:#04x},MM:{:#04x},DD:{:#04x},HH:{:#04x},dd:{:#04x},ss:{:#04x}", dev, t[0], t[1],
        t[2], t[3], t[4], t[5]);
    return Command(f, dev, pwcodec::encode::SetTime(t), false);
}
