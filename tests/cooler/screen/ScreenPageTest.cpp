// The screen page, its layout dialogs and the screensaver image transfer,
// through the real main window against the simulated cooler.
#include "CoolerPagesEnv.h"

#include "DialogImageCrop.h"
#include "DialogProgressBar.h"
#include "Qlc31Packet.h"
#include "Qlc31ScreenImage.h"
#include "UmaskScope.h"
#include "dialogMsgBox.h"
#include "dialogQLC31Functions_Screen_Official_Img.h"
#include "dialogQLC31Functions_Screen_Param_Option.h"
#include "dialogQLC31Functions_Screen_Param_Preview.h"
#include "formQLC31Functions.h"
#include "formQLC31Functions_Screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Writes a layout as one line of id@x/extra, in list order, so a failed comparison shows the whole
// layout: 0@10/100 is item 0 at x = 10 with extra 100.
QString items(const QVector<structQlc31LcdShowItem>& list)
{
    QStringList out;
    for (const auto& item : list) {
        out << QString("%1@%2/%3").arg(item.byItemId).arg(item.wX).arg(item.byExtra);
    }
    return out.join(' ');
}
} // namespace

// The three places are 133 pixels apart, at x = 10, 143 and 276, and belong to the order of
// checking, not to the item. When the oldest item drops out the others move one place to the left
// and the new one takes x = 276.
TEST_F(CoolerPagesTest, LayoutDialogKeepsTheOrderOfChecking)
{
    QStringList toasts;
    CModalSeam::SetToastHandler([&toasts](const structToastRequest& r) { toasts << r.text; });
    dialogQLC31Functions_Screen_Param_Option option;
    EXPECT_EQ(items(option.GetSelectedItems()), "0@10/100 1@143/100 7@276/100");
    option.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&option));
    ClickCentre(option.ItemBox(2)); // CPU load: the oldest (CPU temperature) gives way
    EXPECT_FALSE(option.ItemBox(0)->isChecked());
    EXPECT_EQ(items(option.GetSelectedItems()), "1@10/100 7@143/100 2@276/100");
    // Clicking a checked box only unchecks it, which leaves two items. OK must then refuse with a
    // toast and leave the dialog unaccepted.
    ClickCentre(option.ItemBox(7));
    EXPECT_FALSE(option.ItemBox(7)->isChecked());
    ClickCentre(option.OkButton());
    EXPECT_EQ(toasts, QStringList { "请选择三项参数" });
    EXPECT_NE(option.result(), QDialog::Accepted);
    option.ResetSelection();
    EXPECT_EQ(items(option.GetSelectedItems()), "0@10/100 1@143/100 7@276/100");

    dialogQLC31Functions_Screen_Param_Preview preview;
    // The preview fills its labels by place: item 7 is third in the default layout, so its sample
    // time appears at index 2.
    preview.SetItems(option.GetSelectedItems());
    EXPECT_EQ(preview.UnitLabel(0)->text(), "CPU/℃");
    EXPECT_EQ(preview.ValueLabel(1)->text(), "100");
    EXPECT_EQ(preview.UnitLabel(2)->text(), "PM");
    EXPECT_EQ(preview.ValueLabel(2)->text(), "10:08");

    dialogQLC31Functions_Screen_Official_Img official;
    ASSERT_EQ(official.ImageList()->count(), 10);
    EXPECT_EQ(official.GetSelectedImagePath(), ":/Pictures/qlc31_screen_bg/bg.qlc31.screen.StaticImg1.png");
    ASSERT_FALSE(official.ImageLabel()->pixmap(Qt::ReturnByValue).isNull());
    // List positions count from 0 and picture names from 1, so position 9 is StaticImg10.
    official.ImageList()->setCurrentIndex(9);
    EXPECT_EQ(official.GetSelectedImagePath(), ":/Pictures/qlc31_screen_bg/bg.qlc31.screen.StaticImg10.png");
    // The built-in pictures must have exactly the screen's size, because the conversion to an
    // image file refuses others.
    for (int i = 1; i <= 10; ++i) {
        const QImage picture(QString(":/Pictures/qlc31_screen_bg/bg.qlc31.screen.StaticImg%1.png").arg(i));
        EXPECT_EQ(picture.size(), QSize(428, 142)) << i;
        EXPECT_TRUE(picture.hasAlphaChannel()) << i;
    }
}

