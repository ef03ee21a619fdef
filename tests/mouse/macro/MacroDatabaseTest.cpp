// The macro database in temporary files: schema and migration of an old table,
// unique names without regard to letter case, soft delete, paging, steps and
// their key texts, and the error texts of refused arguments.
#include "Globals.h"
#include "TYK44MacroSQLite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Gives each test its own database path in a temporary folder. SetUp makes the folder but no
// tables; a test calls Create itself, so that it can first put an old or damaged file in that
// place. Scalar and Exec go to the file through plain SQLite, past the code under test, to check
// or prepare what the shell's calls do not show.
class MacroDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        g_strTYK44MacroDBFullPathName = (m_dir.path() + "/KestrovaneGearhold/TYK44Macro.db").toStdString();
        // SQLite creates a missing database file but not a missing folder.
        QDir().mkpath(m_dir.path() + "/KestrovaneGearhold");
    }
    // The index refers to the table, so the table comes first. A failed ASSERT ends Create and
    // marks the test as failed, but the test body goes on.
    void Create()
    {
        std::string error;
        ASSERT_TRUE(Shell::CreateTable(error, kBusy)) << error;
        ASSERT_TRUE(Shell::CreateIndex(error, kBusy)) << error;
    }
    int AddMacro(const std::string& name, int trigger = 0)
    {
        structTYK44MacroInfo m;
        m.stringFMacroName = name;
        m.iFTrigerType = trigger;
        std::string error;
        EXPECT_TRUE(Shell::AddTYK44Macro(m, error, kBusy)) << error;
        // The highest id is the new macro's, since ids grow and a soft delete leaves its row in
        // the table. On an empty table MAX gives NULL, which Scalar returns as 0.
        return Scalar("SELECT MAX(FID) FROM t_TYK44Macro");
    }
    // Returns the first column of the first row, or -1 when the statement cannot be prepared or
    // yields no row. Deleted rows count too unless the SQL excludes them.
    int Scalar(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(g_strTYK44MacroDBFullPathName.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        int v = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            v = sqlite3_column_int(st, 0);
        }
        // The statement has to be finalized before the close, which would otherwise be refused as
        // busy. Finalizing the null left by a failed prepare does nothing.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return v;
    }
    // Runs several statements from one string, and creates the database file if there is none yet,
    // which the test of the old table uses.
    void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(g_strTYK44MacroDBFullPathName.c_str(), &db), SQLITE_OK);
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        // The message belongs to SQLite and is freed with its own function, after the line above
        // has printed it; on success it is null, which is allowed.
        sqlite3_free(msg);
        sqlite3_close(db);
    }
    std::vector<structTYK44MacroStepInfo> Steps(int macro)
    {
        std::vector<structTYK44MacroStepInfo> steps;
        std::string error;
        EXPECT_TRUE(Shell::GetTYK44MacroStepByFMacroIDAndIndexAndCount(macro, 0, 100, steps, error, kBusy)) << error;
        return steps;
    }

    using Shell = CTYK44MacroSQLiteVelmarshTryShell;
    static constexpr int kBusy = 5000;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(MacroDatabase, OpensWithAWriteAheadJournal)
{
    Create();
    CTYK44MacroSQLiteVelmarshTry db;
    db.SetDatabasePath(g_strTYK44MacroDBFullPathName);
    std::string error;
    ASSERT_TRUE(db.InitData(error, kBusy));
    sqlite3* raw = nullptr;
    sqlite3_open(g_strTYK44MacroDBFullPathName.c_str(), &raw);
    sqlite3_stmt* st = nullptr;
    // The write-ahead mode is recorded in the database file, so a second, plain connection reports
    // it too.
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(raw);
}

TEST_F(MacroDatabase, NamesAreUniqueWithoutRegardToCaseUntilDeleted)
{
    Create();
    const int a = AddMacro("Macro A", 3);
    structTYK44MacroInfo dup;
    dup.stringFMacroName = "macro a";
    std::string error;
    EXPECT_FALSE(Shell::AddTYK44Macro(dup, error, kBusy));
    // The text holds SQLite's own reason as well as the name of the shell function that passed it
    // on.
    EXPECT_NE(error.find("UNIQUE"), std::string::npos) << error;
    EXPECT_NE(error.find("CTYK44MacroSQLiteVelmarshTryShell::AddTYK44Macro"), std::string::npos) << error;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_TYK44Macro"), 1);

    // Renaming another macro onto a used name fails and leaves it as it was.
    const int b = AddMacro("Macro B");
    structTYK44MacroInfo rename;
    rename.stringFMacroName = "MACRO A";
    EXPECT_FALSE(Shell::ModifyTYK44MacroByFID(b, rename, error, kBusy));
    structTYK44MacroInfo got;
    // The macro is read again to show that the failed rename changed nothing in the row.
    ASSERT_TRUE(Shell::GetTYK44MacroInfoByFID(b, got, error, kBusy));
    EXPECT_EQ(got.stringFMacroName, "Macro B");

    // Once deleted, the name is free again.
    ASSERT_TRUE(Shell::DeleteTYK44MacroByFID(a, error, kBusy)) << error;
    AddMacro("macro a");
    // Three rows: the deleted "Macro A", "Macro B" and the new "macro a". The deleted row stays in
    // the table but no longer blocks the name.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_TYK44Macro"), 3);
}

