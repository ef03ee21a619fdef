// Set-up of the cooler page tests: the GUI test environment, a simulated
// cooler on USB, the cooler pages registered with the main window, and the
// main window with its cooler wiring, linked to the cooler on request.
#pragma once

#include "CoolerSim.h"
#include "GuiTestEnv.h"
#include "Qlc31DataSendCenter.h"
#include "dialogMain.h"

#include <QMetaObject>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class formQLC31Functions;
class CQlc31CoolerWiring;

// Mission types the send centre has carried out, in order.
class MissionLog {
public:
    MissionLog()
    {
        m_connection = QObject::connect(
            CQlc31DataSendCenter::GetInstance(),
            &CQlc31DataSendCenter::signal_NoticeCompleteSingleQlc31DataSendCenterMission,
            CQlc31DataSendCenter::GetInstance(),
            [this](structQlc31DataSendCenterMission mission) {
                QMutexLocker lock(&m_mutex);
                m_types.append(mission.nMissionType);
            },
            Qt::DirectConnection);
    }
    ~MissionLog() { QObject::disconnect(m_connection); }
    int Count(int type)
    {
        QMutexLocker lock(&m_mutex);
        return static_cast<int>(m_types.count(type));
    }
    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_types.clear();
    }

private:
    QMetaObject::Connection m_connection;
    QMutex m_mutex;
    QVector<int> m_types;
};

class CoolerPagesTest : public GuiTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Builds the main window (and its cooler page) with the wiring attached.
    void MakeWindow();
    // The cooler arrives on USB; true once the link is up and the pages'
    // start-up requests have been answered.
    bool Link();
    // Every queued request went out and was answered (or timed out).
    bool WaitIdle(int timeoutMs = 20000);
    formQLC31Functions* Functions() const;
    QWidget* Page(int index) const;
    QString Sim(const std::string& request) { return QString::fromStdString(m_sim.Control(request)); }

    CoolerSim m_sim;
    std::unique_ptr<dialogMain> m_main;
    CQlc31CoolerWiring* m_wiring = nullptr;
    std::atomic<int> m_missions { 0 };
    QMetaObject::Connection m_missionCount;
};
