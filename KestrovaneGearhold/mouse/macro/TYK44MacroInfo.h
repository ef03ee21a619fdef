// A macro and a macro step as they travel through the program: one row of
// t_TYK44Macro and one row of t_TYK44MacroStep, each column as text (UTF-8, as
// SQLite returns it) and each numeric column also as an integer.
#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>
#include <vector>

struct structTYK44MacroInfo {
    std::string stringFID;
    int32_t iFID = 0;
    std::string stringFMacroName;
    std::string stringFTrigerType;
    int32_t iFTrigerType = 0;
    std::string stringFMouseKeyToBind;
    int32_t iFMouseKeyToBind = 0;
    std::string stringFDateTimeLastBind;
    std::string stringFDateTimeCreate;
    std::string stringFDeleted;
    int32_t iFDeleted = 0;
    bool bFlag = false;
    std::string stringFIntervalTime4Loop;
    int32_t iFIntervalTime4Loop = 100;
};

struct structTYK44MacroStepInfo {
    std::string stringFID;
    int32_t iFID = 0;
    std::string stringFMacroID;
    int32_t iFMacroID = 0;
    std::string stringFIndex;
    int32_t iFIndex = 0;
    std::string stringFKey;
    std::vector<int32_t> vectorKeyCodes; // keys pressed together, virtual-key codes
    std::string stringFDurationTime;
    int32_t iFDurationTime = 200;
    std::string stringFIntervalTime;
    int32_t iFIntervalTime = 100;
    std::string stringFDateTimeCreate;
    std::string stringFDeleted;
    int32_t iFDeleted = 0;
    bool bFlag = false;
};

Q_DECLARE_METATYPE(structTYK44MacroInfo)
Q_DECLARE_METATYPE(std::vector<structTYK44MacroInfo>)
Q_DECLARE_METATYPE(structTYK44MacroStepInfo)
Q_DECLARE_METATYPE(std::vector<structTYK44MacroStepInfo>)

// Registers the four types under their names for queued signals.
void RegisterTYK44MacroMetaTypes();

// "65|17" from {65, 17}; "" from {}.
std::string TYK44MacroKeyText(const std::vector<int32_t>& codes);
// The reverse: "" gives {}; parts are split at every '|' (empty parts kept) and
// each gives its decimal value, 0 when it is no number ("65||17" -> 65, 0, 17).
std::vector<int32_t> TYK44MacroKeyCodes(const std::string& text);
// The integer at the start of a text (optional sign), 0 when there is none.
int32_t TYK44MacroLeadingInt(const char* text);