TEST_F(MacroDatabase, NewMacroTakesItsDefaults)
{
    Create();
    structTYK44MacroInfo m;
    m.stringFMacroName = "M";
    m.iFTrigerType = 2;
    m.iFMouseKeyToBind = 9; // not stored by an add
    std::string error;
    ASSERT_TRUE(Shell::AddTYK44Macro(m, error, kBusy));
    structTYK44MacroInfo got;
    ASSERT_TRUE(Shell::GetTYK44MacroInfoByFID(1, got, error, kBusy));
    EXPECT_EQ(got.iFTrigerType, 2);
    // The 9 given above is dropped and the macro starts with -1; a key is set through
    // SetTYK44MacroBindKeyByFID.
    EXPECT_EQ(got.iFMouseKeyToBind, -1);
    EXPECT_EQ(got.iFIntervalTime4Loop, 100);
    EXPECT_EQ(got.stringFID, "1");

    structTYK44MacroInfo none;
    EXPECT_FALSE(Shell::GetTYK44MacroInfoByFID(42, none, error, kBusy));
    // A failed lookup leaves the caller with the struct's defaults, an interval of 100 and an
    // empty name, so false is the sign that nothing was found.
    EXPECT_EQ(none.iFIntervalTime4Loop, 100);
    EXPECT_TRUE(none.stringFMacroName.empty());
}

TEST_F(MacroDatabase, RefusedArgumentsSayWhyWithEveryLayer)
{
    Create();
    // Pairs a refused call with its exact error text: the reason first, then the function names
    // from the inner layer to the outer, separated by CR LF. The limits differ between calls: the
    // binding refuses an id of 0, while the text for deleting a macro's steps speaks of ids below
    // 0.
    struct Case {
        std::function<bool(std::string&)> call;
        std::string text;
    } cases[] = {
        { [](std::string& e) { return Shell::AddTYK44Macro(structTYK44MacroInfo(), e, kBusy); },
            "structTYK44MacroInfoThis.stringFMacroName Is Empty\r\nCTYK44MacroSQLiteVelmarshTry::AddTYK44Macro\r\n"
            "CTYK44MacroSQLiteVelmarshTryShell::AddTYK44Macro" },
        { [](std::string& e) { return Shell::SetTYK44MacroBindKeyByFID(0, 2, e, kBusy); },
            "iFID <= 0\r\nCTYK44MacroSQLiteVelmarshTry::SetTYK44MacroBindKeyByFID\r\n"
            "CTYK44MacroSQLiteVelmarshTryShell::SetTYK44MacroBindKeyByFID" },
        { [](std::string& e) { return Shell::DeleteTYK44MacroStepByFMacroID(-1, e, kBusy); },
            "iFMacroID < 0\r\nCTYK44MacroSQLiteVelmarshTry::DeleteTYK44MacroStepByFMacroID\r\n"
            "CTYK44MacroSQLiteVelmarshTryShell::DeleteTYK44MacroStepByFMacroID" },
        { [](std::string& e) {
             // The table is empty, so macro 7 is missing and the named macro built in place ends
             // in "No This Record".
             return Shell::ModifyTYK44MacroByFID(
                 7,
                 [] {
                     structTYK44MacroInfo m;
                     m.stringFMacroName = "x";
                     return m;
                 }(),
                 e, kBusy);
         },
            "No This Record\r\nCTYK44MacroSQLiteVelmarshTry::ModifyTYK44MacroByFID\r\n"
            "CTYK44MacroSQLiteVelmarshTryShell::ModifyTYK44MacroByFID" },
    };
    for (const Case& c : cases) {
        // Starts empty for each case, because the whole text is compared.
        std::string error;
        EXPECT_FALSE(c.call(error));
        EXPECT_EQ(error, c.text);
    }
}

