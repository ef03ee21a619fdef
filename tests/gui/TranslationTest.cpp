// Every translatable text of the frame has a real English text in
// "Language-EN-US.qm", and the Chinese file keeps the Chinese texts.
#include "GuiTestEnv.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
