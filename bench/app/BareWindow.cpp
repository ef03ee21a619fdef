// The reference of the start and idle figures: a bare Qt window of the main
// window's size, shown and left to its event loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1220, 820);
    w.show();
    return app.exec();
}
