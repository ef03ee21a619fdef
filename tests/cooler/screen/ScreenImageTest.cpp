/*
 * Checks how pictures become the cooler screen's image files: RGB565 words, high byte first, row
 * by row, 428 x 142 pixels and so 121552 bytes for a whole image. Pixels, checksum, words and
 * cropping are tested on values in memory. The file tests share a fixture that points the
 * program's data folder at a temporary directory, so storing, loading, converting and choosing ids
 * work on real files. Lengths, sizes and ids just off the accepted ones are tried beside good
 * ones.
 */
#include "Globals.h"
#include "Qlc31Packet.h"
#include "Qlc31ScreenImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

using namespace Qlc31ScreenImage;

namespace {
// The decoded value differs from rgb where low bits are lost: encoding drops the low 3 bits of red
// and blue and the low 2 of green, and decoding refills them from the high bits. 0x808080 has the
// fields 16, 32, 16, so the word is 0x8410 and the way back gives 0x84, 0x82, 0x84 with full
// alpha.
struct PixelCase {
    uint32_t rgb;
    uint16_t word;
    uint32_t decoded;
};

// An unreadable file and an empty one both give an empty array, so callers check the length or
// content they expect.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes around StoreBin and its length check, which is how broken files get into place for the
// loading tests.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

TEST(ScreenImagePixel, EncodesTruncatingAndDecodesToFullRange)
{
    const PixelCase cases[] = {
        { 0xFFFFFF, 0xFFFF, 0xFFFFFFFF }, { 0x000000, 0x0000, 0xFF000000 }, { 0x080408, 0x0821, 0xFF080408 },
        { 0x070307, 0x0000, 0xFF000000 }, { 0xFF0000, 0xF800, 0xFFFF0000 }, { 0x00FF00, 0x07E0, 0xFF00FF00 },
        { 0x0000FF, 0x001F, 0xFF0000FF }, { 0x00FF49, 0x07E9, 0xFF00FF4A }, { 0x808080, 0x8410, 0xFF848284 },
        { 0x80FFFFFF, 0xFFFF, 0xFFFFFFFF }, // alpha is dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.rgb, 16).toStdString());
        EXPECT_EQ(EncodePixel(c.rgb), c.word);
        EXPECT_EQ(DecodePixel(c.word), c.decoded);
    }
    // Every word survives decode and encode unchanged.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        // The counter is 32 bits wide because a 16-bit one would wrap from 0xFFFF to 0 and the
        // loop would not end.
        ASSERT_EQ(EncodePixel(DecodePixel(static_cast<uint16_t>(word))), word);
    }
}

// The register starts at 0, so a single zero byte leaves it at 0 just as no data does, while two
// 0xFF bytes give 0x1D0F.
TEST(ScreenImageCrc, XmodemTable)
{
    struct {
        QByteArray data;
        uint16_t crc;
    } const cases[] = {
        { QByteArray(), 0x0000 },
        { QByteArray("123456789"), 0x31C3 },
        { QByteArray(1, '\0'), 0x0000 },
        { QByteArray("A"), 0x58E5 },
        { QByteArray::fromHex("ffff"), 0x1D0F },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalcCrc16Xmodem(c.data), c.crc) << c.data.toHex().toStdString();
    }
    // The CRC of a whole image matches a bitwise reference.
    QByteArray image(kFileSize, Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i) {
        // 7 is odd, so the pattern runs through all 256 byte values before it repeats.
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    uint16_t reference = 0;
    for (char byte : image) {
        // Each byte enters at the top of the register and the bits leave from the top, matching
        // the unreflected polynomial 0x1021.
        reference ^= static_cast<uint16_t>(static_cast<uint8_t>(byte) << 8);
        for (int bit = 0; bit < 8; ++bit) {
            reference = (reference & 0x8000) ? static_cast<uint16_t>((reference << 1) ^ 0x1021)
                                             : static_cast<uint16_t>(reference << 1);
        }
    }
    EXPECT_EQ(CalcCrc16Xmodem(image), reference);
}

TEST(ScreenImageWords, RowOrderBigEndian)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    // 0x00FFFFFF is fully transparent white and must still come out as ffff: alpha plays no part
    // in the words.
    const QRgb pixels[2][3] = { { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF }, { 0x00FFFFFF, 0xFF080408, 0xFF000000 } };
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            image.setPixel(x, y, pixels[y][x]);
        }
    }
    EXPECT_EQ(ImageToWords(image).toHex(), QByteArray("f80007e0001fffff08210000"));
    EXPECT_TRUE(ImageToWords(QImage()).isEmpty());
}

