/*
 * Runs the cooler's screen page: switch, item layout and screensaver upload. User actions send a
 * command through CQlc31DataSendCenter, and the cooler's answers come back as
 * CQlc31DataProcessCenter signals. An upload walks m_state from Upload_Idle through
 * Upload_InfoSent, Upload_Transferring and Upload_Verifying back to Upload_Idle, each step started
 * by the answer to the one before, with m_replyTimer ending a step that gets none. An image info
 * reply has two readers: while m_bVerificationPending is set it checks the upload, otherwise it
 * picks the picture to show and may start a read-back.
 */
#include "formQLC31Functions_Screen.h"

#include "CSkinSwitcher.h"
#include "CoolerPagesCommon.h"
#include "DialogImageCrop.h"
#include "DialogProgressBar.h"
#include "Globals.h"
#include "ModalSeam.h"
#include "Qlc31DataProcessCenter.h"
#include "Qlc31DataSendCenter.h"
#include "Qlc31ScreenImage.h"
#include "StaticPubFunc.h"
#include "TextFit.h"
#include "TraceLog.h"
#include "dialogMsgBox.h"
#include "dialogQLC31Functions_Screen_Official_Img.h"
#include "dialogQLC31Functions_Screen_Param_Option.h"
#include "dialogQLC31Functions_Screen_Param_Preview.h"
#include "formQLC31_DeviceShow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// The sender reports done and failed for long packets by command number; the upload slots compare
// with this one so that other long packets do not move the upload's state.
constexpr int kImageDataCommand = 0xC6;

// Takes the title first, whereas MsgBox takes the text first, so the two change places in the
// call.
void message(const QString& title, const QString& text)
{
    dialogMsgBox::MsgBox(CoolerPages::MainWindow(), text, title, 0, 4, QString(), -100, 0, 0);
}

// Pads with zeros to four lower-case hex digits, so 0xA3 becomes 00a3 and both checksums in a
// mismatch message have the same width.
QString hex4(uint16_t value)
{
    return QString("%1").arg(value, 4, 16, QChar('0'));
}

// Pairs item ids 0, 1 and 7 with the first three entries of the option dialog's own kSlotX table,
// so a reset puts the items at the x positions that dialog defines.
structQlc31LcdShowPos defaultLayout()
{
    structQlc31LcdShowPos pos;
    pos.byPosition = 0;
    const uint8_t ids[] = { 0, 1, 7 };
    for (int i = 0; i < 3; ++i) {
        structQlc31LcdShowItem item;
        item.byItemId = ids[i];
        item.wX = dialogQLC31Functions_Screen_Param_Option::kSlotX[i];
        item.byExtra = 100;
        pos.vecItems.append(item);
    }
    return pos;
}

// Makes an icon button without text; RetranslateUI gives it a tooltip copied from its row's title.
// The parent widget owns it.
QPushButton* flatButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFixedSize(20, 20);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Also serves for the separator line and the picture label, which is why it sets no text; captions
// are filled in by RetranslateUI.
QLabel* title(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}
} // namespace

// The order matters: the build methods create the widgets that RetranslateUI fills and
// connectSignals connects, and the off picture has to be loaded before applySwitch(false) puts it
// on the label. The page starts as switched off, matching the unchecked box, until a switch reply
// says otherwise.
formQLC31Functions_Screen::formQLC31Functions_Screen(QWidget* parent, int replyLimitMs)
    : CMyWidget(parent)
{
    CTraceScope scope("formQLC31Functions_Screen::formQLC31Functions_Screen", CTraceScope::Lifetime);
    setObjectName("formQLC31Functions_Screen");
    resize(847, 604);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    auto* vlDeviceShow = new QVBoxLayout;
    vlDeviceShow->setObjectName("vlDeviceShow");
    m_pCard = new formQLC31_DeviceShow(this);
    m_pCard->SetPageIndex(2);
    vlDeviceShow->addWidget(m_pCard);
    row->addLayout(vlDeviceShow, 1);

    auto* widget = new QWidget(this);
    widget->setObjectName("widget");
    SizeUpToDesign(widget, 351, 576);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    buildHeadAndPreview(widget, column);
    buildScreenEdit(widget, column);
    column->addStretch(1);
    buildResetRow(widget, column);
    auto* vlOperate = new QVBoxLayout;
    vlOperate->addWidget(widget);
    vlOperate->addStretch(1);
    row->addLayout(vlOperate);
    RetranslateUI();

    m_offPicture.load(QString(":/Pictures/%1/bg.QLC31.Screen.Off.png")
                          .arg(CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage)));
    // Single shot, and started again on each step or acknowledged frame, so the limit covers one
    // silence and not the whole upload. A long transfer may take many times replyLimitMs.
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(replyLimitMs);
    connect(&m_replyTimer, &QTimer::timeout, this, &formQLC31Functions_Screen::onReplyTimeout);

    connectSignals();
    applySwitch(false);
}

