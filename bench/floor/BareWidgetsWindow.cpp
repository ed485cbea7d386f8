// The floor of the start-up benchmark: a bare Qt Widgets window of the app's size with one
// line of text, and nothing else linked.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.resize(1000, 680);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("本地 AI 软件管理平台"), &window), 0, Qt::AlignCenter);
    window.show();
    return app.exec();
}
