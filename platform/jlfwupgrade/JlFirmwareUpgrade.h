// The exports of libjl_firmware_upgrade_x86.so, the cooler firmware-upgrade
// library: it loads a firmware image, finds the cooler in its upgrade mode and
// burns the image into it. Every function returns 0 on success. A cooler in
// upgrade mode is a drive: a folder holding DEVICE.INF ("pid=...", "vid=..."
// lines) into which the image is put as FIRMWARE.UFW; the device answers with
// PROGRESS (percent) and RESULT (0 burnt, otherwise its error code) files.
// Drive letters A to Z are the folders "drives/<letter>" of the simulator
// folder named by KESTROVANE_DEVSIM; without it there are no drives.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Called with the burn's progress in percent; the return value is ignored.
typedef int (*JL_ProgressCallback)(int progress);

int JL_loadUfwData(const unsigned char* data, int size);
int JL_getUfwCrc(unsigned short* crc16, unsigned int* crc32);
int JL_getUfwDataCrc(unsigned short* crc16);
int JL_getUfwPidVid(char* pid, int pidSize, char* vid, int vidSize);
// reserved: 0; restart: 1 to let the device restart into the new firmware.
int JL_upgradeDevice(char drive, int reserved, int restart, JL_ProgressCallback progress);
int JL_queryDevicePidVid(char drive, char* pid, int pidSize, char* vid, int vidSize);
int JL_upgradeDeviceByPath(const char* path, int reserved, int restart, JL_ProgressCallback progress);
int JL_queryDevicePidVidByPath(const char* path, char* pid, int pidSize, char* vid, int vidSize);
// Names of drives to pass over when searching (clear, then add one by one).
int JL_clearPcModeName(void);
int JL_addPcModeName(const char* name);
// Longest wait for the device's result of one burn, in milliseconds.
int JL_setPcModeWaitTime(int milliseconds);
// "<pid> <vid>" of the device in the drive.
int JL_queryDeviceDesc(char drive, char* desc, int size);
int JL_queryDeviceDescByPath(const char* path, char* desc, int size);

#ifdef __cplusplus
}
#endif

// Error codes of JL_upgradeDevice beyond the device's own RESULT codes.
enum {
    JL_ERR_ARGUMENT = -100, // bad drive, path or buffer
    JL_ERR_NO_IMAGE = -101, // no valid image loaded
    JL_ERR_NO_DEVICE = -102, // no device in upgrade mode there
    JL_ERR_WRITE = -103, // the image could not be put on the drive
    JL_ERR_TIMEOUT = -104, // no result within the wait time
    JL_ERR_LOST = -105, // the device left before it gave a result
};
