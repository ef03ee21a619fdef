// Screen page of the cooler: the LCD switch, the three PC-state items the
// screen shows, a reset to the default layout, and the screensaver image
// (official or the user's own, cropped), converted to the screen's RGB565
// image, uploaded as acknowledged frames, verified by reading its info back
// and shown; an image the product folder lacks is read back from the cooler.
#pragma once

#include "CMyWidget.h"
#include "FormQlc31FunctionsBase.h"
#include "Qlc31Packet.h"
#include "Qlc31Replies.h"

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QTimer>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class DialogImageCrop;
class DialogProgressBar;
class dialogQLC31Functions_Screen_Official_Img;
class dialogQLC31Functions_Screen_Param_Option;
class dialogQLC31Functions_Screen_Param_Preview;
class formQLC31_DeviceShow;

class formQLC31Functions_Screen : public CMyWidget, public FormQlc31FunctionsBase {
    Q_OBJECT
public:
    enum UploadState { Upload_Idle, Upload_InfoSent, Upload_Transferring, Upload_Verifying };

    // replyLimitMs: how long the progress dialog waits for the cooler's next
    // answer (image info, a frame, the read-back info) before it gives up.
    explicit formQLC31Functions_Screen(QWidget* parent = nullptr, int replyLimitMs = 15000);
    ~formQLC31Functions_Screen() override;

    void RetranslateUI() override;

    void UploadScreensaverImage(const QString& picturePath);
    bool ConvertImageToBin(const QString& picturePath, const QString& filePath);
    bool LoadBinToPixmap(const QString& filePath, QPixmap& pixmap);
    bool ShowScreensaverImage(uint32_t id);
    bool VerifyUploadedImage(const structQlc31GetScreensaverImageInfoResponse& record);

    UploadState State() const { return m_state; }
    uint32_t UploadId() const { return m_uploadId; }
    int FramesAcknowledged() const { return m_framesAcknowledged; }
    const QPixmap& CurrentScreenPicture() const { return m_currentPicture; }
    QCheckBox* ScreenSwitch() const { return checkBoxScreenSettings; }
    QLabel* ScreenLabel() const { return labelScreenShow; }
    QPushButton* DeviceInfoButton() const { return btnChageDeviceInfo; }
    QPushButton* OfficialButton() const { return btnOfficialImgUpload; }
    QPushButton* CustomButton() const { return btnCustomImgUpload; }
    QLabel* CustomTitle() const { return labelTitleCustomImgUpload; }
    QPushButton* ResetButton() const { return pushButtonReset; }
    DialogProgressBar* ProgressDialog() const { return m_pProgress; }
    DialogImageCrop* CropDialog() const { return m_pCrop; }
    dialogQLC31Functions_Screen_Param_Option* OptionDialog() const { return m_pOption; }
    dialogQLC31Functions_Screen_Param_Preview* PreviewDialog() const { return m_pPreview; }
    dialogQLC31Functions_Screen_Official_Img* OfficialDialog() const { return m_pOfficial; }

public slots:
    void onDeviceInfoClicked();
    void onOfficialImgUploadClicked();
    void onCustomImgUploadClicked();
    void on_pushButtonReset_clicked();
    void slot_set_screensaver_image_info(structQlc31SetScreensaverImageInfoResponse response);
    void slot_send_screensaver_image_data(structQlc31SendScreensaverImageDataResponse response);
    void slot_send_long_packet_done(int command);
    void slot_send_long_packet_failed(int command);
    void slot_get_screensaver_image_info(structQlc31GetScreensaverImageInfoResponse response);
    void slot_recv_screensaver_image_data(QByteArray data);
    void slot_get_screensaver_image_data(structQlc31GetScreensaverImageDataResponse response);

private slots:
    void onScreenSwitchReply(structQlc31GetLcdScreenSwitchResponse response);
    void onScreenSwitchToggled(bool on);
    void onReplyTimeout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeadAndPreview(QWidget* widget, QVBoxLayout* column);
    void buildScreenEdit(QWidget* widget, QVBoxLayout* column);
    void buildResetRow(QWidget* widget, QVBoxLayout* column);
    // The row button a mouse event at pos on watched (a row title or the rows' panel) is for.
    QPushButton* rowButtonAt(QObject* watched, const QPoint& pos) const;
    void connectSignals();
    void applySwitch(bool on);
    void hideProgress();
    void uploadMessage(const QString& text);
    void endUpload();

    formQLC31_DeviceShow* m_pCard;
    dialogQLC31Functions_Screen_Param_Option* m_pOption = nullptr;
    dialogQLC31Functions_Screen_Param_Preview* m_pPreview = nullptr;
    dialogQLC31Functions_Screen_Official_Img* m_pOfficial = nullptr;
    DialogImageCrop* m_pCrop = nullptr;
    DialogProgressBar* m_pProgress = nullptr;
    QPixmap m_currentPicture;
    QPixmap m_offPicture;

    QByteArray m_imageBytes;
    uint32_t m_uploadId = 0;
    uint32_t m_uploadSize = 0;
    uint16_t m_uploadCrc = 0;
    bool m_bTransferActive = true;
    int m_framesAcknowledged = 0;
    bool m_bVerificationPending = false;
    uint32_t m_downloadId = 0;
    uint16_t m_downloadCrc = 0;
    bool m_bDownloadPending = false;
    UploadState m_state = Upload_Idle;
    QTimer m_replyTimer;
    QHash<const QObject*, QPushButton*> m_rowButtons; // a row's title and its icon button
    QPushButton* m_pressedRow = nullptr; // the row a left press went to, until its release

    QLabel* labelFunctionName;
    QCheckBox* checkBoxScreenSettings;
    QLabel* labelSeparator;
    QWidget* widgetScreenPreview;
    QLabel* labelScreenShow;
    QWidget* widgetScreenEdit;
    QLabel* labelTitleDeviceInfo;
    QPushButton* btnChageDeviceInfo;
    QLabel* labelTitleOfficialImgUpload;
    QPushButton* btnOfficialImgUpload;
    QLabel* labelTitleCustomImgUpload;
    QPushButton* btnCustomImgUpload;
    QPushButton* pushButtonReset;
};
