// The yardstick of the start-up benchmark: an empty main window, reporting its first paint as the
// program does when PELLOMARCH_FIRST_PAINT is set.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>
#include <ctime>

namespace {

class Window : public QMainWindow {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            if (qEnvironmentVariableIsSet("PELLOMARCH_FIRST_PAINT")) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
            }
        }
        return QMainWindow::event(e);
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle("Baseline");
    window.resize(640, 480);
    window.show();
    return app.exec();
}
