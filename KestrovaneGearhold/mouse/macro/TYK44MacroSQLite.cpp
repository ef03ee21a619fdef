/*
 * Keeps macros and their steps in a SQLite database, in two tables joined by FMacroID.
 * CTYK44MacroSQLiteVelmarshTry works on one connection: it checks arguments, changes rows through
 * Write and reads them through FillMacro and FillStep. The shell class at the end passes its
 * operations through RunShell, which adds the database path, the timeout and a name for error
 * texts. Deleting only sets FDeleted to 1, so counts, lists and the unique name index look at rows
 * with 0. The tables must exist before the index, an order OpenAtStartup keeps. SQLite exceptions
 * are caught in each operation and become false plus a text.
 */
#include "TYK44MacroSQLite.h"

#include "DamagedDatabase.h"
#include "Globals.h"
#include "SQLiteAccess.h"
#include "StaticPubFunc.h"
#include "TraceLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// Put before the method name in each line that Named makes.
constexpr const char* kClass = "CTYK44MacroSQLiteVelmarshTry::";

// Statement values are passed as strings, so numbers go in as decimal text and the SQL turns them
// back with CAST(? AS INTEGER). The int64_t parameter also takes sums that no longer fit an
// int32_t.
std::string Num(int64_t v)
{
    return std::to_string(v);
}

// Gives the line that marks a method in an error text. Callers append further lines on the way up,
// so a failed open reads: SQLite's message, then InitDataDatabase, then InitData.
std::string Named(const char* method)
{
    return std::string("\r\n") + kClass + method;
}

// Hands ok back and writes error only when it is false, so a success leaves the text alone. It
// serves before a statement, to refuse arguments, and after one, to turn zero changed rows into a
// failure.
bool Check(bool ok, const char* message, const char* method, std::string& error)
{
    if (!ok) {
        error = message + Named(method);
    }
    return ok;
}

// FillMacro reads these by position, from 0 for FID to 7 for FIntervalTime4Loop, so a column added
// or moved here must be moved there too. Naming them instead of using * keeps the positions
// independent of the table's own column order.
constexpr const char* kMacroColumns
    = "FID, FMacroName, FTrigerType, FMouseKeyToBind, FDateTimeLastBind, FDateTimeCreate, FDeleted, "
      "FIntervalTime4Loop";
// Tied to FillStep in the same way: 0 is FID, 3 is FKey and 5 is FIntervalTime.
constexpr const char* kStepColumns
    = "FID, FMacroID, FIndex, FKey, FDurationTime, FIntervalTime, FDateTimeCreate, FDeleted";

// Copies the current row, so the caller must have ruled out AtEnd first. The integers are parsed
// from the text just read, which keeps both forms in step; text that is no number, or is too large
// for int32_t, gives 0.
void FillMacro(const CppSQLite3Query& q, structTYK44MacroInfo& m)
{
    m.stringFID = q.GetFieldString(0);
    m.iFID = TYK44MacroLeadingInt(m.stringFID.c_str());
    m.stringFMacroName = q.GetFieldString(1);
    m.stringFTrigerType = q.GetFieldString(2);
    m.iFTrigerType = TYK44MacroLeadingInt(m.stringFTrigerType.c_str());
    m.stringFMouseKeyToBind = q.GetFieldString(3);
    m.iFMouseKeyToBind = TYK44MacroLeadingInt(m.stringFMouseKeyToBind.c_str());
    m.stringFDateTimeLastBind = q.GetFieldString(4);
    m.stringFDateTimeCreate = q.GetFieldString(5);
    m.stringFDeleted = q.GetFieldString(6);
    m.iFDeleted = TYK44MacroLeadingInt(m.stringFDeleted.c_str());
    m.stringFIntervalTime4Loop = q.GetFieldString(7);
    m.iFIntervalTime4Loop = TYK44MacroLeadingInt(m.stringFIntervalTime4Loop.c_str());
}

void FillStep(const CppSQLite3Query& q, structTYK44MacroStepInfo& s)
{
    s.stringFID = q.GetFieldString(0);
    s.iFID = TYK44MacroLeadingInt(s.stringFID.c_str());
    s.stringFMacroID = q.GetFieldString(1);
    s.iFMacroID = TYK44MacroLeadingInt(s.stringFMacroID.c_str());
    s.stringFIndex = q.GetFieldString(2);
    s.iFIndex = TYK44MacroLeadingInt(s.stringFIndex.c_str());
    s.stringFKey = q.GetFieldString(3);
    // The reverse of what the writing methods do with TYK44MacroKeyText: a stored "17|67" becomes
    // the codes 17 and 67.
    s.vectorKeyCodes = TYK44MacroKeyCodes(s.stringFKey);
    s.stringFDurationTime = q.GetFieldString(4);
    s.iFDurationTime = TYK44MacroLeadingInt(s.stringFDurationTime.c_str());
    s.stringFIntervalTime = q.GetFieldString(5);
    s.iFIntervalTime = TYK44MacroLeadingInt(s.stringFIntervalTime.c_str());
}

} // namespace

// ---- records ----------------------------------------------------------------

