// The configuration dictionary database "ConfigDictionary.db": one key/value
// table. CConfigDictionarySQLiteVelmarshTry holds one connection and turns every
// database exception into a false result and an error text; the Shell's static
// functions each open the database, run one operation and close it again.
#pragma once

#include "CppSQLite3.h"

#include <string>
#include <vector>

struct structConfigDictionaryInfo {
    std::string stringFKeyName; // UTF-8
    std::string stringFValue; // UTF-8
};

// Busy time-out of the database calls made from the dictionary centre's thread.
constexpr int kConfigDictionaryBusyTimeoutMs = 600000;

// Connection settings applied right after every open. Writes are durable at
// each commit point of the write-ahead log (synchronous NORMAL).
extern const char* const kSQLiteConnectionSettings;

class CConfigDictionarySQLiteVelmarshTry {
public:
    CConfigDictionarySQLiteVelmarshTry() = default;
    ~CConfigDictionarySQLiteVelmarshTry();

    void SetDatabasePath(const std::string& path) { m_strDatabasePath = path; }

    bool InitData(std::string& error, int busyTimeoutMs = kConfigDictionaryBusyTimeoutMs);
    bool InitDataDatabase(std::string& error);
    bool CreateTable(std::string& error);
    bool CreateTable_t_ConfigDictionary(std::string& error);
    bool CreateIndex(std::string& error);
    bool CreateIndex_t_ConfigDictionary(std::string& error);
    bool AddConfigDictionaryInfo(structConfigDictionaryInfo info, std::string& error);
    bool GetConfigDictionaryInfoByKeyName(std::string key, structConfigDictionaryInfo& info, std::string& error);
    bool GetAllConfigDictionaryInfo(std::vector<structConfigDictionaryInfo>& rows, std::string& error);

private:
    CppSQLite3DB m_CppSQLite3DB;
    std::string m_strDatabasePath;
    int m_nBusyTimeoutMs = kConfigDictionaryBusyTimeoutMs;
};

class CConfigDictionarySQLiteVelmarshTryShell {
public:
    static bool CreateTable(std::string& error, int busyTimeoutMs);
    static bool CreateIndex(std::string& error, int busyTimeoutMs);
    static bool AddConfigDictionaryInfo(structConfigDictionaryInfo info, std::string& error, int busyTimeoutMs);
    static bool GetConfigDictionaryInfoByKeyName(
        std::string key, structConfigDictionaryInfo& info, std::string& error, int busyTimeoutMs);
    static bool GetAllConfigDictionaryInfo(
        std::vector<structConfigDictionaryInfo>& rows, std::string& error, int busyTimeoutMs);
};