void formQLC31Functions_Screen::buildHeadAndPreview(QWidget* widget, QVBoxLayout* column)
{
    auto* head = new QHBoxLayout;
    labelFunctionName = title(widget, "labelFunctionName");
    checkBoxScreenSettings = new QCheckBox(widget);
    checkBoxScreenSettings->setObjectName("checkBoxScreenSettings");
    checkBoxScreenSettings->setFocusPolicy(Qt::NoFocus);
    head->addWidget(labelFunctionName);
    head->addStretch(1);
    head->addWidget(checkBoxScreenSettings);
    column->addLayout(head);
    labelSeparator = title(widget, "labelSeparator");
    labelSeparator->setFixedHeight(1);
    column->addWidget(labelSeparator);
    widgetScreenPreview = new QWidget(widget);
    widgetScreenPreview->setObjectName("widgetScreenPreview");
    auto* preview = new QVBoxLayout(widgetScreenPreview);
    preview->setContentsMargins(0, 0, 0, 0);
    labelScreenShow = title(widgetScreenPreview, "labelScreenShow");
    labelScreenShow->setFixedSize(307, 102);
    labelScreenShow->setAlignment(Qt::AlignCenter);
    preview->addWidget(labelScreenShow, 0, Qt::AlignCenter);
    column->addWidget(widgetScreenPreview);
}

// Lays out three rows with the title in column 0 and the icon at the right of column 1. The
// title-to-button map filled here drives both the row clicks in eventFilter and the tooltips in
// RetranslateUI, so a new row has to be added to it as well.
void formQLC31Functions_Screen::buildScreenEdit(QWidget* widget, QVBoxLayout* column)
{
    widgetScreenEdit = new QWidget(widget);
    widgetScreenEdit->setObjectName("widgetScreenEdit");
    widgetScreenEdit->setMinimumSize(307, 110);
    auto* edit = new QGridLayout(widgetScreenEdit);
    edit->setContentsMargins(20, 20, 20, 20);
    edit->setVerticalSpacing(15);
    labelTitleDeviceInfo = title(widgetScreenEdit, "labelTitleDeviceInfo");
    btnChageDeviceInfo = flatButton(widgetScreenEdit, "btnChageDeviceInfo");
    labelTitleOfficialImgUpload = title(widgetScreenEdit, "labelTitleOfficialImgUpload");
    btnOfficialImgUpload = flatButton(widgetScreenEdit, "btnOfficialImgUpload");
    labelTitleCustomImgUpload = title(widgetScreenEdit, "labelTitleCustomImgUpload");
    btnCustomImgUpload = flatButton(widgetScreenEdit, "btnCustomImgUpload");
    edit->addWidget(labelTitleDeviceInfo, 0, 0);
    edit->addWidget(btnChageDeviceInfo, 0, 1, Qt::AlignRight);
    edit->addWidget(labelTitleOfficialImgUpload, 1, 0);
    edit->addWidget(btnOfficialImgUpload, 1, 1, Qt::AlignRight);
    edit->addWidget(labelTitleCustomImgUpload, 2, 0);
    edit->addWidget(btnCustomImgUpload, 2, 1, Qt::AlignRight);
    column->addWidget(widgetScreenEdit);
    // A row opens what its icon opens wherever it is clicked: on its text, on
    // its icon or on the blank between them.
    m_rowButtons = { { labelTitleDeviceInfo, btnChageDeviceInfo },
        { labelTitleOfficialImgUpload, btnOfficialImgUpload }, { labelTitleCustomImgUpload, btnCustomImgUpload } };
    for (QLabel* rowTitle : { labelTitleDeviceInfo, labelTitleOfficialImgUpload, labelTitleCustomImgUpload }) {
        rowTitle->installEventFilter(this);
    }
    // The blank between a title and its icon belongs to the panel, so its clicks arrive here. The
    // buttons need no filter, as they handle their own clicks.
    widgetScreenEdit->installEventFilter(this);
}

