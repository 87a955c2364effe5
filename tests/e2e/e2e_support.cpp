#include "e2e_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "pty_runner.h"

namespace e2e {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void copy_documents(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(data_directory())) {
        if (entry.path().extension() == ".DOC") {
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
    }
}

std::string file_content(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string why(PtyRun& run) {
    return "screen:\n" + run.screen().dump();
}

}  // namespace e2e
