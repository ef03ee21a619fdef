// SQLite wrapper, the configuration dictionary database and its centre, on real
// database files in temporary folders.
#include "ConfigDictionaryCenter.h"
#include "ConfigDictionarySQLite.h"
#include "CoreTestSupport.h"
#include "CppSQLite3.h"
#include "Globals.h"
#include "SQLiteAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

namespace {

// Initialised before main, so the environment is registered by the time the tests run; googletest
// takes ownership of the object. The centre's signals need the application it sets up.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// Gives each test a new folder and points the global database path into it. The shell functions
// and the centre take no path argument, so that global is how a test sends them to another file.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = (dir.path() + "/ConfigDictionary.db").toStdString();
        g_strConfigDictionaryDBFullPathName = path;
    }
    // googletest destroys the fixture's members after TearDown, so the centres are stopped while
    // the temporary folder is still there.
    void TearDown() override { CMissionCenterBase::StopAll(); }

    // Reads the table through the shell and not through the centre's cache, so it shows what has
    // reached the file. A caller that wrote through the centre first calls WaitForPendingWrites.
    // The check is an EXPECT because ASSERT needs a function that returns void.
    std::vector<structConfigDictionaryInfo> allRows()
    {
        std::vector<structConfigDictionaryInfo> rows;
        std::string error;
        EXPECT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::GetAllConfigDictionaryInfo(rows, error, 1000)) << error;
        return rows;
    }

    QTemporaryDir dir;
    std::string path;
};

// Runs op and returns the text of the wrapper's exception, or a fixed text when nothing was
// thrown, so that a missing throw shows up as a plain string mismatch. The code is written on a
// throw only; exceptions of other types pass through to googletest.
std::string throwMessage(const std::function<void()>& op, int* code = nullptr)
{
    try {
        op();
    } catch (const CppSQLite3Exception& e) {
        if (code) {
            *code = e.ErrorCode();
        }
        // The text is copied into the returned string while the exception object is still alive.
        return e.ErrorMessage();
    }
    return "no exception";
}

// Every statement any connection of this process runs, as SQLite receives it.
std::mutex g_statementsMutex;
// Guarded by g_statementsMutex, as SQLite calls the trace function on whichever thread runs the
// statement.
std::vector<std::string> g_statements;

// For SQLITE_TRACE_STMT the last argument is the SQL text as it was prepared, so bound values
// appear as their placeholders. The text belongs to SQLite and is copied here.
int recordStatement(unsigned, void*, void*, void* text)
{
    std::lock_guard<std::mutex> lock(g_statementsMutex);
    g_statements.emplace_back(static_cast<const char*>(text));
    return 0;
}

// Has the signature of an SQLite extension entry point: once registered, SQLite calls it for each
// connection it opens. Any result other than SQLITE_OK would make that open fail.
int traceConnection(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &recordStatement, nullptr);
    return SQLITE_OK;
}

using AutoExtension = void (*)();