void RegisterTYK44MacroMetaTypes()
{
    // The names must be spelled as in the signal declarations, because a queued connection looks
    // an argument type up by that text.
    qRegisterMetaType<structTYK44MacroInfo>("structTYK44MacroInfo");
    qRegisterMetaType<std::vector<structTYK44MacroInfo>>("std::vector<structTYK44MacroInfo>");
    qRegisterMetaType<structTYK44MacroStepInfo>("structTYK44MacroStepInfo");
    qRegisterMetaType<std::vector<structTYK44MacroStepInfo>>("std::vector<structTYK44MacroStepInfo>");
}

std::string TYK44MacroKeyText(const std::vector<int32_t>& codes)
{
    std::string text;
    for (size_t i = 0; i < codes.size(); ++i) {
        // The bar goes in front of every code but the first, so none is left at the end. A
        // trailing one would be read back as one more key with code 0: "65|" gives 65 and 0.
        text += (i == 0 ? "" : "|") + std::to_string(codes[i]);
    }
    return text;
}

std::vector<int32_t> TYK44MacroKeyCodes(const std::string& text)
{
    std::vector<int32_t> codes;
    // Without this the loop would push a single 0 for an empty text, and a step with no keys would
    // come back with one.
    if (text.empty()) {
        return codes;
    }
    size_t start = 0;
    // For "65||17" the bars are found at 2 and 3 and then no more, which gives the parts "65", ""
    // and "17". The last part has no bar after it, so it is pushed before the loop ends.
    for (;;) {
        const size_t bar = text.find('|', start);
        const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        codes.push_back(TYK44MacroLeadingInt(part.c_str()));
        if (bar == std::string::npos) {
            break;
        }
        // If the bar was the last character, start now equals the length of the text; substr still
        // accepts that and gives an empty part.
        start = bar + 1;
    }
    return codes;
}

int32_t TYK44MacroLeadingInt(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    // strtoll sets errno on overflow but doesn't clear it on success, so an ERANGE left by an
    // earlier call would otherwise be taken for this one's.
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    // Out of range gives 0 and not the nearest limit: "2147483647" is kept, "2147483648" becomes
    // 0. The two comparisons are needed because long long holds far more than int32_t.
    if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) {
        return 0;
    }
    return static_cast<int32_t>(v);
}

// ---- data access ------------------------------------------------------------

CTYK44MacroSQLiteVelmarshTry::~CTYK44MacroSQLiteVelmarshTry()
{
    // A destructor is noexcept by default, so an exception leaving it would end the program. An
    // error on closing is dropped for that reason, and nobody is left to receive it.
    try {
        m_db.Close();
    } catch (const CppSQLite3Exception&) {
    }
}

bool CTYK44MacroSQLiteVelmarshTry::InitData(std::string& error, int busyTimeoutMs)
{
    // Must come before InitDataDatabase, which reads the timeout from the member when it opens the
    // file.
    m_nBusyTimeoutMs = busyTimeoutMs;
    if (!InitDataDatabase(error)) {
        error += Named("InitData");
        return false;
    }
    return true;
}