// Runs the screen page with its dialogs answered by handlers instead of a person. Message boxes
// and toasts go into one list in the order they appear. A test may replace a handler after SetUp,
// and its own then takes over completely, without the logging done here.
class ScreenPage : public CoolerPagesTest {
protected:
    formQLC31Functions_Screen* Screen() const { return qobject_cast<formQLC31Functions_Screen*>(Page(2)); }
    void SetUp() override
    {
        CoolerPagesTest::SetUp();
        CModalSeam::SetMsgBoxHandler([this](const structMsgBoxRequest& r) {
            // A box without a title is logged with a leading colon and blank, which is why some
            // expected texts begin with ": ".
            m_messages << (r.title + ": " + r.content);
            return int(enumMsgBoxButton_Yes);
        });
        CModalSeam::SetToastHandler([this](const structToastRequest& r) { m_messages << r.text; });
        // Dialogs answer at once: the progress dialog's nested loop is left to
        // the replies, which the test waits for.
        CModalSeam::SetExecHandler([this](QDialog* dialog, QWidget*) {
            // The official picture dialog is not shown: the choice is set directly in its list and
            // the dialog counts as accepted.
            if (auto* official = qobject_cast<dialogQLC31Functions_Screen_Official_Img*>(dialog)) {
                official->ImageList()->setCurrentIndex(m_officialIndex);
                return int(QDialog::Accepted);
            }
            // The crop dialog is shown and its own OK button clicked, since the button's handling
            // sets the result that is passed on here. It is hidden again because the usual exec,
            // which would do that, is not running.
            if (auto* crop = qobject_cast<DialogImageCrop*>(dialog)) {
                crop->show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(crop));
                QTest::mouseClick(crop->OkButton(), Qt::LeftButton);
                crop->hide();
                return crop->result();
            }
            // Returning at once lets the click that began the upload finish, and the transfer goes
            // on as replies arrive. Tests therefore wait with WaitUploadEnd after clicking. The
            // Rejected given here must not be taken for a failed upload.
            if (qobject_cast<DialogProgressBar*>(dialog) != nullptr) {
                ++m_progressRuns;
                return int(QDialog::Rejected);
            }
            auto* option = qobject_cast<dialogQLC31Functions_Screen_Param_Option*>(dialog);
            // Ticks the item in the next layout dialog only: the index goes back to -1, so a
            // second round of the same dialog leaves the selection alone.
            if (option && m_tickItem >= 0) {
                ClickCentre(option->ItemBox(m_tickItem));
                m_tickItem = -1;
            }
            // Layout and preview dialogs both draw from this queue, in the order they open. An
            // empty queue rejects, which ends the exchange instead of looping between the two
            // dialogs.
            return m_layoutAnswers.isEmpty() ? int(QDialog::Rejected) : m_layoutAnswers.takeFirst();
        });
    }
    // Enters the screen page as the user does, then waits for its requests.
    void Open()
    {
        ClickCentre(Functions()->TabButton(enumPageIndex_Screen));
        ASSERT_TRUE(WaitIdle());
    }
    // Call it only after the click that starts an upload, as the page is also idle before it. The
    // second wait lets requests that follow the upload finish, so that the simulated cooler can be
    // asked for its final state. It returns false on a timeout.
    bool WaitUploadEnd(int timeoutMs = 120000)
    {
        return WaitUntil([this] { return Screen()->State() == formQLC31Functions_Screen::Upload_Idle; }, timeoutMs)
            && WaitIdle();
    }
    // Gives an empty array while the file is missing, so waits can poll its size without a
    // separate check for existence.
    QByteArray FileOf(uint32_t id)
    {
        QFile file(Qlc31ScreenImage::ImagePath(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Tests clear this between steps to compare each step's messages exactly; a message too many
    // fails as surely as a missing one.
    QStringList m_messages;
    int m_officialIndex = 0;
    int m_progressRuns = 0;
    // Results for the layout and preview dialogs, taken from the front. A test that finds it empty
    // afterwards knows that as many dialogs opened as it had planned.
    QList<int> m_layoutAnswers;
    int m_tickItem = -1; // ticked in the next layout dialog
};

// Follows one upload through its traces: the message, the stored file, the acknowledged frames,
// what the simulated cooler holds, and the picture on the page.
TEST_F(ScreenPage, OfficialPictureIsUploadedVerifiedAndShown)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    ASSERT_NE(screen, nullptr);
    Open();
    ASSERT_TRUE(screen->ScreenSwitch()->isChecked());
    ASSERT_TRUE(screen->OfficialButton()->isEnabled());

    // Position 4 in the list is StaticImg5, the picture loaded below for comparison.
    m_officialIndex = 4;
    ClickCentre(screen->OfficialButton());
    ASSERT_TRUE(WaitUploadEnd());
    EXPECT_EQ(m_messages, QStringList { "图片上传: 屏保图片上传成功！" });
    EXPECT_EQ(m_progressRuns, 1);
    const QByteArray stored = FileOf(screen->UploadId());
    ASSERT_EQ(stored.size(), 121552);
    // The file is the picture's big-endian RGB565 words.
    const QImage picture(":/Pictures/qlc31_screen_bg/bg.qlc31.screen.StaticImg5.png");
    EXPECT_EQ(stored, Qlc31ScreenImage::ImageToWords(picture));
    // 121552 bytes in 2096 frames fits 58 bytes a frame: 2095 * 58 = 121510, with 42 left for the
    // last one.
    EXPECT_EQ(screen->FramesAcknowledged(), 2096);
    EXPECT_EQ(screen->ProgressDialog()->Bar()->value(), 100);
    EXPECT_EQ(Sim("get upload"), "ok frames=2096 raw=121552");
    // Size, CRC, id and the first 16 bytes are compared with the local file, so a shifted or
    // swapped transfer would show even if the frame count were right.
    EXPECT_EQ(Sim("get image"),
        QString("ok size=121552 crc=%1 id=%2 check=0 hex=%3")
            .arg(CalcCrc16Xmodem(stored))
            .arg(screen->UploadId())
            .arg(QString(stored.left(16).toHex().toUpper())));
    EXPECT_EQ(screen->CurrentScreenPicture().width(), screen->ScreenLabel()->width());
    EXPECT_FALSE(screen->ScreenLabel()->pixmap(Qt::ReturnByValue).isNull());

    // A second upload in the same second gets a new id and file.
    const uint32_t first = screen->UploadId();
    // The id was kept before this click because the page holds only the latest one; the first file
    // must still be whole after the second upload.
    m_messages.clear();
    ClickCentre(screen->OfficialButton());
    ASSERT_TRUE(WaitUploadEnd());
    EXPECT_NE(screen->UploadId(), first);
    EXPECT_EQ(FileOf(first).size(), 121552);
    EXPECT_EQ(m_messages, QStringList { "图片上传: 屏保图片上传成功！" });
}

namespace {

// Uses lstat, so a link is reported as a link and not as its target. The result includes the file
// type, and comparing it with S_IFREG | 0600 checks type and exact permissions together. A path
// that can't be read gives 0, which matches neither expected mode.
mode_t ModeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

// Under umask 000 as well: the image folder is 0700, the crop and the image
// files (made from the crop, and read back from the cooler) 0600.
TEST_F(ScreenPage, CustomPictureIsCroppedAndAMissingFileComesBackFromTheCooler)
{
    // With a umask of 0 nothing is taken away from the modes asked for, so the tight permissions
    // checked below must come from the program itself.
    const UmaskScope mask(0);
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    Open();
    QImage photo(1200, 600, QImage::Format_RGB32);
    photo.fill(QColor(255, 0, 0));
    // Left half red, right half blue, so both ends of the stored image can be told apart. The
    // painter is a temporary and finishes at the end of this statement, before the photo is saved.
    QPainter(&photo).fillRect(QRect(600, 0, 600, 600), QColor(0, 0, 255));
    const QString photoPath = ProgramDir() + "photo.png";
    ASSERT_TRUE(photo.save(photoPath));
    QStringList captions;
    CModalSeam::SetFileDialogHandler([&](const structFileDialogRequest& r) {
        captions << r.caption + " | " + r.filter;
        return photoPath;
    });
    ClickCentre(screen->CustomButton());
    ASSERT_TRUE(WaitUploadEnd());
    EXPECT_EQ(captions, QStringList { "选择屏保图片 | 图片文件(*.jpg *.jpeg *.png *.gif *.bmp)" });
    EXPECT_EQ(m_messages, QStringList { "图片上传: 屏保图片上传成功！" });
    EXPECT_EQ(QImage(Qlc31ScreenImage::CropPath()).size(), QSize(428, 142));
    const uint32_t id = screen->UploadId();
    const QByteArray stored = FileOf(id);
    ASSERT_EQ(stored.size(), 121552);
    // The first word is the top left pixel and the last word the bottom right one. Pure red is
    // f800 and pure blue 001f, so the crop reaches both sides and scaling has not blended its
    // edges.
    EXPECT_EQ(stored.left(2).toHex(), "f800"); // red at the left
    EXPECT_EQ(stored.right(2).toHex(), "001f"); // blue at the right
    EXPECT_EQ(ModeOf(Qlc31ScreenImage::ImageFolder()), S_IFDIR | 0700u);
    EXPECT_EQ(ModeOf(Qlc31ScreenImage::CropPath()), S_IFREG | 0600u);
    EXPECT_EQ(ModeOf(Qlc31ScreenImage::ImagePath(id)), S_IFREG | 0600u);

    // The local file is lost: entering the page reads the image back (0xC7).
    ASSERT_TRUE(QFile::remove(Qlc31ScreenImage::ImagePath(id)));
    Open();
    // The wait is on the file itself and not only on idle requests, since reading back a whole
    // image takes a long exchange. Waiting for the full length keeps a shorter file from ending it
    // early.
    ASSERT_TRUE(WaitUntil([&] { return FileOf(id).size() == 121552; }, 60000));
    EXPECT_EQ(FileOf(id), stored);
    EXPECT_EQ(ModeOf(Qlc31ScreenImage::ImagePath(id)), S_IFREG | 0600u);
    EXPECT_FALSE(screen->ScreenLabel()->pixmap(Qt::ReturnByValue).isNull());
    // The file is there now: entering again asks for nothing more.
    Open();
    EXPECT_EQ(FileOf(id), stored);
    // A file of the wrong length is no image: it is read back as well.
    {
        QFile cut(Qlc31ScreenImage::ImagePath(id));
        ASSERT_TRUE(cut.resize(1000));
    }
    Open();
    ASSERT_TRUE(WaitUntil([&] { return FileOf(id).size() == 121552; }, 60000));
    EXPECT_EQ(FileOf(id), stored);
}

// Each picture must be refused with its own message, before a crop dialog is made or an upload
// begins.
TEST_F(ScreenPage, PicturesOfTheWrongKindAreRefused)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    Open();
    struct {
        QSize size;
        const char* message;
    } const cases[] = {
        { QSize(427, 142), ": 图片尺寸必须大于 428 x 142" },
        { QSize(428, 141), ": 图片尺寸必须大于 428 x 142" },
    };
    QString next;
    // The handler reads next when the dialog is asked for, so one handler serves every case as
    // long as next is set before the click.
    CModalSeam::SetFileDialogHandler([&next](const structFileDialogRequest&) { return next; });
    for (const auto& c : cases) {
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(Qt::green);
        next = ProgramDir() + "small.png";
        ASSERT_TRUE(picture.save(next));
        m_messages.clear();
        ClickCentre(screen->CustomButton());
        // Compared straight after the click, without waiting: the size is checked while the click
        // is being handled.
        EXPECT_EQ(m_messages, QStringList { c.message });
    }
    QFile junk(ProgramDir() + "junk.png");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    next = junk.fileName();
    m_messages.clear();
    ClickCentre(screen->CustomButton());
    EXPECT_EQ(m_messages, QStringList { ": 无效的图片文件" });
    next = ProgramDir() + "missing.png";
    m_messages.clear();
    ClickCentre(screen->CustomButton());
    EXPECT_EQ(m_messages, QStringList { ": 无法打开图片文件" });
    // The crop dialog is made on demand, so a null pointer shows that none of the four pictures
    // got that far.
    EXPECT_EQ(screen->CropDialog(), nullptr);
    EXPECT_EQ(m_progressRuns, 0);
}

// Goes through the stages at which an upload can fail: the image info refused, a data frame
// answered with an error, the cooler's check after the transfer, and no answer at all. Each time
// the page must return to idle by itself and report one message, or the next click could not start
// a new upload.
TEST_F(ScreenPage, UploadFailuresAreReported)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    Open();
    // The first two letters of the reply confirm that the simulated cooler took the command;
    // otherwise a misspelt fault would look like an upload that wrongly succeeded.
    ASSERT_EQ(Sim("refuseinfo on").left(2), "ok");
    ClickCentre(screen->OfficialButton());
    ASSERT_TRUE(WaitUploadEnd());
    EXPECT_EQ(m_messages, QStringList { "图片上传: 设置屏保图片信息失败" });
    ASSERT_EQ(Sim("refuseinfo off").left(2), "ok");

    m_messages.clear();
    ASSERT_EQ(Sim("errorframe 5 2").left(2), "ok");
    ClickCentre(screen->OfficialButton());
    ASSERT_TRUE(WaitUploadEnd());
    // The refused frame's reply and the send centre's end of the transfer race
    // to the page; whichever comes first is reported, once.
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(
        m_messages[0] == "图片上传: 发送屏保图片数据过程出现错误" || m_messages[0] == "图片上传: 发送屏保图片数据失败")
        << m_messages[0].toStdString();

    m_messages.clear();
    ASSERT_EQ(Sim("flashfault on").left(2), "ok");
    ClickCentre(screen->OfficialButton());
    ASSERT_TRUE(WaitUploadEnd());
    EXPECT_EQ(m_messages, QStringList { "图片上传: 图片验证失败：设备端CRC校验未通过" });
    ASSERT_EQ(Sim("flashfault off").left(2), "ok");

    // No answer to the image info: the progress dialog gives up by itself.
    m_messages.clear();
    ASSERT_EQ(Sim("drop 1").left(2), "ok");
    ClickCentre(screen->OfficialButton());
    // The dialog handler has already returned, so the page is caught between sending the image
    // info and getting its answer.
    EXPECT_EQ(screen->State(), formQLC31Functions_Screen::Upload_InfoSent);
    // A limit of 20 seconds instead of the usual 120, so that a page waiting endlessly for the
    // lost answer fails here.
    ASSERT_TRUE(WaitUploadEnd(20000));
    EXPECT_EQ(m_messages, QStringList { "图片上传: 设置屏保图片信息失败" });
    EXPECT_FALSE(screen->ProgressDialog()->isVisible());
}

