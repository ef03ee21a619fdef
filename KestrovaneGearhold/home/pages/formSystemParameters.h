// Second view of the home page: the PC's system type and operating system,
// motherboard, processors, memory, disks, graphics cards, monitors, audio
// devices and enabled network adapters. Each skin or language switch reads
// them afresh on a worker thread; only the newest reading reaches the labels.
#pragma once

#include "CMyWidget.h"
#include "SystemParametersParse.h"

#include <QFutureWatcher>
#include <QList>

class QLabel;

class formSystemParameters : public CMyWidget {
    Q_OBJECT
public:
    explicit formSystemParameters(
        QWidget* parent = nullptr, structSystemRoots roots = structSystemRoots::FromEnvironment());
    ~formSystemParameters() override;

    void SwitchSkinEvent(enumSkin skin, enumLanguage language) override;
    void RetranslateUI() override;

    // Starts a reading; the answer of an earlier one that is still running is dropped.
    void StartQuery();
    int RunsStarted() const { return m_run; }
    // The label of a row by its object name (tests and screenshots).
    QLabel* Label(const char* objectName) const;

signals:
    // After the labels show the answer of reading `run`.
    void signal_ParametersShown(int run);

private:
    void Show(const structSystemParameters& parameters);

    structSystemRoots m_roots;
    int m_run = 0;
    QList<QFutureWatcher<structSystemParameters>*> m_watchers;
    QList<QLabel*> m_valueLabels;
};
