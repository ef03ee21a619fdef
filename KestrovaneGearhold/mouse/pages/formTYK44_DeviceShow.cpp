/*
 * Draws the mouse as a background picture and lays key names, battery, connection and a reset
 * button over it. The show mode, the last temperature state and the global skin index together
 * decide the picture's file name, while resizeEvent ties the overlaid names to wherever the fitted
 * picture lands. Two slots feed the widget from the access centre: one updates battery and
 * connection, the other the temperature state and the key colours. Both take any successful reply,
 * whoever asked for it, so the widget sends no requests itself.
 */
#include "formTYK44_DeviceShow.h"

#include "CProductCard.h"
#include "CSkinSwitcher.h"
#include "TYK44AccessCenter.h"
#include "TYK44PageSupport.h"
#include "TextFit.h"
#include "TraceLog.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace {
constexpr int kDesignWidth = 493;
constexpr int kDesignHeight = 576;
// The rows of the key names in the design (left, right, middle, back, forward, DPI).
constexpr int kLabelRows[6] = { 136, 136, 213, 322, 275, 266 };

QString SkinFolder()
{
    return CSkinSwitcher::GetSkinDirName(g_enumSkin, g_enumLanguage);
}
} // namespace

formTYK44_DeviceShow::formTYK44_DeviceShow(QWidget* parent)
    : CMyWidget(parent)
{
    CTraceScope scope("formTYK44_DeviceShow::formTYK44_DeviceShow", CTraceScope::Lifetime);
    setObjectName("formTYK44_DeviceShow");
    SizeUpToDesign(this, kDesignWidth, kDesignHeight);
    struct Row {
        const char* name;
        QRect geometry;
        bool right;
    };
    // Left, Right, Middle, Back, Forward, DPI: the order of the key records.
    const Row rows[6] = {
        { "labelMouseButtonLeft", QRect(10, kLabelRows[0], 80, 30), true },
        { "labelMouseButtonRight", QRect(400, kLabelRows[1], 80, 30), false },
        { "labelMouseButtonMiddle", QRect(400, kLabelRows[2], 90, 30), false },
        { "labelMouseButtonMoveBack", QRect(10, kLabelRows[3], 80, 30), true },
        { "labelMouseButtonMoveForward", QRect(10, kLabelRows[4], 80, 30), true },
        { "labelMouseButtonDPI", QRect(400, kLabelRows[5], 71, 30), false },
    };
    // One index ties everything together: i selects the row here, the height in kLabelRows, the
    // text in RetranslateUI and the key record in a 0x49 reply. Reordering one of them means
    // reordering all.
    for (int i = 0; i < 6; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(rows[i].name);
        l->setGeometry(rows[i].geometry);
        // The alignment is also the mark of the label's side: resizeEvent reads AlignRight back as
        // "left of the mouse". Changing it here would move the name to the other side of the
        // picture.
        if (rows[i].right) {
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        m_buttonLabels[i] = l;
    }
    btnReset = new QPushButton(this);
    btnReset->setObjectName("btnReset");
    btnReset->setGeometry(423, 540, 67, 20);
    SizeFromText(btnReset, 0, 20);
    connect(btnReset, &QPushButton::clicked, this, &formTYK44_DeviceShow::on_btnReset_clicked);
    labelConnectMode = new QLabel(this);
    labelConnectMode->setObjectName("labelConnectMode");
    labelConnectMode->setGeometry(10, 540, 20, 20);
    labelBatteryImage = new QLabel(this);
    labelBatteryImage->setObjectName("labelBatteryImage");
    labelBatteryImage->setGeometry(30, 540, 20, 20);
    labelBatteryLevel = new QLabel(this);
    labelBatteryLevel->setObjectName("labelBatteryLevel");
    labelBatteryLevel->setGeometry(52, 540, 44, 20);
    // Has to come after the widgets above are created, since it writes to the six names, the reset
    // button, the battery level and the connection label without null checks.
    RetranslateUI();

    CTYK44AccessCenter* centre = CTYK44AccessCenter::Init();
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_get_tlv, this,
        &formTYK44_DeviceShow::slot_NoticeComplete_get_tlv);
    connect(centre, &CTYK44AccessCenter::signal_NoticeComplete_set_vendor_defined, this,
        &formTYK44_DeviceShow::slot_NoticeComplete_set_vendor_defined);
    // WithShell reads this global each time it builds a file name, so names built before this line
    // use the value it held earlier.
    g_iTyk44SkinIndex = ReadTyk44SkinIndex();
}

