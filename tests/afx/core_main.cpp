// The core tests' entry point: a headless Qt application and a machine of their own.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string root = (std::filesystem::temp_directory_path() / "afxcore-XXXXXX").string();
    if (!mkdtemp(root.data()))
        return 2;
    qputenv("PELLOMARCH_ROOT", QByteArray::fromStdString(root));
    qunsetenv("WINEPREFIX");

    int code = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return code;
}
