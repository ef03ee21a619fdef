#include "StartupSteps.h"

#include "ConfigDictionaryCenter.h"
#include "Globals.h"
#include "IniAccess.h"
#include "TraceLog.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSize>
#include <QUuid>

#include <algorithm>

QList<structScreenInfo> EnumStartScreens(const QString& drmRoot)
{
    QList<structScreenInfo> screens;
    QDir dir(drmRoot);
    const QStringList connectors = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : connectors) {
        QFile status(dir.filePath(name + "/status"));
        if (!status.open(QIODevice::ReadOnly) || status.readAll().trimmed() != "connected") {
            continue;
        }
        QFile modes(dir.filePath(name + "/modes"));
        if (!modes.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> size = modes.readLine().trimmed().split('x');
        bool okW = false;
        bool okH = false;
        const int width = size.value(0).toInt(&okW);
        const int height = size.value(1).toInt(&okH); // a trailing "i" (interlaced) makes it fail
        if (!okW || !okH || width <= 0 || height <= 0) {
            continue;
        }
        structScreenInfo info;
        info.index = screens.size();
        info.left = 0;
        info.top = 0;
        info.right = width;
        info.bottom = height;
        info.width = width;
        info.height = height;
        info.primary = screens.isEmpty();
        qDebug() << "屏幕" << info.index << (info.primary ? "[主屏]" : "[副屏]") << "分辨率:" << width << "x" << height
                 << "DPI:" << info.dpiX << "缩放:" << info.scale;
        screens.append(info);
    }
    return screens;
}

structScreenInfo GetStartScreenInfo(const QString& drmRoot)
{
    const QList<structScreenInfo> screens = EnumStartScreens(drmRoot);
    for (const structScreenInfo& info : screens) {
        if (info.primary) {
            qDebug() << "启动屏幕: 主屏"
                     << "分辨率:" << info.width << "x" << info.height << "DPI缩放:" << info.scale;
            return info;
        }
    }
    return screens.isEmpty() ? structScreenInfo() : screens.first();
}

QString countWinScaleFor(int screenWidth, int screenHeight)
{
    const int baseW = 1220;
    const int baseH = 820;
    qDebug() << "countWinScale"
             << " curScreenSize " << QSize(screenWidth, screenHeight);
    int fittedW = screenHeight * baseW / baseH;
    if (fittedW > screenWidth) {
        fittedW = screenWidth;
    }
    const float ratio = static_cast<float>(fittedW) / static_cast<float>(baseW);
    const float f = static_cast<float>(ratio * 0.7);
    const double value = std::max(1.0, static_cast<double>(f));
    const QString text = QString::number(value, 'g', 6);
    qDebug() << "countWinScale" << value << " returnValue-- " << text;
    return text;
}

QString countWinScale()
{
    const structScreenInfo info = GetStartScreenInfo();
    return countWinScaleFor(info.width, info.height);
}

QString KgSkinDirName(int skin, int language)
{
    return QStringLiteral("skin_%1_%2").arg(skin != 0 ? "black" : "white", language != 0 ? "en_us" : "zh_cn");
}

bool InitData_DeviceUUID()
{
    if (CIniAccess::GetDeviceUUID().empty()) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!CIniAccess::SetDeviceUUID(uuid.toStdString())) {
            WriteTraceLog("%s %d SetDeviceUUID failed", "InitData_DeviceUUID", __LINE__);
        }
    }
    return true;
}

namespace {

void loadTranslator(QTranslator& translator, const QString& file)
{
    if (!QFile::exists(file)) {
        return;
    }
    if (translator.load(file)) {
        QCoreApplication::installTranslator(&translator);
    } else {
        QCoreApplication::removeTranslator(&translator);
    }
}

} // namespace

bool InitData_Translator()
{
    g_enumLanguage = static_cast<enumLanguage>(CIniAccess::GetLanguage());
    if (g_enumLanguage != enumLanguage_ZH_CN) {
        loadTranslator(g_QTranslatorQt, g_qstrCurrentPath + "translations/qt_en.qm");
        loadTranslator(g_QTranslatorApp, g_qstrCurrentPath + "Language-EN-US.qm");
    } else {
        loadTranslator(g_QTranslatorQt, g_qstrCurrentPath + "translations/qt_zh_CN.qm");
        loadTranslator(g_QTranslatorApp, g_qstrCurrentPath + "Language-ZH-CN.qm");
    }
    return true;
}

bool InitData_Skin()
{
    CTraceScope scope("InitData_Skin");
    g_enumSkin = static_cast<enumSkin>(CConfigDictionaryCenter::GetSkin());
    const QString path = QStringLiteral(":/Pictures/%1/Global.qss").arg(KgSkinDirName(g_enumSkin, g_enumLanguage));
    QString sheet;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        sheet = QString::fromUtf8(file.readAll());
        file.close();
    }
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(sheet);
    }
    WriteTraceLog("%s", path.toUtf8().constData());
    return true;
}
