/*
 * Shows an empty main window and runs Qt's event loop until exit.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("Tallyscope");
    w.resize(1076, 628);
    w.show();
    return app.exec();
}
