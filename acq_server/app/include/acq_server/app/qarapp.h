#pragma once
// The server program's application object: command-line options, the single-instance
// lock "Pelvorn Corvane", the debug log "ekg_debug.txt" in the server's home folder (written
// from both threads), the receiving path on its own thread (the listening socket and the
// connections, started and stopped by the frame's commands) and the settings, clock and log
// that path shares. It owns the hidden main frame, which receives each record taken.
//
// One working folder, one server: a running server holds a lock on ".FQarServer.lock" in
// every working folder it used (the kernel drops it when the process ends, however it ends),
// so two servers whose settings name one folder (two users, two machines on a share) never
// both list and convert there; a second one does not start, nor one whose lock cannot be
// had for any reason but a file system without locks. The hold is checked again every retry
// period: a lock file gone or replaced is made and taken again, and a server that finds
// another holder there ends, its owed work kept on disk for that one. A start that does not
// go on writes nothing of its profile's: the debug log is made afresh only once it does.
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "acq_server/acqcontext.h"
#include "platform/lockfile.h"
#include "platform/singleinstance.h"

class CMainFrame;
class CReceiver;

struct CQarOptions {
    enum class DeviceSearch { Off, Loopback, Network };

    bool m_bSplash = true;
    QString m_strAddress;   // empty: any IPv4 address
    int m_nPort = 2003;     // 0: a free port, printed at start
    int m_nIdleMs = 60000;  // idle-connection timer
    // How often work that failed and may pass (a list file that could not be written, an
    // output that found no room) is tried again while it is owed.
    int m_nRetryMs = 60000;
    DeviceSearch m_search = DeviceSearch::Network;
    // No screen at all: no tray or splash, messages to standard error, the frame never shown.
    bool m_bHeadless = false;
    // Messages may be shown on screen (a real display, not the offscreen platform).
    bool m_bScreen = false;

    // Parses the arguments after the program name; FALSE with the reason for a bad one.
    static bool Parse(int argc, char** argv, CQarOptions& options, std::string& strError);
    static const char* Usage();
};

class CQarServerApp {
public:
    enum : int {
        kStarted = 0,
        kAlreadyRunning = 1,
        kStartFailed = 2,
        kFolderRefused = 3,  // another server holds the working folder, or it cannot serve
    };
    static constexpr const char* kFolderLockName = ".FQarServer.lock";

    explicit CQarServerApp(CQarOptions options);
    ~CQarServerApp();
    CQarServerApp(const CQarServerApp&) = delete;
    CQarServerApp& operator=(const CQarServerApp&) = delete;

    // Start-up: instance check, the working folder held, debug log, frame creation
    // (controls, settings, server, timers, list). kStarted when the program runs on.
    int InitInstance();
    // Deletes the listening socket (and every connection), closes the debug log.
    void ExitInstance();

    // Starts listening on the options' address and port; FALSE with a message and the
    // socket's error number in the debug log.
    bool StartServer();
    // Stops listening and closes every connection, once the records already received are
    // listed and answered.
    void StopServer();
    bool IsListening() const;
    quint16 Port() const;
    std::size_t ClientCount() const;
    // One visit of the idle timer on the receiving thread.
    void IdleSweep();
    // The settings of Context() go to the receiving path.
    void SettingsChanged();
    // Whether this server may work in a folder, which it then holds for the rest of the run.
    enum class EFolder {
        kServes,    // made, held (or on a file system without locks: told once), read, written
        kInUse,     // another running server holds it
        kNoLock,    // its lock file cannot be had (a folder or link there, no permission)
        kUnusable,  // the folder cannot be made, read or written
    };
    struct CFolderCheck {
        EFolder eState = EFolder::kServes;
        std::string strText;  // what the operator hears when it does not serve
    };
    CFolderCheck UseWorkingFolder(const std::string& strFolder);
    // Whether this server still holds the folder (or uses it unheld, without locks there).
    bool HoldsWorkingFolder(const std::string& strFolder) const;
    // Why the working folder of Context() does not serve (a start on a screen goes on
    // without it until the operator sets another); empty when it does.
    const std::string& FolderTrouble() const { return m_strFolderTrouble; }
    void SetFolderTrouble(const std::string& strText) { m_strFolderTrouble = strText; }
    // Tells the operator why the working folder does not serve and to set another.
    static void AskForAnotherFolder(const std::string& strTrouble);
    // What the operator hears of a folder another server holds.
    static std::string FolderInUse(const std::string& strFolder);
    // The program's exit status once its event loop ended (1: another server took its folder).
    int EndStatus() const { return m_nEndStatus; }

    CAcqContext& Context() { return m_context; }
    const CQarOptions& Options() const { return m_options; }
    CMainFrame* MainFrame() const { return m_pFrame.get(); }

    // One line into the debug log (flushed at once), from any thread; kept until the log is
    // made, and dropped by a start that does not go on.
    void Log(const std::string& strText);
    const std::string& DebugLogPath() const { return m_strLogPath; }
    // The listening address as text ("0.0.0.0" for any).
    QString AddressText() const;

    // The FTP switch: cleared at start-up and set nowhere.
    bool FtpSwitch() const { return m_bFtp; }

private:
    // One retry period's look at the folders held and at the working folder.
    void CheckHold();
    // The working folder can still be written; told once when it cannot.
    void CheckWritable();
    // Another server holds the folder now: this one stops receiving, leaves its owed work to
    // that one and ends with status 1.
    void EndForHolder(const std::string& strFolder);
    // Makes the debug log afresh, with what was logged before.
    void OpenLog();

    CQarOptions m_options;
    platform::CSingleInstance m_instance{"Pelvorn Corvane"};
    // Every working folder of this run stays held to its end: records taken there may still
    // be converted (owed work, the conversion mark) after a change of folder.
    struct CHold {
        std::string strFolder, strLock;
        std::unique_ptr<platform::CLockFile> pLock;
        bool bTold = false;  // the operator knows its lock cannot be made again
    };
    std::vector<CHold> m_holds;
    std::set<std::string> m_unheldFolders;  // on file systems without locks, told once
    QTimer m_holdCheck;
    std::string m_strFolderTrouble;
    bool m_bWriteTold = false;  // the operator knows the working folder cannot be written
    int m_nEndStatus = 0;
    std::mutex m_logLock;
    std::FILE* m_pLog = nullptr;
    bool m_bLogMade = false;
    std::vector<std::string> m_early;  // logged before the log was made
    std::string m_strLogPath;
    CAcqContext m_context;
    bool m_bFtp = false;
    QObject m_uiThread;  // records taken are handed over on its thread
    std::unique_ptr<CReceiver> m_pReceiver;
    std::unique_ptr<CMainFrame> m_pFrame;
};