// For a title the map answers directly and pos is not looked at; for the panel pos is tested
// against each row in panel coordinates. Returns null when the point is on no row, such as in the
// margins or the spacing between rows.
QPushButton* formQLC31Functions_Screen::rowButtonAt(QObject* watched, const QPoint& pos) const
{
    if (watched != widgetScreenEdit) {
        return m_rowButtons.value(watched);
    }
    // A row spans the panel's width between the text's left and the icon's
    // right edge, and the height of the taller of the two.
    for (auto it = m_rowButtons.cbegin(); it != m_rowButtons.cend(); ++it) {
        const QRect text = static_cast<const QWidget*>(it.key())->geometry();
        const QRect icon = it.value()->geometry();
        // With a title at x 20 to 99 and its icon at x 267 to 286, the united rectangle runs from
        // 20 to 286 and so takes in the blank between them. Grid rows do not overlap, so the
        // hash's unordered walk cannot change the result.
        const QRect row = text.united(icon);
        if (row.contains(pos)) {
            return it.value();
        }
    }
    return nullptr;
}

// Turns a left press and release on a row into a click on that row's button, and consumes both
// events. Anything else, including a press on a row whose button is disabled, goes on to the base
// class.
bool formQLC31Functions_Screen::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (press || event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QPushButton* button = rowButtonAt(watched, mouse->pos());
        if (button != nullptr && button->isEnabled() && mouse->button() == Qt::LeftButton) {
            // The press is the row's too: it does not reach the page behind.
            // The release opens the row when it is still on the row pressed.
            if (press) {
                m_pressedRow = button;
            } else {
                // Qt keeps sending the mouse to the widget that was pressed, so a release may lie
                // outside a title. rowButtonAt ignores pos for titles, hence the rect test here;
                // for the panel it has already checked pos.
                const bool same = m_pressedRow == button
                    && (watched == widgetScreenEdit || static_cast<QWidget*>(watched)->rect().contains(mouse->pos()));
                // Cleared before click(), because click() runs the connected slot at once and that
                // slot may open a dialog.
                m_pressedRow = nullptr;
                if (same) {
                    button->click();
                }
            }
            return true;
        }
    }
    return CMyWidget::eventFilter(watched, event);
}

void formQLC31Functions_Screen::buildResetRow(QWidget* widget, QVBoxLayout* column)
{
    auto* bottom = new QHBoxLayout;
    pushButtonReset = new QPushButton(widget);
    pushButtonReset->setObjectName("pushButtonReset");
    SizeFromText(pushButtonReset, 100, 35);
    pushButtonReset->setFocusPolicy(Qt::NoFocus);
    bottom->addStretch(1);
    bottom->addWidget(pushButtonReset);
    bottom->addStretch(1);
    column->addLayout(bottom);
}

// toggled fires on every change of the box, also one made in code. onScreenSwitchReply therefore
// blocks it, while the reset relies on it to send the switch command.
void formQLC31Functions_Screen::connectSignals()
{
    CQlc31DataProcessCenter* process = CQlc31DataProcessCenter::GetInstance();
    connect(process, &CQlc31DataProcessCenter::signal_get_lcd_screen_switch, this,
        &formQLC31Functions_Screen::onScreenSwitchReply);
    connect(checkBoxScreenSettings, &QCheckBox::toggled, this, &formQLC31Functions_Screen::onScreenSwitchToggled);
    connect(btnChageDeviceInfo, &QPushButton::clicked, this, &formQLC31Functions_Screen::onDeviceInfoClicked);
    connect(btnOfficialImgUpload, &QPushButton::clicked, this, &formQLC31Functions_Screen::onOfficialImgUploadClicked);
    connect(btnCustomImgUpload, &QPushButton::clicked, this, &formQLC31Functions_Screen::onCustomImgUploadClicked);
    connect(pushButtonReset, &QPushButton::clicked, this, &formQLC31Functions_Screen::on_pushButtonReset_clicked);
    connect(process, &CQlc31DataProcessCenter::signal_set_screensaver_image_info, this,
        &formQLC31Functions_Screen::slot_set_screensaver_image_info);
    connect(process, &CQlc31DataProcessCenter::signal_send_screensaver_image_data, this,
        &formQLC31Functions_Screen::slot_send_screensaver_image_data);
    connect(process, &CQlc31DataProcessCenter::signal_get_screensaver_image_info, this,
        &formQLC31Functions_Screen::slot_get_screensaver_image_info);
    connect(process, &CQlc31DataProcessCenter::signal_get_screensaver_image_data, this,
        &formQLC31Functions_Screen::slot_get_screensaver_image_data);
    connect(process, &CQlc31DataProcessCenter::signal_recv_screensaver_image_data, this,
        &formQLC31Functions_Screen::slot_recv_screensaver_image_data);
    CQlc31DataSendCenter* sender = CQlc31DataSendCenter::GetInstance();
    connect(sender, &CQlc31DataSendCenter::signalSendLongPacketDone, this,
        &formQLC31Functions_Screen::slot_send_long_packet_done);
    connect(sender, &CQlc31DataSendCenter::signalSendLongPacketFailed, this,
        &formQLC31Functions_Screen::slot_send_long_packet_failed);
}