// The CRC that the cooler reports for its stored image decides both checks:
// after an upload, and for a picture read back.
TEST_F(ScreenPage, ImagesWhoseCrcDoesNotMatchAreNeitherShownNorStored)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    // The window is shown and clicked step by step here instead of through Open, and the label
    // must be empty at first: only then does an empty label later prove that the refused image was
    // not shown.
    m_main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
    QTest::mouseClick(m_main->NavButton(enumStackedWidgetPage_QLC31), Qt::LeftButton);
    QTest::mouseClick(Functions()->TabButton(enumPageIndex_Screen), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(screen->ScreenLabel()->pixmap(Qt::ReturnByValue).isNull());

    // Status 0 (the cooler's own check passed) with another CRC than was sent.
    ASSERT_EQ(Sim("infocrc 1234").left(2), "ok");
    QTest::mouseClick(screen->OfficialButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUploadEnd());
    const uint32_t id = screen->UploadId();
    const QByteArray sent = FileOf(id);
    // The local file exists although the check fails; it is written for the upload and not taken
    // back. Its CRC is the expected value in the message.
    ASSERT_EQ(sent.size(), 121552);
    // Padded to four digits in lower case, like the page's own text: a CRC of 0xAB has to read
    // 00ab.
    const QString expected = QString("%1").arg(CalcCrc16Xmodem(sent), 4, 16, QChar('0'));
    EXPECT_EQ(
        m_messages, QStringList { "图片上传: 图片验证失败：CRC校验不匹配\n期望：0x" + expected + "\n实际：0x1234" });
    EXPECT_TRUE(screen->ScreenLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(screen->CurrentScreenPicture().isNull());

    // The local file is gone: what the cooler serves does not match the CRC it
    // reports, so nothing is stored or shown.
    ASSERT_TRUE(QFile::remove(Qlc31ScreenImage::ImagePath(id)));
    m_messages.clear();
    // Goes to another tab and back so that the screen page is entered anew, which is when it looks
    // for the local file.
    QTest::mouseClick(Functions()->TabButton(enumPageIndex_Light), Qt::LeftButton);
    QTest::mouseClick(Functions()->TabButton(enumPageIndex_Screen), Qt::LeftButton);
    // Ends on a message or on a stored file. If the bad image were kept after all, the test would
    // fail at once and not after the full minute.
    ASSERT_TRUE(
        WaitUntil([&] { return !m_messages.isEmpty() || QFile::exists(Qlc31ScreenImage::ImagePath(id)); }, 60000));
    ASSERT_TRUE(WaitIdle());
    // The roles are reversed compared with the upload: the cooler's reported 0x1234 is now the
    // expected value, and the CRC of the bytes received is the actual one.
    EXPECT_EQ(
        m_messages, QStringList { "图片获取: 接收屏保图片数据失败：CRC校验不匹配\n期望：0x1234\n实际：0x" + expected });
    EXPECT_FALSE(QFile::exists(Qlc31ScreenImage::ImagePath(id)));
    EXPECT_TRUE(screen->ScreenLabel()->pixmap(Qt::ReturnByValue).isNull());
    ASSERT_EQ(Sim("infocrc off").left(2), "ok");
}

TEST_F(ScreenPage, SwitchLayoutAndReset)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    Open();
    EXPECT_TRUE(screen->ScreenSwitch()->isChecked());
    EXPECT_EQ(Sim("get screen"), "ok switch=1");
    // The user's switch goes to the cooler; the reply to the next request does not echo.
    ClickCentre(screen->ScreenSwitch());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get screen"), "ok switch=0");
    // With the screen off, pictures can't be chosen from either source until it is switched on
    // again.
    EXPECT_FALSE(screen->OfficialButton()->isEnabled());
    EXPECT_FALSE(screen->CustomButton()->isEnabled());
    // Entering the page again must show the cooler's state, which is still off, and must not fall
    // back to on.
    Open();
    EXPECT_FALSE(screen->ScreenSwitch()->isChecked());

    // Layout: the preview is rejected once, then the layout chosen again is sent.
    m_layoutAnswers = { QDialog::Accepted, QDialog::Rejected, QDialog::Accepted, QDialog::Accepted };
    ClickCentre(screen->DeviceInfoButton());
    ASSERT_NE(screen->OptionDialog(), nullptr);
    // All four answers are used: layout accepted, preview rejected, layout accepted again, preview
    // accepted.
    EXPECT_TRUE(m_layoutAnswers.isEmpty());
    ASSERT_TRUE(WaitIdle());
    // After 03, the number of items, each item takes four bytes: its id, x with the low byte
    // first, and extra. 07 14 01 64 is item 7 at 0x0114 = 276 with 100, and 01 8F 00 64 is item 1
    // at 143.
    EXPECT_EQ(Sim("get showpos"), "ok 000003000A0064018F006407140164");
    m_tickItem = 4;
    m_layoutAnswers = { QDialog::Accepted, QDialog::Accepted };
    ClickCentre(screen->DeviceInfoButton());
    EXPECT_TRUE(screen->OptionDialog()->ItemBox(4)->isChecked());
    ASSERT_TRUE(WaitIdle());
    // Item 0 was the oldest and gave way to item 4, so items 1 and 7 moved to x = 10 and 143 and
    // item 4 took 276, the same rule as in the dialog test.
    EXPECT_EQ(Sim("get showpos"), "ok 000003010A0064078F006404140164");

    // Reset: No changes nothing; Yes sends the default layout and the switch on.
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return int(enumMsgBoxButton_No); });
    ClickCentre(screen->ResetButton());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get showpos"), "ok 000003010A0064078F006404140164");
    EXPECT_EQ(Sim("get screen"), "ok switch=0");
    CModalSeam::SetMsgBoxHandler([](const structMsgBoxRequest&) { return int(enumMsgBoxButton_Yes); });
    ClickCentre(screen->ResetButton());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Sim("get showpos"), "ok 000003000A0064018F006407140164");
    EXPECT_EQ(Sim("get screen"), "ok switch=1");
    // The dialog object is kept between openings, so a reset has to restore its selection too;
    // otherwise the next opening would offer the old layout.
    EXPECT_EQ(items(screen->OptionDialog()->GetSelectedItems()), "0@10/100 1@143/100 7@276/100");
    EXPECT_TRUE(screen->OfficialButton()->isEnabled());
}