bool CTYK44MacroSQLiteVelmarshTry::InitDataDatabase(std::string& error)
{
    try {
        // Write-ahead journal with NORMAL syncing: a crash or power cut can
        // lose the last commits but never corrupts the file.
        OpenSQLiteDatabase(m_db, m_strDatabasePath, m_nBusyTimeoutMs,
            "PRAGMA journal_mode=WAL;"
            "PRAGMA auto_vacuum = 0;"
            "PRAGMA cache_size = 8000;"
            "PRAGMA case_sensitive_like = 1;"
            "PRAGMA page_size = 32768;"
            "PRAGMA synchronous = NORMAL;"
            "PRAGMA temp_store = MEMORY;");
        return true;
    } catch (const CppSQLite3Exception& e) {
        // Replaces whatever error held, while InitData appends its own line to the result.
        error = e.ErrorMessage() + Named("InitDataDatabase");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::CreateTable(std::string& error)
{
    // The step table is tried even if the macro table failed, and the result is true only when
    // both exist.
    const bool macros = CreateTable_t_TYK44Macro(error);
    if (!macros) {
        error += Named("CreateTable");
    }
    const bool steps = CreateTable_t_TYK44MacroStep(error);
    if (!steps) {
        error += Named("CreateTable");
    }
    return macros && steps;
}

bool CTYK44MacroSQLiteVelmarshTry::CreateTable_t_TYK44Macro(std::string& error)
{
    try {
        // AUTOINCREMENT keeps SQLite from giving a FID out twice, so steps can't end up attached
        // to a later macro. FMouseKeyToBind starts at -1 and FDateTimeLastBind empty; the empty
        // date is how the lookup by mouse key recognises a macro that was not bound yet.
        m_db.ExecuteUpdate("CREATE TABLE if not exists t_TYK44Macro ("
                           "FID INTEGER PRIMARY KEY ASC AUTOINCREMENT, "
                           "FMacroName TEXT COLLATE NOCASE DEFAULT '', "
                           "FTrigerType INTEGER DEFAULT 0, "
                           "FMouseKeyToBind INTEGER DEFAULT -1, "
                           "FDateTimeLastBind TEXT COLLATE NOCASE DEFAULT '', "
                           "FDateTimeCreate TEXT COLLATE NOCASE DEFAULT(datetime('now', 'localtime')), "
                           "FDeleted INTEGER DEFAULT 0, "
                           "FIntervalTime4Loop INTEGER DEFAULT 100);");
        // A table made before the loop interval existed gets the column (its
        // macros read 100); the others already have it.
        const int has = m_db.ExecuteScalar(
            "SELECT COUNT(*) FROM pragma_table_info('t_TYK44Macro') WHERE name = 'FIntervalTime4Loop'");
        if (has == 0) {
            m_db.ExecuteUpdate("ALTER TABLE t_TYK44Macro ADD COLUMN FIntervalTime4Loop INTEGER DEFAULT 100;");
            WriteTraceLog("CTYK44MacroSQLiteVelmarshTry::CreateTable_t_TYK44Macro: FIntervalTime4Loop added");
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("CreateTable_t_TYK44Macro");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::CreateTable_t_TYK44MacroStep(std::string& error)
{
    try {
        // FMacroID has no foreign key, so SQLite doesn't follow a macro's deletion;
        // DeleteTYK44MacroByFID marks the steps itself. The 0 defaults of the two times don't come
        // into play for the inserts below, which give both values.
        m_db.ExecuteUpdate("CREATE TABLE if not exists t_TYK44MacroStep ("
                           "FID INTEGER PRIMARY KEY ASC AUTOINCREMENT, "
                           "FMacroID INTEGER DEFAULT 0, "
                           "FIndex INTEGER DEFAULT 0, "
                           "FKey TEXT COLLATE NOCASE DEFAULT '', "
                           "FDurationTime INTEGER DEFAULT 0, "
                           "FIntervalTime INTEGER DEFAULT 0, "
                           "FDateTimeCreate TEXT COLLATE NOCASE DEFAULT(datetime('now', 'localtime')), "
                           "FDeleted INTEGER DEFAULT 0);");
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("CreateTable_t_TYK44MacroStep");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::CreateIndex(std::string& error)
{
    if (!CreateIndex_t_TYK44Macro(error)) {
        error += Named("CreateIndex");
        return false;
    }
    return true;
}

bool CTYK44MacroSQLiteVelmarshTry::CreateIndex_t_TYK44Macro(std::string& error)
{
    // Names must be unique among undeleted macros only: the index covers just rows with FDeleted =
    // 0, so a deleted macro's name can be used again. FMacroName is NOCASE and the index takes
    // that over, so "Jump" and "jump" clash. The old indexes are dropped first, because "if not
    // exists" looks at the name alone and would keep an index with another definition.
    return Write({ { "DROP INDEX IF EXISTS Index_Unique_t_TYK44Macro_FMacroName;", {} },
                     { "DROP INDEX IF EXISTS Index_Unique_t_TYK44Macro_FMacroName_FDeleted;", {} },
                     { "CREATE UNIQUE INDEX if not exists Index_Unique_t_TYK44Macro_FMacroName_FDeleted ON "
                       "t_TYK44Macro(FMacroName, FDeleted) where FDeleted = 0;",
                         {} } },
        "CreateIndex_t_TYK44Macro", error);
}

// Common path of the row changes and the index rebuild: runs the statements in order inside one
// transaction and turns a SQLite exception into false. method is the name put into the error text,
// so it should be that of the caller.
bool CTYK44MacroSQLiteVelmarshTry::Write(
    const std::vector<Statement>& statements, const char* method, std::string& error, int* changed)
{
    try {
        // Overwritten by each statement, so after the loop it holds the result of the last one and
        // not a sum. A caller that judges success by it must put the deciding statement last.
        int last = 0;
        RunInImmediateTransaction(m_db, [&] {
            for (const Statement& s : statements) {
                last = m_db.ExecuteUpdate(s.sql, s.values);
            }
        });
        // Reached only when the transaction went through; after an exception the caller's variable
        // keeps its old value. Callers that don't care how many rows matched pass nothing.
        if (changed != nullptr) {
            *changed = last;
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named(method);
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::AddTYK44Macro(structTYK44MacroInfo macro, std::string& error)
{
    // The column itself would accept an empty text, so the rule that a macro has a name is kept
    // here and in ModifyTYK44MacroByFID.
    if (!Check(!macro.stringFMacroName.empty(), "structTYK44MacroInfoThis.stringFMacroName Is Empty", "AddTYK44Macro",
            error)) {
        return false;
    }
    // A clash with the unique name index is a failure the caller must hear of.
    return Write({ { "INSERT INTO t_TYK44Macro (FMacroName, FTrigerType, FIntervalTime4Loop) "
                     "VALUES (?, CAST(? AS INTEGER), CAST(? AS INTEGER));",
                     { macro.stringFMacroName, Num(macro.iFTrigerType), Num(macro.iFIntervalTime4Loop) } } },
        "AddTYK44Macro", error);
}

bool CTYK44MacroSQLiteVelmarshTry::AddTYK44MacroStepAppend(
    int32_t macroId, structTYK44MacroStepInfo step, std::string& error)
{
    // Checks the sign only. Whether a macro with this id exists is not looked up, so the caller
    // must pass an id it got from the database.
    if (!Check(macroId >= 0, "iFMacroID < 0", "AddTYK44MacroStepAppend", error)) {
        return false;
    }
    // vectorKeyCodes is what counts: the text is rebuilt from it, and what the caller left in
    // stringFKey is overwritten.
    step.stringFKey = TYK44MacroKeyText(step.vectorKeyCodes);
    // The new FIndex is one more than the highest among the macro's undeleted steps, or 1 when
    // there are none. With 1, 2, 3 it is 4; if step 2 was deleted, 1 and 3 remain and it is still
    // 4, so order holds although a gap stays. Working it out inside the insert avoids a separate
    // read. ?1 appears twice but takes one value, hence four values in the list.
    return Write({ { "INSERT INTO t_TYK44MacroStep (FMacroID, FIndex, FKey, FDurationTime, FIntervalTime) VALUES ("
                     "CAST(?1 AS INTEGER), "
                     "(SELECT IFNULL(MAX(FIndex), 0) + 1 FROM t_TYK44MacroStep "
                     "WHERE FMacroID = CAST(?1 AS INTEGER) AND FDeleted = 0), "
                     "?2, CAST(?3 AS INTEGER), CAST(?4 AS INTEGER));",
                     { Num(macroId), step.stringFKey, Num(step.iFDurationTime), Num(step.iFIntervalTime) } } },
        "AddTYK44MacroStepAppend", error);
}

bool CTYK44MacroSQLiteVelmarshTry::AddTYK44MacroStepInsertAfterFIndex(
    int32_t macroId, int32_t index, structTYK44MacroStepInfo step, std::string& error)
{
    if (!Check(macroId >= 0, "iFMacroID < 0", "AddTYK44MacroStepInsertAfterFIndex", error)) {
        return false;
    }
    // A negative index is treated as 0, the place before the first step, since appended steps
    // start at 1.
    const int32_t after = index < 0 ? 0 : index;
    step.stringFKey = TYK44MacroKeyText(step.vectorKeyCodes);
    // The shift must run before the insert: the new row gets after + 1, so a later shift would
    // move it as well. With steps 1, 2, 3 and after = 2, step 3 becomes 4 and the new one takes 3.
    // Both run in one transaction, so other connections don't see the gap between them. The sum is
    // made in int64_t because after may be the largest int32_t.
    return Write({ { "UPDATE t_TYK44MacroStep SET FIndex = FIndex + 1 "
                     "WHERE FMacroID = CAST(? AS INTEGER) AND FDeleted = 0 AND FIndex > CAST(? AS INTEGER);",
                       { Num(macroId), Num(after) } },
                     { "INSERT INTO t_TYK44MacroStep (FMacroID, FIndex, FKey, FDurationTime, FIntervalTime) "
                       "VALUES (CAST(? AS INTEGER), CAST(? AS INTEGER), ?, CAST(? AS INTEGER), CAST(? AS INTEGER));",
                         { Num(macroId), Num(int64_t(after) + 1), step.stringFKey, Num(step.iFDurationTime),
                             Num(step.iFIntervalTime) } } },
        "AddTYK44MacroStepInsertAfterFIndex", error);
}

bool CTYK44MacroSQLiteVelmarshTry::DeleteTYK44MacroByFID(int32_t fid, std::string& error)
{
    if (!Check(fid >= 0, "iFID < 0", "DeleteTYK44MacroByFID", error)) {
        return false;
    }
    // Receives the row count of the last statement, which is the one on the macro. A macro without
    // steps is thus deleted successfully, and an unknown FID is reported; with the statements the
    // other way round a macro without steps would look missing.
    int changed = 0;
    if (!Write({ { "UPDATE t_TYK44MacroStep SET FDeleted = 1 WHERE FMacroID = CAST(? AS INTEGER);", { Num(fid) } },
                   { "UPDATE t_TYK44Macro SET FDeleted = 1 WHERE FID = CAST(? AS INTEGER);", { Num(fid) } } },
            "DeleteTYK44MacroByFID", error, &changed)) {
        return false;
    }
    return Check(changed > 0, "No This Record", "DeleteTYK44MacroByFID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::DeleteTYK44MacroStepByFID(int32_t fid, std::string& error)
{
    if (!Check(fid >= 0, "iFID < 0", "DeleteTYK44MacroStepByFID", error)) {
        return false;
    }
    int changed = 0;
    // The condition doesn't test FDeleted, and SQLite counts matched rows even if the value stays
    // the same, so deleting a step twice succeeds both times. The FIndex of the remaining steps is
    // left alone.
    if (!Write({ { "UPDATE t_TYK44MacroStep SET FDeleted = 1 WHERE FID = CAST(? AS INTEGER);", { Num(fid) } } },
            "DeleteTYK44MacroStepByFID", error, &changed)) {
        return false;
    }
    // Turns a statement that ran without error but matched no row into a failure.
    return Check(changed > 0, "No This Record", "DeleteTYK44MacroStepByFID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::DeleteTYK44MacroStepByFMacroID(int32_t macroId, std::string& error)
{
    if (!Check(macroId >= 0, "iFMacroID < 0", "DeleteTYK44MacroStepByFMacroID", error)) {
        return false;
    }
    // The row count isn't asked for, so clearing a macro that has no steps is a success. Since
    // appending looks at undeleted steps only, the next step added starts again at FIndex 1.
    return Write(
        { { "UPDATE t_TYK44MacroStep SET FDeleted = 1 WHERE FMacroID = CAST(? AS INTEGER);", { Num(macroId) } } },
        "DeleteTYK44MacroStepByFMacroID", error);
}

// Overwrites name, trigger type and loop interval together, so the caller must pass a full record
// and not just the changed field. The binding columns are left out; SetTYK44MacroBindKeyByFID
// writes those.
bool CTYK44MacroSQLiteVelmarshTry::ModifyTYK44MacroByFID(int32_t fid, structTYK44MacroInfo macro, std::string& error)
{
    if (!Check(!macro.stringFMacroName.empty(), "structTYK44MacroInfoThis.stringFMacroName Is Empty",
            "ModifyTYK44MacroByFID", error)) {
        return false;
    }
    int changed = 0;
    // A new name that clashes with another undeleted macro violates the unique index, and the
    // exception comes back as false from Write.
    if (!Write({ { "UPDATE t_TYK44Macro SET FMacroName = ?, FTrigerType = CAST(? AS INTEGER), "
                   "FIntervalTime4Loop = CAST(? AS INTEGER) WHERE FID = CAST(? AS INTEGER);",
                   { macro.stringFMacroName, Num(macro.iFTrigerType), Num(macro.iFIntervalTime4Loop), Num(fid) } } },
            "ModifyTYK44MacroByFID", error, &changed)) {
        return false;
    }
    return Check(changed > 0, "No This Record", "ModifyTYK44MacroByFID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::SetTYK44MacroBindKeyByFID(int32_t fid, int32_t mouseKey, std::string& error)
{
    // Stricter than the other id checks, which let 0 pass: 0 is the iFID of a record that was not
    // loaded, and AUTOINCREMENT starts at 1.
    if (!Check(fid > 0, "iFID <= 0", "SetTYK44MacroBindKeyByFID", error)) {
        return false;
    }
    int changed = 0;
    // Key and time are set in one statement, because GetTYK44MacroInfoByMouseKeyToBindLast needs
    // both: the key to find the macro and the time to choose the latest. Other macros bound to the
    // same key keep their value, and the time decides between them.
    if (!Write({ { "UPDATE t_TYK44Macro SET FMouseKeyToBind = CAST(? AS INTEGER), "
                   "FDateTimeLastBind = datetime('now', 'localtime') WHERE FID = CAST(? AS INTEGER);",
                   { Num(mouseKey), Num(fid) } } },
            "SetTYK44MacroBindKeyByFID", error, &changed)) {
        return false;
    }
    return Check(changed > 0, "No This Record", "SetTYK44MacroBindKeyByFID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::ModifyTYK44MacroStepByFID(
    int32_t fid, structTYK44MacroStepInfo step, std::string& error)
{
    // iFMacroID is checked but isn't part of the statement; the row is picked by fid alone.
    if (!Check(step.iFMacroID >= 0, "structTYK44MacroInfoThis.iFMacroID < 0", "ModifyTYK44MacroStepByFID", error)) {
        return false;
    }
    step.stringFKey = TYK44MacroKeyText(step.vectorKeyCodes);
    int changed = 0;
    // FIndex and FMacroID aren't written, so an edit can't move a step within its macro or to
    // another one.
    if (!Write({ { "UPDATE t_TYK44MacroStep SET FKey = ?, FDurationTime = CAST(? AS INTEGER), "
                   "FIntervalTime = CAST(? AS INTEGER) WHERE FID = CAST(? AS INTEGER);",
                   { step.stringFKey, Num(step.iFDurationTime), Num(step.iFIntervalTime), Num(fid) } } },
            "ModifyTYK44MacroStepByFID", error, &changed)) {
        return false;
    }
    return Check(changed > 0, "No This Record", "ModifyTYK44MacroStepByFID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::ModifyTYK44MacroStepIntervalTimeByFMacroID(
    int32_t macroId, int32_t ms, std::string& error)
{
    if (!Check(macroId >= 0, "iFMacroID < 0", "ModifyTYK44MacroStepIntervalTimeByFMacroID", error)) {
        return false;
    }
    // Gives one interval to the macro's undeleted steps and replaces their separate values. As the
    // row count isn't checked, a macro without steps counts as a success.
    return Write({ { "UPDATE t_TYK44MacroStep SET FIntervalTime = CAST(? AS INTEGER) "
                     "WHERE FMacroID = CAST(? AS INTEGER) AND FDeleted = 0;",
                     { Num(ms), Num(macroId) } } },
        "ModifyTYK44MacroStepIntervalTimeByFMacroID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::ModifyTYK44MacroStepDurationTimeByFMacroID(
    int32_t macroId, int32_t ms, std::string& error)
{
    if (!Check(macroId >= 0, "iFMacroID < 0", "ModifyTYK44MacroStepDurationTimeByFMacroID", error)) {
        return false;
    }
    // The same for FDurationTime; steps already marked deleted keep their old value.
    return Write({ { "UPDATE t_TYK44MacroStep SET FDurationTime = CAST(? AS INTEGER) "
                     "WHERE FMacroID = CAST(? AS INTEGER) AND FDeleted = 0;",
                     { Num(ms), Num(macroId) } } },
        "ModifyTYK44MacroStepDurationTimeByFMacroID", error);
}

bool CTYK44MacroSQLiteVelmarshTry::GetTYK44MacroInfoByFID(int32_t fid, structTYK44MacroInfo& macro, std::string& error)
{
    try {
        // FDeleted is not part of the condition, so a macro marked deleted can still be read by
        // its FID; iFDeleted in the record tells which it is.
        const std::string sql
            = std::string("SELECT ") + kMacroColumns + " FROM t_TYK44Macro WHERE FID = CAST(? AS INTEGER) LIMIT 1;";
        CppSQLite3Query q = m_db.ExecuteQuery(sql.c_str(), { Num(fid) });
        // No row isn't an exception in SQLite, so it is turned into a failure here. macro is then
        // untouched, because FillMacro hasn't run.
        if (q.AtEnd()) {
            error = "No This Record" + Named("GetTYK44MacroInfoByFID");
            return false;
        }
        FillMacro(q, macro);
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("GetTYK44MacroInfoByFID");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::GetTYK44MacroInfoByMouseKeyToBindLast(
    int32_t mouseKey, structTYK44MacroInfo& macro, std::string& error)
{
    try {
        // datetime() writes year, month, day and time in that order with fixed widths, so sorting
        // the text also sorts by time, and DESC with LIMIT 1 gives the latest binding. The test
        // for an empty date leaves out macros that were not bound through
        // SetTYK44MacroBindKeyByFID.
        const std::string sql = std::string("SELECT ") + kMacroColumns
            + " FROM t_TYK44Macro WHERE FMouseKeyToBind = CAST(? AS INTEGER) AND FDateTimeLastBind <> '' "
              "ORDER BY FDateTimeLastBind DESC LIMIT 1;";
        CppSQLite3Query q = m_db.ExecuteQuery(sql.c_str(), { Num(mouseKey) });
        if (q.AtEnd()) {
            error = "No This Record" + Named("GetTYK44MacroInfoByMouseKeyToBindLast");
            return false;
        }
        FillMacro(q, macro);
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("GetTYK44MacroInfoByMouseKeyToBindLast");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::GetTYK44MacroByIndexAndCount(
    int32_t offset, int32_t count, std::vector<structTYK44MacroInfo>& macros, std::string& error)
{
    try {
        // FID grows with each insert, so DESC lists the newest macro first. The numbered
        // parameters let the values be passed as offset, count although LIMIT comes first in the
        // text. Offset 25 with count 25 gives the 26th to the 50th macro; in SQLite a negative
        // limit means no limit.
        const std::string sql = std::string("SELECT ") + kMacroColumns
            + " FROM t_TYK44Macro WHERE FDeleted = 0 ORDER BY FID DESC "
              "LIMIT CAST(?2 AS INTEGER) OFFSET CAST(?1 AS INTEGER);";
        // Rows are added to macros without clearing it, so pass an empty vector for a plain page.
        // If reading fails halfway, the rows read so far stay in it and the result is false.
        for (CppSQLite3Query q = m_db.ExecuteQuery(sql.c_str(), { Num(offset), Num(count) }); !q.AtEnd(); q.Step()) {
            structTYK44MacroInfo m;
            FillMacro(q, m);
            macros.push_back(std::move(m));
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("GetTYK44MacroByIndexAndCount");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::GetTYK44MacroTotalCount(int32_t& count, std::string& error)
{
    try {
        // Uses the same FDeleted condition as GetTYK44MacroByIndexAndCount; the two must stay
        // alike, or the total would not match the pages.
        count = m_db.ExecuteScalar("SELECT COUNT(*) FROM t_TYK44Macro WHERE FDeleted = 0;");
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("GetTYK44MacroTotalCount");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::GetTYK44MacroStepByFMacroIDAndIndexAndCount(
    int32_t macroId, int32_t offset, int32_t count, std::vector<structTYK44MacroStepInfo>& steps, std::string& error)
{
    try {
        // FIndex sets the order of the steps, and offset counts rows in that order. With FIndex
        // values 1, 3, 4 and offset 1, the first row returned is the one with 3, so gaps don't
        // disturb paging.
        const std::string sql = std::string("SELECT ") + kStepColumns
            + " FROM t_TYK44MacroStep WHERE FMacroID = CAST(?1 AS INTEGER) AND FDeleted = 0 ORDER BY FIndex ASC "
              "LIMIT CAST(?3 AS INTEGER) OFFSET CAST(?2 AS INTEGER);";
        for (CppSQLite3Query q = m_db.ExecuteQuery(sql.c_str(), { Num(macroId), Num(offset), Num(count) }); !q.AtEnd();
             q.Step()) {
            // A fresh record per row, so nothing from the previous step carries over and it can be
            // moved into the list.
            structTYK44MacroStepInfo s;
            FillStep(q, s);
            steps.push_back(std::move(s));
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("GetTYK44MacroStepByFMacroIDAndIndexAndCount");
        return false;
    }
}

bool CTYK44MacroSQLiteVelmarshTry::GetTYK44MacroStepTotalCountByMacroID(
    int32_t macroId, int32_t& count, std::string& error)
{
    try {
        CppSQLite3Query q = m_db.ExecuteQuery(
            "SELECT COUNT(*) FROM t_TYK44MacroStep WHERE FMacroID = CAST(? AS INTEGER) AND FDeleted = 0;",
            { Num(macroId) });
        // COUNT(*) gives one row even when nothing matches, so a macro without steps yields 0 from
        // the query itself; the AtEnd test just keeps a read without a row from happening.
        count = q.AtEnd() ? 0 : q.GetFieldInt(0);
        return true;
    } catch (const CppSQLite3Exception& e) {
        error = e.ErrorMessage() + Named("GetTYK44MacroStepTotalCountByMacroID");
        return false;
    }
}

// ---- shell ------------------------------------------------------------------

namespace {

// Single place where the shell functions meet the database: it passes the path, the timeout and a
// name made from operation to RunSQLiteShell, and op then works on the connection object. The path
// is read from the global on every call, so it must be set before the first one.
template <class Op> bool RunShell(const char* operation, std::string& error, int busyTimeoutMs, Op op)
{
    const std::string where = std::string("CTYK44MacroSQLiteVelmarshTryShell::") + operation;
    return RunSQLiteShell<CTYK44MacroSQLiteVelmarshTry>(
        g_strTYK44MacroDBFullPathName, error, busyTimeoutMs, where.c_str(), op);
}

} // namespace

// Expects variables called error and busyTimeoutMs in the function that uses it. call is pasted
// behind "db.", so it must be a method call on the data class; commas inside its parentheses don't
// split the macro argument.
#define KG_MACRO_SHELL(name, call)                                                                                     \
    RunShell(name, error, busyTimeoutMs, [&](CTYK44MacroSQLiteVelmarshTry& db) { return db.call; })

// Makes the database ready before the first macro request and returns a text for the user about
// what went wrong. It creates tables first and the index second, as the index needs t_TYK44Macro.
QString CTYK44MacroSQLiteVelmarshTryShell::OpenAtStartup(int busyTimeoutMs)
{
    // Two messages, each in Chinese and then in English. The order of the texts must follow the
    // fields of structDatabaseNotice, and the %1 and %2 marks must stay in both languages, since
    // the file names and reasons are filled in there.
    static const structDatabaseNotice notice {
        QStringLiteral("宏数据库 %1 已损坏，无法读取。它已保留为同一文件夹中的 %2，宏列表从空开始。"),
        QStringLiteral("The macro database %1 is damaged and could not be read. It has been kept as %2 in the "
                       "same folder; the macro list starts empty."),
        QStringLiteral("无法读取或保存宏数据库 %1（%2）。本次运行无法保存宏。"),
        QStringLiteral("The macro database %1 cannot be read or saved (%2). Macros cannot be kept in this run."),
    };
    const QString path = QString::fromStdString(g_strTYK44MacroDBFullPathName);
    if (path.isEmpty()) {
        // No data folder of the user's own: nothing is created anywhere, and
        // the user is told once for both databases.
        return DataFolderNotice();
    }
    // The lambda takes the timeout by value. It reports failure through its own error parameter,
    // which hides nothing from the preparing function: tables that can't be made stop it at once.
    return PrepareDatabaseKeepingDamagedAside(path, notice, [busyTimeoutMs](std::string& error) {
        if (!CreateTable(error, busyTimeoutMs)) {
            return false;
        }
        // An index that cannot be rebuilt (names that clash) leaves the macros
        // usable: only a damaged file counts as a failure here.
        std::string indexError;
        // The index error goes into its own variable and is copied to error only for a damaged
        // file. Names that clash therefore return true with error left alone, and CreateIndex has
        // written its trace line by then.
        if (!CreateIndex(indexError, busyTimeoutMs) && IsDamagedDatabaseError(indexError)) {
            error = indexError;
            return false;
        }
        return true;
    });
}

bool CTYK44MacroSQLiteVelmarshTryShell::CreateTable(std::string& error, int busyTimeoutMs)
{
    // Startup work doesn't pass through the macro centre, which logs failed missions, so this
    // function and CreateIndex write their own trace line.
    const bool ok = KG_MACRO_SHELL("CreateTable", CreateTable(error));
    if (!ok) {
        WriteTraceLog("macro database: %s", error.c_str());
    }
    return ok;
}

bool CTYK44MacroSQLiteVelmarshTryShell::CreateIndex(std::string& error, int busyTimeoutMs)
{
    // Also run on a database that has the index already; the data method drops and builds it again
    // each time.
    const bool ok = KG_MACRO_SHELL("CreateIndex", CreateIndex(error));
    if (!ok) {
        WriteTraceLog("macro database: the unique name index was not rebuilt: %s", error.c_str());
    }
    return ok;
}

bool CTYK44MacroSQLiteVelmarshTryShell::AddTYK44Macro(structTYK44MacroInfo macro, std::string& error, int busyTimeoutMs)
{
    // The shell functions from here on add no checks of their own: arguments go on unchanged, and
    // the result and error text come from the data method of the same name. A failure is returned
    // without a trace line, so the caller has to report it.
    return KG_MACRO_SHELL("AddTYK44Macro", AddTYK44Macro(macro, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::AddTYK44MacroStepAppend(
    int32_t macroId, structTYK44MacroStepInfo step, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL("AddTYK44MacroStepAppend", AddTYK44MacroStepAppend(macroId, step, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::AddTYK44MacroStepInsertAfterFIndex(
    int32_t macroId, int32_t index, structTYK44MacroStepInfo step, std::string& error, int busyTimeoutMs)
{
    // Shift and insert stay together because they are one call on the data class; two shell calls
    // would be two transactions.
    return KG_MACRO_SHELL(
        "AddTYK44MacroStepInsertAfterFIndex", AddTYK44MacroStepInsertAfterFIndex(macroId, index, step, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::DeleteTYK44MacroByFID(int32_t fid, std::string& error, int busyTimeoutMs)
{
    // Takes the macro's steps along, so callers needn't call DeleteTYK44MacroStepByFMacroID first.
    return KG_MACRO_SHELL("DeleteTYK44MacroByFID", DeleteTYK44MacroByFID(fid, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::DeleteTYK44MacroStepByFID(int32_t fid, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL("DeleteTYK44MacroStepByFID", DeleteTYK44MacroStepByFID(fid, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::DeleteTYK44MacroStepByFMacroID(
    int32_t macroId, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL("DeleteTYK44MacroStepByFMacroID", DeleteTYK44MacroStepByFMacroID(macroId, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::ModifyTYK44MacroByFID(
    int32_t fid, structTYK44MacroInfo macro, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL("ModifyTYK44MacroByFID", ModifyTYK44MacroByFID(fid, macro, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::SetTYK44MacroBindKeyByFID(
    int32_t fid, int32_t mouseKey, std::string& error, int busyTimeoutMs)
{
    // Adds no rule about keys that are bound already: binding a second macro to a key is allowed,
    // and the later time wins on lookup.
    return KG_MACRO_SHELL("SetTYK44MacroBindKeyByFID", SetTYK44MacroBindKeyByFID(fid, mouseKey, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::ModifyTYK44MacroStepByFID(
    int32_t fid, structTYK44MacroStepInfo step, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL("ModifyTYK44MacroStepByFID", ModifyTYK44MacroStepByFID(fid, step, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::ModifyTYK44MacroStepIntervalTimeByFMacroID(
    int32_t macroId, int32_t ms, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL(
        "ModifyTYK44MacroStepIntervalTimeByFMacroID", ModifyTYK44MacroStepIntervalTimeByFMacroID(macroId, ms, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::ModifyTYK44MacroStepDurationTimeByFMacroID(
    int32_t macroId, int32_t ms, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL(
        "ModifyTYK44MacroStepDurationTimeByFMacroID", ModifyTYK44MacroStepDurationTimeByFMacroID(macroId, ms, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroInfoByFID(
    int32_t fid, structTYK44MacroInfo& macro, std::string& error, int busyTimeoutMs)
{
    // macro is captured by reference, so the data method fills the caller's record directly.
    return KG_MACRO_SHELL("GetTYK44MacroInfoByFID", GetTYK44MacroInfoByFID(fid, macro, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroByIndexAndCount(
    int32_t offset, int32_t count, std::vector<structTYK44MacroInfo>& macros, std::string& error, int busyTimeoutMs)
{
    // Rows go straight into the caller's vector behind whatever it holds. For a page with its
    // total, call GetTYK44MacroTotalCount as well; the macro centre does so first.
    return KG_MACRO_SHELL("GetTYK44MacroByIndexAndCount", GetTYK44MacroByIndexAndCount(offset, count, macros, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroTotalCount(int32_t& count, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL("GetTYK44MacroTotalCount", GetTYK44MacroTotalCount(count, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroInfoByMouseKeyToBindLast(
    int32_t mouseKey, structTYK44MacroInfo& macro, std::string& error, int busyTimeoutMs)
{
    return KG_MACRO_SHELL(
        "GetTYK44MacroInfoByMouseKeyToBindLast", GetTYK44MacroInfoByMouseKeyToBindLast(mouseKey, macro, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroStepByFMacroIDAndIndexAndCount(int32_t macroId, int32_t offset,
    int32_t count, std::vector<structTYK44MacroStepInfo>& steps, std::string& error, int busyTimeoutMs)
{
    // Pair this with GetTYK44MacroStepTotalCountByMacroID for the same macroId, since the rows
    // alone don't tell how many steps follow the page.
    return KG_MACRO_SHELL("GetTYK44MacroStepByFMacroIDAndIndexAndCount",
        GetTYK44MacroStepByFMacroIDAndIndexAndCount(macroId, offset, count, steps, error));
}

bool CTYK44MacroSQLiteVelmarshTryShell::GetTYK44MacroStepTotalCountByMacroID(
    int32_t macroId, int32_t& count, std::string& error, int busyTimeoutMs)
{
    // count is written only when the query worked, so a start value such as the macro centre's -1
    // survives a failure.
    return KG_MACRO_SHELL(
        "GetTYK44MacroStepTotalCountByMacroID", GetTYK44MacroStepTotalCountByMacroID(macroId, count, error));
}