TEST_F(MacroDatabase, SoftDeleteAndPaging)
{
    Create();
    for (int i = 1; i <= 10; ++i) {
        AddMacro("M" + std::to_string(i));
    }
    std::string error;
    std::vector<structTYK44MacroInfo> page;
    // Pages run from the newest macro to the oldest. Of ten macros, offset 0 with count 8 gives
    // ids 10 to 3, and offset 8 gives the short rest, 2 and 1.
    ASSERT_TRUE(Shell::GetTYK44MacroByIndexAndCount(0, 8, page, error, kBusy));
    ASSERT_EQ(page.size(), 8u);
    EXPECT_EQ(page.front().iFID, 10);
    EXPECT_EQ(page.back().iFID, 3);
    // Emptied so that the size checked next can come from the second page alone.
    page.clear();
    ASSERT_TRUE(Shell::GetTYK44MacroByIndexAndCount(8, 8, page, error, kBusy));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].iFID, 2);
    EXPECT_EQ(page[1].iFID, 1);
    int total = 0;
    ASSERT_TRUE(Shell::GetTYK44MacroTotalCount(total, error, kBusy));
    EXPECT_EQ(total, 10);

    structTYK44MacroStepInfo step;
    // Macro 4 gets a step so that its deletion can be seen to mark the step as deleted as well.
    ASSERT_TRUE(Shell::AddTYK44MacroStepAppend(4, step, error, kBusy));
    ASSERT_TRUE(Shell::DeleteTYK44MacroByFID(4, error, kBusy));
    ASSERT_TRUE(Shell::GetTYK44MacroTotalCount(total, error, kBusy));
    // The total leaves out deleted macros, 10 - 1 = 9, in step with the list read below.
    EXPECT_EQ(total, 9);
    structTYK44MacroInfo deleted;
    ASSERT_TRUE(Shell::GetTYK44MacroInfoByFID(4, deleted, error, kBusy)); // still readable by id
    EXPECT_EQ(Scalar("SELECT FDeleted FROM t_TYK44MacroStep WHERE FMacroID = 4"), 1);
    page.clear();
    ASSERT_TRUE(Shell::GetTYK44MacroByIndexAndCount(0, 100, page, error, kBusy));
    EXPECT_EQ(page.size(), 9u);
    for (const auto& m : page) {
        EXPECT_NE(m.iFID, 4);
    }
}

TEST_F(MacroDatabase, StepsKeepTheirOrderAndKeyTexts)
{
    Create();
    const int macro = AddMacro("Steps");
    std::string error;
    for (int i = 0; i < 3; ++i) {
        structTYK44MacroStepInfo s;
        // Just the first step has keys; the other two show that a step without keys is stored and
        // read back as an empty list.
        s.vectorKeyCodes = i == 0 ? std::vector<int32_t> { 65, 17 } : std::vector<int32_t> {};
        s.iFDurationTime = 10 * (i + 1);
        ASSERT_TRUE(Shell::AddTYK44MacroStepAppend(macro, s, error, kBusy)) << error;
    }
    auto steps = Steps(macro);
    ASSERT_EQ(steps.size(), 3u);
    // The codes are stored as one text joined by bars and split again on reading.
    EXPECT_EQ(steps[0].stringFKey, "65|17");
    EXPECT_EQ(steps[0].vectorKeyCodes, (std::vector<int32_t> { 65, 17 }));
    EXPECT_TRUE(steps[1].vectorKeyCodes.empty());
    EXPECT_EQ(steps[2].iFIndex, 3);

    // With step 3 deleted the next append is number 3 again.
    ASSERT_TRUE(Shell::DeleteTYK44MacroStepByFID(steps[2].iFID, error, kBusy));
    structTYK44MacroStepInfo next;
    ASSERT_TRUE(Shell::AddTYK44MacroStepAppend(macro, next, error, kBusy));
    steps = Steps(macro);
    // The deleted step is no longer listed, so two old steps and the new one make three.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].iFIndex, 3);

    // An insert after step 1 becomes step 2; the later ones move up, in order.
    structTYK44MacroStepInfo inserted;
    inserted.vectorKeyCodes = { 9 };
    // Steps 1, 2, 3 become 1, new 2, old 2 as 3 and old 3 as 4; the loop below checks that the
    // numbers run from 1 without a gap.
    ASSERT_TRUE(Shell::AddTYK44MacroStepInsertAfterFIndex(macro, 1, inserted, error, kBusy));
    steps = Steps(macro);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[1].vectorKeyCodes, (std::vector<int32_t> { 9 }));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].iFIndex, static_cast<int>(i + 1));
    }

    // Both calls take the macro's id and change all its listed steps at once.
    ASSERT_TRUE(Shell::ModifyTYK44MacroStepDurationTimeByFMacroID(macro, 77, error, kBusy));
    ASSERT_TRUE(Shell::ModifyTYK44MacroStepIntervalTimeByFMacroID(macro, 33, error, kBusy));
    for (const auto& s : Steps(macro)) {
        EXPECT_EQ(s.iFDurationTime, 77);
        EXPECT_EQ(s.iFIntervalTime, 33);
    }
    int count = 0;
    ASSERT_TRUE(Shell::GetTYK44MacroStepTotalCountByMacroID(macro, count, error, kBusy));
    // Three appended, one deleted, one appended and one inserted: 3 - 1 + 1 + 1 = 4.
    EXPECT_EQ(count, 4);
}