TEST(ScreenImageWords, ScreenImageRoundTripAndSizeCheck)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The largest value is 427 * 151 + 141 * 7 = 65464, so the cast to 16 bits cuts
            // nothing off. Colours that come from DecodePixel survive the round trip exactly,
            // which lets the images be compared for equality.
            image.setPixel(x, y, DecodePixel(static_cast<uint16_t>(x * 151 + y * 7)));
        }
    }
    const QByteArray words = ImageToWords(image);
    ASSERT_EQ(words.size(), 121552);
    const QImage back = WordsToImage(words);
    ASSERT_EQ(back.size(), QSize(kWidth, kHeight));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
    EXPECT_TRUE(WordsToImage(words.left(kFileSize - 1)).isNull());
    EXPECT_TRUE(WordsToImage(words + QByteArray(1, '\0')).isNull());
}

// Gives each test an empty data folder of its own. The paths are global, so TearDown clears them
// before m_dir is destroyed and its directory deleted.
class ScreenImageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        InitGlobalDatabasePaths(m_dir.path());
    }
    void TearDown() override { InitGlobalDatabasePaths(QString()); }
    QString picture(const QString& name, int width, int height, QImage::Format format = QImage::Format_ARGB32)
    {
        QImage image(width, height, format);
        image.fill(QColor(0x12, 0x34, 0x56, 0x80));
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ScreenImageFiles, FolderAndNamesInTheHeldDataFolderOnly)
{
    ASSERT_FALSE(DataFolderPath().isEmpty());
    EXPECT_EQ(QFileInfo(DataFolderPath()).canonicalFilePath(),
        QFileInfo(m_dir.path() + "/KestrovaneGearhold").canonicalFilePath());
    EXPECT_EQ(ImageFolder(), DataFolderPath() + "/Qlc31Image");
    EXPECT_EQ(ImagePath(1700000000u), ImageFolder() + "/1700000000.bin");
    EXPECT_EQ(CropPath(), ImageFolder() + "/ImageCrop.png");

    // A link at the data folder is not gone through: no image folder at all.
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.path() + "/base"));
    // The link leads to a folder that exists, so the empty paths below come from the link itself
    // and not from a missing target.
    ASSERT_TRUE(QFile::link(m_dir.path(), other.path() + "/base/KestrovaneGearhold"));
    InitGlobalDatabasePaths(other.path() + "/base");
    EXPECT_EQ(ImageFolder(), QString());
    EXPECT_EQ(ImagePath(1), QString());
    EXPECT_EQ(CropPath(), QString());
}

TEST_F(ScreenImageFiles, ConvertsOnlyScreenSizedPictures)
{
    const QString out = ImagePath(42);
    ASSERT_TRUE(ConvertImageToBin(picture("ok.png", kWidth, kHeight), out));
    const QByteArray bytes = fileBytes(out);
    ASSERT_EQ(bytes.size(), 121552);
    // Alpha dropped: (0x12, 0x34, 0x56) -> 0x11AA.
    EXPECT_EQ(bytes.left(4).toHex(), QByteArray("11aa11aa"));

    // One pixel short in either direction, one too wide, and exactly double: conversion does not
    // scale, not even by a whole factor.
    struct {
        int width, height;
    } const wrong[] = { { 427, 142 }, { 428, 141 }, { 429, 142 }, { 856, 284 } };
    for (const auto& size : wrong) {
        const QString path = picture(QString("w%1x%2.png").arg(size.width).arg(size.height), size.width, size.height);
        QString error;
        EXPECT_FALSE(ConvertImageToBin(path, ImagePath(43), &error)) << size.width << "x" << size.height;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(ImagePath(43)));
    ASSERT_TRUE(writeBytes(m_dir.filePath("junk.png"), "not a picture"));
    EXPECT_FALSE(ConvertImageToBin(m_dir.filePath("junk.png"), ImagePath(44)));
    EXPECT_FALSE(ConvertImageToBin(m_dir.filePath("missing.png"), ImagePath(44)));
}

