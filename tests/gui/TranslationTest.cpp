// Every translatable text of the frame has a real English text in
// "Language-EN-US.qm", and the Chinese file keeps the Chinese texts. The
// start-up step that installs the translators uses no damaged file.
#include "GuiTestEnv.h"

#include "Globals.h"
#include "IniAccess.h"
#include "StartupSteps.h"
#include "dialogMain.h"
#include "dialogMsgBox.h"
#include "dialogToast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {
struct structSource {
    QString context;
    QString source;
};

// Texts marked for translation in the sources, as lupdate finds them.
std::vector<structSource> ExtractSources(const QString& tsPath)
{
    QProcess lupdate;
    lupdate.start(KG_LUPDATE,
        { "-silent", "-no-obsolete", QString(KG_SOURCE_DIR "/KestrovaneGearhold/core/gui"), "-ts", tsPath });
    EXPECT_TRUE(lupdate.waitForFinished(120000));
    EXPECT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    std::vector<structSource> out;
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            out.push_back({ context, xml.readElementText() });
        }
    }
    return out;
}
} // namespace

TEST(TranslationTest, EveryTextHasAnEnglishTranslation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto sources = ExtractSources(dir.path() + "/gui.ts");
    ASSERT_GT(sources.size(), 20u);

    QTranslator en, zh;
    ASSERT_TRUE(en.load(KG_PROGRAM_DIR "/Language-EN-US.qm"));
    ASSERT_TRUE(zh.load(KG_PROGRAM_DIR "/Language-ZH-CN.qm"));
    for (const auto& s : sources) {
        const QByteArray ctx = s.context.toUtf8(), src = s.source.toUtf8();
        const QString english = en.translate(ctx.constData(), src.constData());
        EXPECT_FALSE(english.isEmpty()) << ctx.constData() << ": " << src.constData();
        EXPECT_FALSE(HasCjk(english)) << ctx.constData() << ": " << src.constData() << " -> " << english.toStdString();
        const QString chinese = zh.translate(ctx.constData(), src.constData());
        EXPECT_TRUE(chinese.isEmpty() || chinese == s.source) << ctx.constData() << ": " << src.constData();
    }
}