// Calls the text conversions directly; no database is opened.
TEST_F(MacroDatabase, KeyTextsRoundTrip)
{
    EXPECT_EQ(TYK44MacroKeyText({ 65, 17 }), "65|17");
    EXPECT_EQ(TYK44MacroKeyText({}), "");
    // An empty part between two bars keeps its place as a 0, so the codes after it do not shift.
    EXPECT_EQ(TYK44MacroKeyCodes("65||17"), (std::vector<int32_t> { 65, 0, 17 }));
    // A part that is no number becomes 0, a sign is kept, and the trailing bar adds a last empty
    // part, again 0. An entirely empty text, in contrast, gives no codes at all.
    EXPECT_EQ(TYK44MacroKeyCodes("x|-3|"), (std::vector<int32_t> { 0, -3, 0 }));
    EXPECT_TRUE(TYK44MacroKeyCodes("").empty());
    // The number is too large for a 32-bit int and yields 0 rather than a cut-off value.
    EXPECT_EQ(TYK44MacroLeadingInt("99999999999"), 0);
}

TEST_F(MacroDatabase, BindingIsReadBackByTheLastBoundMacro)
{
    Create();
    const int a = AddMacro("A");
    const int b = AddMacro("B");
    std::string error;
    structTYK44MacroInfo got;
    // With no macro bound to key 2 yet, the lookup fails.
    EXPECT_FALSE(Shell::GetTYK44MacroInfoByMouseKeyToBindLast(2, got, error, kBusy));
    ASSERT_TRUE(Shell::SetTYK44MacroBindKeyByFID(a, 2, error, kBusy));
    // Bind times are texts in whole seconds, so two binds in a row could carry the same one.
    // Moving the first far back makes b clearly the later.
    Exec("UPDATE t_TYK44Macro SET FDateTimeLastBind = '2000-01-01 00:00:00' WHERE FID = " + std::to_string(a));
    ASSERT_TRUE(Shell::SetTYK44MacroBindKeyByFID(b, 2, error, kBusy));
    ASSERT_TRUE(Shell::GetTYK44MacroInfoByMouseKeyToBindLast(2, got, error, kBusy));
    EXPECT_EQ(got.iFID, b);
    EXPECT_EQ(got.iFMouseKeyToBind, 2);
}

TEST_F(MacroDatabase, OldTableGetsTheLoopIntervalAndStartsAgainCleanly)
{
    // Builds the table without a loop interval column and with one row, in a file that does not
    // exist until this call.
    Exec("CREATE TABLE t_TYK44Macro (FID INTEGER PRIMARY KEY ASC AUTOINCREMENT, FMacroName TEXT COLLATE NOCASE "
         "DEFAULT '', FTrigerType INTEGER DEFAULT 0, FMouseKeyToBind INTEGER DEFAULT -1, FDateTimeLastBind TEXT "
         "COLLATE NOCASE DEFAULT '', FDateTimeCreate TEXT COLLATE NOCASE DEFAULT(datetime('now', 'localtime')), "
         "FDeleted INTEGER DEFAULT 0);"
         "INSERT INTO t_TYK44Macro (FMacroName) VALUES ('Old');");
    // CreateTable meets the existing table here and has to extend it without losing the row.
    Create();
    std::string error;
    structTYK44MacroInfo old;
    ASSERT_TRUE(Shell::GetTYK44MacroInfoByFID(1, old, error, kBusy)) << error;
    EXPECT_EQ(old.stringFMacroName, "Old");
    // The row was written before the interval existed and now reads as the default of 100.
    EXPECT_EQ(old.iFIntervalTime4Loop, 100);
    // A second start finds everything in place and says so.
    error.clear();
    EXPECT_TRUE(Shell::CreateTable(error, kBusy)) << error;
    EXPECT_TRUE(error.empty());
}

