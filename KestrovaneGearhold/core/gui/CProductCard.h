// A device's card on the home page: product picture, name, connection picture
// and a button leading to the device's page. Each device's card names itself,
// sets its texts and follows its own connection signal.
#pragma once

#include "CMyWidget.h"

#include <QSize>

class QLabel;
class QPushButton;

class CProductCard : public CMyWidget {
    Q_OBJECT
public:
    QLabel* ConnTypeLabel() const { return imgConnType; }
    QPushButton* GoConfigButton() const { return pushButtonGoConfig; }

    // What the connection picture fileName ("ConnectMode.Wired.png", ...)
    // stands for, in the interface's language; empty for another picture.
    // The device pages' cards name their connection pictures with it too.
    static QString ConnectionTip(const QString& fileName);

signals:
    void signalGoConfig();

protected:
    // objectName: the card's name for its style sheet; the product picture gets
    // at least imageMinimum and sits at imageAlignment (0: filling its place).
    CProductCard(QWidget* parent, const char* objectName, QSize imageMinimum, Qt::Alignment imageAlignment);

    // Shows fileName of the current skin folder as the connection picture,
    // named by its tooltip.
    void ShowConnTypeIcon(const char* fileName);
    void changeEvent(QEvent* event) override;
    // The main window the application names, or nullptr while there is none.
    static QObject* MainWindow();

    QLabel* labelProductName;
    QLabel* labelSeparator;
    QLabel* imgProduct;
    QLabel* imgConnType;
    QPushButton* pushButtonGoConfig;

private:
    QString m_connIcon; // the connection picture shown; empty: none yet
};
