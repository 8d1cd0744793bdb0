// pellorc: compiles a resource script into C++ source that registers the script's resources.
//   pellorc [-I dir]... -o out.cpp [--depfile out.d] script.rc

#include "Compiler.h"
#include "Diagnostic.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usage()
{
    std::cerr << "usage: pellorc [-I dir]... -o out.cpp [--depfile out.d] script.rc\n";
    return 2;
}

// Written beside the target and renamed over it, so that a failed run never leaves half a file
// that the build would take for up to date.
bool writeFile(const fs::path& path, const std::string& text)
{
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec)
        fs::remove(temporary, ec);
    return !ec;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<fs::path> includeDirs;
    fs::path output, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-I" || arg == "-o" || arg == "--depfile") {
            const char* v = value();
            if (!v)
                return usage();
            (arg == "-I" ? includeDirs.emplace_back() : arg == "-o" ? output : depfile) = v;
        } else if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
            includeDirs.emplace_back(arg.substr(2));
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (script.empty()) {
            script = arg;
        } else {
            return usage();
        }
    }
    if (script.empty() || output.empty())
        return usage();

    try {
        rc::Compilation result = rc::compile(script, includeDirs);
        if (!writeFile(output, rc::emitModule(result.script, script.filename().string()))) {
            std::cerr << "pellorc: cannot write " << output.string() << "\n";
            return 1;
        }
        if (!depfile.empty() && !writeFile(depfile, rc::depfileRule(output.string(), result.dependencies))) {
            std::cerr << "pellorc: cannot write " << depfile.string() << "\n";
            return 1;
        }
    } catch (const rc::CompileError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << script.string() << ": error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