// A file that cannot be opened gives the same empty array as an empty file; callers that need the
// difference check for existence themselves.
QByteArray ReadAllBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The steps build on each other: the table starts with the rows (x,1), (y,NULL) and (z,3), and the
// later counts of 3 and 4 follow from them.
TEST_F(DbTest, WrapperQueriesScalarsAndErrors)
{
    CppSQLite3DB db;
    EXPECT_EQ(throwMessage([&] { db.ExecuteUpdate("SELECT 1"); }), "CPPSQLITE_ERROR[1000]: Database not open");
    db.Open(path.c_str());
    // Several statements in one text; the change count is that of the last one.
    EXPECT_EQ(db.ExecuteUpdate("CREATE TABLE t(a TEXT, b INTEGER); INSERT INTO t VALUES('x',1); "
                               "INSERT INTO t VALUES('y',NULL),('z',3);"),
        2);
    {
        CppSQLite3Query empty = db.ExecuteQuery("SELECT a FROM t WHERE 0");
        EXPECT_TRUE(empty.AtEnd());
    }
    CppSQLite3Query q = db.ExecuteQuery("SELECT a, b FROM t WHERE a = ?", { "y" });
    ASSERT_FALSE(q.AtEnd());
    EXPECT_STREQ(q.GetFieldText(0), "y");
    // Column b of row y is NULL, so both getters return the caller's fallback: -7 here, the text
    // "null" on the next line.
    EXPECT_EQ(q.GetFieldInt(1, -7), -7);
    EXPECT_STREQ(q.GetFieldString(1, "null"), "null");
    EXPECT_EQ(q.GetFieldType(1), SQLITE_NULL);
    // The query has two columns, so 0 and 1 are valid; 2 is the first index past the end and -1
    // the first before the start.
    EXPECT_EQ(throwMessage([&] { q.GetFieldText(2); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(throwMessage([&] { q.GetFieldText(-1); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    // One row matched, so a single step reaches the end.
    q.Step();
    EXPECT_TRUE(q.AtEnd());

    // Assignment moves the statement.
    CppSQLite3Query other;
    other = db.ExecuteQuery("SELECT count(*) FROM t");
    // After the move q holds the running statement and can be asked, while other holds none, so
    // its AtEnd throws.
    EXPECT_EQ(throwMessage([&] {
        q = std::move(other);
        q.AtEnd();
        other.AtEnd();
    }),
        "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM t"), 3);
    // A NULL value yields the fallback, whereas a query without any row, as in the next check,
    // throws.
    EXPECT_EQ(db.ExecuteScalar("SELECT NULL", 42), 42);
    EXPECT_EQ(
        throwMessage([&] { db.ExecuteScalar("SELECT 1 WHERE 0"); }), "CPPSQLITE_ERROR[1000]: Invalid scalar query");
    int code = 0;
    // The numeric code is fetched along with the text; 1 is SQLITE_ERROR, the same number as in
    // the brackets.
    EXPECT_EQ(throwMessage([&] { db.ExecuteUpdate("INSERT INTO nope VALUES(1)"); }, &code),
        "SQLITE_ERROR[1]: no such table: nope");
    EXPECT_EQ(code, 1);
    // A bound value never becomes SQL.
    db.ExecuteUpdate("INSERT INTO t(a) VALUES(?)", { "'); DROP TABLE t; --" });
    // Three rows plus the one just added: the table still exists, so the quote and the DROP in the
    // bound text were stored as data.
    EXPECT_EQ(db.ExecuteScalar("SELECT count(*) FROM t"), 4);
    // A code for which the wrapper has no name keeps its number under a general name. In the next
    // check a null message leaves nothing after the prefix.
    EXPECT_EQ(std::string(CppSQLite3Exception(26, "x").ErrorMessage()), "UNKNOWN_ERROR[26]: x");
    EXPECT_EQ(std::string(CppSQLite3Exception(101, nullptr).ErrorMessage()), "SQLITE_DONE[101]: ");
}

// Key names are compared without regard to case, and adding an existing key replaces its row.
// Error texts start with the cause, followed by the name of each layer passed on the way out,
// innermost first.
TEST_F(DbTest, DictionaryTableKeysAndErrorTexts)
{
    std::string error;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 1000)) << error;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateIndex(error, 1000)) << error;
    // Again on the existing file: nothing changes.
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 1000)) << error;
    // Repeating both calls has to succeed, since the table and index are asked for again on a file
    // that already has them.
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateIndex(error, 1000)) << error;

    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ "Skin", "1" }, error, 1000));
    // Same key as "Skin" apart from case, so this replaces the row, the spelling of the key
    // included.
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ "SKIN", "0" }, error, 1000));
    // Holds quotes, a percent sign, a semicolon and a whole statement, and is over 5000 characters
    // long: SQL built by pasting or formatting would break on it, and a short buffer would cut it.
    const std::string odd = "it's 100% \"quoted\"; DROP TABLE t_ConfigDictionary; " + std::string(5000, 'k');
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ odd, odd }, error, 1000));
    auto rows = allRows();
    // Three adds but two rows: "Skin" and "SKIN" share one, and the odd key has the other.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].stringFKeyName, "SKIN");
    EXPECT_EQ(rows[0].stringFValue, "0");
    structConfigDictionaryInfo row;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::GetConfigDictionaryInfoByKeyName("skin", row, error, 1000));
    EXPECT_EQ(row.stringFValue, "0");
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::GetConfigDictionaryInfoByKeyName(odd, row, error, 1000));
    EXPECT_EQ(row.stringFValue, odd);

    // Emptied first, because the whole text is compared below and must come from this call alone.
    error.clear();
    EXPECT_FALSE(CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ "", "x" }, error, 1000));
    EXPECT_EQ(error,
        "structConfigDictionaryInfoThis.stringFKeyName Is Empty\r\n"
        "CConfigDictionarySQLiteVelmarshTry::AddConfigDictionaryInfo\r\n"
        "CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo");
    EXPECT_EQ(allRows().size(), 2u);
    error.clear();
    EXPECT_FALSE(CConfigDictionarySQLiteVelmarshTryShell::GetConfigDictionaryInfoByKeyName("absent", row, error, 1000));
    // Searching backwards from position 0 can match at the start only, so this is a prefix test;
    // the layers further out are left open.
    EXPECT_EQ(
        error.rfind("No This Record\r\nCConfigDictionarySQLiteVelmarshTry::GetConfigDictionaryInfoByKeyName", 0), 0u);

    // The connection runs WAL with synchronous NORMAL.
    CConfigDictionarySQLiteVelmarshTry db;
    db.SetDatabasePath(path);
    ASSERT_TRUE(db.InitData(error, 1000));
    CppSQLite3DB check;
    // The journal mode is stored in the database file, so a second, plain connection sees what the
    // first one set.
    check.Open(path.c_str());
    CppSQLite3Query mode = check.ExecuteQuery("PRAGMA journal_mode");
    EXPECT_STREQ(mode.GetFieldText(0), "wal");
}

