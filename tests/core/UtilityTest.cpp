// Ini access, static utilities, the command runner (real /bin/sh scripts), the
// autostart entry, log retention and the start-up scale arithmetic.
#include "CoreTestSupport.h"
#include "DamagedDatabase.h"
#include "FolderTree.h"
#include "Globals.h"
#include "IniAccess.h"
#include "StartupSteps.h"
#include "StaticPubFunc.h"
#include "ThreadDeleteLogFile.h"
#include "UmaskScope.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>

namespace {

const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// Sets (or, with a null value, unsets) environment variables for a scope.
class EnvScope {
public:
    EnvScope(std::initializer_list<std::pair<const char*, QByteArray>> values)
    {
        for (const auto& [name, value] : values) {
            m_saved.emplace_back(name, qgetenv(name));
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }
    ~EnvScope()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }

private:
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0; // type and mode
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        g_qstrCurrentPath = dir.path() + "/";
        g_qstrConfigPath = g_qstrCurrentPath;
        g_qstrIniFileFullPathName = g_qstrCurrentPath + "KestrovaneGearhold.ini";
    }
    QTemporaryDir dir;
};

void setMTime(const QString& path, qint64 secondsAgo)
{
    const time_t when = time(nullptr) - secondsAgo;
    struct utimbuf times {
        when, when
    };
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

TEST_F(IniTest, DefaultsRoundTripsAndLanguage)
{
    EXPECT_EQ(CIniAccess::GetCloseWindowMode(), 0);
    EXPECT_TRUE(CIniAccess::GetIsLaunchWithWindows());
    EXPECT_EQ(CIniAccess::GetTemperatureUnit(), 0);
    EXPECT_TRUE(CIniAccess::GetDeviceUUID().empty());
    EXPECT_TRUE(CIniAccess::GetValue("never").isEmpty());

    EXPECT_TRUE(CIniAccess::SetCloseWindowMode(1));
    EXPECT_TRUE(CIniAccess::SetTemperatureUnit(3));
    EXPECT_TRUE(CIniAccess::SetDeviceUUID("abc"));
    EXPECT_TRUE(CIniAccess::SetValue("coolingMode名", "x=1;y"));
    EXPECT_EQ(CIniAccess::GetCloseWindowMode(), 1);
    EXPECT_EQ(CIniAccess::GetTemperatureUnit(), 3);
    EXPECT_EQ(CIniAccess::GetDeviceUUID(), "abc");
    EXPECT_EQ(CIniAccess::GetValue("coolingMode名"), QString("x=1;y"));
    QSettings(g_qstrIniFileFullPathName, QSettings::IniFormat).setValue("Default/IsLaunchWithWindows", 2);
    EXPECT_FALSE(CIniAccess::GetIsLaunchWithWindows());

    // The language file: exact "zh-cn" is Chinese, anything else English; a
    // missing file follows the locale and is not created.
    const QString lang = g_qstrCurrentPath + "LangCfg.ini";
    const int byLocale = QLocale().language() == QLocale::Chinese ? 0 : 1;
    EXPECT_EQ(CIniAccess::GetLanguage(), byLocale);
    EXPECT_FALSE(QFile::exists(lang));
    EXPECT_FALSE(CIniAccess::SetLanguage(5));
    EXPECT_FALSE(QFile::exists(lang));
    for (const auto& [text, expected] : std::vector<std::pair<QString, int>> {
             { "zh-cn", 0 }, { "en-us", 1 }, { "zh-CN", 1 }, { "EN-US", 1 }, { "", 1 } }) {
        QSettings(lang, QSettings::IniFormat).setValue("Default/Lang", text);
        EXPECT_EQ(CIniAccess::GetLanguage(), expected) << text.toStdString();
    }
    EXPECT_TRUE(CIniAccess::SetLanguage(0));
    EXPECT_EQ(CIniAccess::GetLanguage(), 0);
}

TEST_F(IniTest, SettersReportAFileThatCannotBeWritten)
{
    g_qstrIniFileFullPathName = dir.path() + "/no/such/folder/KestrovaneGearhold.ini";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/no"));
    QFile::setPermissions(dir.path() + "/no", QFile::ReadOwner | QFile::ExeOwner);
    if (QFileInfo(dir.path() + "/no").isWritable()) {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(CIniAccess::SetCloseWindowMode(1));
    EXPECT_FALSE(CIniAccess::SetDeviceUUID("x"));
    EXPECT_FALSE(CIniAccess::SetValue("k", "v"));
}

TEST_F(IniTest, DamagedFilesAreKeptAsideAndWhatTheProgramWroteNeverIs)
{
    // Everything the program writes, with awkward values, in both files.
    EXPECT_TRUE(CIniAccess::SetCloseWindowMode(1));
    EXPECT_TRUE(CIniAccess::SetIsLaunchWithWindows(false));
    EXPECT_TRUE(CIniAccess::SetTemperatureUnit(1));
    EXPECT_TRUE(CIniAccess::SetDeviceUUID("0f8fad5b-d9cb-469f-a165-70867728950e"));
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>> { { "UpdateHost", "https://h/" },
             { "ExtraCaBundle", "/opt/k g/ca.pem" }, { "Qlc31FirmwareVersion", "3.0.2.0" },
             { "名字", "散热器 \"引号\" \\ ; # = [Default] 50% $HOME" }, { "lines", "one\ntwo\r\n\tthree" },
             { "empty", "" }, { "nul", std::string("a\0b", 3) } }) {
        EXPECT_TRUE(CIniAccess::SetValue(key, value)) << key;
    }
    EXPECT_TRUE(CIniAccess::SetLanguage(1));
    const QString lang = CIniAccess::LanguageFilePath();
    for (const QString& file : { g_qstrIniFileFullPathName, lang }) {
        EXPECT_FALSE(CIniAccess::IsDamagedFile(file)) << file.toStdString();
    }
    g_enumLanguage = enumLanguage_EN_US;
    EXPECT_EQ(CIniAccess::KeepDamagedFilesAside(), QString());
    EXPECT_EQ(CIniAccess::GetValue("名字"), QString::fromUtf8("散热器 \"引号\" \\ ; # = [Default] 50% $HOME"));

    // A missing or empty file, or one of comments and blank lines, is none either.
    const QString other = g_qstrCurrentPath + "other.ini";
    for (const QByteArray& bytes : { QByteArray(), QByteArray("\n \r\n; a comment\n# another\n"),
             QByteArray("\xef\xbb\xbf[Default]\r\nLang=en-us\r\n") }) {
        QFile::remove(other);
        EXPECT_FALSE(CIniAccess::IsDamagedFile(other));
        ASSERT_TRUE(WriteFile(other, bytes));
        EXPECT_FALSE(CIniAccess::IsDamagedFile(other)) << bytes.constData();
    }

    QByteArray random(3000, Qt::Uninitialized);
    QRandomGenerator generator(3000);
    for (char& byte : random) {
        byte = static_cast<char>(generator.bounded(256));
    }
    struct structDamage {
        const char* what;
        QByteArray bytes;
    };
    const structDamage damages[] = {
        { "3,000 random bytes", random },
        { "a NUL", QByteArray("[Default]\nLang=en-us\n\0\n", 22) },
        { "not UTF-8",
            QByteArray("[Default]\nCloseWindowMode=\xff\xfe"
                       "1\n") },
        { "a cut UTF-8 sequence", QByteArray("[Default]\nx=\xe6\x95") },
        { "no [Default] section", QByteArray("CloseWindowMode=1\nTemperatureUnit=1\n") },
        { "only another section", QByteArray("[Other]\nCloseWindowMode=1\n") },
        { "only a section like it", QByteArray("[Default2]\nCloseWindowMode=1\n[default]\nLang=en-us\n") },
        { "over 1 MiB of good entries", QByteArray("[Default]\n") + QByteArray("k=v\n").repeated(262144) },
        { "text of something else", QByteArray("<html><body>not settings</body></html>\n") },
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        ASSERT_TRUE(WriteFile(other, damage.bytes));
        EXPECT_TRUE(CIniAccess::IsDamagedFile(other));
    }

    // At start: kept aside as they were, told once per file in the chosen
    // language, and the program goes on from its defaults.
    for (const QString& file : { g_qstrIniFileFullPathName, lang }) {
        ASSERT_TRUE(WriteFile(file, random));
    }
    const QString told = CIniAccess::KeepDamagedFilesAside();
    for (const QString& name : { QStringLiteral("KestrovaneGearhold.ini"), QStringLiteral("LangCfg.ini") }) {
        const QStringList aside = QDir(dir.path()).entryList({ name + ".damaged-*" }, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << name.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("The settings file %1 is damaged and could not be read. It has been "
                                                 "kept as %2")
                                      .arg(name, aside[0])))
            << told.toStdString();
        // The notice says where the copy lies, not only its name.
        EXPECT_TRUE(told.contains(QStringLiteral("%1 in the folder %2").arg(aside[0], QDir(dir.path()).absolutePath())))
            << told.toStdString();
        QFile kept(dir.path() + "/" + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), random);
    }
    EXPECT_FALSE(QFile::exists(g_qstrIniFileFullPathName));
    EXPECT_TRUE(CIniAccess::GetIsLaunchWithWindows());
    EXPECT_TRUE(CIniAccess::GetDeviceUUID().empty());
    EXPECT_EQ(CIniAccess::KeepDamagedFilesAside(), QString());

    // In Chinese when that is the language.
    ASSERT_TRUE(WriteFile(g_qstrIniFileFullPathName, random));
    g_enumLanguage = enumLanguage_ZH_CN;
    EXPECT_TRUE(
        CIniAccess::KeepDamagedFilesAside().startsWith(QString::fromUtf8("设置文件 KestrovaneGearhold.ini 已损坏")));
}