// The dialogs are created on first use with the main window as parent, not this page, so they
// would not go with the page by themselves. Those never opened are still null, which delete
// accepts.
formQLC31Functions_Screen::~formQLC31Functions_Screen()
{
    CTraceScope scope("formQLC31Functions_Screen::~formQLC31Functions_Screen", CTraceScope::Lifetime);
    delete m_pOption;
    delete m_pPreview;
    delete m_pOfficial;
    delete m_pCrop;
    delete m_pProgress;
}

// The titles are set before the loop, since the tooltips are copied from their texts.
void formQLC31Functions_Screen::RetranslateUI()
{
    setWindowTitle(tr("Form"));
    labelFunctionName->setText(tr("屏幕设置"));
    labelTitleDeviceInfo->setText(tr("设备信息"));
    labelTitleOfficialImgUpload->setText(tr("官方精选"));
    labelTitleCustomImgUpload->setText(tr("本地上传"));
    pushButtonReset->setText(tr("重置"));
    // Each row's icon says what its row says.
    for (auto it = m_rowButtons.cbegin(); it != m_rowButtons.cend(); ++it) {
        if (const auto* rowTitle = qobject_cast<const QLabel*>(it.key())) {
            it.value()->setToolTip(rowTitle->text());
        }
    }
}

// ---------------------------------------------------------------- switch and layout

void formQLC31Functions_Screen::applySwitch(bool on)
{
    // With the switch on and no picture loaded yet, m_currentPicture is a null pixmap and the
    // label stays empty until ShowScreensaverImage fills it.
    labelScreenShow->setPixmap(on ? m_currentPicture : m_offPicture);
    // Both upload buttons follow the switch, and through eventFilter their whole rows do too. The
    // device info row stays usable while the screen is off.
    btnCustomImgUpload->setEnabled(on);
    btnOfficialImgUpload->setEnabled(on);
}

// A value of 1 means on and anything else is taken as off. When the box already agrees there is
// nothing to do, because applySwitch ran for that state before.
void formQLC31Functions_Screen::onScreenSwitchReply(structQlc31GetLcdScreenSwitchResponse response)
{
    const bool on = response.byValue == 1;
    if (checkBoxScreenSettings->isChecked() == on) {
        return;
    }
    {
        // The cooler's own state: shown, not sent back to it.
        const QSignalBlocker blocker(checkBoxScreenSettings);
        checkBoxScreenSettings->setChecked(on);
    }
    // The blocked toggled signal did not reach onScreenSwitchToggled, so the picture and buttons
    // have to be updated here.
    applySwitch(on);
}

// Reached from the user's click and from the reset; the page follows the box at once without
// waiting for the cooler's answer.
void formQLC31Functions_Screen::onScreenSwitchToggled(bool on)
{
    CQlc31DataSendCenter::qlc31_set_lcd_screen_switch(on ? 1 : 0);
    applySwitch(on);
}

void formQLC31Functions_Screen::onDeviceInfoClicked()
{
    QWidget* mainWindow = CoolerPages::MainWindow();
    if (m_pOption == nullptr) {
        m_pOption = new dialogQLC31Functions_Screen_Param_Option(mainWindow);
    }
    if (m_pPreview == nullptr) {
        m_pPreview = new dialogQLC31Functions_Screen_Param_Preview(mainWindow);
    }
    // Cancelling the preview leads back to the item choice, cancelling the choice leaves without
    // sending, and accepting both sends the layout once.
    for (;;) {
        if (m_pOption->ExecWithOverlay(mainWindow) != QDialog::Accepted) {
            return;
        }
        const QVector<structQlc31LcdShowItem> items = m_pOption->GetSelectedItems();
        m_pPreview->SetItems(items);
        if (m_pPreview->ExecWithOverlay(mainWindow) == QDialog::Accepted) {
            structQlc31LcdShowPos pos;
            pos.byPosition = 0;
            pos.vecItems = items;
            CQlc31DataSendCenter::qlc31_set_lcd_show_pos(pos);
            return;
        }
    }
}