void formTYK44_DeviceShow::resizeEvent(QResizeEvent* event)
{
    CMyWidget::resizeEvent(event);
    constexpr int kBottomRowFromBottom = 36; // 540 of the design's 576 rows
    for (QWidget* w :
        std::initializer_list<QWidget*> { btnReset, labelConnectMode, labelBatteryImage, labelBatteryLevel }) {
        // Only y changes. In a widget 720 high the row sits at 684, just as it sits at 540 in the
        // design's 576.
        w->move(w->x(), height() - kBottomRowFromBottom);
    }
    // Each key's name stays beside the end of its line on the picture: the
    // names left of the mouse end at the line, those right of it start there.
    const QRect picture = GetBackgroundRect();
    // Take a widget of 986 x 1200: the picture is 986 x 1152 at (0, 24), so the scale is 2. The
    // first name, 80 x 30 at row 136, ends at column 180 and so starts at x = 100. Its centre is
    // 24 + 151 * 2 = 326, which puts its top at 311. The labels themselves are not scaled, only
    // their anchor points.
    const double scale = double(picture.height()) / kDesignHeight;
    for (int i = 0; i < 6; ++i) {
        QLabel* label = m_buttonLabels[i];
        const bool left = (label->alignment() & Qt::AlignRight) != 0;
        const int lineEnd = left ? 90 : 400; // the design's columns of the line ends
        const int x = picture.x() + qRound(lineEnd * scale) - (left ? label->width() : 0);
        const int centre = picture.y() + qRound((kLabelRows[i] + label->height() / 2) * scale);
        // On a small picture a left name can be wider than the space before its line: at scale 0.5
        // with no side margin, 45 - 80 gives -35, which is held at 0.
        label->move(std::max(0, x), centre - label->height() / 2);
    }
}

QRect formTYK44_DeviceShow::GetBackgroundRect()
{
    // KeepAspectRatio fits the design inside the widget, so at most one direction has spare room,
    // and the halved difference splits it between the two sides.
    const QSize fitted = QSize(kDesignWidth, kDesignHeight).scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void formTYK44_DeviceShow::RetranslateUI()
{
    m_buttonLabels[0]->setText(tr("鼠标左键"));
    m_buttonLabels[1]->setText(tr("鼠标右键"));
    m_buttonLabels[2]->setText(tr("鼠标中键"));
    m_buttonLabels[3]->setText(tr("后退键"));
    m_buttonLabels[4]->setText(tr("前进键"));
    m_buttonLabels[5]->setText(tr("DPI"));
    btnReset->setText(tr("重置"));
    // The level stays until the next report; before the first one it reads as unknown.
    labelBatteryLevel->setText(m_bBatteryKnown ? QString("%1%").arg(m_iBatteryLevel) : QString("--%"));
    labelConnectMode->setToolTip(CProductCard::ConnectionTip(m_connIcon));
}

// Sets the visibility of the button and the names. The picture is not chosen here:
// GetBackgroudImageFileName reads the stored mode when it is asked. Light has the reset button
// without names, MacroList the names without the button, and Key has both.
void formTYK44_DeviceShow::SetShowMode(enumTYK44_DeviceShowMode mode)
{
    m_enumShowMode = mode;
    btnReset->setVisible(mode == eiTYK44_DeviceShowMode_Light || mode == eiTYK44_DeviceShowMode_Key);
    const bool labels = mode == eiTYK44_DeviceShowMode_Key || mode == eiTYK44_DeviceShowMode_MacroList;
    for (QLabel* l : m_buttonLabels) {
        l->setVisible(labels);
    }
}

QString formTYK44_DeviceShow::WithShell(const QString& base)
{
    // Index 1 alone selects the white files, for example "bgDeviceShowTYK44.Cold.white.png"; any
    // other value falls back to the plain name.
    return g_iTyk44SkinIndex == 1 ? base + ".white.png" : base + ".png";
}

QString formTYK44_DeviceShow::TemperatureFile(int state) const
{
    switch (state) {
    case 1:
        return WithShell("bgDeviceShowTYK44.Cold");
    case 2:
        return WithShell("bgDeviceShowTYK44.Warm");
    default:
        return WithShell("bgDeviceShowTYK44.Normal");
    }
}

// Skin and language are ignored, as the name depends only on mode, temperature state and skin
// index.
QString formTYK44_DeviceShow::GetBackgroudImageFileName(enumSkin, enumLanguage)
{
    switch (m_enumShowMode) {
    case eiTYK44_DeviceShowMode_Temperature:
        // A state the mouse should not report draws the normal mouse.
        return TemperatureFile(m_iTemperatureState);
    case eiTYK44_DeviceShowMode_Key:
    case eiTYK44_DeviceShowMode_MacroList:
        return WithShell("bgDeviceShowTYK44.Normal.WithLineNoText");
    default:
        return WithShell("bgDeviceShowTYK44.Normal");
    }
}

void formTYK44_DeviceShow::on_btnReset_clicked()
{
    // The mode goes along so that a receiver can tell which page's settings are to be reset.
    emit signal_btnReset_clicked(m_enumShowMode);
}

void formTYK44_DeviceShow::slot_NoticeComplete_get_tlv(
    QString strMissionGUID, bool bSuccessful, struct_get_tlv_JsonInfo info)
{
    Q_UNUSED(strMissionGUID);
    // A request without a reply carries a default record: it says nothing.
    if (!bSuccessful) {
        return;
    }
    const QString folder = SkinFolder();
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        // A battery entry needs type 2, 37 at index 2 and a length of at least 4, because the
        // level is read from index 3. A reply without such an entry leaves the previous level on
        // show.
        if (e.Type() != 2 || e.arrayData[2] != 37 || e.Length() < 4) {
            continue;
        }
        m_iBatteryLevel = e.arrayData[3];
        m_bBatteryKnown = true;
        labelBatteryLevel->setText(QString("%1%").arg(m_iBatteryLevel));
        // The limits are uneven: 29 gives picture 1, both 30 and 60 give picture 2, and 61 gives
        // picture 3.
        const int picture = m_iBatteryLevel < 30 ? 1 : (m_iBatteryLevel <= 60 ? 2 : 3);
        labelBatteryImage->setStyleSheet(
            QString("border-image: url(:/Pictures/%1/Battery%2.png);").arg(folder).arg(picture));
    }
    static const char* const kConnect[3]
        = { "ConnectMode.Bluetooth.png", "ConnectMode.Wireless.png", "ConnectMode.Wired.png" };
    // The range test also guards the index into kConnect. Unlike the battery level, an unknown
    // status is not kept over: icon and tooltip source are cleared.
    if (info.i_wireless_status >= 0 && info.i_wireless_status <= 2) {
        m_connIcon = kConnect[info.i_wireless_status];
        labelConnectMode->setStyleSheet(QString("border-image: url(:/Pictures/%1/%2);").arg(folder, m_connIcon));
    } else {
        m_connIcon.clear();
        labelConnectMode->setStyleSheet(QString());
    }
    labelConnectMode->setToolTip(CProductCard::ConnectionTip(m_connIcon));
}