TEST_F(IniTest, WhatIsNoPlainFileIsDamageAndNeverRead)
{
    // A folder, a pipe and a link to a device at the main ini's name: damage,
    // not waited on, and the getters give the defaults without reading.
    const QString ini = g_qstrIniFileFullPathName;
    const QByteArray name = QFile::encodeName(ini);
    const std::function<bool()> plants[] = {
        [&] { return QDir().mkpath(ini); },
        [&] { return ::mkfifo(name.constData(), 0600) == 0; },
        [&] { return ::symlink("/dev/zero", name.constData()) == 0; },
    };
    for (const auto& plant : plants) {
        QDir(ini).removeRecursively();
        QFile::remove(ini);
        ASSERT_TRUE(plant());
        EXPECT_TRUE(CIniAccess::IsDamagedFile(ini));
        EXPECT_FALSE(CIniAccess::IsSafeToRead(ini));
        EXPECT_TRUE(CIniAccess::GetIsLaunchWithWindows());
        EXPECT_FALSE(CIniAccess::SetTemperatureUnit(1));
    }
    // At start a folder is set aside whole and told as a folder, in the
    // user's language; the next start has nothing to tell.
    QFile::remove(ini);
    ASSERT_TRUE(QDir().mkpath(ini + "/inside"));
    g_enumLanguage = enumLanguage_ZH_CN;
    const QString told = CIniAccess::KeepDamagedFilesAside();
    EXPECT_TRUE(
        told.startsWith(QString::fromUtf8("设置文件 KestrovaneGearhold.ini 的位置上是一个文件夹，而不是文件。")))
        << told.toStdString();
    const QStringList aside = QDir(dir.path()).entryList({ "KestrovaneGearhold.ini.damaged-*" }, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo(dir.path() + "/" + aside[0] + "/inside").isDir());
    EXPECT_EQ(CIniAccess::KeepDamagedFilesAside(), QString());

    // A link to a plain file of the user's is followed.
    ASSERT_TRUE(WriteFile(dir.path() + "/mine.ini", "[Default]\nTemperatureUnit=1\n"));
    ASSERT_TRUE(QFile::link(dir.path() + "/mine.ini", ini));
    EXPECT_FALSE(CIniAccess::IsDamagedFile(ini));
    EXPECT_EQ(CIniAccess::GetTemperatureUnit(), 1);
}