// Records the SQL of one write and checks how its transaction starts. A plain BEGIN takes no lock;
// the write lock would then be asked for at the INSERT, with the transaction already open.
TEST_F(DbTest, WriteTakesTheWriteLockWhenItsTransactionBegins)
{
    std::string error;
    // Done before the trace is registered, so that the statements of the table's creation are not
    // recorded.
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 1000)) << error;
    // Reaches connections opened from now on, which is why the add below is seen only through a
    // connection opened during the call.
    ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<AutoExtension>(&traceConnection)), SQLITE_OK);
    {
        std::lock_guard<std::mutex> lock(g_statementsMutex);
        g_statements.clear();
    }
    const bool ok = CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ "Skin", "0" }, error, 1000);
    // Withdrawn before the result is asserted: a failed ASSERT leaves the test at once, and the
    // hook would stay on for the tests after it.
    sqlite3_cancel_auto_extension(reinterpret_cast<AutoExtension>(&traceConnection));
    ASSERT_TRUE(ok) << error;
    std::vector<std::string> statements;
    {
        std::lock_guard<std::mutex> lock(g_statementsMutex);
        statements = g_statements;
    }
    // The transaction around the write starts as IMMEDIATE: the write lock is
    // taken (or waited for) at BEGIN, never half-way through the transaction.
    auto at = [&](const char* start) {
        // Finds the first statement that starts with the given word, ignoring case and surrounding
        // blanks, or gives -1. The word itself must be in capitals.
        for (size_t i = 0; i < statements.size(); ++i) {
            if (QByteArray::fromStdString(statements[i]).trimmed().toUpper().startsWith(start)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const int begin = at("BEGIN");
    const int insert = at("INSERT");
    // Also guards the index into statements below, which must not be -1.
    ASSERT_GE(begin, 0);
    ASSERT_GT(insert, begin);
    EXPECT_TRUE(QByteArray::fromStdString(statements[begin]).toUpper().startsWith("BEGIN IMMEDIATE"))
        << statements[begin];
}

// Goes through what OpenAtStartup can meet: a damaged file, a sound one, a pipe, a folder, and a
// place where nothing can be created. Its result is the message for the user, empty when all is
// well.
TEST_F(DbTest, StartupKeepsADamagedFileAndSaysWhenSettingsCannotBeKept)
{
    // A file that is no database: kept aside, a fresh database takes its place.
    const QString db = QString::fromStdString(path);
    // 22 bytes repeated 200 times make 4400, well beyond SQLite's 100-byte header, so the file is
    // rejected for its content and not for being short or empty.
    ASSERT_TRUE(WriteFile(db, QByteArray("not a database at all ").repeated(200)));
    const QString message = CConfigDictionaryCenter::OpenAtStartup(1000);
    const QStringList aside = QDir(dir.path()).entryList({ "ConfigDictionary.db.damaged-*" }, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << message.toStdString();
    EXPECT_TRUE(message.contains(aside[0])) << message.toStdString();
    QFile kept(dir.path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("not a database at all"));
    ASSERT_TRUE(CConfigDictionaryCenter::SetSkin(0));
    // SetSkin returns before its row is in the file, so the row count that follows has to wait for
    // the write.
    ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(20000));
    ASSERT_EQ(allRows().size(), 1u);
    // A sound database opens without a word.
    EXPECT_EQ(CConfigDictionaryCenter::OpenAtStartup(1000), QString());
    // An empty database gives 1, so 0 shows that the stored setting survived the second opening.
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);

    // A pipe (SQLite would wait on it for ever) or a folder in the database's
    // place: set aside the same way, told, and a fresh database works.
    const std::function<bool()> plants[] = {
        [&] { return ::mkfifo(path.c_str(), 0600) == 0; },
        [&] { return QDir().mkpath(db + "/inside"); },
    };
    for (const auto& plant : plants) {
        // Clears the database, SQLite's files beside it and what was set aside earlier, so that
        // the plant finds the name free and exactly one damaged entry is expected. QDir::System is
        // needed for the pipe to be listed.
        for (const QString& old :
            QDir(dir.path())
                .entryList({ "ConfigDictionary.db*" }, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // QFile::remove does not delete folders, so these are removed with their contents.
            QFileInfo(dir.path() + "/" + old).isDir() ? QDir(dir.path() + "/" + old).removeRecursively()
                                                      : QFile::remove(dir.path() + "/" + old);
        }
        ASSERT_TRUE(plant());
        const QString told = CConfigDictionaryCenter::OpenAtStartup(1000);
        const QStringList set = QDir(dir.path())
                                    .entryList({ "ConfigDictionary.db.damaged-*" },
                                        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(set.size(), 1) << told.toStdString();
        EXPECT_TRUE(told.contains(set[0])) << told.toStdString();
        // True for a regular file only, so neither the pipe nor the folder can still be at the
        // name.
        EXPECT_TRUE(QFileInfo(db).isFile());
        ASSERT_TRUE(CConfigDictionaryCenter::SetSkin(1));
        ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(20000));
        EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 1);
    }

    // A folder where no database can be made (as a read-only program folder):
    // said, and nothing is moved.
    ASSERT_TRUE(WriteFile(dir.path() + "/plain", "x"));
    // "plain" is a file used as if it were a folder. Opening below it fails for root too, which
    // taking away write permission would not achieve.
    g_strConfigDictionaryDBFullPathName = (dir.path() + "/plain/ConfigDictionary.db").toStdString();
    const QString cannot = CConfigDictionaryCenter::OpenAtStartup(100);
    EXPECT_TRUE(cannot.contains("SQLITE_CANTOPEN")) << cannot.toStdString();
    EXPECT_TRUE(cannot.contains("ConfigDictionary.db")) << cannot.toStdString();
    EXPECT_TRUE(QFileInfo(dir.path() + "/plain").isFile());
}

// Databases are made only as new files of their own (O_EXCL, never through a
// link), 0600 even under umask 000. What another hand left at the database's
// name is moved aside as it stands and told, and a fresh database takes the
// name: a 0644 file that is no database keeps its bytes and its mode; a link
// (to a 0644 file of the user's, to a database of the user's, or to where
// nothing is) is moved aside as a link, and nothing is read, written, changed
// or made where it leads.
TEST_F(DbTest, WhatIsPlantedAtTheDatabasesNameIsNeitherUsedNorFollowed)
{
    const QString db = QString::fromStdString(path);
    // A second folder for the targets of the links, so that anything done through a link shows up
    // there, apart from the database's own files.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString victim = other.path() + "/victim";
    // Calls SQLite directly, so the user's database does not depend on the wrapper under test. The
    // handle is closed after a failure too, since sqlite3_open usually hands one out even then.
    const auto makeDatabase = [](const QString& file) {
        sqlite3* handle = nullptr;
        bool ok = sqlite3_open(QFile::encodeName(file).constData(), &handle) == SQLITE_OK
            && sqlite3_exec(handle, "CREATE TABLE mine(x);INSERT INTO mine VALUES(1);", nullptr, nullptr, nullptr)
                == SQLITE_OK;
        sqlite3_close(handle);
        return ok;
    };
    // lstat looks at a link itself and not at its target. A missing file gives 0, so "still
    // nothing there" can be compared like any other mode.
    const auto modeOf = [](const QString& file) {
        struct stat st { };
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode : 0;
    };
    struct Row {
        const char* what;
        std::function<bool()> plant;
        bool link;
    };
    const Row rows[] = {
        { "a 0644 file that is no database",
            [&] { return WriteFile(db, "the user's own text\n") && ::chmod(path.c_str(), 0644) == 0; }, false },
        { "a link to a 0644 file of the user's",
            [&] {
                return WriteFile(victim, "the user's own text\n")
                    && ::chmod(QFile::encodeName(victim).constData(), 0644) == 0 && QFile::link(victim, db);
            },
            true },
        { "a link to a 0644 database of the user's",
            [&] {
                return makeDatabase(victim) && ::chmod(QFile::encodeName(victim).constData(), 0644) == 0
                    && QFile::link(victim, db);
            },
            true },
        { "a link to where nothing is", [&] { return QFile::link(victim, db); }, true },
    };
    // With nothing masked out, a mode of 0600 has to come from the code that creates the file.
    const mode_t savedMask = ::umask(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const QString& folder : { dir.path(), other.path() }) {
            // Leftovers of the previous row would upset the counts. QDir::System also lists links
            // whose target is missing, and removing a link leaves its target alone.
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                ASSERT_TRUE(QFile::remove(folder + "/" + name));
            }
        }
        ASSERT_TRUE(row.plant());
        // Stays empty for a link, which is checked by its target further down; reading here would
        // go through it.
        const QString planted = QFileInfo(db).isSymLink() ? QString() : QString::fromUtf8(ReadAllBytes(db));
        // State of the target before the start: bytes and mode, or empty and 0 for the row whose
        // link leads nowhere.
        const QByteArray victimBefore = QFileInfo::exists(victim) ? ReadAllBytes(victim) : QByteArray();
        const mode_t victimMode = modeOf(victim);

        const QString told = CConfigDictionaryCenter::OpenAtStartup(1000);
        const QStringList aside = QDir(dir.path())
                                      .entryList({ "ConfigDictionary.db.damaged-*" },
                                          QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1) << told.toStdString();
        EXPECT_TRUE(told.contains(aside[0])) << told.toStdString();
        const QString kept = dir.path() + "/" + aside[0];
        if (row.link) {
            // The entry set aside still points to the target, so the link itself was renamed and
            // not the file behind it.
            EXPECT_EQ(QFileInfo(kept).symLinkTarget(), victim);
        } else {
            EXPECT_EQ(QString::fromUtf8(ReadAllBytes(kept)), planted);
            EXPECT_EQ(modeOf(kept), S_IFREG | 0644u);
        }
        // Where the link leads: as it was, or still nothing.
        EXPECT_EQ(modeOf(victim), victimMode);
        EXPECT_EQ(QFileInfo::exists(victim) ? ReadAllBytes(victim) : QByteArray(), victimBefore);
        // A fresh database of its own serves.
        EXPECT_EQ(modeOf(db), S_IFREG | 0600u);
        ASSERT_TRUE(CConfigDictionaryCenter::SetSkin(1));
        ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(20000));
        EXPECT_EQ(allRows().size(), 1u);
        // Compared a second time because a connection that went through the link might touch the
        // target only at its first write.
        EXPECT_EQ(modeOf(victim), victimMode);
        EXPECT_EQ(QFileInfo::exists(victim) ? ReadAllBytes(victim) : QByteArray(), victimBefore);
        // Nothing new may lie beside the target either, such as a journal or a write-ahead log;
        // with the dangling link the folder stays empty.
        EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
            QFileInfo::exists(victim) ? QStringList { "victim" } : QStringList());
    }
    ::umask(savedMask);
}

