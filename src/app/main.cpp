#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vantorel"));
    QApplication::setOrganizationName(QStringLiteral("vantorel"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrune软件"));
    window.resize(1130, 753);
    window.show();
    return app.exec();
}