namespace {

QByteArray ReadShipped(const QString& name)
{
    QFile file(QStringLiteral(KG_PROGRAM_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Flipped(QByteArray bytes, int offset)
{
    bytes[offset] = static_cast<char>(bytes.at(offset) ^ 0x5a);
    return bytes;
}

QByteArray RandomBytes(int size)
{
    QRandomGenerator random(44);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

class TranslationFilesTest : public GuiTest {
protected:
    void TearDown() override
    {
        QCoreApplication::removeTranslator(&g_QTranslatorApp);
        QCoreApplication::removeTranslator(&g_QTranslatorQt);
        GuiTest::TearDown();
    }
    // The program folder of this test with the build's translation files,
    // one of them replaced by bytes.
    void Install(const QString& replaced = QString(), const QByteArray& bytes = QByteArray())
    {
        ASSERT_TRUE(QDir().mkpath(ProgramDir() + "translations"));
        QStringList names = { "Language-EN-US.qm", "Language-ZH-CN.qm" };
        for (const QString& name : QDir(KG_PROGRAM_DIR "/translations").entryList({ "*.qm" }, QDir::Files)) {
            names << "translations/" + name;
        }
        for (const QString& name : names) {
            QFile::remove(ProgramDir() + name);
            QFile file(ProgramDir() + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name == replaced ? bytes : ReadShipped(name));
        }
    }
};

// The application sheet of a skin folder.
QString SheetOf(const QString& folder)
{
    QFile file(":/Pictures/" + folder + "/Global.qss");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("(missing)");
}

// A text of formNetworkStatus, whose retranslation crashed on damaged files.
QString NetworkTitle()
{
    return QCoreApplication::translate("formNetworkStatus", "网络状态");
}

} // namespace

TEST_F(TranslationFilesTest, ADamagedFileIsNotUsedAndTheUserIsToldAGoodOneLoads)
{
    const QByteArray english = ReadShipped("Language-EN-US.qm");
    ASSERT_GT(english.size(), 1000);
    struct structDamage {
        const char* what;
        QByteArray bytes;
    };
    const structDamage damages[] = {
        { "empty", QByteArray() },
        { "only its header", english.left(16) },
        { "cut in the middle", english.left(english.size() / 2) },
        { "last byte missing", english.chopped(1) },
        { "a byte too many", english + 'x' },
        { "flipped in the header", Flipped(english, 3) },
        { "flipped after the header", Flipped(english, 20) },
        { "flipped in the middle", Flipped(english, english.size() / 2) },
        { "flipped near the end", Flipped(english, english.size() - 3) },
        { "random bytes of the same size", RandomBytes(english.size()) },
        { "random bytes behind the header", english.left(16) + RandomBytes(english.size() - 16) },
    };
    for (const structDamage& damage : damages) {
        SCOPED_TRACE(damage.what);
        Install("Language-EN-US.qm", damage.bytes);
        UseSkin(1, 1);
        const QString notice = InitData_Translator();
        EXPECT_EQ(g_enumLanguage, enumLanguage_EN_US);
        EXPECT_TRUE(notice.contains("The translation file Language-EN-US.qm is damaged")) << notice.toStdString();
        EXPECT_FALSE(HasCjk(notice)) << notice.toStdString();
        // The whole window in the language its texts were written in: the
        // Chinese file (key names too), Qt's Chinese texts and the Chinese
        // pictures; the user's choice stays.
        EXPECT_EQ(NetworkTitle(), QString::fromUtf8("网络状态"));
        EXPECT_EQ(QCoreApplication::translate("KeyText", "Left mouse button"), QString::fromUtf8("鼠标左键"));
        EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "OK"), "OK");
        EXPECT_EQ(KgSkinDirName(1, g_enumLanguage), "skin_black_zh_cn");
        ASSERT_TRUE(InitData_Skin());
        EXPECT_EQ(qApp->styleSheet(), SheetOf("skin_black_zh_cn"));
        EXPECT_EQ(CIniAccess::GetLanguage(), 1);
    }

    // The build's file loads, also after a damaged one, and brings back the
    // English pictures.
    Install();
    UseSkin(1, 1);
    EXPECT_EQ(InitData_Translator(), QString());
    EXPECT_EQ(NetworkTitle(), "Network");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "OK");
    EXPECT_EQ(KgSkinDirName(1, g_enumLanguage), "skin_black_en_us");
    ASSERT_TRUE(InitData_Skin());
    EXPECT_EQ(qApp->styleSheet(), SheetOf("skin_black_en_us"));
}

// A switch to English while its file is damaged: the notice of it comes under
// the switch's toast, outlasts the toast (it goes only when the user answers
// it, with Enter) and speaks one language, its buttons included.
TEST_F(TranslationFilesTest, ASwitchToADamagedLanguageIsToldInOneLanguageUntilClosed)
{
    Install("Language-EN-US.qm", RandomBytes(2000));
    UseSkin(1, 0);
    ASSERT_EQ(InitData_Translator(), QString());
    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto toastUp = [&window] {
        auto* toast = window.findChild<dialogToast*>();
        return toast != nullptr && toast->isVisible();
    };

    QPointer<dialogMsgBox> notice;
    bool outlastedTheToast = false;
    bool answered = false;
    bool done = false;
    QStringList texts;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<dialogMsgBox*>(w);
            if (box == nullptr || !box->isVisible() || !notice.isNull()) {
                continue;
            }
            look.stop();
            notice = box;
            WaitGui([&] { return !toastUp(); }, 10000);
            outlastedTheToast = notice && notice->isVisible();
            done = !outlastedTheToast;
            if (done) {
                return;
            }
            for (QLabel* label : notice->findChildren<QLabel*>()) {
                if (label->isVisible() && !label->text().isEmpty()) {
                    texts << label->text();
                }
            }
            for (QAbstractButton* button : notice->findChildren<QAbstractButton*>()) {
                if (button->isVisible()) {
                    texts << button->text();
                }
            }
            QTest::keyClick(notice->windowHandle(), Qt::Key_Return);
            answered = WaitGui([&] { return notice.isNull() || !notice->isVisible(); }, 3000);
            done = true;
            return;
        }
    });
    look.start();
    dialogToast::ShowDuring(&window, "dialogMain", "正在切换，请稍候...", 4, 300, [] {
        g_enumLanguage = enumLanguage_EN_US;
        dialogMain::ReloadTranslators(g_enumLanguage);
    });
    ASSERT_TRUE(WaitGui([&] { return done; }, 20000)) << "no notice of the damaged file";
    EXPECT_TRUE(outlastedTheToast) << "the notice went with the toast";
    EXPECT_TRUE(answered) << "Enter did not close the notice";
    // (The name's hyphens shown as non-breaking ones.)
    EXPECT_TRUE(texts.join(' ').replace(QChar(0x2011), '-').contains("Language-EN-US.qm is damaged"))
        << texts.join(" | ").toStdString();
    for (const QString& text : qAsConst(texts)) {
        EXPECT_FALSE(HasCjk(text)) << "Chinese in an English notice: " << text.toStdString();
    }
    EXPECT_TRUE(texts.contains("OK")) << texts.join(" | ").toStdString();
}

TEST_F(TranslationFilesTest, QtsCatalogueIsUsedOnlyWithTheFilesItDrawsOn)
{
    // Qt's Chinese catalogue is a list of other files; they load with it.
    Install();
    UseSkin(1, 0);
    EXPECT_EQ(InitData_Translator(), QString());
    const QString ok = QCoreApplication::translate("QPlatformTheme", "OK");
    EXPECT_NE(ok, "OK");

    // A damaged one of them keeps the whole catalogue out, and says so in Chinese.
    const QByteArray base = ReadShipped("translations/qtbase_zh_CN.qm");
    Install("translations/qtbase_zh_CN.qm", Flipped(base, base.size() / 2));
    UseSkin(1, 0);
    const QString notice = InitData_Translator();
    EXPECT_TRUE(notice.contains(QString::fromUtf8("翻译文件 translations/qtbase_zh_CN.qm 已损坏")))
        << notice.toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "OK");
    // The program's own Chinese file still loads.
    EXPECT_FALSE(notice.contains("Language-ZH-CN.qm"));
}