// Sends the default layout, then clears the choice in the option dialog if that dialog has been
// created; before that there is no selection to reset.
void formQLC31Functions_Screen::on_pushButtonReset_clicked()
{
    if (!CoolerPages::AskYesNo(tr("确定重置屏幕设置？"), tr("提示"))) {
        return;
    }
    CQlc31DataSendCenter::qlc31_set_lcd_show_pos(defaultLayout());
    if (m_pOption != nullptr) {
        m_pOption->ResetSelection();
    }
    // If the box was off, this emits toggled, which sends the switch command and refreshes the
    // page. If it was already on, nothing is emitted and no command goes out.
    checkBoxScreenSettings->setChecked(true);
}

// ---------------------------------------------------------------- pictures

void formQLC31Functions_Screen::onCustomImgUploadClicked()
{
    // Checks run from cheap to costly: can the file be opened, does it have a readable picture
    // size, is that size within the upper and lower limits. Each has its own message, and the crop
    // dialog opens only after all have passed.
    const QString file = CModalSeam::GetOpenFileName(
        this, tr("选择屏保图片"), CModalSeam::PicturesFolder(), tr("图片文件(*.jpg *.jpeg *.png *.gif *.bmp)"));
    if (file.isEmpty()) {
        return;
    }
    {
        // The probe tells an unreadable file from an invalid picture. Its scope closes the file
        // again before the size is read.
        QFile probe(file);
        if (!probe.open(QIODevice::ReadOnly)) {
            message(QString(), tr("无法打开图片文件"));
            return;
        }
    }
    // The size comes from the file's header: a huge picture is refused before
    // anything decodes it.
    const QSize size = Qlc31ScreenImage::ReadPictureSize(file);
    if (!size.isValid()) {
        message(QString(), tr("无效的图片文件"));
        return;
    }
    if (!Qlc31ScreenImage::SizeAcceptable(size)) {
        message(QString(), tr("图片尺寸过大"));
        return;
    }
    // One side too small is enough to refuse: by the message's numbers, 1920 x 100 fails on
    // height. A picture of exactly kWidth by kHeight passes. The message spells the numbers out,
    // so it has to change along with the constants.
    if (size.width() < Qlc31ScreenImage::kWidth || size.height() < Qlc31ScreenImage::kHeight) {
        message(QString(), tr("图片尺寸必须大于 428 x 142"));
        return;
    }
    QWidget* mainWindow = CoolerPages::MainWindow();
    if (m_pCrop == nullptr) {
        m_pCrop = new DialogImageCrop(mainWindow);
    }
    // The crop dialog gets the source and the target path; after acceptance the upload takes the
    // cropped file and leaves the user's original alone. The image folder is made before the
    // dialog opens.
    const QString cropFile = Qlc31ScreenImage::CropPath();
    Qlc31ScreenImage::MakeImageFolder();
    m_pCrop->SetImage(file, cropFile);
    if (m_pCrop->ExecWithOverlay(mainWindow) == QDialog::Accepted) {
        UploadScreensaverImage(cropFile);
    }
}

void formQLC31Functions_Screen::onOfficialImgUploadClicked()
{
    QWidget* mainWindow = CoolerPages::MainWindow();
    if (m_pOfficial == nullptr) {
        m_pOfficial = new dialogQLC31Functions_Screen_Official_Img(mainWindow);
    }
    if (m_pOfficial->ExecWithOverlay(mainWindow) != QDialog::Accepted) {
        return;
    }
    // The dialog can be accepted with nothing chosen, which gives an empty path and a toast in
    // place of an upload.
    const QString path = m_pOfficial->GetSelectedImagePath();
    if (path.isEmpty()) {
        CoolerPages::Toast(tr("未选择图片"));
        return;
    }
    UploadScreensaverImage(path);
}

// Writes the reason for a failure to the trace log, since the caller shows the user just a general
// text.
bool formQLC31Functions_Screen::ConvertImageToBin(const QString& picturePath, const QString& filePath)
{
    QString error;
    if (!Qlc31ScreenImage::ConvertImageToBin(picturePath, filePath, &error)) {
        WriteTraceLog("formQLC31Functions_Screen: image not converted: %s", error.toUtf8().constData());
        return false;
    }
    return true;
}