// The read cap holds to the byte: a file of exactly kMaxFileBytes is read,
// one byte more is damage and never read; settings are written 0600 through
// a new file whatever the umask, never through a link to another file.
TEST_F(IniTest, CapToTheByteAndWritesThroughANewPrivateFile)
{
    const QString ini = g_qstrIniFileFullPathName;
    const QByteArray head = "[Default]\nTemperatureUnit=1\n;";
    for (const int size : { CIniAccess::kMaxFileBytes, CIniAccess::kMaxFileBytes + 1 }) {
        SCOPED_TRACE(size);
        const bool fits = size <= CIniAccess::kMaxFileBytes;
        ASSERT_TRUE(WriteFile(ini, head + QByteArray(size - head.size() - 1, 'x') + "\n"));
        ASSERT_EQ(QFileInfo(ini).size(), size);
        EXPECT_EQ(CIniAccess::IsSafeToRead(ini), fits);
        EXPECT_EQ(CIniAccess::IsDamagedFile(ini), !fits);
        EXPECT_EQ(CIniAccess::GetTemperatureUnit(), fits ? 1 : 0);
    }

    // Under umask 000, a fresh file and one that was wider both end 0600;
    // the folder holds nothing else afterwards.
    ASSERT_TRUE(QFile::remove(ini));
    {
        UmaskScope mask(0);
        EXPECT_TRUE(CIniAccess::SetTemperatureUnit(2));
        EXPECT_EQ(modeOf(ini), 0100600u);
        ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0666), 0);
        EXPECT_TRUE(CIniAccess::SetTemperatureUnit(3));
        EXPECT_EQ(modeOf(ini), 0100600u);
        EXPECT_TRUE(CIniAccess::WriteValue(dir.path() + "/MsgBox.ini", "NoPrompt/k", 1));
        EXPECT_EQ(modeOf(dir.path() + "/MsgBox.ini"), 0100600u);
    }
    EXPECT_EQ(CIniAccess::GetTemperatureUnit(), 3);
    EXPECT_EQ(QSettings(dir.path() + "/MsgBox.ini", QSettings::IniFormat).value("NoPrompt/k").toInt(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ "KestrovaneGearhold.ini", "MsgBox.ini" }));

    // Back-to-back writes of the same size are all read back.
    for (int unit = 4; unit <= 9; ++unit) {
        ASSERT_TRUE(CIniAccess::SetTemperatureUnit(unit));
        EXPECT_EQ(CIniAccess::GetTemperatureUnit(), unit);
    }

    // A link at the settings file to another file: that file stays as it was;
    // the settings file becomes a plain one of its own.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString victim = other.path() + "/victim.ini";
    ASSERT_TRUE(WriteFile(victim, "[Default]\nTemperatureUnit=1\n"));
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QFile::link(victim, ini));
    EXPECT_TRUE(CIniAccess::SetCloseWindowMode(1));
    EXPECT_EQ(contentOf(victim), "[Default]\nTemperatureUnit=1\n");
    EXPECT_FALSE(QFileInfo(ini).isSymLink());
    EXPECT_EQ(CIniAccess::GetTemperatureUnit(), 1);
    EXPECT_EQ(CIniAccess::GetCloseWindowMode(), 1);
}

// The new file of a settings write takes a predictable name
// (".<name>.<pid>-<n>.new"). Links planted at the next such names, to a file
// of the user's and to a name where nothing is, are passed over: nothing is
// written through them, nothing is made where they lead, and they stay; the
// settings file is a plain file with the value.
TEST_F(IniTest, LinksAtTheNextNewFileNamesAreNeitherFollowedNorClobbered)
{
    const QString ini = g_qstrIniFileFullPathName;
    ASSERT_TRUE(CIniAccess::SetTemperatureUnit(1));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString victim = other.path() + "/victim.txt";
    ASSERT_TRUE(WriteFile(victim, "the user's own text\n"));
    // The name the next new file would take.
    const kgtree::FdGuard folder(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folder.get(), 0);
    std::string probe;
    const int fd = CStaticPubFunc::CreateTemporaryFileIn(folder.get(), "KestrovaneGearhold.ini", 0600, probe);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::unlinkat(folder.get(), probe.c_str(), 0), 0);
    const QString stem = dir.path() + "/" + QFile::decodeName(probe.substr(0, probe.rfind('-') + 1).c_str());
    const int last = std::stoi(probe.substr(probe.rfind('-') + 1));
    QStringList links;
    for (int n = last + 1; n <= last + 4; ++n) {
        const QString target = n % 2 != 0 ? victim : other.path() + QStringLiteral("/made-%1").arg(n);
        links << stem + QString::number(n) + ".new";
        ASSERT_TRUE(QFile::link(target, links.last()));
    }

    EXPECT_TRUE(CIniAccess::SetTemperatureUnit(2));
    EXPECT_TRUE(CIniAccess::SetTemperatureUnit(3));
    EXPECT_EQ(contentOf(victim), "the user's own text\n");
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "victim.txt" });
    for (const QString& link : links) {
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    }
    EXPECT_EQ(modeOf(ini), 0100600u);
    EXPECT_EQ(CIniAccess::GetTemperatureUnit(), 3);
}