// Each row of the screen settings opens what its icon opens wherever it is
// clicked: on its text, on the blank between text and icon, or on the icon;
// like the icon, not while the screen is off. The device information dialog
// is titled for what it shows.
TEST_F(ScreenPage, RowsOpenWhereverTheyAreClicked)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    Open();
    QStringList opened;
    // An empty path means the choice was cancelled, so the click is recorded but no upload starts.
    CModalSeam::SetFileDialogHandler([&](const structFileDialogRequest&) {
        opened << "custom";
        return QString(); // cancelled
    });
    QString optionTitle;
    // Replaces the fixture's handler: every dialog is rejected at once, and only its kind is
    // noted. The layout dialog's title is read while the dialog is being opened.
    CModalSeam::SetExecHandler([&](QDialog* dialog, QWidget*) {
        if (auto* option = qobject_cast<dialogQLC31Functions_Screen_Param_Option*>(dialog)) {
            opened << "device";
            optionTitle = option->findChild<QLabel*>("labelTitle")->text();
        } else if (qobject_cast<dialogQLC31Functions_Screen_Official_Img*>(dialog) != nullptr) {
            opened << "official";
        }
        return int(QDialog::Rejected);
    });
    const struct {
        const char* title;
        const char* icon;
        const char* what;
    } rows[] = { { "labelTitleDeviceInfo", "btnChageDeviceInfo", "device" },
        { "labelTitleOfficialImgUpload", "btnOfficialImgUpload", "official" },
        { "labelTitleCustomImgUpload", "btnCustomImgUpload", "custom" } };
    for (const auto& row : rows) {
        auto* title = screen->findChild<QLabel*>(row.title);
        auto* icon = screen->findChild<QPushButton*>(row.icon);
        ASSERT_TRUE(title && icon);
        QWidget* panel = title->parentWidget();
        const QRect text = title->geometry();
        const QRect button = icon->geometry();
        // The clicks depend on a real gap. If the label reached the icon, the middle click would
        // hit one of them and prove nothing about the blank.
        ASSERT_LT(text.right() + 10, button.left()) << row.what; // a blank between them
        // Both rectangles are in the coordinates of the panel that holds title and icon, which is
        // why the point can be clicked on the panel.
        const QPoint blank((text.right() + button.left()) / 2, button.center().y());
        opened.clear();
        ClickCentre(title);
        ClickAt(panel, blank);
        ClickCentre(icon);
        // Three clicks must give exactly three entries; a click handled by both the row and its
        // icon would add a fourth.
        EXPECT_EQ(opened, QStringList({ row.what, row.what, row.what }));
    }
    EXPECT_EQ(optionTitle, QString::fromUtf8("显示的设备信息"));

    // The screen off: the picture rows open nothing, wherever clicked.
    ClickCentre(screen->ScreenSwitch());
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(screen->CustomButton()->isEnabled());
    opened.clear();
    auto* title = screen->findChild<QLabel*>("labelTitleCustomImgUpload");
    ClickCentre(title);
    // The same middle point as in the loop, worked out from the button that is now disabled: the
    // row must not act in its place.
    ClickAt(title->parentWidget(),
        QPoint((title->geometry().right() + screen->CustomButton()->geometry().left()) / 2,
            screen->CustomButton()->geometry().center().y()));
    EXPECT_TRUE(opened.isEmpty()) << opened.join(",").toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
}

