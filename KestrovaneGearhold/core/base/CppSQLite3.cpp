/*
 * Runs SQL through the SQLite C library and throws CppSQLite3Exception when a call fails. A
 * statement passes through Prepare, then Bind when it has values, then StepFirst, which runs it up
 * to its first row. The CppSQLite3Query that comes back owns the statement and already stands on
 * that row, so callers test AtEnd, read fields and only then call Step. ExecuteUpdate without
 * values goes through sqlite3_exec instead. A query keeps the raw connection pointer, so it has to
 * be finalized or destroyed before its CppSQLite3DB is closed.
 */
#include "CppSQLite3.h"

#include <utility>

namespace {

const char* const kDatabaseNotOpen = "Database not open";
const char* const kNullVM = "Null Virtual Machine pointer";
const char* const kInvalidField = "Invalid field index requested";

} // namespace

// ---------------------------------------------------------------------------
// CppSQLite3Exception

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* errorMessage, bool deleteMessage)
    : m_nErrCode(errorCode)
{
    // The text is copied, so it must be built before the free below. Code 5 with "database is
    // locked" gives "SQLITE_BUSY[5]: database is locked".
    m_pszErrMessage
        = sqlite3_mprintf("%s[%d]: %s", ErrorCodeAsString(errorCode), errorCode, errorMessage ? errorMessage : "");
    if (deleteMessage && errorMessage != nullptr) {
        sqlite3_free(const_cast<char*>(errorMessage));
    }
}

// Each exception frees its own text, so a copy needs a duplicate; sharing the pointer would free
// it twice. Bind relies on this when it throws a named object.
CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : m_nErrCode(other.m_nErrCode)
    , m_pszErrMessage(nullptr)
{
    if (other.m_pszErrMessage != nullptr) {
        m_pszErrMessage = sqlite3_mprintf("%s", other.m_pszErrMessage);
    }
}

CppSQLite3Exception::~CppSQLite3Exception()
{
    sqlite3_free(m_pszErrMessage);
}

const char* CppSQLite3Exception::ErrorCodeAsString(int errorCode)
{
    switch (errorCode) {
    case SQLITE_OK:
        return "SQLITE_OK";
    case SQLITE_ERROR:
        return "SQLITE_ERROR";
    case SQLITE_INTERNAL:
        return "SQLITE_INTERNAL";
    case SQLITE_PERM:
        return "SQLITE_PERM";
    case SQLITE_ABORT:
        return "SQLITE_ABORT";
    case SQLITE_BUSY:
        return "SQLITE_BUSY";
    case SQLITE_LOCKED:
        return "SQLITE_LOCKED";
    case SQLITE_NOMEM:
        return "SQLITE_NOMEM";
    case SQLITE_READONLY:
        return "SQLITE_READONLY";
    case SQLITE_INTERRUPT:
        return "SQLITE_INTERRUPT";
    case SQLITE_IOERR:
        return "SQLITE_IOERR";
    case SQLITE_CORRUPT:
        return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND:
        return "SQLITE_NOTFOUND";
    case SQLITE_FULL:
        return "SQLITE_FULL";
    case SQLITE_CANTOPEN:
        return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL:
        return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY:
        return "SQLITE_EMPTY";
    case SQLITE_SCHEMA:
        return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG:
        return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT:
        return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH:
        return "SQLITE_MISMATCH";
    case SQLITE_MISUSE:
        return "SQLITE_MISUSE";
    case SQLITE_NOLFS:
        return "SQLITE_NOLFS";
    case SQLITE_AUTH:
        return "SQLITE_AUTH";
    case SQLITE_FORMAT:
        return "SQLITE_FORMAT";
    case SQLITE_RANGE:
        return "SQLITE_RANGE";
    case SQLITE_ROW:
        return "SQLITE_ROW";
    case SQLITE_DONE:
        return "SQLITE_DONE";
    case CPPSQLITE_ERROR:
        return "CPPSQLITE_ERROR";
    // Extended codes, for example, end here; the number in brackets in the message still tells
    // them apart.
    default:
        return "UNKNOWN_ERROR";
    }
}

// ---------------------------------------------------------------------------
// CppSQLite3Query

CppSQLite3Query::CppSQLite3Query() = default;

// eof is the outcome of a first step the caller has already made; the constructor does not step.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStatement)
    : m_pDB(db)
    , m_pVM(stmt)
    , m_bEof(eof)
    , m_nCols(stmt ? sqlite3_column_count(stmt) : 0)
    , m_bOwnVM(ownStatement)
{
}

