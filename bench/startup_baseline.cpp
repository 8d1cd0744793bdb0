// The yardstick of the start-up benchmark: the plain Qt window over a vector of rows, its rows read
// from the file that PELLOMARCH_BASELINE_ROWS names, reporting the first frame that shows them as
// the program does when PELLOMARCH_FIRST_PAINT is set ("rows-painted <ns> <resident KB>").

#include "QtRowsWindow.h"

#include <QApplication>

#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench_support::QtRowsWindow window;
    window.setWindowTitle("Baseline");
    window.setRows(bench_support::readRows(qEnvironmentVariable("PELLOMARCH_BASELINE_ROWS")));
    bool reported = false;
    window.list()->paintedRows = [&reported] {
        if (reported)
            return;
        reported = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long pages = 0, resident = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        std::printf("rows-painted %lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    resident * (sysconf(_SC_PAGESIZE) / 1024));
        std::fflush(stdout);
    };
    window.show();
    return app.exec();
}
