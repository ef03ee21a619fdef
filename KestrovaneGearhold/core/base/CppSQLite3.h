// Thin object face on SQLite 3: one connection, the rows of one statement and
// the one exception type of database code. Every failure throws.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#define CPPSQLITE_ERROR 1000

class CppSQLite3Exception {
public:
    // Builds "<code name>[<code>]: <text>"; frees text with sqlite3_free when asked.
    CppSQLite3Exception(int errorCode, const char* errorMessage, bool deleteMessage = false);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = delete;
    virtual ~CppSQLite3Exception();

    int ErrorCode() const { return m_nErrCode; }
    const char* ErrorMessage() const { return m_pszErrMessage ? m_pszErrMessage : ""; }

    static const char* ErrorCodeAsString(int errorCode);

private:
    int m_nErrCode;
    char* m_pszErrMessage;
};

class CppSQLite3Query {
public:
    CppSQLite3Query();
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStatement = true);
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    // Assignment moves the statement: only one query owns it at a time.
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    virtual ~CppSQLite3Query();

    int NumFields() const { return m_nCols; }
    bool AtEnd() const;
    void Step();
    const char* GetFieldText(int field) const;
    int GetFieldType(int field) const;
    int GetFieldInt(int field, int nullValue = 0) const;
    const char* GetFieldString(int field, const char* nullValue = "") const;
    void Finalize();

private:
    void CheckVM() const;
    void CheckField(int field) const;

    sqlite3* m_pDB = nullptr;
    sqlite3_stmt* m_pVM = nullptr;
    bool m_bEof = true;
    int m_nCols = 0;
    bool m_bOwnVM = false;
};

class CppSQLite3DB {
public:
    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    void Open(const char* file);
    void Close();
    bool IsOpen() const { return m_pDB != nullptr; }
    void SetBusyTimeout(int milliseconds);

    // One or more statements without outside values; returns sqlite3_changes.
    int ExecuteUpdate(const char* sql);
    // One statement whose placeholders take the values in order (bound as text).
    int ExecuteUpdate(const char* sql, const std::vector<std::string>& values);

    CppSQLite3Query ExecuteQuery(const char* sql);
    CppSQLite3Query ExecuteQuery(const char* sql, const std::vector<std::string>& values);

    int ExecuteScalar(const char* sql, int nullValue = 0);

    sqlite3_stmt* Prepare(const char* sql);

private:
    void CheckDB() const;
    void Bind(sqlite3_stmt* stmt, const std::vector<std::string>& values);
    CppSQLite3Query StepFirst(sqlite3_stmt* stmt);

    sqlite3* m_pDB = nullptr;
    int m_nBusyTimeoutMs = 60000;
};
