#pragma once
// The real QarServer program as the end-to-end tests run it: offscreen, with private
// folders, on a free loopback port, fed by the device simulator; and the fixture that holds
// one such run with its settings and reads its list file as an outside reader does.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "acq_server/list/recordlist.h"
#include "testsupport/testsupport.h"

namespace qare2e {

// A retry period short enough for a test to see a retry, long enough that a failing one
// costs little.
inline const QStringList kQuickRetry = {"--retry-ms", "300"};

// "YYYYMMDD" of today (or of another day).
std::string Today(int nDayOffset = 0);
// "YYYY/MM/DD HH:MM" of now.
std::string MinuteNow();
bool Exists(const std::string& path);
bool WaitForFile(const std::string& path, int nSeconds);
std::string Replace(std::string text, const std::string& from, const std::string& to);
// How often a text holds another.
std::size_t Count(const std::string& text, const std::string& what);

// One server run with its own folders.
class CServer {
public:
    explicit CServer(const std::string& strRoot) : m_strRoot(strRoot) {}
    ~CServer() { Kill(); }

    QProcessEnvironment Env() const;
    // Runs on this X display (":N") instead of offscreen.
    void SetDisplay(const std::string& strDisplay) { m_strDisplay = strDisplay; }
    // Runs through another program: prefix names it and its arguments, the server's command
    // line follows (setpriv as another user, a shell that sets the umask and execs it).
    void SetPrefix(QStringList prefix) { m_prefix = std::move(prefix); }
    // Another runtime folder than the run's own (a second start of the same profile that
    // the single-instance lock does not see).
    void SetRuntimeFolder(const std::string& strFolder) { m_strRuntime = strFolder; }
    // A variable of the run's environment.
    void SetVariable(const QString& strName, const QString& strValue) {
        m_variables.insert(strName, strValue);
    }
    // Runs in this current folder instead of the test's.
    void SetCurrentFolder(const std::string& strFolder) {
        m_proc.setWorkingDirectory(QString::fromStdString(strFolder));
    }
    // Starts and waits for the start line; FALSE when it ended or never said where it listens.
    bool Start(QStringList extra = {}, int nPort = 0);
    // Runs the program to its end (a start that should end by itself).
    int RunToEnd(QStringList extra, std::string& strStderr, int nPort = 0);
    // Sends the signal and waits; the exit status (-1: killed or still running).
    int Stop(int nSignal, std::string* pStderr = nullptr);
    // Waits for an end the program comes to by itself; its exit status as Stop gives it.
    int WaitForEnd(int nTimeoutMs, std::string* pStderr = nullptr);
    void Kill();
    bool IsRunning() { return m_proc.state() == QProcess::Running; }
    // The program's process (to stop and continue it).
    pid_t Pid() const { return static_cast<pid_t>(m_proc.processId()); }
    // Everything the run wrote to standard error so far.
    std::string Stderr();
    // Waits until standard error holds the text; FALSE when it did not come in time.
    bool WaitForStderr(const std::string& strText, int nTimeoutMs);
    int Port() const { return m_nPort; }
    std::string Home() const { return m_strRoot + "data/Corvane/QarServer/"; }
    std::string Data() const { return Home() + "Data/"; }
    std::string Profile() const { return m_strRoot + "config/Corvane/Corvane/Qar Server.ini"; }
    std::string DebugLog() const;

    // One simulated device; its output (replies).
    std::string Device(const std::string& strArgs) const;
    // A setting of the run's profile ("Environment").
    bool WriteSetting(const char* key, const std::string& value) const;
    // The control library registered for the run's configuration (the control registry is
    // per user).
    bool Register(const std::string& strLibrary) const;

private:
    void StartProgram(const QStringList& args);

    std::string m_strRoot;
    std::string m_strDisplay;
    std::string m_strRuntime;
    QStringList m_prefix;
    QProcessEnvironment m_variables;
    QProcess m_proc;
    std::string m_strStderr;  // of the current run
    int m_nPort = 0;
};

class CServerTest : public ::testing::Test {
protected:
    CServerTest() = default;
    // The test's folder made in parent (see CTempDir).
    explicit CServerTest(const std::string& parent) : m_dir(parent) {}
    void SetUp() override;
    // The run's own, asserted.
    void WriteSetting(const char* key, const std::string& value);
    void Register(const std::string& strLibrary);
    // The list file as Python's configparser reads it: "key=value" lines of DATA_LIST.
    std::string ListByConfigParser();
    // The list file's entries as the server reads them back at its start, and how many of
    // them name a path.
    std::vector<CRecordRow> Rows();
    std::size_t RowsOf(const std::string& strPath);

    testsupport::CTempDir m_dir;
    std::unique_ptr<CServer> m_pServer;
};

}  // namespace qare2e
