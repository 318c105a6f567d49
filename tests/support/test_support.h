// Shared helpers of the tests: the environment guard, log capture and texts.
#ifndef KVR_TEST_SUPPORT_H
#define KVR_TEST_SUPPORT_H

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <QTextCodec>

#include "hesk_lowlevel.h"
#include "kvr/kvr_records.h"

namespace kvr_test {

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory under /tmp, removed with all it holds at the end; path()
// is empty when none could be made.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "kvr-test")
    {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(&tmpl[0]) != nullptr) path_ = tmpl;
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Sets and unsets environment variables for one test and restores them after.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;
    ~EnvGuard()
    {
        for (const auto &kv : saved_) {
            if (kv.second.first)
                setenv(kv.first.c_str(), kv.second.second.c_str(), 1);
            else
                unsetenv(kv.first.c_str());
        }
    }
    // value nullptr unsets the variable
    void set(const std::string &name, const char *value)
    {
        if (saved_.count(name) == 0) {
            const char *old = getenv(name.c_str());
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    // Unsets every variable that selects the connection.
    void clear_connection()
    {
        for (const char *n : {"ZRM_SERVICE_HOST", "ZRM_DIRECT_CONNECTION", "ZRM_CONTENT_SERVICE",
                              "ZRM_SERVICE_TIMEOUT", "ZRM_SERVICE_PROXY_HOST",
                              "ZRM_SERVICE_PROXY_PORT", "ZRM_SERVICE_PROXY_USER",
                              "ZRM_SERVICE_PROXY_PASSWORD"})
            set(n, nullptr);
    }

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

// LC_NUMERIC with a decimal comma for the lifetime of the object: an installed
// German locale, or else one compiled into a temporary directory; active()
// tells whether either could be had.
class CommaLocale {
public:
    CommaLocale() : saved_(setlocale(LC_NUMERIC, nullptr))
    {
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (setlocale(LC_NUMERIC, name) != nullptr) return;
        dir_.reset(new TempDir("kvr-locale"));
        if (dir_->path().empty()) return;
        const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir_->path() + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (system(cmd.c_str()) != 0) return;
        env_.set("LOCPATH", dir_->path().c_str());
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    ~CommaLocale() { setlocale(LC_NUMERIC, saved_.c_str()); }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;
    bool active() const { return localeconv()->decimal_point[0] == ','; }

private:
    std::string saved_;
    std::unique_ptr<TempDir> dir_;
    EnvGuard env_;
};

// The log captured so far.
inline std::string captured()
{
    const char *t = hesk_stub__log_captured();
    return t != nullptr ? t : "";
}

// Number of times piece occurs in text, overlapping ones included.
inline int count_of(const std::string &text, const std::string &piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// n copies of piece, sep between them.
inline std::string repeat(const std::string &piece, int n, const std::string &sep = ",")
{
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? sep : "") + piece;
    return out;
}

// The start of the log line of a failed internal check of condition.
inline std::string internal_line(const std::string &condition)
{
    return "INTERNAL: (" + condition + ") at ";
}

// Captures the log for the lifetime of the object.
class LogCapture {
public:
    LogCapture() { hesk_stub__log_capture(1); }
    ~LogCapture() { hesk_stub__log_capture(0); }
    std::string text() const { return hesk_stub__log_captured(); }
    void clear() { hesk_stub__log_clear(); }
    bool contains(const std::string &s) const { return text().find(s) != std::string::npos; }
    // Number of lines that begin with "LEVEL: ".
    int count_level(const std::string &level) const
    {
        std::string t = text(), prefix = level + ": ";
        int n = 0;
        for (size_t pos = 0; pos < t.size();) {
            if (t.compare(pos, prefix.size(), prefix) == 0) ++n;
            size_t nl = t.find('\n', pos);
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return n;
    }
};

// Makes the named codec Qt's local 8-bit code page for the lifetime of the object.
class CodecGuard {
public:
    explicit CodecGuard(const char *name) : saved_(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~CodecGuard() { QTextCodec::setCodecForLocale(saved_); }
    CodecGuard(const CodecGuard &) = delete;
    CodecGuard &operator=(const CodecGuard &) = delete;

private:
    QTextCodec *saved_;
};

// A filter record of one value (two for a between filter).
inline kvr_filter_t make_filter(int category, const char *name, int predicate, const char *v1,
                                const char *v2 = nullptr)
{
    kvr_filter_t f = {};
    f.category = category;
    snprintf(f.name, sizeof f.name, "%s", name);
    f.predicate = predicate;
    snprintf(f.val1, sizeof f.val1, "%s", v1);
    snprintf(f.val2, sizeof f.val2, "%s", v2 ? v2 : "");
    f.val_num = v2 ? 2 : 1;
    return f;
}

// Releases what a search stored, the way the host does.
inline void release_search(kvr_search_response_t &r)
{
    for (int i = 0; i < r.num; ++i) {
        if (r.pkg_names) hesk__mem_free(r.pkg_names[i], 1, __FILE__, __LINE__);
        if (r.pkg_guids) hesk__mem_free(r.pkg_guids[i], 1, __FILE__, __LINE__);
    }
    hesk__mem_free(r.pkg_names, 1, __FILE__, __LINE__);
    hesk__mem_free(r.pkg_guids, 1, __FILE__, __LINE__);
    hesk__mem_free(r.part_keys, 1, __FILE__, __LINE__);
    r = kvr_search_response_t{};
}

}  // namespace kvr_test

#endif