TEST_F(ScreenImageFiles, LoadsAndStoresOnlyWholeImages)
{
    QImage image;
    const QString path = ImagePath(7);
    EXPECT_FALSE(LoadBin(path, image)); // missing
    // One whole word short, then one too long. Both must be refused before anything is created at
    // the path.
    EXPECT_FALSE(StoreBin(path, QByteArray(kFileSize - 2, '\0')));
    EXPECT_FALSE(StoreBin(path, QByteArray(kFileSize + 2, '\0')));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(StoreBin(path, QByteArray(kFileSize, '\xFF')));
    ASSERT_TRUE(LoadBin(path, image));
    EXPECT_EQ(image.pixel(427, 141), 0xFFFFFFFFu);
    // Written past StoreBin, so LoadBin has to check the length by itself.
    ASSERT_TRUE(writeBytes(path, QByteArray(kFileSize + 2, '\0')));
    EXPECT_FALSE(LoadBin(path, image));
    ASSERT_TRUE(writeBytes(path, QByteArray(100, '\0')));
    EXPECT_FALSE(LoadBin(path, image));
}

// The order of the calls matters: each result depends on the ids given before as well as on the
// files in the folder. An id is the given time if that is later than the last id, otherwise the
// next free number after it.
TEST_F(ScreenImageFiles, IdsNeverCollide)
{
    const QString folder = ImageFolder();
    ASSERT_TRUE(StoreBin(folder + "/2000000000.bin", QByteArray(kFileSize, '\0')));
    ASSERT_TRUE(StoreBin(folder + "/2000000001.bin", QByteArray(kFileSize, '\0')));
    EXPECT_EQ(NewImageId(2000000000u, folder), 2000000002u); // stored ids skipped
    EXPECT_EQ(NewImageId(2000000000u, folder), 2000000003u); // same second twice
    EXPECT_EQ(NewImageId(1999999999u, folder), 2000000004u); // clock moved back
    EXPECT_EQ(NewImageId(2100000000u, folder), 2100000000u);
}

TEST_F(ScreenImageFiles, PictureSizeReadBeforeDecoding)
{
    EXPECT_EQ(ReadPictureSize(picture("p.png", 500, 300)), QSize(500, 300));
    EXPECT_FALSE(ReadPictureSize(m_dir.filePath("missing.png")).isValid());
    // A PNG whose header claims 40000 x 40000 is refused without decoding.
    QByteArray png = fileBytes(picture("small.png", 1, 1));
    ASSERT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    // 0x00009C40 is 40000, high byte first as PNG stores it. Width is at offset 16 and height at
    // 20, right after the chunk type.
    const char side[] = { 0, 0, char(0x9C), 0x40 };
    png.replace(16, 4, side, 4);
    png.replace(20, 4, side, 4);
    uint32_t crc = 0xFFFFFFFFu;
    // The chunk's CRC-32 covers type and data, bytes 12 to 28, and is stored at 29. Without a
    // matching one the reader could reject the header as damaged, and the size limit would not be
    // tested.
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<uint8_t>(png[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    crc ^= 0xFFFFFFFFu;
    const char crcBytes[] = { char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc) };
    png.replace(29, 4, crcBytes, 4);
    ASSERT_TRUE(writeBytes(m_dir.filePath("huge.png"), png));
    const QSize huge = ReadPictureSize(m_dir.filePath("huge.png"));
    EXPECT_EQ(huge, QSize(40000, 40000));
    EXPECT_FALSE(SizeAcceptable(huge));
    EXPECT_TRUE(SizeAcceptable(QSize(4000, 3000)));
    EXPECT_FALSE(SizeAcceptable(QSize()));
    EXPECT_FALSE(ConvertImageToBin(m_dir.filePath("huge.png"), ImagePath(9)));
}

TEST(ScreenImageCrop, CropsAndScalesToScreen)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::black);
    for (int y = 1000; y < 2000; ++y) {
        for (int x = 0; x < 2000; ++x) {
            photo.setPixel(x, y, 0xFFFFFFFF);
        }
    }
    const QImage screen = CropToScreen(photo, QRect(0, 1000, 2000, 1000));
    ASSERT_EQ(screen.size(), QSize(kWidth, kHeight));
    // A point well inside the white area, away from edges that scaling may blend; the mask leaves
    // alpha out of the comparison.
    EXPECT_EQ(screen.pixel(200, 70) & 0xFFFFFF, 0xFFFFFFu);
    // The rectangle starts at x = 5000, outside the 4000 pixel wide photo, so there is nothing to
    // crop.
    EXPECT_TRUE(CropToScreen(photo, QRect(5000, 0, 10, 10)).isNull());
    EXPECT_EQ(ImageToWords(screen).size(), kFileSize);
}

int main(int argc, char** argv)
{
    // Built before the tests and alive until they end; Qt takes its own options out of argv first,
    // then Google Test parses the rest.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
