// The macro database "TYK44Macro.db": schema with its one-step migration, and
// the data-access class that runs every statement. Every operation returns bool
// plus an error text to which each layer appends "\r\n" and its own name.
// Outside values reach SQL only as bound parameters; every write runs in its own
// "BEGIN IMMEDIATE" transaction and is rolled back when any statement fails.
#pragma once

#include "CppSQLite3.h"
#include "TYK44MacroInfo.h"

#include <QString>

#include <string>
#include <vector>

class CTYK44MacroSQLiteVelmarshTry {
public:
    CTYK44MacroSQLiteVelmarshTry() = default;
    ~CTYK44MacroSQLiteVelmarshTry();
    CTYK44MacroSQLiteVelmarshTry(const CTYK44MacroSQLiteVelmarshTry&) = delete;
    CTYK44MacroSQLiteVelmarshTry& operator=(const CTYK44MacroSQLiteVelmarshTry&) = delete;

    void SetDatabasePath(const std::string& path) { m_strDatabasePath = path; }

    bool InitData(std::string& error, int busyTimeoutMs = 600000);
    bool InitDataDatabase(std::string& error);

    // Creates both tables and adds FIntervalTime4Loop to a table made before it
    // existed; true when both tables stand in their current form.
    bool CreateTable(std::string& error);
    bool CreateTable_t_TYK44Macro(std::string& error);
    bool CreateTable_t_TYK44MacroStep(std::string& error);
    // Rebuilds the unique name index in one transaction: when the new index
    // cannot be built (names that clash), the old one stays and false is returned.
    bool CreateIndex(std::string& error);
    bool CreateIndex_t_TYK44Macro(std::string& error);

    // A name already used by a macro that is not deleted (letter case aside) fails.
    bool AddTYK44Macro(structTYK44MacroInfo macro, std::string& error);
    bool AddTYK44MacroStepAppend(int32_t macroId, structTYK44MacroStepInfo step, std::string& error);
    // The step becomes number index + 1; the macro's later steps move up by one.
    bool AddTYK44MacroStepInsertAfterFIndex(
        int32_t macroId, int32_t index, structTYK44MacroStepInfo step, std::string& error);
    bool DeleteTYK44MacroByFID(int32_t fid, std::string& error);
    bool DeleteTYK44MacroStepByFID(int32_t fid, std::string& error);
    bool DeleteTYK44MacroStepByFMacroID(int32_t macroId, std::string& error);
    bool ModifyTYK44MacroByFID(int32_t fid, structTYK44MacroInfo macro, std::string& error);
    bool SetTYK44MacroBindKeyByFID(int32_t fid, int32_t mouseKey, std::string& error);
    bool ModifyTYK44MacroStepByFID(int32_t fid, structTYK44MacroStepInfo step, std::string& error);
    bool ModifyTYK44MacroStepIntervalTimeByFMacroID(int32_t macroId, int32_t ms, std::string& error);
    bool ModifyTYK44MacroStepDurationTimeByFMacroID(int32_t macroId, int32_t ms, std::string& error);

    bool GetTYK44MacroInfoByFID(int32_t fid, structTYK44MacroInfo& macro, std::string& error);
    bool GetTYK44MacroByIndexAndCount(
        int32_t offset, int32_t count, std::vector<structTYK44MacroInfo>& macros, std::string& error);
    bool GetTYK44MacroTotalCount(int32_t& count, std::string& error);
    bool GetTYK44MacroInfoByMouseKeyToBindLast(int32_t mouseKey, structTYK44MacroInfo& macro, std::string& error);
    bool GetTYK44MacroStepByFMacroIDAndIndexAndCount(int32_t macroId, int32_t offset, int32_t count,
        std::vector<structTYK44MacroStepInfo>& steps, std::string& error);
    bool GetTYK44MacroStepTotalCountByMacroID(int32_t macroId, int32_t& count, std::string& error);

private:
    // Runs the statements (each with its values) in one transaction; the number
    // of rows the last one changed goes to changed.
    struct Statement {
        const char* sql;
        std::vector<std::string> values;
    };
    bool Write(
        const std::vector<Statement>& statements, const char* method, std::string& error, int* changed = nullptr);

    CppSQLite3DB m_db;
    std::string m_strDatabasePath;
    int m_nBusyTimeoutMs = 600000;
};

// Each function opens the database at g_strTYK44MacroDBFullPathName with the
// busy timeout, runs one operation, closes it and passes the result on.
class CTYK44MacroSQLiteVelmarshTryShell {
public:
    // Start-up: creates the folder, the tables and the index. A damaged file is
    // kept aside and a fresh one takes its place. Returns an empty text, or
    // what the user must be told (the trace log has it too).
    static QString OpenAtStartup(int busyTimeoutMs);
    static bool CreateTable(std::string& error, int busyTimeoutMs);
    static bool CreateIndex(std::string& error, int busyTimeoutMs);
    static bool AddTYK44Macro(structTYK44MacroInfo macro, std::string& error, int busyTimeoutMs);
    static bool AddTYK44MacroStepAppend(
        int32_t macroId, structTYK44MacroStepInfo step, std::string& error, int busyTimeoutMs);
    static bool AddTYK44MacroStepInsertAfterFIndex(
        int32_t macroId, int32_t index, structTYK44MacroStepInfo step, std::string& error, int busyTimeoutMs);
    static bool DeleteTYK44MacroByFID(int32_t fid, std::string& error, int busyTimeoutMs);
    static bool DeleteTYK44MacroStepByFID(int32_t fid, std::string& error, int busyTimeoutMs);
    static bool DeleteTYK44MacroStepByFMacroID(int32_t macroId, std::string& error, int busyTimeoutMs);
    static bool ModifyTYK44MacroByFID(int32_t fid, structTYK44MacroInfo macro, std::string& error, int busyTimeoutMs);
    static bool SetTYK44MacroBindKeyByFID(int32_t fid, int32_t mouseKey, std::string& error, int busyTimeoutMs);
    static bool ModifyTYK44MacroStepByFID(
        int32_t fid, structTYK44MacroStepInfo step, std::string& error, int busyTimeoutMs);
    static bool ModifyTYK44MacroStepIntervalTimeByFMacroID(
        int32_t macroId, int32_t ms, std::string& error, int busyTimeoutMs);
    static bool ModifyTYK44MacroStepDurationTimeByFMacroID(
        int32_t macroId, int32_t ms, std::string& error, int busyTimeoutMs);
    static bool GetTYK44MacroInfoByFID(int32_t fid, structTYK44MacroInfo& macro, std::string& error, int busyTimeoutMs);
    static bool GetTYK44MacroByIndexAndCount(int32_t offset, int32_t count, std::vector<structTYK44MacroInfo>& macros,
        std::string& error, int busyTimeoutMs);
    static bool GetTYK44MacroTotalCount(int32_t& count, std::string& error, int busyTimeoutMs);
    static bool GetTYK44MacroInfoByMouseKeyToBindLast(
        int32_t mouseKey, structTYK44MacroInfo& macro, std::string& error, int busyTimeoutMs);
    static bool GetTYK44MacroStepByFMacroIDAndIndexAndCount(int32_t macroId, int32_t offset, int32_t count,
        std::vector<structTYK44MacroStepInfo>& steps, std::string& error, int busyTimeoutMs);
    static bool GetTYK44MacroStepTotalCountByMacroID(
        int32_t macroId, int32_t& count, std::string& error, int busyTimeoutMs);
};
