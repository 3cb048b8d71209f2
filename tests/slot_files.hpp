#pragma once
// Small file helpers for tests that look at files from outside: a fresh folder, a file's bytes,
// and what a folder holds.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace slot_files {

// A fresh folder under the system's temporary folder; empty when none could be made.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return ::mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path();
}

// A fresh folder of the test's own, removed with all it holds at the end of the scope: two
// runs of the tests at once never write to the same path.
struct ScratchDir {
    explicit ScratchDir(const std::string& prefix) : path(make_temp_dir(prefix)) {}
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The names in `dir`, in the order the system lists them.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace slot_files