TEST_F(IniTest, DamagedCopiesKeptAsideNeverReplaceEachOtherAndOnlyTheThreeNewestStay)
{
    // Five damages in one second: five names, each copy as it was.
    const QString ini = g_qstrIniFileFullPathName;
    const QDateTime second = QDateTime::currentDateTime();
    QStringList kept;
    for (int n = 1; n <= 5; ++n) {
        ASSERT_TRUE(WriteFile(ini, QByteArray("copy ") + QByteArray::number(n)));
        const QString aside = MoveDamagedFileAside(ini, second);
        ASSERT_FALSE(aside.isEmpty()) << n << " " << strerror(errno);
        EXPECT_FALSE(kept.contains(aside));
        kept << aside;
        EXPECT_FALSE(QFile::exists(ini));
    }
    const QStringList left = QDir(dir.path()).entryList({ "KestrovaneGearhold.ini.damaged-*" }, QDir::Files);
    ASSERT_EQ(left.size(), kKeptDamagedCopies);
    for (int n = 3; n <= 5; ++n) {
        QFile copy(kept[n - 1]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << kept[n - 1].toStdString();
        EXPECT_EQ(copy.readAll(), QByteArray("copy ") + QByteArray::number(n));
    }

    // The move itself never replaces a name that exists (one taken by another
    // start in the same moment): both stay as they were.
    const QString taken = ini + ".damaged-taken";
    ASSERT_TRUE(WriteFile(taken, "earlier copy"));
    ASSERT_TRUE(WriteFile(ini, "later copy"));
    errno = 0;
    EXPECT_FALSE(RenameWithoutReplacing(ini, taken));
    EXPECT_EQ(errno, EEXIST);
    for (const auto& [file, bytes] :
        { std::make_pair(taken, QByteArray("earlier copy")), std::make_pair(ini, QByteArray("later copy")) }) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
    }
    ASSERT_TRUE(QFile::remove(taken));
    ASSERT_TRUE(QFile::remove(ini));

    // A later second is newer than any number of the earlier one; copies of
    // other files and folders set aside are none of its business.
    ASSERT_TRUE(WriteFile(dir.path() + "/LangCfg.ini.damaged-20000101-000000", "other file"));
    ASSERT_TRUE(QDir().mkpath(ini + ".damaged-20000101-000000"));
    ASSERT_TRUE(WriteFile(ini, "copy 6"));
    const QString later = MoveDamagedFileAside(ini, second.addSecs(1));
    EXPECT_TRUE(later.endsWith(second.addSecs(1).toString("yyyyMMdd-hhmmss"))) << later.toStdString();
    EXPECT_FALSE(QFile::exists(kept[2]));
    EXPECT_TRUE(QFile::exists(kept[3]));
    EXPECT_TRUE(QFile::exists(kept[4]));
    EXPECT_TRUE(QFile::exists(dir.path() + "/LangCfg.ini.damaged-20000101-000000"));
    EXPECT_TRUE(QFileInfo(ini + ".damaged-20000101-000000").isDir());
}

TEST(StaticPubFuncTest, TextHelpers)
{
    QString error;
    EXPECT_EQ(CStaticPubFunc::GetStringBetweenTwoStringFromString("a<b>c", "<", error, ">"), "b");
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(CStaticPubFunc::GetStringBetweenTwoStringFromString("a<bc", "<", error, ">"), "bc");
    EXPECT_EQ(error, "strEnd not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString");
    EXPECT_EQ(CStaticPubFunc::GetStringBetweenTwoStringFromString("abc", "<", error, ">"), "");
    EXPECT_EQ(error, "strStart not be found\r\nCStaticPubFunc::GetStringBetweenTwoStringFromString");

    EXPECT_EQ(CStaticPubFunc::GetCountedListText({ "b", "a", "b" }), "a\r\nb x 2");
    EXPECT_EQ(CStaticPubFunc::GetCountedListText({}), "");

    struct Size {
        quint64 bytes;
        const char* text;
    };
    for (const Size& s : { Size { 0, "0.00 B" }, Size { 1023, "1023.00 B" }, Size { 1536, "1.50 KB" },
             Size { 1ull << 60, "1024.00 PB" } }) {
        EXPECT_EQ(CStaticPubFunc::FormatByteSize(s.bytes), s.text);
    }
    std::string text = "aaa";
    EXPECT_EQ(CStaticPubFunc::ReplaceAll(text, "a", "aa"), "aaaaaa");
    text = "abc";
    EXPECT_EQ(CStaticPubFunc::ReplaceAll(text, "", "x"), "abc");
    EXPECT_EQ(CStaticPubFunc::GetFileNameFromPath("/a/b\\c.txt"), "b\\c.txt");
    EXPECT_EQ(CStaticPubFunc::GetFileNameFromPath("plain"), "plain");
    EXPECT_TRUE(CStaticPubFunc::GetAppDirPath().endsWith('/'));
}

