// A unique temporary directory for tests that need files, mapped as drive C:.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testutil {

class TempDir {
public:
    TempDir() {
        // mkdtemp() needs the six X at the end and overwrites them in place, so the template must
        // be a writable string, which then holds the real name.
        std::string templ = (std::filesystem::temp_directory_path() / "siftweed-unit-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        path_ = templ;
    }
    ~TempDir() {
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program if it left a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps CR LF and other control bytes as given; a file already there is
        // replaced.
        std::ofstream out(path_ / name, std::ios::binary);
        out << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path path_;
};

}  // namespace testutil