// The dictionary is settings: its file and SQLite's files beside it are 0600
// whatever the umask.
TEST_F(DbTest, TheFilesAre0600WhateverTheUmask)
{
    // Lets every permission bit through, so the modes below cannot owe anything to the umask of
    // the test run.
    const mode_t saved = ::umask(0);
    {
        CppSQLite3DB db;
        OpenSQLiteDatabase(db, path, 1000, "PRAGMA journal_mode=WAL;");
        // The write puts content into the log. The checks stay inside this block, as SQLite
        // normally removes both side files when the last connection closes.
        db.ExecuteUpdate("CREATE TABLE t(x INTEGER);INSERT INTO t VALUES(1);");
        // While the connection is open its write-ahead log and index are there.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            struct stat st { };
            ASSERT_EQ(::lstat((path + suffix).c_str(), &st), 0) << suffix;
            EXPECT_EQ(st.st_mode, S_IFREG | 0600u) << suffix;
        }
    }
    ::umask(saved);
}

// Two failures with different causes: a path whose folder is missing, and a database locked by
// another connection. Each text must start with SQLite's name and number for the error.
TEST_F(DbTest, FailuresAreReportedWithTheirLayers)
{
    std::string error;
    g_strConfigDictionaryDBFullPathName = (dir.path() + "/missing/folder/x.db").toStdString();
    EXPECT_FALSE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 100));
    EXPECT_EQ(error.rfind("SQLITE_CANTOPEN[14]: ", 0), 0u) << error;
    // The names follow the call chain outwards, from opening the database to the shell function
    // that was called.
    EXPECT_NE(error.find("\r\nCConfigDictionarySQLiteVelmarshTry::InitDataDatabase\r\n"
                         "CConfigDictionarySQLiteVelmarshTry::InitData\r\n"
                         "CConfigDictionarySQLiteVelmarshTryShell::CreateTable"),
        std::string::npos)
        << error;

    // A write while another connection holds the write lock fails after the
    // busy time-out and says so.
    g_strConfigDictionaryDBFullPathName = path;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 1000));
    // A second connection in the same thread: it cannot let go of the lock during the add, so the
    // 50 ms time-out is bound to run out.
    CppSQLite3DB holder;
    holder.Open(path.c_str());
    holder.ExecuteUpdate("BEGIN IMMEDIATE TRANSACTION");
    error.clear();
    EXPECT_FALSE(CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ "Skin", "0" }, error, 50));
    EXPECT_EQ(error.rfind("SQLITE_BUSY[5]", 0), 0u) << error;
    holder.ExecuteUpdate("ROLLBACK TRANSACTION");
    // The rejected add has left no row behind, and the holder wrote nothing before its rollback.
    EXPECT_TRUE(allRows().empty());
}

