// Small helpers shared by the cooler pages: the main window, the pages' toast
// and question conventions.
#pragma once

#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace CoolerPages {
// The main window (the application's "pQWidget_MainWindow" property), or null.
QWidget* MainWindow();
// Toast without icon, closing after 1500 ms; parent: the main window unless given.
void Toast(const QString& text, QWidget* parent = nullptr);
// Yes/No question over the main window, no icon; true only for Yes.
bool AskYesNo(const QString& content, const QString& title);
// The main ini key as a number; `fallback` when absent, empty or not a number.
int IniNumber(const char* key, int fallback);

// The heading of a function page: its name with the low-power notice beside it
// and the separator line below.
struct FunctionPageHeading {
    QLabel* name = nullptr;
    QLabel* lowPowerIcon = nullptr;
    QLabel* lowPowerHint = nullptr;
    QLabel* separator = nullptr;
};
// Opens page's column with the heading and returns the column.
QVBoxLayout* BuildFunctionPageHeading(QWidget* page, FunctionPageHeading& heading);

// Makes dialog a frameless, translucent dialog named objectName of width x
// height and opens its column (sideMargin left and right, spacing between rows)
// with the title label; returns the column.
QVBoxLayout* BuildTitledDialog(
    QDialog* dialog, const char* objectName, int width, int height, int sideMargin, int spacing, QLabel*& title);
} // namespace CoolerPages
