/*
 * Converts pictures to and from the cooler screen's stored pixel words and keeps the resulting
 * files in the image folder. A user's picture goes through CropToScreen() to get the screen's
 * size; ConvertImageToBin() then checks the declared size, decodes, encodes with ImageToWords()
 * and writes. LoadBin() goes the other way through WordsToImage(). Both ways of writing a file end
 * in writeWords(), which enforces the exact length. The state kept between calls is the last id in
 * NewImageId(), guarded by a mutex.
 */
#include "Qlc31ScreenImage.h"

#include "Globals.h"
#include "StaticPubFunc.h"
#include "UserDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

namespace Qlc31ScreenImage {

uint16_t EncodePixel(uint32_t rgb)
{
    const uint32_t red = (rgb >> 16) & 0xFF;
    const uint32_t green = (rgb >> 8) & 0xFF;
    const uint32_t blue = rgb & 0xFF;
    // 0xFF8040 gives red 31, green 32 and blue 8, so the word is 0xF800 | 0x0400 | 0x0008 =
    // 0xFC08.
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

uint32_t DecodePixel(uint16_t word)
{
    const uint32_t red5 = (word >> 11) & 0x1F;
    const uint32_t green6 = (word >> 5) & 0x3F;
    const uint32_t blue5 = word & 0x1F;
    // Adding half the divisor rounds to the nearest value: red 16 becomes 4095 / 31 = 132, and 31
    // becomes exactly 255. Encoding the result again gives the same word.
    const uint32_t red = (red5 * 255 + 15) / 31;
    const uint32_t green = (green6 * 255 + 31) / 63;
    const uint32_t blue = (blue5 * 255 + 15) / 31;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

QByteArray ImageToWords(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    // The loop below reads each row as 32-bit QRgb values, which holds only after this conversion;
    // an indexed or 24-bit picture would be misread.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    QByteArray words(width * height * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(words.data());
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint16_t word = EncodePixel(line[x]);
            *out++ = static_cast<uint8_t>(word >> 8);
            *out++ = static_cast<uint8_t>(word & 0xFF);
        }
    }
    return words;
}

QImage WordsToImage(const QByteArray& words)
{
    // The loop walks the bytes without a bounds check, so the exact length has to be settled here.
    if (words.size() != kFileSize) {
        return {};
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const auto* in = reinterpret_cast<const uint8_t*>(words.constData());
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const uint16_t word = static_cast<uint16_t>((in[0] << 8) | in[1]);
            in += 2;
            line[x] = DecodePixel(word);
        }
    }
    return image;
}

QImage CropToScreen(const QImage& picture, const QRect& source)
{
    // QImage::copy() would pad an area outside the picture with blank pixels, so the rectangle is
    // cut to the picture first. In an 800 x 600 picture, a 200 x 100 source at x 700 shrinks to
    // 100 x 100 and is then stretched to the screen's shape.
    const QRect part = source.intersected(picture.rect());
    if (picture.isNull() || part.isEmpty()) {
        return {};
    }
    return picture.copy(part).scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString ImageFolder()
{
    // Inside the data folder that was checked and is held open; none without it.
    const QString data = DataFolderPath();
    return data.isEmpty() ? QString() : data + "/Qlc31Image";
}

QString ImagePath(uint32_t id)
{
    // The empty folder is passed on as an empty path; joined blindly, id 5 would become "/5.bin"
    // in the root directory.
    const QString folder = ImageFolder();
    return folder.isEmpty() ? QString() : folder + "/" + QString::number(id) + ".bin";
}

QString CropPath()
{
    const QString folder = ImageFolder();
    return folder.isEmpty() ? QString() : folder + "/ImageCrop.png";
}

bool MakeImageFolder()
{
    // Through the data folder's held descriptor (DataFolderPath()).
    return kguserdirs::MakePrivateFolder(QFile::encodeName(ImageFolder()).toStdString());
}

uint32_t NewImageId(uint32_t nowSeconds, const QString& folder)
{
    static QMutex mutex;
    static uint32_t lastId = 0;
    QMutexLocker lock(&mutex);
    // Two calls in second 1000 give 1000 and 1001, and a clock set back still gives rising ids. No
    // file is created here, so lastId is what keeps an id from being handed out twice before its
    // file exists.
    uint32_t id = nowSeconds > lastId ? nowSeconds : lastId + 1;
    while (QFileInfo::exists(folder + "/" + QString::number(id) + ".bin")) {
        ++id;
    }
    lastId = id;
    return id;
}

QSize ReadPictureSize(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead() ? reader.size() : QSize();
}

bool SizeAcceptable(const QSize& size)
{
    // Both limits apply: 32768 x 2048 is exactly the pixel limit and passes, 32768 x 2049 does
    // not.
    return size.isValid() && size.width() <= kMaxSourceSide && size.height() <= kMaxSourceSide
        && qint64(size.width()) * size.height() <= kMaxSourcePixels;
}

namespace {
bool writeWords(const QString& filePath, const QByteArray& words, QString* error)
{
    // Checked before the folder or file is touched, so a wrong length leaves an existing file as
    // it was.
    if (words.size() != kFileSize) {
        if (error != nullptr) {
            *error = QString("wrong size %1").arg(words.size());
        }
        return false;
    }
    if (!kguserdirs::MakePrivateFolder(QFile::encodeName(QFileInfo(filePath).path()).toStdString())
        || !CStaticPubFunc::ReplaceFile(filePath, words, 0600)) {
        if (error != nullptr) {
            *error = QString("cannot write %1").arg(filePath);
        }
        return false;
    }
    return true;
}
} // namespace

bool ConvertImageToBin(const QString& picturePath, const QString& filePath, QString* error)
{
    const QSize size = ReadPictureSize(picturePath);
    if (!SizeAcceptable(size)) {
        if (error != nullptr) {
            *error = QString("cannot load %1").arg(picturePath);
        }
        return false;
    }
    QImage picture;
    if (!picture.load(picturePath)) {
        if (error != nullptr) {
            *error = QString("cannot load %1").arg(picturePath);
        }
        return false;
    }
    // Nothing is scaled here; the picture must already have the screen's size, as CropToScreen()
    // delivers it.
    if (picture.width() != kWidth || picture.height() != kHeight) {
        if (error != nullptr) {
            *error = QString("picture is %1 x %2").arg(picture.width()).arg(picture.height());
        }
        return false;
    }
    return writeWords(filePath, ImageToWords(picture), error);
}

bool LoadBin(const QString& filePath, QImage& image)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() != kFileSize) {
        return false;
    }
    // Asking for one byte more than allowed shows a file that grew after the size check: the
    // length is then wrong and WordsToImage() returns a null image, which also replaces the
    // caller's image.
    const QByteArray words = file.read(kFileSize + 1);
    image = WordsToImage(words);
    return !image.isNull();
}

bool StoreBin(const QString& filePath, const QByteArray& words)
{
    return writeWords(filePath, words, nullptr);
}

} // namespace Qlc31ScreenImage