TEST_F(MacroDatabase, AFailedIndexRebuildKeepsTheOldIndexAndIsReported)
{
    Create();
    AddMacro("Same");
    // Two live macros of one name, as a database written without the index
    // could hold: the rebuild must fail, say so, and not lose the index.
    Exec("DROP INDEX Index_Unique_t_TYK44Macro_FMacroName_FDeleted;"
         "INSERT INTO t_TYK44Macro (FMacroName) VALUES ('same');"
         "CREATE UNIQUE INDEX Index_Unique_t_TYK44Macro_FMacroName ON t_TYK44Macro(FID);");
    std::string error;
    // "Same" and "same" are equal without regard to case, so the unique index cannot be built. The
    // older index made above lies on FID, which has no duplicates, and can therefore exist beside
    // them.
    EXPECT_FALSE(Shell::CreateIndex(error, kBusy));
    EXPECT_NE(error.find("CTYK44MacroSQLiteVelmarshTryShell::CreateIndex"), std::string::npos) << error;
    // One entry in the schema shows that the older index outlived the failed rebuild.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Index_Unique_t_TYK44Macro_FMacroName'"), 1);
}

TEST_F(MacroDatabase, AnUnopenablePathFailsWithEveryLayer)
{
    // Neither folder exists, and SQLite does not create folders, so the open itself fails.
    g_strTYK44MacroDBFullPathName = (m_dir.path() + "/missing/folder/TYK44Macro.db").toStdString();
    std::string error;
    int total = 0;
    EXPECT_FALSE(Shell::GetTYK44MacroTotalCount(total, error, kBusy));
    // Searches for the chain of layers instead of comparing the whole text, as the reason in front
    // of it comes from the failed open.
    EXPECT_NE(error.find("CTYK44MacroSQLiteVelmarshTry::InitDataDatabase\r\nCTYK44MacroSQLiteVelmarshTry::InitData\r\n"
                         "CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroTotalCount"),
        std::string::npos)
        << error;
}

TEST_F(MacroDatabase, ADamagedFileIsKeptAsideAndTheUserToldWhileAFreshOneTakesItsPlace)
{
    const QString db = QString::fromStdString(g_strTYK44MacroDBFullPathName);
    {
        // The inner block closes the file, and so writes it out, before the database code opens
        // it.
        QFile garbage(db);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // 18 bytes 300 times make 5400, more than a whole SQLite header, and the start does not
        // match the one SQLite expects.
        garbage.write(QByteArray("no macro database ").repeated(300));
    }
    const QString message = Shell::OpenAtStartup(kBusy);
    const QStringList aside = QDir(QFileInfo(db).path()).entryList({ "TYK44Macro.db.damaged-*" }, QDir::Files);
    // The name ends in a part that varies, hence the wildcard; exactly one file may have been set
    // aside.
    ASSERT_EQ(aside.size(), 1) << message.toStdString();
    EXPECT_TRUE(message.contains(aside[0])) << message.toStdString();
    EXPECT_TRUE(message.contains("TYK44Macro.db")) << message.toStdString();
    QFile kept(QFileInfo(db).path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith("no macro database"));
    // The fresh database works, and a sound one opens without a word.
    EXPECT_GT(AddMacro("After"), 0);
    EXPECT_EQ(Shell::OpenAtStartup(kBusy), QString());

    // Names that clash keep the index from being rebuilt: no damage, nothing said.
    Exec("DROP INDEX Index_Unique_t_TYK44Macro_FMacroName_FDeleted;"
         "INSERT INTO t_TYK44Macro (FMacroName) VALUES ('after');");
    // CreateIndex reports such a clash as a failure, but at startup the call returns no message.
    EXPECT_EQ(Shell::OpenAtStartup(kBusy), QString());
    // Both clashing macros are still there, so the file was not replaced by a fresh one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_TYK44Macro"), 2);

    // A folder where no database can be made: said, and nothing is moved.
    QFile plain(m_dir.path() + "/plain");
    // An ordinary file stands where the path below needs a folder, so no database can be opened or
    // created under it.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    g_strTYK44MacroDBFullPathName = (m_dir.path() + "/plain/TYK44Macro.db").toStdString();
    const QString cannot = Shell::OpenAtStartup(100);
    EXPECT_TRUE(cannot.contains("SQLITE_CANTOPEN")) << cannot.toStdString();
    // "plain" is still a file in its place, neither moved aside nor turned into a folder.
    EXPECT_TRUE(QFileInfo(m_dir.path() + "/plain").isFile());
}
