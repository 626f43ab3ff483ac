/*
 * Runs the server program under test as a child process with its own config, data and runtime
 * folders, and reads back what it leaves behind. CServer builds the environment from its root
 * folder and its settings. It starts the program with fixed loopback arguments and learns the real
 * port from the start line. It gathers standard error across calls into one buffer that each start
 * clears. CServerTest makes the test folder and its run folder before it creates the CServer. It
 * then asserts on settings and reads the list file both through Python's configparser and through
 * CRecordList.
 */
#include "qarserverrun.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <ctime>

#include "platform/folders.h"
#include "platform/profile.h"
#include "qtenv.h"

namespace qare2e {

using testsupport::RunCommand;
using testsupport::ShellQuote;

std::string Today(int nDayOffset) {
    // The offset moves by whole 86400-second days before the local date is taken, so Today(-1) is
    // the date 24 hours ago.
    std::time_t t = std::time(nullptr) + nDayOffset * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

std::string MinuteNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M", &tm);
    return buf;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool WaitForFile(const std::string& path, int nSeconds) {
    // Polls ten times a second, so nSeconds of 3 checks at most 30 times over about three seconds.
    for (int i = 0; i < nSeconds * 10; ++i) {
        if (Exists(path))
            return true;
        ::usleep(100000);
    }
    return false;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that holds the searched text is
    // not replaced again: Replace("a", "a", "aa") gives "aa" instead of looping.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Resuming one past each hit counts overlapping hits, so Count("aaa", "aa") is 2.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

QProcessEnvironment CServer::Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every XDG folder lies under m_strRoot, so the run's profile and data land where Profile(),
    // Home() and Data() look.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(m_strRoot + "config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(m_strRoot + "data"));
    env.insert("XDG_RUNTIME_DIR",
               QString::fromStdString(m_strRuntime.empty() ? m_strRoot + "run" : m_strRuntime));
    env.insert("QT_QPA_PLATFORM", m_strDisplay.empty() ? "offscreen" : "xcb");
    if (!m_strDisplay.empty()) {
        env.insert("DISPLAY", QString::fromStdString(m_strDisplay));
        env.remove("WAYLAND_DISPLAY");
        // Qt on a real X server loads desktop libraries whose own leaks are not ours.
        env.insert("LSAN_OPTIONS", "suppressions=" LSAN_DESKTOP_SUPP);
    }
    env.insert("RECCTL_LOG", QString::fromStdString(m_strRoot + "calls.log"));
    env.remove("CORVANE_HOME");
    // Inserted last, so a variable set through SetVariable overrides any value set above.
    env.insert(m_variables);
    return env;
}

void CServer::StartProgram(const QStringList& args) {
    m_strStderr.clear();
    m_proc.setProcessEnvironment(Env());
    if (m_prefix.isEmpty())
        m_proc.start(QARSERVER_PATH, args);
    else
        m_proc.start(m_prefix.front(), m_prefix.mid(1) + QStringList{QARSERVER_PATH} + args);
}

bool CServer::Start(QStringList extra, int nPort) {
    // Port 0 by default; the port actually used is read back from the start line.
    StartProgram(QStringList{"--address", "127.0.0.1", "--port", QString::number(nPort),
                             "--device-search", "off", "--no-splash"} +
                 extra);
    if (!m_proc.waitForStarted(10000))
        return false;
    QByteArray out;
    // Output can arrive in pieces, so reads accumulate until the start line shows up; 20 seconds
    // of silence or the program's end gives false.
    while (!out.contains("listening on")) {
        if (!m_proc.waitForReadyRead(20000))
            return false;
        out += m_proc.readAllStandardOutput();
    }
    const int at = out.indexOf("127.0.0.1:");
    m_nPort = out.mid(at + 10).split(',').front().toInt();
    return m_nPort > 0;
}

int CServer::RunToEnd(QStringList extra, std::string& strStderr, int nPort) {
    StartProgram(QStringList{"--address", "127.0.0.1", "--port", QString::number(nPort),
                             "--device-search", "off", "--no-splash"} +
                 extra);
    if (!m_proc.waitForFinished(20000))
        return -1;
    strStderr = Stderr();
    // A crash or death by signal gives -1, the same as a timeout.
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

int CServer::Stop(int nSignal, std::string* pStderr) {
    if (m_proc.state() == QProcess::NotRunning)
        return -1;
    ::kill(static_cast<pid_t>(m_proc.processId()), nSignal);
    return WaitForEnd(20000, pStderr);
}

int CServer::WaitForEnd(int nTimeoutMs, std::string* pStderr) {
    const bool bEnded = m_proc.waitForFinished(nTimeoutMs);
    // Standard error is read before any Kill, so the text of a run that hung is kept.
    if (pStderr)
        *pStderr = Stderr();
    if (!bEnded)
        Kill();
    return bEnded && m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

void CServer::Kill() {
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }
}

std::string CServer::Stderr() {
    // QProcess hands out each byte only once, so appending keeps the text of earlier calls;
    // StartProgram clears it for a new run.
    m_strStderr += m_proc.readAllStandardError().toStdString();
    return m_strStderr;
}

bool CServer::WaitForStderr(const std::string& strText, int nTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (Stderr().find(strText) == std::string::npos) {
        if (timer.elapsed() > nTimeoutMs || m_proc.state() == QProcess::NotRunning)
            return Stderr().find(strText) != std::string::npos;
        m_proc.waitForReadyRead(100);
    }
    return true;
}

std::string CServer::DebugLog() const {
    return testsupport::ReadFile(Home() + "ekg_debug.txt");
}

std::string CServer::Device(const std::string& strArgs) const {
    // strArgs goes to the shell unquoted, so a caller can pass several options; 2>&1 folds errors
    // into the returned output.
    return RunCommand("python3 " + ShellQuote(DEVSIM_PY) + " --quiet 0.3 --port " +
                      std::to_string(m_nPort) + " " + strArgs + " 2>&1");
}

bool CServer::WriteSetting(const char* key, const std::string& value) const {
    const std::string file = Profile();
    // The profile's folder is made first, since the write needs it to exist.
    return platform::MakeDirs(file.substr(0, file.rfind('/'))) &&
           platform::WriteProfileString(file, "Environment", key, value.c_str());
}

bool CServer::Register(const std::string& strLibrary) const {
    int nStatus = -1;
    // Only XDG_CONFIG_HOME is set for the tool, so the registration lands in the run's own config
    // folder.
    RunCommand("XDG_CONFIG_HOME=" + ShellQuote(m_strRoot + "config") + " " +
                   ShellQuote(REGCTL_PATH) + " " + ShellQuote(strLibrary),
               &nStatus);
    return nStatus == 0;
}

void CServerTest::SetUp() {
    TestApp();
    ::mkdir((m_dir / "run").c_str(), 0700);
    m_pServer = std::make_unique<CServer>(m_dir.Path());
}

void CServerTest::WriteSetting(const char* key, const std::string& value) {
    ASSERT_TRUE(m_pServer->WriteSetting(key, value)) << key;
}

void CServerTest::Register(const std::string& strLibrary) {
    ASSERT_TRUE(m_pServer->Register(strLibrary)) << strLibrary;
}

std::string CServerTest::ListByConfigParser() {
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser()\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "for k,v in c.items('DATA_LIST'): print(k+'='+v)\n";
    return RunCommand("python3 -c " + ShellQuote(script) + " " +
                      ShellQuote(m_pServer->Data() + "FQarServer.ini") + " 2>&1");
}

std::vector<CRecordRow> CServerTest::Rows() {
    CRecordList list;
    list.LoadRows(m_pServer->Data());
    // Rows are copied out so the result outlives the local list.
    return std::vector<CRecordRow>(list.Rows().begin(), list.Rows().end());
}

std::size_t CServerTest::RowsOf(const std::string& strPath) {
    const std::vector<CRecordRow> rows = Rows();
    return static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [&](const CRecordRow& r) { return r.m_strPath == strPath; }));
}

}  // namespace qare2e