TEST(StaticPubFuncTest, FilesFoldersAndHashes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    EXPECT_TRUE(CStaticPubFunc::MakeDirPath(base + "/a/b/c"));
    EXPECT_TRUE(CStaticPubFunc::MakeDirPath(base + "/a/b/c"));
    EXPECT_TRUE(QFileInfo(base + "/a/b/c").isDir());
    EXPECT_FALSE(CStaticPubFunc::MakeDirPath("  "));
    EXPECT_FALSE(CStaticPubFunc::MakeFileDirPath("bare.db"));
    EXPECT_TRUE(CStaticPubFunc::MakeFileDirPath(base + "/x/y/file.db"));
    EXPECT_TRUE(QFileInfo(base + "/x/y").isDir());
    EXPECT_FALSE(QFileInfo::exists(base + "/x/y/file.db"));
    ASSERT_TRUE(WriteFile(base + "/blocker", "f"));
    EXPECT_FALSE(CStaticPubFunc::MakeDirPath(base + "/blocker/sub")); // a file is in the way

    ASSERT_TRUE(WriteFile(base + "/a/b/c/f.txt", "abc"));
    QString error;
    EXPECT_EQ(CStaticPubFunc::GetFileMD5(base + "/a/b/c/f.txt", error), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(CStaticPubFunc::GetFileMD5(base + "/none", error).isEmpty());
    EXPECT_TRUE(error.startsWith("open file failed "));

    QString name;
    qint64 size = 0;
    ASSERT_TRUE(WriteFile(base + "/t.txt", "héllo\nwörld"));
    EXPECT_EQ(CStaticPubFunc::ReadFileToString(base + "/t.txt", name, size, error), QString("héllo\nwörld"));
    EXPECT_EQ(size, 13);
    error.clear();
    EXPECT_TRUE(CStaticPubFunc::ReadFileToString(base + "/none", name, size, error).isEmpty());
    EXPECT_EQ(error, "QFileThis.open failed\r\nCStaticPubFunc::ReadFileToString");

    EXPECT_FALSE(CStaticPubFunc::DeleteFileOrDir(""));
    EXPECT_FALSE(CStaticPubFunc::DeleteFileOrDir(base + "/none"));
    EXPECT_TRUE(CStaticPubFunc::DeleteFileOrDir(base + "/t.txt"));
    EXPECT_TRUE(CStaticPubFunc::DeleteFileOrDir(base + "/a"));
    EXPECT_FALSE(QFileInfo::exists(base + "/a"));
    // A folder whose content cannot be removed is reported as not deleted.
    ASSERT_TRUE(QDir().mkpath(base + "/locked/inner"));
    ASSERT_TRUE(WriteFile(base + "/locked/inner/f", "x"));
    QFile::setPermissions(base + "/locked/inner", QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(base + "/locked/inner").isWritable()) {
        EXPECT_FALSE(CStaticPubFunc::DeleteFileOrDir(base + "/locked"));
    }
    QFile::setPermissions(base + "/locked/inner", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The data folder: $PROGRAMDATA only when it is a folder of the user's own,
// else the user's data folder; the product folder in it is made 0700 whatever
// the umask and held, and a link there (or another user's folder) is never
// gone through: no database is made behind it, and the user is told once.
TEST(StaticPubFuncTest, ProgramDataPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + "/home";
    const QString data = home + "/.local/share";
    const QString own = dir.path() + "/own-data";
    ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(own));
    EnvScope env { { "HOME", QFile::encodeName(home) }, { "XDG_DATA_HOME", QByteArray() } };
    const bool root = geteuid() == 0;
    const QString foreign = dir.path() + "/foreign";
    ASSERT_TRUE(QDir().mkpath(foreign));
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }

    struct Case {
        const char* what;
        QByteArray programData; // null: unset
        QString expected;
    };
    const Case cases[] = {
        { "unset", QByteArray(), data },
        { "a folder of the user's own", QFile::encodeName(own + "/"), own },
        { "a relative or Windows path", QByteArray("C:\\Data\\"), data },
        { "a missing folder", QFile::encodeName(dir.path() + "/none"), data },
        { "another user's folder", QFile::encodeName(foreign), root ? data : foreign },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvScope programData { { "PROGRAMDATA", c.programData } };
        EXPECT_EQ(CStaticPubFunc::GetProgramDataPath(), c.expected);
    }

    // The product folder, whatever the umask: 0700, the databases named
    // through the held folder, nothing to tell.
    {
        UmaskScope mask(0);
        InitGlobalDatabasePaths(data);
    }
    EXPECT_EQ(modeOf(data), 040700u);
    EXPECT_EQ(modeOf(data + "/KestrovaneGearhold"), 040700u);
    const QString macro = QString::fromStdString(g_strTYK44MacroDBFullPathName);
    EXPECT_TRUE(macro.startsWith("/proc/self/fd/")) << macro.toStdString();
    EXPECT_EQ(QFileInfo(QFileInfo(macro).absolutePath()).canonicalFilePath(), data + "/KestrovaneGearhold");
    EXPECT_TRUE(QString::fromStdString(g_strQlc31CoolerDBFullPathName).endsWith("/Qlc31Cooler.db"));
    EXPECT_EQ(DataFolderNotice(), QString());

    // A link at the product folder, to a folder of the user's: refused, the
    // databases have no path, and the user is told once.
    const QString victim = dir.path() + "/victim";
    ASSERT_TRUE(QDir().mkpath(victim));
    ASSERT_TRUE(QDir(data + "/KestrovaneGearhold").removeRecursively());
    ASSERT_TRUE(QFile::link(victim, data + "/KestrovaneGearhold"));
    g_enumLanguage = enumLanguage_EN_US;
    InitGlobalDatabasePaths(data);
    EXPECT_TRUE(g_strTYK44MacroDBFullPathName.empty());
    EXPECT_TRUE(g_strQlc31CoolerDBFullPathName.empty());
    const QString told = DataFolderNotice();
    EXPECT_TRUE(told.startsWith("The data folder " + data + "/KestrovaneGearhold (")) << told.toStdString();
    EXPECT_EQ(DataFolderNotice(), QString());
    EXPECT_TRUE(QDir(victim).isEmpty());
    EXPECT_TRUE(QFileInfo(data + "/KestrovaneGearhold").isSymLink());
}

TEST(CommandRunnerTest, ScriptsOutputsAndTimeOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.path() + "/say me.sh";
    ASSERT_TRUE(WriteFile(script,
        "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\necho oops >&2\n"
        "[ \"$1\" = sleep ] && { echo partial; sleep 20; }\nexit 3\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QString out, err, error;
    // Arguments travel as a list: blanks, quotes and shell characters stay as they are.
    ASSERT_TRUE(
        CCmdLineExecuterQT::ExecuteAndGetStdOutput(script, { "a b", "$(touch pwned)", "'q'" }, out, err, error, 10000));
    EXPECT_EQ(out, "[a b]\n[$(touch pwned)]\n['q']\n");
    EXPECT_EQ(err, "oops\n");
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/pwned"));

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(CCmdLineExecuterQT::ExecuteAndGetStdOutput(script, { "sleep" }, out, err, error, 1000));
    EXPECT_EQ(error, "QProcessThis.waitForFinished failed, return false");
    EXPECT_TRUE(out.contains("partial"));

    error.clear();
    EXPECT_FALSE(CCmdLineExecuterQT::ExecuteAndGetStdOutput(dir.path() + "/missing", {}, out, err, error, 1000));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(out.isEmpty());
}

TEST(AutoRunTest, DesktopEntryWrittenQuotedAndRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    QString error;
    const QString entry = dir.path() + "/autostart/Qlc31Service.desktop";
    EXPECT_EQ(CStaticPubFunc::AutoRunEntryPath("Qlc31Service"), entry);
    // Removing an entry that does not exist changes nothing.
    EXPECT_TRUE(CStaticPubFunc::SetAutoRun(false, "Qlc31Service", "/opt/k g/Qlc31Service", error));
    EXPECT_FALSE(QFileInfo::exists(entry));
    ASSERT_TRUE(CStaticPubFunc::SetAutoRun(true, "Qlc31Service", "/opt/k g/Qlc31Service", error, "50% $HOME"));
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/k g/Qlc31Service\" \"50%% \\\\$HOME\"\n")) << text.toStdString();
    // An entry that already reads so is kept (the same file); one that reads
    // otherwise, or has another mode, is written anew.
    const auto inode = [&entry] {
        struct stat st { };
        return ::stat(QFile::encodeName(entry).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t first = inode();
    ASSERT_TRUE(CStaticPubFunc::SetAutoRun(true, "Qlc31Service", "/opt/k g/Qlc31Service", error, "50% $HOME"));
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(QString::fromUtf8(contentOf(entry)), text);
    ASSERT_TRUE(CStaticPubFunc::SetAutoRun(true, "Qlc31Service", "/opt/k g/Qlc31Service", error));
    EXPECT_NE(inode(), first);
    EXPECT_FALSE(contentOf(entry).contains("HOME"));
    ASSERT_EQ(chmod(QFile::encodeName(entry).constData(), 0600), 0);
    const ino_t narrowed = inode();
    ASSERT_TRUE(CStaticPubFunc::SetAutoRun(true, "Qlc31Service", "/opt/k g/Qlc31Service", error));
    EXPECT_NE(inode(), narrowed);
    EXPECT_EQ(modeOf(entry), 0100644u);
    EXPECT_TRUE(CStaticPubFunc::SetAutoRun(false, "Qlc31Service", QString(), error));
    EXPECT_FALSE(QFileInfo::exists(entry));
    // A name is a file name, never a path.
    EXPECT_FALSE(CStaticPubFunc::SetAutoRun(true, "../evil", "/bin/true", error));
    EXPECT_FALSE(CStaticPubFunc::SetAutoRun(true, "x", "/bin/true\nExec=/bin/evil", error));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/evil.desktop"));
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

// Planted in the autostart folder: whatever a link names stays as it was; the
// entry becomes a plain 0644 file and its folder 0700 whatever the umask.
TEST(AutoRunTest, LinksAtTheEntryOrFolderAreNeverFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.path() + "/config";
    const QString folder = config + "/autostart";
    const QString entry = folder + "/Qlc31Service.desktop";
    const QString victim = dir.path() + "/victim.txt";
    const QString victimFolder = dir.path() + "/victim-folder";
    ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(victimFolder));
    EnvScope env { { "XDG_CONFIG_HOME", QFile::encodeName(config) } };
    QString error;

    // A fresh folder under umask 000.
    {
        UmaskScope mask(0);
        ASSERT_TRUE(CStaticPubFunc::SetAutoRun(true, "Qlc31Service", "/opt/k/Qlc31Service", error))
            << error.toStdString();
    }
    EXPECT_EQ(modeOf(folder), 040700u);
    EXPECT_EQ(modeOf(entry), 0100644u);

    // A link at the entry, to a file of the user's elsewhere: written over
    // (the link replaced by the entry), removed (the link itself).
    for (const bool autoRun : { true, false }) {
        SCOPED_TRACE(autoRun ? "written" : "removed");
        ASSERT_TRUE(WriteFile(victim, "the user's own text\n"));
        QFile::remove(entry);
        ASSERT_TRUE(QFile::link(victim, entry));
        {
            UmaskScope mask(0);
            EXPECT_TRUE(CStaticPubFunc::SetAutoRun(autoRun, "Qlc31Service", "/opt/k/Qlc31Service", error))
                << error.toStdString();
        }
        EXPECT_EQ(contentOf(victim), "the user's own text\n");
        EXPECT_EQ(modeOf(victim) & 0777, 0644u & ~0022u);
        if (autoRun) {
            EXPECT_EQ(modeOf(entry), 0100644u);
            EXPECT_TRUE(contentOf(entry).startsWith("[Desktop Entry]\n"));
        } else {
            EXPECT_FALSE(QFileInfo(entry).exists() || QFileInfo(entry).isSymLink());
        }
    }
    // Nothing else is left in the folder (no new file behind).
    EXPECT_EQ(
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());

    // The autostart folder itself a link: nothing is written or removed there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(WriteFile(victimFolder + "/Qlc31Service.desktop", "kept"));
    ASSERT_TRUE(QFile::link(victimFolder, folder));
    EXPECT_FALSE(CStaticPubFunc::SetAutoRun(true, "Qlc31Service", "/opt/k/Qlc31Service", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CStaticPubFunc::SetAutoRun(false, "Qlc31Service", "/opt/k/Qlc31Service", error));
    EXPECT_EQ(contentOf(victimFolder + "/Qlc31Service.desktop"), "kept");
    EXPECT_EQ(QDir(victimFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "Qlc31Service.desktop" });
}

// The clear-out empties "<cache>/<organization>/<application>" of what this
// user owns, and nothing else: not through a link at either level, not in a
// cache folder named by XDG_CACHE_HOME that is another user's.
TEST(CacheTest, OnlyTheApplicationsOwnCacheIsEmptied)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant files of another user (uid 65534)";
    }
    constexpr uid_t kOther = 65534;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QString savedOrganization = QCoreApplication::organizationName();
    QCoreApplication::setOrganizationName("Kestrovane");
    const QString app = QCoreApplication::applicationName();
    const auto chownTo
        = [](const QString& path, uid_t uid) { return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0; };
    const auto entries = [](const QString& path) {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const auto ReadFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };

    enum Plant { None, LinkAtOrganization, LinkAtApplication, ForeignCacheVariable };
    for (const Plant plant : { None, LinkAtOrganization, LinkAtApplication, ForeignCacheVariable }) {
        SCOPED_TRACE(static_cast<int>(plant));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString home = dir.path() + "/home";
        const QString cache = home + "/.cache";
        const QString own = cache + "/Kestrovane/" + app;
        // The user's settings, which a planted link points the clear-out at.
        const QString config = home + "/.config";
        ASSERT_TRUE(QDir().mkpath(config + "/KestrovaneGearhold") && QDir().mkpath(config + "/" + app));
        ASSERT_TRUE(WriteFile(config + "/KestrovaneGearhold/KestrovaneGearhold.ini", "[Default]\n"));
        ASSERT_TRUE(WriteFile(config + "/" + app + "/other.conf", "x"));
        ASSERT_TRUE(WriteFile(config + "/other-program.conf", "x"));
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_CACHE_HOME");
        ASSERT_TRUE(QDir().mkpath(own + "/sub/deeper"));
        ASSERT_TRUE(WriteFile(own + "/sub/deeper/a", "x"));
        ASSERT_TRUE(WriteFile(own + "/.hidden", "x"));
        ASSERT_TRUE(WriteFile(cache + "/other-app", "x"));
        ASSERT_TRUE(QFile::link(cache + "/other-app", own + "/link"));
        // Another user's file and folder inside stay, and what is in that folder.
        ASSERT_TRUE(WriteFile(own + "/theirs", "x"));
        ASSERT_TRUE(QDir().mkpath(own + "/their-folder") && WriteFile(own + "/their-folder/mine", "x"));
        ASSERT_TRUE(chownTo(own + "/theirs", kOther) && chownTo(own + "/their-folder", kOther));
        QStringList expected;
        if (plant == LinkAtOrganization) {
            ASSERT_TRUE(QDir(cache + "/Kestrovane").removeRecursively());
            ASSERT_TRUE(QFile::link(config, cache + "/Kestrovane"));
        } else if (plant == LinkAtApplication) {
            ASSERT_TRUE(QDir(own).removeRecursively());
            ASSERT_TRUE(QFile::link(config + "/" + app, own));
        } else if (plant == ForeignCacheVariable) {
            // Another user's cache folder, where "Kestrovane" leads to the settings.
            const QString foreign = dir.path() + "/shared-cache";
            ASSERT_TRUE(QDir().mkpath(foreign));
            ASSERT_TRUE(QFile::link(config, foreign + "/Kestrovane"));
            ASSERT_TRUE(chownTo(foreign + "/Kestrovane", kOther) && chownTo(foreign, kOther));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(foreign));
        }
        if (plant == None || plant == ForeignCacheVariable) {
            expected = QStringList { "their-folder", "theirs" };
        }

        CStaticPubFunc::ClearCacheDirectory();
        EXPECT_EQ(ReadFile(config + "/KestrovaneGearhold/KestrovaneGearhold.ini"), "[Default]\n");
        EXPECT_EQ(ReadFile(config + "/" + app + "/other.conf"), "x");
        EXPECT_EQ(ReadFile(config + "/other-program.conf"), "x");
        EXPECT_EQ(ReadFile(cache + "/other-app"), "x");
        if (!expected.isEmpty()) {
            EXPECT_EQ(entries(own), expected);
            EXPECT_EQ(entries(own + "/their-folder"), QStringList { "mine" });
        }
    }

    QCoreApplication::setOrganizationName(savedOrganization);
    for (const auto& [name, value] :
        { std::make_pair("HOME", savedHome), std::make_pair("XDG_CACHE_HOME", savedCache) }) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
}

TEST(RetentionTest, PassDeletesOldPlainFilesAndThreadStopsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.path() + "/Log";
    ASSERT_TRUE(QDir().mkpath(log + "/sub"));
    ASSERT_TRUE(WriteFile(log + "/old.data", "x"));
    ASSERT_TRUE(WriteFile(log + "/recent.data", "x"));
    ASSERT_TRUE(WriteFile(log + "/sub/old.data", "x"));
    ASSERT_TRUE(WriteFile(dir.path() + "/outside", "x"));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", log + "/link"));
    setMTime(log + "/old.data", 3 * 86400 + 60);
    setMTime(log + "/recent.data", 2 * 86400);
    setMTime(log + "/sub/old.data", 10 * 86400);
    setMTime(dir.path() + "/outside", 10 * 86400);

    ThreadDeleteLogFile thread(nullptr);
    thread.SetFolders({ log, dir.path() + "/missing" });
    QSignalSpy spy(&thread, &ThreadDeleteLogFile::signal_NoticeCompleteSingle);
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return spy.count() >= 1; }));
    EXPECT_FALSE(QFileInfo::exists(log + "/old.data"));
    EXPECT_TRUE(QFileInfo::exists(log + "/recent.data"));
    EXPECT_TRUE(QFileInfo::exists(log + "/sub/old.data"));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/outside"));
    // Asleep for a day, yet it ends when asked.
    thread.StopAndWait();
    EXPECT_TRUE(thread.isFinished());
}