// The picture choice starts in the user's pictures folder (home when the
// desktop names none that exists), never in the program's folder.
TEST_F(ScreenPage, PictureChoiceStartsInTheUsersPicturesFolder)
{
    ASSERT_TRUE(Link());
    formQLC31Functions_Screen* screen = Screen();
    Open();
    const QString config = ProgramDir() + "config";
    const QString pictures = ProgramDir() + "Bilder";
    ASSERT_TRUE(QDir().mkpath(config));
    QStringList folders;
    CModalSeam::SetFileDialogHandler([&](const structFileDialogRequest& r) {
        // Notes the folder the dialog would start in, which is all this test needs, and then
        // cancels.
        folders << r.directory;
        return QString(); // cancelled
    });
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end for tests that run later.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    // The order counts: the first pass makes the folder that the second removes. The setting names
    // the same folder both times, so only its existence decides between it and home.
    for (bool exists : { true, false }) {
        QFile dirs(config + "/user-dirs.dirs");
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write(("XDG_PICTURES_DIR=\"" + pictures + "\"\n").toLocal8Bit());
        // Closing writes out the buffered text before the click makes the program look up the
        // folder.
        dirs.close();
        if (exists) {
            ASSERT_TRUE(QDir().mkpath(pictures));
        } else {
            ASSERT_TRUE(QDir(pictures).removeRecursively());
        }
        QPushButton* b = screen->CustomButton();
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
        ASSERT_FALSE(folders.isEmpty());
        EXPECT_EQ(folders.last(), exists ? pictures : QDir::homePath());
    }
    // qgetenv gives an empty array for a variable that is not set, so an empty value is restored
    // by unsetting it.
    if (oldConfig.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    // One dialog for each pass, and the cancelled choices must bring up no message.
    EXPECT_EQ(folders.size(), 2);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("|").toStdString();
}