// The member defaults are set first, so the Finalize inside the assignment finds a null statement
// and does nothing.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
{
    *this = std::move(other);
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    // Without this test a self-assignment would finalize the statement and lose it.
    if (this == &other) {
        return *this;
    }
    // The function is noexcept, so an exception leaving it would end the program. Finalize clears
    // its pointer before it throws, so the old statement is gone either way.
    try {
        Finalize();
    } catch (const CppSQLite3Exception&) {
    }
    m_pDB = other.m_pDB;
    m_pVM = other.m_pVM;
    m_bEof = other.m_bEof;
    m_nCols = other.m_nCols;
    m_bOwnVM = other.m_bOwnVM;
    // The source is left without a statement: its destructor frees nothing, and AtEnd or Step on
    // it throws.
    other.m_pVM = nullptr;
    other.m_bOwnVM = false;
    other.m_bEof = true;
    other.m_nCols = 0;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    try {
        Finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Query::CheckVM() const
{
    if (m_pVM == nullptr) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, kNullVM);
    }
}

void CppSQLite3Query::CheckField(int field) const
{
    CheckVM();
    // With three columns, fields 0 to 2 pass. A query without a statement has already been refused
    // by CheckVM.
    if (field < 0 || field > m_nCols - 1) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, kInvalidField);
    }
}

bool CppSQLite3Query::AtEnd() const
{
    CheckVM();
    return m_bEof;
}

void CppSQLite3Query::Step()
{
    CheckVM();
    const int rc = sqlite3_step(m_pVM);
    if (rc == SQLITE_DONE) {
        m_bEof = true;
    } else if (rc == SQLITE_ROW) {
        m_bEof = false;
    } else {
        // A failed step ends the query. The code from sqlite3_finalize is preferred and rc is the
        // fallback; with the pointer cleared, even AtEnd throws from now on.
        const int frc = sqlite3_finalize(m_pVM);
        m_pVM = nullptr;
        m_bOwnVM = false;
        m_bEof = true;
        throw CppSQLite3Exception(frc != SQLITE_OK ? frc : rc, sqlite3_errmsg(m_pDB));
    }
}

const char* CppSQLite3Query::GetFieldText(int field) const
{
    CheckField(field);
    // The pointer belongs to SQLite and lasts only until the next Step or Finalize, so copy the
    // text to keep it. An SQL NULL comes back as a null pointer, unlike in GetFieldString.
    return reinterpret_cast<const char*>(sqlite3_column_text(m_pVM, field));
}

int CppSQLite3Query::GetFieldType(int field) const
{
    CheckField(field);
    return sqlite3_column_type(m_pVM, field);
}

int CppSQLite3Query::GetFieldInt(int field, int nullValue) const
{
    // The type is asked first because sqlite3_column_int turns NULL into 0, which could not be
    // told from a stored 0.
    if (GetFieldType(field) == SQLITE_NULL) {
        return nullValue;
    }
    return sqlite3_column_int(m_pVM, field);
}

const char* CppSQLite3Query::GetFieldString(int field, const char* nullValue) const
{
    if (GetFieldType(field) == SQLITE_NULL) {
        return nullValue;
    }
    return reinterpret_cast<const char*>(sqlite3_column_text(m_pVM, field));
}

// The pointer is cleared before the throw, so a second call, such as the destructor's, does
// nothing.
void CppSQLite3Query::Finalize()
{
    if (m_pVM != nullptr && m_bOwnVM) {
        const int rc = sqlite3_finalize(m_pVM);
        m_pVM = nullptr;
        m_bOwnVM = false;
        if (rc != SQLITE_OK) {
            throw CppSQLite3Exception(rc, sqlite3_errmsg(m_pDB));
        }
    }
}