TEST(RetentionTest, CleanUpNeverFollowsLinksNorCleansOthersFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Someone's documents, and links planted where the log folders are expected.
    const QString docs = dir.path() + "/docs";
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_TRUE(WriteFile(docs + "/thesis.odt", "x"));
    setMTime(docs + "/thesis.odt", 10 * 86400);
    const QString logLink = dir.path() + "/Log.KestrovaneGearhold.0";
    const QString appDir = dir.path() + "/prog/";
    ASSERT_TRUE(QDir().mkpath(appDir));
    ASSERT_TRUE(QFile::link(docs, logLink));
    ASSERT_TRUE(QFile::link(docs, appDir + "Logs"));
    // A folder of ours that others may write into is narrowed, then cleaned.
    const QString wide = appDir + "Log";
    ASSERT_TRUE(QDir().mkpath(wide));
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0777), 0);
    ASSERT_TRUE(WriteFile(wide + "/old.data", "x"));
    setMTime(wide + "/old.data", 10 * 86400);

    ThreadDeleteLogFile thread(nullptr);
    for (const QStringList& folders :
        { QStringList { logLink }, QStringList { logLink + "/" }, QStringList { appDir + "Logs", wide } }) {
        thread.SetFolders(folders);
        QString error;
        EXPECT_FALSE(thread.CleanOnce(QDateTime::currentDateTime().addDays(-3), error))
            << folders.join(' ').toStdString();
        EXPECT_TRUE(error.contains("refused")) << error.toStdString();
        EXPECT_TRUE(QFileInfo::exists(docs + "/thesis.odt")) << folders.join(' ').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(wide + "/old.data"));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(wide).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Another user's folder is left alone (only root can make one here).
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    ASSERT_EQ(::chown(QFile::encodeName(docs).constData(), 65534, 65534), 0);
    thread.SetFolders({ docs });
    QString error;
    EXPECT_FALSE(thread.CleanOnce(QDateTime::currentDateTime().addDays(-3), error));
    EXPECT_TRUE(QFileInfo::exists(docs + "/thesis.odt"));
}