void formTYK44_DeviceShow::slot_NoticeComplete_set_vendor_defined(
    QString strMissionGUID, struct_set_vendor_defined_JsonInfo info, bool bSuccessful)
{
    Q_UNUSED(strMissionGUID);
    if (!bSuccessful) {
        return;
    }
    for (const struct_tlv_JsonInfo& e : info.vector_tlv) {
        switch (e.Type()) {
        case 0x61:
            m_iTemperatureState = e.arrayData[2];
            // The state is stored whatever its value, but the picture is replaced at once only in
            // temperature mode and for 0 to 2. In other modes the stored state waits until
            // GetBackgroudImageFileName needs it.
            if (m_enumShowMode == eiTYK44_DeviceShowMode_Temperature && m_iTemperatureState >= 0
                && m_iTemperatureState <= 2) {
                SetBackgroudImageFileName(TemperatureFile(m_iTemperatureState));
            }
            break;
        case 0x60:
            // Updates the stored state without touching the picture on show.
            m_iTemperatureState = e.arrayData[2];
            break;
        case 0x49:
            for (int i = 0; i < 6; ++i) {
                // The six records are 5 bytes apart from index 2 on, so the kinds are at 2, 7, 12,
                // 17, 22 and 27.
                const int kind = e.arrayData[static_cast<size_t>(2 + 5 * i)];
                const bool assigned = kind == 0 || kind == 2 || kind == 4 || kind == 5 || kind == 16;
                // 255 is left uncoloured silently, while another unlisted kind, such as 3, is left
                // uncoloured and logged too.
                if (!assigned && kind != 255) {
                    WriteTraceLog("Unknown key type: %d", kind);
                }
                m_buttonLabels[i]->setStyleSheet(assigned ? "color: #00DDAA;" : QString());
            }
            break;
        default:
            break;
        }
    }
}