// ---------------------------------------------------------------------------
// CppSQLite3DB

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB()
{
    // A destructor must not throw, so a failure to close is dropped here; call Close directly to
    // learn of it.
    try {
        Close();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3DB::Open(const char* file)
{
    // m_pDB is overwritten, so an open connection has to be closed first. SQLite usually returns a
    // handle even on failure, so IsOpen can be true after a throw.
    const int rc = sqlite3_open(file, &m_pDB);
    if (rc != SQLITE_OK) {
        // The handle SQLite returned is kept and closed by Close or the destructor.
        throw CppSQLite3Exception(rc, m_pDB ? sqlite3_errmsg(m_pDB) : "");
    }
    sqlite3_busy_timeout(m_pDB, m_nBusyTimeoutMs);
}

void CppSQLite3DB::Close()
{
    if (m_pDB != nullptr) {
        // SQLite refuses to close while statements are unfinalized. The handle is then kept, so
        // Close can be called again once they are gone.
        if (sqlite3_close(m_pDB) == SQLITE_OK) {
            m_pDB = nullptr;
        } else {
            throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
        }
    }
}

void CppSQLite3DB::SetBusyTimeout(int milliseconds)
{
    // Kept for the next Open as well, since SQLite holds the time-out per connection.
    m_nBusyTimeoutMs = milliseconds;
    if (m_pDB != nullptr) {
        sqlite3_busy_timeout(m_pDB, milliseconds);
    }
}

void CppSQLite3DB::CheckDB() const
{
    if (m_pDB == nullptr) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, kDatabaseNotOpen);
    }
}

int CppSQLite3DB::ExecuteUpdate(const char* sql)
{
    CheckDB();
    char* error = nullptr;
    const int rc = sqlite3_exec(m_pDB, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // SQLite allocated this text, so the exception is told to free it after copying.
        throw CppSQLite3Exception(rc, error, true);
    }
    // Counts the rows of the latest INSERT, UPDATE or DELETE; a CREATE TABLE leaves the earlier
    // count standing.
    return sqlite3_changes(m_pDB);
}

int CppSQLite3DB::ExecuteUpdate(const char* sql, const std::vector<std::string>& values)
{
    CppSQLite3Query query = ExecuteQuery(sql, values);
    // Statements that return rows (e.g. a PRAGMA) are run to their end.
    while (!query.AtEnd()) {
        query.Step();
    }
    // Finalized here because the destructor would swallow an error.
    query.Finalize();
    return sqlite3_changes(m_pDB);
}

sqlite3_stmt* CppSQLite3DB::Prepare(const char* sql)
{
    CheckDB();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of the text is compiled; the rest is ignored. The caller owns the
    // result and must finalize it or hand it to StepFirst.
    const int rc = sqlite3_prepare_v2(m_pDB, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_pDB));
    }
    return stmt;
}

void CppSQLite3DB::Bind(sqlite3_stmt* stmt, const std::vector<std::string>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // Placeholders count from 1, the vector from 0. SQLITE_TRANSIENT makes SQLite copy the
        // bytes, so values may go away before the statement runs. A value too many fails with
        // SQLITE_RANGE; a placeholder without a value stays NULL.
        const int rc = sqlite3_bind_text(
            stmt, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) {
            // The exception copies the error text before sqlite3_finalize can change it.
            const CppSQLite3Exception e(rc, sqlite3_errmsg(m_pDB));
            sqlite3_finalize(stmt);
            throw e;
        }
    }
}

// Takes over the statement: it ends up in the returned query or, on a failed step, is finalized
// here.
CppSQLite3Query CppSQLite3DB::StepFirst(sqlite3_stmt* stmt)
{
    if (stmt == nullptr) {
        // An empty statement text compiles to nothing.
        throw CppSQLite3Exception(CPPSQLITE_ERROR, kNullVM);
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        return CppSQLite3Query(m_pDB, stmt, true);
    }
    if (rc == SQLITE_ROW) {
        return CppSQLite3Query(m_pDB, stmt, false);
    }
    const int frc = sqlite3_finalize(stmt);
    throw CppSQLite3Exception(frc != SQLITE_OK ? frc : rc, sqlite3_errmsg(m_pDB));
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(const char* sql)
{
    return StepFirst(Prepare(sql));
}

CppSQLite3Query CppSQLite3DB::ExecuteQuery(const char* sql, const std::vector<std::string>& values)
{
    sqlite3_stmt* stmt = Prepare(sql);
    // Bind finalizes the statement itself when it throws, so nothing leaks between these calls.
    Bind(stmt, values);
    return StepFirst(stmt);
}

int CppSQLite3DB::ExecuteScalar(const char* sql, int nullValue)
{
    CppSQLite3Query query = ExecuteQuery(sql);
    // No row at all is an error, while a row holding NULL gives nullValue.
    if (query.AtEnd() || query.NumFields() < 1) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
    }
    return query.GetFieldInt(0, nullValue);
}