// Setters change the cache at once and queue the write. The cache tells key spellings apart while
// the table does not, so both are checked separately.
TEST_F(DbTest, CentreCachesReadsAndWritesInOrder)
{
    std::string error;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 1000));
    ASSERT_TRUE(CConfigDictionaryCenter::LoadAllConfigDictionaryInfo());
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 1); // empty database: black

    EXPECT_TRUE(CConfigDictionaryCenter::SetSkin(0));
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0); // at once, from the cache
    // With the calls around it this queues 0, 1, 0 and then "skin" = 7, all for one row. Any other
    // order of writing would leave a different final row.
    EXPECT_TRUE(CConfigDictionaryCenter::SetSkin(1));
    EXPECT_TRUE(CConfigDictionaryCenter::SetSkin(0));
    // Keys differing in case: two cache entries, one row.
    EXPECT_TRUE(CConfigDictionaryCenter::SetConfigDictionaryValue({ "skin", "7" }));
    // The entry for "Skin" keeps its 0, although the table's single row will end up as "skin" with
    // 7.
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);
    EXPECT_EQ(CConfigDictionaryCenter::GetConfigDictionaryValue("skin"), "7");
    ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(20000));
    auto rows = allRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stringFKeyName, "skin");
    EXPECT_EQ(rows[0].stringFValue, "7");

    // A restart reads what the centre wrote.
    ASSERT_TRUE(CConfigDictionaryCenter::SetSkin(0));
    ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(20000));
    // Stopping the centres and loading again stands in for a restart of the program.
    CMissionCenterBase::StopAll();
    ASSERT_TRUE(CConfigDictionaryCenter::LoadAllConfigDictionaryInfo());
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);

    // Values that do not start with digits read as 0, 2 reads as 2.
    CConfigDictionaryCenter::SetCachedConfigDictionaryValue({ "Skin", "abc" });
    // A stored value without leading digits counts as 0 and does not fall back to the 1 of a
    // missing setting.
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);
    CConfigDictionaryCenter::SetCachedConfigDictionaryValue({ "Skin", "2x" });
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 2);
}