// Leaves pixmap untouched when the file cannot be loaded, and returns false as well when the image
// gives a null pixmap.
bool formQLC31Functions_Screen::LoadBinToPixmap(const QString& filePath, QPixmap& pixmap)
{
    QImage image;
    if (!Qlc31ScreenImage::LoadBin(filePath, image)) {
        return false;
    }
    pixmap = QPixmap::fromImage(image);
    return !pixmap.isNull();
}

// Shows the stored image for id and returns false when it cannot be loaded.
// slot_get_screensaver_image_info takes that false as the cue to read the picture back from the
// cooler.
bool formQLC31Functions_Screen::ShowScreensaverImage(uint32_t id)
{
    QPixmap pixmap;
    if (!LoadBinToPixmap(Qlc31ScreenImage::ImagePath(id), pixmap)) {
        return false;
    }
    // The label's width is the limit: a 428 x 142 picture fitted into 307 x 142 comes out as 307 x
    // 101, which fits the 102 pixel high label.
    m_currentPicture
        = pixmap.scaled(labelScreenShow->width(), pixmap.height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // While the switch is off the picture is just kept, and applySwitch(true) shows it later.
    if (checkBoxScreenSettings->isChecked()) {
        labelScreenShow->setPixmap(m_currentPicture);
    }
    return true;
}

// ---------------------------------------------------------------- upload

void formQLC31Functions_Screen::UploadScreensaverImage(const QString& picturePath)
{
    // Converts the picture, announces it to the cooler and opens the progress dialog. The bytes
    // themselves go out later, from slot_set_screensaver_image_info. Failures up to the
    // announcement leave m_state at Upload_Idle, so a new attempt can start right away.
    CTraceScope scope("formQLC31Functions_Screen::UploadScreensaverImage");
    if (m_state != Upload_Idle) {
        return; // one upload at a time
    }
    const QString folder = Qlc31ScreenImage::ImageFolder();
    const uint32_t id = Qlc31ScreenImage::NewImageId(static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()), folder);
    const QString filePath = Qlc31ScreenImage::ImagePath(id);
    if (!ConvertImageToBin(picturePath, filePath)) {
        CoolerPages::Toast(tr("图片格式转换失败"));
        return;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        CoolerPages::Toast(tr("无法打开图片文件"));
        return;
    }
    // Kept in a member because the data is sent after this step, once the cooler has accepted the
    // info.
    m_imageBytes = file.readAll();
    file.close();
    if (m_imageBytes.isEmpty()) {
        CoolerPages::Toast(tr("图片文件为空"));
        return;
    }
    // Id, checksum and size are remembered for VerifyUploadedImage, which compares them with what
    // the cooler reports at the end.
    m_uploadId = id;
    m_uploadCrc = CalcCrc16Xmodem(m_imageBytes);
    m_uploadSize = static_cast<uint32_t>(m_imageBytes.size());

    structQlc31ScreensaverImageInfo info;
    info.uImageId = m_uploadId;
    info.uDataSize = m_uploadSize;
    info.wCrc = m_uploadCrc;
    info.byStatus = 0;
    if (!CQlc31DataSendCenter::qlc31_set_screensaver_image_info(info)) {
        uploadMessage(tr("设置屏保图片信息失败"));
        return;
    }
    // State and timer are set before the dialog opens, so that an answer arriving while it is up
    // finds the upload in Upload_InfoSent and silence is noticed.
    m_state = Upload_InfoSent;
    m_replyTimer.start();
    QWidget* mainWindow = CoolerPages::MainWindow();
    if (m_pProgress == nullptr) {
        m_pProgress = new DialogProgressBar(mainWindow);
    }
    m_pProgress->SetText(tr("正在上传屏保图片，请勿关闭软件..."));
    m_pProgress->SetValue(0);
    m_pProgress->ExecWithOverlay(mainWindow);
}

// The dialog does not exist before the first upload, hence the null check.
void formQLC31Functions_Screen::hideProgress()
{
    if (m_pProgress != nullptr) {
        m_pProgress->hide();
    }
}

void formQLC31Functions_Screen::uploadMessage(const QString& text)
{
    message(tr("图片上传"), text);
}

