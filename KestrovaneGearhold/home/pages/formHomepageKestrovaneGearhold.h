// The home page: title with the add-Bluetooth-device button, below it a line
// saying why Bluetooth is unavailable (only while it is), two tab buttons and
// a stacked area with the dashboard and the system parameters. It creates and
// removes the product cards the dashboard shows.
#pragma once

#include "CMyWidget.h"

#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class formDashboard;
class formSystemParameters;

class formHomepageKestrovaneGearhold : public CMyWidget {
    Q_OBJECT
public:
    explicit formHomepageKestrovaneGearhold(QWidget* parent = nullptr);
    ~formHomepageKestrovaneGearhold() override;

    void RetranslateUI() override;

    // Maker of the cooler's product card (a widget with a signalGoConfig()),
    // registered by the cooler pages; without one no cooler card is shown.
    using ProductFactory = std::function<QWidget*()>;
    static void SetQlc31ProductFactory(ProductFactory factory);

    formDashboard* Dashboard() const { return m_pDashboard; }
    formSystemParameters* SystemParameters() const { return m_pSystemParameters; }
    QStackedWidget* Stack() const { return stackedWidgetSystemInfo; }
    QRadioButton* DashboardButton() const { return radioButtonDashboard; }
    QRadioButton* SystemParametersButton() const { return radioButtonSystemParameters; }
    QPushButton* AddBluetoothButton() const { return pushButtonAddBluetoothDevice; }
    QLabel* BluetoothStateLabel() const { return labelBluetoothState; }

signals:
    void signal_ChangePage(int iPageIndex);
    void signalAddBluetoothDevice();

public slots:
    // Card operations of the main window (mainWindow: the window whose
    // navigation button the card's go-to-configuration control presses).
    void AddTyk44Product(QWidget* mainWindow);
    void AddQlc31Product(QWidget* mainWindow);
    void RemoveTyk44Product();
    void RemoveQlc31Product();

    // Bluetooth is unavailable because local port `port` is held by a program
    // that is not the program's Bluetooth agent: of another user named
    // `owner`, or (owner empty) of this user or of no known user. Port 0:
    // Bluetooth is not held up (the line is hidden).
    void SetBluetoothPortHeld(int port, const QString& owner);

    void on_radioButtonDashboard_clicked();
    void on_radioButtonSystemParameters_clicked();

private slots:
    void slot_GoTyk44Config();
    void slot_GoQlc31Config();

private:
    void PressNavButton(int pageIndex);
    void AddProduct(QWidget* card, QWidget*& slot, QWidget* mainWindow, int pageIndex);
    void RemoveProduct(QWidget*& slot);

    QPointer<QWidget> m_goConfigWindow;
    formDashboard* m_pDashboard;
    formSystemParameters* m_pSystemParameters;
    QLabel* labelTitle;
    QPushButton* pushButtonAddBluetoothDevice;
    QLabel* labelBluetoothState;
    int m_heldPort = 0;
    QString m_heldOwner;
    QLabel* labelSeparator;
    QRadioButton* radioButtonDashboard;
    QRadioButton* radioButtonSystemParameters;
    QStackedWidget* stackedWidgetSystemInfo;
};