TEST(StartupTest, ScaleTextSkinFoldersAndScreens)
{
    // Screen size, available area (0: the whole screen) and the text. A window
    // that does not fit the available area at the scale of its screen size is
    // scaled down until it does, but never below 1.
    struct Case {
        int w, h, availW, availH;
        const char* text;
    };
    for (const Case& c : { Case { 1920, 1080, 0, 0, "1" }, Case { 1920, 1080, 1920, 1040, "1" },
             Case { 2560, 1440, 0, 0, "1.22902" }, Case { 3440, 1440, 0, 0, "1.22902" },
             Case { 2560, 1600, 0, 0, "1.36557" }, Case { 3840, 2160, 0, 0, "1.84352" }, Case { 1366, 768, 0, 0, "1" },
             Case { 1366, 768, 1366, 740, "1" }, Case { 2560, 1440, 2560, 960, "1.17073" },
             Case { 3840, 2160, 3840, 900, "1.09756" }, Case { 2560, 1440, 2560, 700, "1" } }) {
        EXPECT_EQ(countWinScaleFor(c.w, c.h, c.availW, c.availH), c.text)
            << c.w << "x" << c.h << " in " << c.availW << "x" << c.availH;
    }
    EXPECT_EQ(KgSkinDirName(0, 0), "skin_white_zh_cn");
    EXPECT_EQ(KgSkinDirName(1, 1), "skin_black_en_us");
    EXPECT_EQ(KgSkinDirName(2, 0), "skin_black_zh_cn");
    EXPECT_EQ(KgSkinDirName(0, 7), "skin_white_en_us");

    // Without a display the connectors decide.
    DisplayScope noDisplay { QString() };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto connector = [&](const QString& name, const char* status, const char* modes) {
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/" + name));
        ASSERT_TRUE(WriteFile(dir.path() + "/" + name + "/status", status));
        ASSERT_TRUE(WriteFile(dir.path() + "/" + name + "/modes", modes));
    };
    EXPECT_EQ(GetStartScreenInfo(dir.path()).width, 1920); // nothing connected
    connector("card0-DP-1", "disconnected\n", "");
    connector("card0-DP-2", "connected\n", "3840x2160\n1920x1080\n");
    connector("card0-HDMI-A-1", "connected\n", "2560x1440\n");
    const auto screens = EnumStartScreens(dir.path());
    ASSERT_EQ(screens.size(), 2);
    const structScreenInfo start = GetStartScreenInfo(dir.path());
    EXPECT_EQ(start.width, 3840);
    EXPECT_EQ(start.height, 2160);
    EXPECT_TRUE(start.primary);
}