// Stops the timer, frees the page for another upload and takes the progress dialog away. Callers
// run it before they show a message, so the box does not stand beside a running timer. It leaves
// the transfer and verification flags alone; the caller clears the one that belongs to its step.
void formQLC31Functions_Screen::endUpload()
{
    m_replyTimer.stop();
    m_state = Upload_Idle;
    hideProgress();
}

void formQLC31Functions_Screen::slot_set_screensaver_image_info(structQlc31SetScreensaverImageInfoResponse response)
{
    // An answer that comes after a timeout, or without an upload waiting for it, is dropped.
    if (m_state != Upload_InfoSent) {
        return;
    }
    if (response.byValue != 0) {
        endUpload();
        uploadMessage(tr("设置屏保图片信息失败"));
        return;
    }
    // Flag, counter and state are set before sending, since the frame and long packet slots test
    // them. If the send is refused, flag and state are taken back below.
    m_bTransferActive = true;
    m_framesAcknowledged = 0;
    m_state = Upload_Transferring;
    m_replyTimer.start();
    if (!CQlc31DataSendCenter::sendLongPackage(m_imageBytes)) {
        m_bTransferActive = false;
        endUpload();
        uploadMessage(tr("发送屏保图片数据失败"));
    }
}

void formQLC31Functions_Screen::slot_send_screensaver_image_data(structQlc31SendScreensaverImageDataResponse response)
{
    // Zero acknowledges a frame and any other value is an error code. The timer restarts just
    // while transferring, so a late acknowledgement does not lengthen the wait for the
    // verification info.
    if (response.byValue == 0) {
        ++m_framesAcknowledged;
        if (m_state == Upload_Transferring) {
            m_replyTimer.start();
        }
        if (m_uploadSize == 0) {
            return;
        }
        // Integer percentage, capped at 100. For 116000 bytes, 20 acknowledged frames give 20 *
        // 5800 / 116000 = 1 and 1000 frames give 50. The zero size check above guards the
        // division.
        const uint32_t percent
            = std::min<uint32_t>(100, static_cast<uint32_t>(m_framesAcknowledged) * 5800u / m_uploadSize);
        if (m_pProgress != nullptr) {
            m_pProgress->SetValue(static_cast<int>(percent));
        }
        return;
    }
    // Once a failure has cleared the flag, further error replies are ignored until the next
    // transfer sets it, so one failed upload does not bring up a row of messages.
    if (!m_bTransferActive) {
        return;
    }
    WriteTraceLog("formQLC31Functions_Screen: Screensaver image upload failed, error code: %d", response.byValue);
    m_bTransferActive = false;
    // Stops the sender before the message box opens, so that the rest of the picture is given up
    // along with the upload.
    CQlc31DataSendCenter::AbortSendLongPacket();
    endUpload();
    uploadMessage(tr("发送屏保图片数据过程出现错误"));
}

void formQLC31Functions_Screen::slot_send_long_packet_failed(int command)
{
    // Reacts to the picture's own packet while its transfer is running; a failure already handled
    // by an error reply or a timeout has changed the state and is not reported twice.
    if (command != kImageDataCommand || !m_bTransferActive || m_state != Upload_Transferring) {
        return;
    }
    m_bTransferActive = false;
    WriteTraceLog("formQLC31Functions_Screen: long packet ACK timeout, abort upload");
    endUpload();
    uploadMessage(tr("发送屏保图片数据失败"));
}

void formQLC31Functions_Screen::slot_send_long_packet_done(int command)
{
    if (command != kImageDataCommand || !m_bTransferActive || m_state != Upload_Transferring) {
        return;
    }
    // Makes the next image info reply count as the check of this upload and not as a request to
    // show a picture. Both kinds arrive in slot_get_screensaver_image_info.
    m_bVerificationPending = true;
    m_state = Upload_Verifying;
    m_replyTimer.start();
    CQlc31DataSendCenter::qlc31_get_screensaver_image_info();
}

void formQLC31Functions_Screen::onReplyTimeout()
{
    // Read before endUpload sets m_state back to Upload_Idle. Each case clears the flag of its own
    // step, and the transfer case also stops the sender.
    const UploadState state = m_state;
    WriteTraceLog("formQLC31Functions_Screen: no answer from the cooler in state %d, upload given up", int(state));
    switch (state) {
    case Upload_InfoSent:
        endUpload();
        uploadMessage(tr("设置屏保图片信息失败"));
        break;
    case Upload_Transferring:
        m_bTransferActive = false;
        CQlc31DataSendCenter::AbortSendLongPacket();
        endUpload();
        uploadMessage(tr("发送屏保图片数据失败"));
        break;
    case Upload_Verifying:
        // Without this, an info reply arriving after the timeout would still be taken as the check
        // of an upload already given up.
        m_bVerificationPending = false;
        endUpload();
        uploadMessage(tr("图片验证失败：设备无应答"));
        break;
    case Upload_Idle:
        break;
    }
}

