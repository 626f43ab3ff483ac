/*
 * Shared test fixtures: temporary folders, whole-file reading and writing, running shell commands
 * with quoting, reading a device simulator's expected channels, and scope guards.
 * CScriptedNotifier installs itself as the platform notifier for its lifetime, records every
 * question and hands out queued answers. CCodePageScope and CEnvScope record in their constructors
 * what they change and put it back in their destructors, so nested scopes must end in reverse
 * order.
 */
#include "testsupport/testsupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace testsupport {

// TMPDIR is used only when set and non-empty; otherwise /tmp.
CTempDir::CTempDir() : CTempDir([] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp");
}()) {}

CTempDir::CTempDir(const std::string& parent) {
    std::string tmpl = parent + "/corvane-test-XXXXXX";
    // mkdtemp makes the folder with mode 0700; failure throws, so every constructed CTempDir has a
    // folder.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_strPath = tmpl + "/";
}

CTempDir::~CTempDir() {
    std::error_code ec;
    // Tests may leave read-only entries behind; make them writable first. A link is left
    // as it is: permissions would follow it to a file outside the folder.
    fs::permissions(m_strPath, fs::perms::owner_all, fs::perm_options::add, ec);
    // Stops at the first error; remove_all below then does what it can.
    for (auto it = fs::recursive_directory_iterator(m_strPath, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // Errors are ignored: a destructor must not throw.
    fs::remove_all(m_strPath, ec);
}

bool WriteFile(const std::string& path, const std::string& data) {
    std::error_code ec;
    // Parent folders are made as needed; a failure here shows up as a failed open below.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // The stream state after close, so a failed open, write or flush gives false.
    return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing; any error gives
    // false.
    return fs::exists(fs::symlink_status(path, ec));
}

std::string RunCommand(const std::string& commandLine, int* pStatus) {
    std::string out;
    // The parentheses make the /dev/null redirect apply to the whole line, such as "a; b", not
    // only to its last command.
    FILE* p = popen(("(" + commandLine + ") </dev/null").c_str(), "r");
    if (!p) {
        if (pStatus) *pStatus = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    // -1 when the command was ended by a signal, as when popen itself failed.
    if (pStatus) *pStatus = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        // Each quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'; an
        // empty text becomes ''.
        if (c == '\'') q += "'\\''";
        else q.push_back(c);
    }
    return q + "'";
}

std::vector<std::vector<int>> ExpectedChannels(const std::string& expectFile) {
    // python3 prints each channel as one line of space-separated numbers; when python3 or the file
    // fails there is no output and the result is empty.
    std::istringstream in(RunCommand("python3 -c 'import json,sys; [print(*c) for c in "
                                     "json.load(open(sys.argv[1]))[\"channels\"]]' " +
                                     ShellQuote(expectFile)));
    std::vector<std::vector<int>> channels;
    // One list per printed line, so a channel without samples gives an empty list.
    for (std::string line; std::getline(in, line);) {
        std::istringstream values(line);
        channels.emplace_back();
        // Reading a line stops at its first value that is not an integer.
        for (int v; values >> v;)
            channels.back().push_back(v);
    }
    return channels;
}

// SetNotifier hands back the notifier it replaces, which the destructor reinstalls.
CScriptedNotifier::CScriptedNotifier() : m_pPrevious(platform::SetNotifier(this)) {}

CScriptedNotifier::~CScriptedNotifier() { platform::SetNotifier(m_pPrevious); }

int CScriptedNotifier::AskInCodePage(const std::string& text, const std::string& codePage,
                                     const std::string& caption, unsigned type) {
    // Ask records the call; the code page is then set on that record, the last one.
    const int nAnswer = Ask(text, caption, type);
    calls.back().codePage = codePage;
    return nAnswer;
}

std::string CScriptedNotifier::Call::Utf8() const {
    return platform::ToUtf8(text, codePage);
}

int CScriptedNotifier::Ask(const std::string& text, const std::string& caption, unsigned type) {
    calls.push_back({text, caption, type, {}});
    // Every question is recorded before it is answered; queued answers are used front first, then
    // DefaultAnswer for the type.
    if (answers.empty()) return platform::DefaultAnswer(type);
    int a = answers.front();
    answers.pop_front();
    return a;
}

CCodePageScope::CCodePageScope(const std::string& iconvName) {
    // A code page that comes from the environment is given back as "no override", so that
    // the environment decides again after the scope.
    const char* env = std::getenv("CORVANE_CODEPAGE");
    // CP1252 stands for the environment's code page when CORVANE_CODEPAGE is unset or empty.
    const std::string fromEnv = env && *env ? env : "CP1252";
    const std::string current = platform::CodePageName();
    // m_strPrevious stays empty when the current code page is the environment's, and the
    // destructor then hands SetCodePage an empty name.
    if (current != fromEnv) m_strPrevious = current;
    platform::SetCodePage(iconvName);
}

CCodePageScope::~CCodePageScope() { platform::SetCodePage(m_strPrevious); }

CEnvScope::CEnvScope(const char* name, const char* value) : m_strName(name) {
    const char* old = std::getenv(name);
    // m_bHadOld tells a variable that was set to an empty value from one that was not set, so the
    // destructor unsets only the latter.
    m_bHadOld = old != nullptr;
    if (old) m_strOld = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

CEnvScope::~CEnvScope() {
    if (m_bHadOld)
        setenv(m_strName.c_str(), m_strOld.c_str(), 1);
    else
        unsetenv(m_strName.c_str());
}

}  // namespace testsupport