// The true returned by a centre's call says that the request was accepted; how it went arrives
// later in a signal with the same id.
TEST_F(DbTest, CentreReportsFailedWritesAndQueuedReads)
{
    std::string error;
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::CreateTable(error, 1000));
    ASSERT_TRUE(CConfigDictionarySQLiteVelmarshTryShell::AddConfigDictionaryInfo({ "Skin", "1" }, error, 1000));
    CConfigDictionaryCenter* centre = CConfigDictionaryCenter::GetInstance();
    std::vector<std::pair<QString, bool>> adds;
    QString readId;
    structConfigDictionaryInfo readRow;
    bool readOk = false;
    // As the context of both connections it has the lambdas run in this thread. Declared after the
    // variables they capture, it is destroyed first, which disconnects them in time.
    QObject receiver;
    QObject::connect(centre, &CConfigDictionaryCenter::signal_NoticeComplete_AddConfigDictionaryInfo, &receiver,
        [&](QString id, bool ok) { adds.emplace_back(id, ok); });
    QObject::connect(centre, &CConfigDictionaryCenter::signal_NoticeComplete_GetConfigDictionaryInfoByKeyName,
        &receiver, [&](QString id, bool ok, structConfigDictionaryInfo row) {
            readId = id;
            readOk = ok;
            readRow = row;
        });
    QString id;
    ASSERT_TRUE(CConfigDictionaryCenter::GetConfigDictionaryInfoByKeyName("SKIN", id));
    // Runs the event loop until the completion with the id of this request has come in.
    ASSERT_TRUE(WaitFor([&] { return readId == id; }));
    EXPECT_TRUE(readOk);
    EXPECT_EQ(readRow.stringFValue, "1");

    // The database cannot be opened: the completion of the write carries false,
    // while the cache keeps the new value.
    ASSERT_TRUE(CConfigDictionaryCenter::WaitForPendingWrites(20000));
    // Changed once the queue is empty, so the failure below belongs to the add that follows and to
    // no earlier write.
    g_strConfigDictionaryDBFullPathName = (dir.path() + "/gone/ConfigDictionary.db").toStdString();
    QString writeId;
    ASSERT_TRUE(CConfigDictionaryCenter::AddConfigDictionaryInfo({ "Skin", "0" }, writeId));
    ASSERT_TRUE(WaitFor([&] { return !adds.empty(); }));
    EXPECT_EQ(adds.back().first, writeId);
    EXPECT_FALSE(adds.back().second);
    // The new value stays in use for this run although the row in the file still says 1.
    EXPECT_EQ(CConfigDictionaryCenter::GetSkin(), 0);
}