// Compares the cooler's record with the values kept at upload in the order id, checksum, size,
// status, and reports the first difference. It shows a message in every outcome, success included,
// so callers add none of their own.
bool formQLC31Functions_Screen::VerifyUploadedImage(const structQlc31GetScreensaverImageInfoResponse& record)
{
    hideProgress();
    if (record.uImageId != m_uploadId) {
        uploadMessage(tr("图片验证失败：ID不匹配\n期望：%1\n实际：%2").arg(m_uploadId).arg(record.uImageId));
        return false;
    }
    if (record.wCrc != m_uploadCrc) {
        uploadMessage(
            tr("图片验证失败：CRC校验不匹配\n期望：0x%1\n实际：0x%2").arg(hex4(m_uploadCrc), hex4(record.wCrc)));
        return false;
    }
    if (record.uDataSize != m_uploadSize) {
        uploadMessage(
            tr("图片验证失败：大小不匹配\n期望：%1 字节\n实际：%2 字节").arg(m_uploadSize).arg(record.uDataSize));
        return false;
    }
    // The earlier tests compare what was announced; status 0 is the cooler's own verdict on the
    // data, and any other value fails the upload.
    if (record.byStatus != 0) {
        uploadMessage(tr("图片验证失败：设备端CRC校验未通过"));
        return false;
    }
    uploadMessage(tr("屏保图片上传成功！"));
    return true;
}

void formQLC31Functions_Screen::slot_get_screensaver_image_info(structQlc31GetScreensaverImageInfoResponse response)
{
    // The flag is cleared and the upload ended before the result message, so the page is idle
    // again while that box is open. On success the picture comes from the file written during
    // conversion, under the same id, with no read-back.
    if (m_bVerificationPending) {
        m_bVerificationPending = false;
        endUpload();
        if (VerifyUploadedImage(response)) {
            ShowScreensaverImage(response.uImageId);
        }
        return;
    }
    if (m_state != Upload_Idle) {
        return; // an upload runs: no read-back on the same link meanwhile
    }
    // A picture already stored under this id is shown from disk, which saves the transfer.
    if (ShowScreensaverImage(response.uImageId)) {
        return;
    }
    // Status 2: the cooler holds no image, so there is nothing to read back.
    if (response.byStatus == 2 || response.uDataSize == 0) {
        return;
    }
    // Id and checksum are kept for slot_recv_screensaver_image_data, which receives bare bytes.
    // The pending flag takes the result of the request, so a refused one leaves nothing to wait
    // for.
    m_downloadId = response.uImageId;
    m_downloadCrc = response.wCrc;
    m_bDownloadPending = CQlc31DataSendCenter::qlc31_get_screensaver_image_data();
}

void formQLC31Functions_Screen::slot_recv_screensaver_image_data(QByteArray data)
{
    if (!m_bDownloadPending) {
        return; // nothing was asked for
    }
    // Cleared before the checks, so a failed read-back is not left pending and a second delivery
    // is ignored.
    m_bDownloadPending = false;
    const uint16_t crc = CalcCrc16Xmodem(data);
    if (crc != m_downloadCrc) {
        message(tr("图片获取"),
            tr("接收屏保图片数据失败：CRC校验不匹配\n期望：0x%1\n实际：0x%2").arg(hex4(m_downloadCrc), hex4(crc)));
        return;
    }
    // Stored under the cooler's id, so the next info reply with that id finds the picture on disk.
    // Data with a wrong checksum never gets this far.
    const QString path = Qlc31ScreenImage::ImagePath(m_downloadId);
    if (!Qlc31ScreenImage::StoreBin(path, data)) {
        WriteTraceLog("formQLC31Functions_Screen: image read back not stored (%d bytes)", int(data.size()));
        return;
    }
    ShowScreensaverImage(m_downloadId);
}

void formQLC31Functions_Screen::slot_get_screensaver_image_data(structQlc31GetScreensaverImageDataResponse response)
{
    // The picture's bytes are taken from signal_recv_screensaver_image_data, so this reply needs
    // no action.
    Q_UNUSED(response);
}
