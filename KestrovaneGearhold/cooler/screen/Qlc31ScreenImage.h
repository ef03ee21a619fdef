// The cooler screen's picture as it is stored and sent: 428 x 142 pixels,
// rows top to bottom, each pixel one big-endian RGB565 word, no header. Pure
// conversions and the product folder's file handling; no cooler traffic.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

namespace Qlc31ScreenImage {

constexpr int kWidth = 428;
constexpr int kHeight = 142;
constexpr int kFileSize = kWidth * kHeight * 2; // 121,552 bytes
// The largest picture the user may offer: its size is read from the file's
// header first, so a picture beyond this is refused before it is decoded.
constexpr qint64 kMaxSourcePixels = 64LL * 1024 * 1024;
constexpr int kMaxSourceSide = 32768;

// One pixel: alpha dropped, channels truncated to 5/6/5 bits.
uint16_t EncodePixel(uint32_t rgb);
// One word back to an opaque colour (0xFFRRGGBB), scaled to the full range.
uint32_t DecodePixel(uint16_t word);

// The picture's pixels as big-endian words in row order at its own size.
QByteArray ImageToWords(const QImage& image);
// A 428 x 142 screen image from stored words; null unless exactly 121,552 bytes.
QImage WordsToImage(const QByteArray& words);

// The part `source` of a picture scaled to 428 x 142 (the crop dialog's result).
QImage CropToScreen(const QImage& picture, const QRect& source);

// Folder of the screen images, "Qlc31Image" in the data folder the program
// holds (DataFolderPath()); the three are empty when there is none.
QString ImageFolder();
QString ImagePath(uint32_t id);
QString CropPath();
// Makes ImageFolder() 0700 (whatever the umask) when missing; it must be the
// user's and not a link, and is narrowed to 0700. False without it.
bool MakeImageFolder();

// An id for a new upload: the time in seconds since 1970, moved on past any
// id already used in this run or already stored in the folder.
uint32_t NewImageId(uint32_t nowSeconds, const QString& folder);

// The size a picture file declares, read without decoding it; invalid when
// the file is not a picture.
QSize ReadPictureSize(const QString& path);
// True when a picture of that size may be decoded.
bool SizeAcceptable(const QSize& size);

// Loads a 428 x 142 picture and writes its screen image file (exactly
// 121,552 bytes, 0600, written through a new file renamed into place; its
// folder made as by MakeImageFolder()). False
// when the picture does not load, has another size, or the file cannot be
// written.
bool ConvertImageToBin(const QString& picturePath, const QString& filePath, QString* error = nullptr);
// Reads a screen image file; false unless it holds exactly 121,552 bytes.
bool LoadBin(const QString& filePath, QImage& image);
// Stores bytes read back from the cooler under `filePath` (same checks).
bool StoreBin(const QString& filePath, const QByteArray& words);

} // namespace Qlc31ScreenImage
