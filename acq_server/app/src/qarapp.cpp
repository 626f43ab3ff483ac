#include "acq_server/app/qarapp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "acq_server/app/mainframe.h"
#include "acq_server/app/splashwnd.h"
#include "acq_server/app/strings.h"
#include "acq_server/app/receiver.h"
#include "acq_server/settings/serversettings.h"
#include "platform/folders.h"
#include "platform/format.h"
#include "platform/notifier.h"
#include "platform/settings.h"
#include "platform/sockerr.h"

namespace {

// What is logged before the debug log is made: a few notes of the start.
constexpr std::size_t kEarlyLines = 100;

bool Number(const char* psz, long nMin, long nMax, long& nValue) {
    char* pEnd = nullptr;
    errno = 0;
    nValue = std::strtol(psz, &pEnd, 10);
    return *psz != '\0' && *pEnd == '\0' && errno == 0 && nValue >= nMin && nValue <= nMax;
}

}  // namespace

const char* CQarOptions::Usage() {
    return "usage: QarServer [--no-splash] [--address IPV4] [--port N] [--idle-ms N]\n"
           "                 [--retry-ms N] [--device-search off|loopback|network]\n";
}

bool CQarOptions::Parse(int argc, char** argv, CQarOptions& o, std::string& strError) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool bValue = i + 1 < argc;
        long n = 0;
        if (a == "--no-splash" || a == "/nosplash" || a == "-nosplash") {
            o.m_bSplash = false;
        } else if (a == "--address" && bValue) {
            o.m_strAddress = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--port" && bValue && Number(argv[i + 1], 0, 65535, n)) {
            o.m_nPort = static_cast<int>(n);
            ++i;
        } else if (a == "--idle-ms" && bValue && Number(argv[i + 1], 1, 24L * 3600 * 1000, n)) {
            o.m_nIdleMs = static_cast<int>(n);
            ++i;
        } else if (a == "--retry-ms" && bValue && Number(argv[i + 1], 1, 24L * 3600 * 1000, n)) {
            o.m_nRetryMs = static_cast<int>(n);
            ++i;
        } else if (a == "--device-search" && bValue) {
            const std::string v = argv[++i];
            if (v == "off")
                o.m_search = DeviceSearch::Off;
            else if (v == "loopback")
                o.m_search = DeviceSearch::Loopback;
            else if (v == "network")
                o.m_search = DeviceSearch::Network;
            else {
                strError = "unknown device search: " + v;
                return false;
            }
        } else {
            strError = "unknown or incomplete option: " + a;
            return false;
        }
    }
    return true;
}

CQarServerApp::CQarServerApp(CQarOptions options) : m_options(std::move(options)) {}

CQarServerApp::~CQarServerApp() {
    ExitInstance();
}

int CQarServerApp::InitInstance() {
    CSplashWnd::EnableSplashScreen(m_options.m_bSplash && !m_options.m_bHeadless);
    // Sockets need no start-up here. One server per user: a second one says so and ends
    // without touching the first one's files.
    if (!m_instance.Acquire()) {
        // A lock file that exists is held by a live server. One that cannot be had at all
        // (no folder for it) does not stop the start, as a mutex that could not be made.
        const int fd = ::open(m_instance.LockPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            platform::ShowMessage(qarstr::Str(qarstr::IDS_ALREADY_RUNNING), platform::MB_OK);
            return kAlreadyRunning;
        }
    }
    m_bFtp = false;
    m_strLogPath = platform::HomeDir(acqsettings::kProgramName) + "ekg_debug.txt";
    m_context.m_log = [this](const CString& s) { Log(s); };
    // A record that could not be stored may mean a folder that can no longer be written.
    m_context.m_onFailed = [this](const CFailedRecord&) {
        QMetaObject::invokeMethod(
            &m_uiThread, [this] { CheckWritable(); }, Qt::QueuedConnection);
    };
    // The folder is held before anything is read or written there, and the settings only
    // read: a server of another user or machine, or of this profile, that holds it runs on
    // untouched, its settings, lists and debug log as they were.
    acqsettings::CServerSettings settings;
    const platform::CSettingsStore store(acqsettings::kKeyPath);
    acqsettings::ReadSettings(store, acqsettings::CSettingsDefaults::ForThisProgram(), settings);
    const CFolderCheck check = UseWorkingFolder(settings.m_strWorkingFolder);
    // On a screen the operator can set another folder in the settings: the program runs on
    // without one until then. Nobody can where there is none.
    if (check.eState == EFolder::kUnusable && m_options.m_bScreen) {
        m_strFolderTrouble = check.strText;
        AskForAnotherFolder(check.strText);
    } else if (check.eState != EFolder::kServes) {
        platform::ShowMessage(check.strText + "; this one ends.",
                              platform::MB_OK | platform::MB_ICONERROR);
        return kFolderRefused;
    }
    OpenLog();
    // The folder the frame keeps should its settings name a held one by the time it loads them.
    m_context.m_settings.m_strWorkingFolder = settings.m_strWorkingFolder;
    // Each record is listed before its device is answered and then handed to the frame,
    // which converts it; what the operator must know goes through the frame too.
    m_pReceiver = std::make_unique<CReceiver>(
        m_context, &m_uiThread,
        [this](const CTakenRecord& r) {
            if (m_pFrame)
                m_pFrame->OnRecordTaken(r);
        },
        [this](const std::string& strText) {
            if (m_pFrame)
                m_pFrame->TellOperator(strText);
        },
        m_options.m_nRetryMs);
    if (m_options.m_search == CQarOptions::DeviceSearch::Loopback)
        ::setenv("CORVANE_DISCOVERY", "loopback", 1);

    m_pFrame = std::make_unique<CMainFrame>(*this);
    if (!m_pFrame->Create()) {
        m_pFrame.reset();
        return kStartFailed;
    }
    m_holdCheck.setInterval(m_options.m_nRetryMs);
    QObject::connect(&m_holdCheck, &QTimer::timeout, &m_uiThread, [this] { CheckHold(); });
    m_holdCheck.start();
    return kStarted;
}

void CQarServerApp::ExitInstance() {
    // The receiving path ends first: what it received is listed and answered, and nothing
    // is handed to the frame afterwards.
    m_holdCheck.stop();
    m_pReceiver.reset();
    m_pFrame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_pLog) {
        std::fclose(m_pLog);
        m_pLog = nullptr;
    }
}

QString CQarServerApp::AddressText() const {
    return m_options.m_strAddress.isEmpty() ? QString("0.0.0.0") : m_options.m_strAddress;
}

bool CQarServerApp::StartServer() {
    if (!m_pReceiver)
        return false;
    m_pReceiver->Stop();
    QHostAddress address = m_options.m_strAddress.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4)
                                                            : QHostAddress(m_options.m_strAddress);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        Log(platform::Format("Fail to create server socket (%d)", platform::kWsaEaddrnotavail));
        platform::ShowMessage("Fail to create server socket", platform::MB_OK);
        return false;
    }
    if (!m_pReceiver->Start(address, static_cast<quint16>(m_options.m_nPort), m_options.m_nIdleMs,
                            m_context.m_settings)) {
        Log(platform::Format("Fail to listen server socket (%d)", m_pReceiver->LastError()));
        platform::ShowMessage("Fail to listen server socket", platform::MB_OK);
        return false;
    }
    std::printf("QarServer: listening on %s:%u, storing in %s\n",
                AddressText().toUtf8().constData(), static_cast<unsigned>(m_pReceiver->Port()),
                m_context.m_settings.m_strWorkingFolder.c_str());
    std::fflush(stdout);
    return true;
}

void CQarServerApp::StopServer() {
    if (m_pReceiver)
        m_pReceiver->Stop();
}

bool CQarServerApp::IsListening() const {
    return m_pReceiver && m_pReceiver->IsListening();
}

quint16 CQarServerApp::Port() const {
    return m_pReceiver ? m_pReceiver->Port() : 0;
}

std::size_t CQarServerApp::ClientCount() const {
    return m_pReceiver ? m_pReceiver->ClientCount() : 0;
}

void CQarServerApp::IdleSweep() {
    if (m_pReceiver)
        m_pReceiver->IdleSweep();
}

void CQarServerApp::SettingsChanged() {
    if (m_pReceiver)
        m_pReceiver->SetSettings(m_context.m_settings);
}

namespace {

std::string Reason(int nError) {
    return std::strerror(nError);
}

// Why the folder cannot be read or written (a probe file made and removed there); empty
// when it can.
std::string WhyUnusable(const std::string& strFolder) {
    DIR* pDir = ::opendir(strFolder.c_str());
    if (!pDir)
        return "cannot be read (" + Reason(errno) + ")";
    errno = 0;
    const bool bRead = ::readdir(pDir) != nullptr;
    const int nReadError = errno;
    ::closedir(pDir);
    if (!bRead)
        return "cannot be read (" + Reason(nReadError) + ")";
    std::string strProbe = strFolder + "/.FQarServer.probe.XXXXXX";
    const int fd = ::mkostemp(strProbe.data(), O_CLOEXEC);
    if (fd < 0)
        return "cannot be written (" + Reason(errno) + ")";
    const bool bClosed = ::close(fd) == 0;
    const int nCloseError = errno;
    if (::unlink(strProbe.c_str()) != 0)
        return "cannot be written (" + Reason(errno) + ")";
    if (!bClosed)
        return "cannot be written (" + Reason(nCloseError) + ")";
    return {};
}

}  // namespace

CQarServerApp::CFolderCheck CQarServerApp::UseWorkingFolder(const std::string& strFolder) {
    const std::string strLock = strFolder + "/" + kFolderLockName;
    if (HoldsWorkingFolder(strFolder))
        return {};
    const std::string strNamed = "Working folder " + strFolder + " ";
    if (!platform::MakeDirs(strFolder))
        return {EFolder::kUnusable, strNamed + "cannot be made (" + Reason(errno) + ")"};
    auto pLock = std::make_unique<platform::CLockFile>();
    const platform::CLockFile::ETake eTake = pLock->Take(strLock);
    switch (eTake) {
        case platform::CLockFile::kTaken:
        case platform::CLockFile::kNoLocks:
            break;
        case platform::CLockFile::kHeld:
            return {EFolder::kInUse, FolderInUse(strFolder)};
        case platform::CLockFile::kFailed: {
            // No lock file, and none could be made: the folder is what cannot be written.
            struct stat st {};
            if (::lstat(strLock.c_str(), &st) != 0 && errno == ENOENT)
                return {EFolder::kUnusable,
                        strNamed + "cannot be written (" + Reason(pLock->Error()) + ")"};
            return {EFolder::kNoLock, strNamed + "cannot be locked (" + strLock + ": " +
                                          Reason(pLock->Error()) + ")"};
        }
    }
    const std::string strWhy = WhyUnusable(strFolder);
    if (!strWhy.empty())
        return {EFolder::kUnusable, strNamed + strWhy};
    if (eTake == platform::CLockFile::kTaken) {
        m_holds.push_back({strFolder, strLock, std::move(pLock)});
        return {};
    }
    // No locks at all there: the folder serves unheld rather than no server at all, and the
    // operator knows that a second server on it would not be stopped.
    m_unheldFolders.insert(strLock);
    const std::string strText = strNamed + "cannot be locked (" + Reason(pLock->Error()) +
                                "): its file system has no locks, so it is used unheld.";
    Log(strText);
    platform::ShowMessage(strText, platform::MB_OK | platform::MB_ICONWARNING);
    return {};
}

bool CQarServerApp::HoldsWorkingFolder(const std::string& strFolder) const {
    const std::string strLock = strFolder + "/" + kFolderLockName;
    return m_unheldFolders.count(strLock) != 0 ||
           std::any_of(m_holds.begin(), m_holds.end(),
                       [&](const CHold& hold) { return hold.pLock->Holds(strLock); });
}

void CQarServerApp::CheckHold() {
    // Not inside a conversion whose control pumps messages: its queue is not to be touched.
    if (m_pFrame && m_pFrame->IsConverting()) {
        QTimer::singleShot(100, &m_uiThread, [this] { CheckHold(); });
        return;
    }
    for (CHold& hold : m_holds) {
        if (hold.pLock->Holds(hold.strLock))
            continue;
        // Gone, or another file stands there: whoever made it may have worked there since.
        struct stat st {};
        const bool bGone = ::lstat(hold.strLock.c_str(), &st) != 0 && errno == ENOENT;
        switch (hold.pLock->Take(hold.strLock)) {
            case platform::CLockFile::kTaken:
                Log(platform::Format(
                    bGone ? "Lock file made again: %s" : "Lock file replaced, taken again: %s",
                    hold.strLock.c_str()));
                hold.bTold = false;
                if (!bGone && m_pFrame)
                    m_pFrame->FolderTakenAgain(hold.strFolder);
                break;
            case platform::CLockFile::kHeld:
                EndForHolder(hold.strFolder);
                return;
            case platform::CLockFile::kFailed:
            case platform::CLockFile::kNoLocks:
                // The old file stays locked meanwhile, which no later server opens.
                if (!hold.bTold) {
                    hold.bTold = true;
                    const std::string strText =
                        "Working folder " + hold.strFolder + " cannot be locked (" + hold.strLock +
                        ": " + Reason(hold.pLock->Error()) +
                        "); this one works on, and locks it again once it can.";
                    Log(strText);
                    if (m_pFrame)
                        m_pFrame->TellOperator(strText);
                }
                break;
        }
    }
    CheckWritable();
}

void CQarServerApp::CheckWritable() {
    const std::string& strFolder = m_context.m_settings.m_strWorkingFolder;
    if (strFolder.empty() || !m_strFolderTrouble.empty())
        return;
    // Asked, not probed: a file made every period would touch the folder for nothing.
    if (::faccessat(AT_FDCWD, strFolder.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) == 0) {
        if (m_bWriteTold)
            Log("Working folder written again: " + strFolder);
        m_bWriteTold = false;
        return;
    }
    if (m_bWriteTold)
        return;
    m_bWriteTold = true;
    const std::string strText = "Working folder " + strFolder + " cannot be written (" +
                                Reason(errno) + "); records are refused until it can be.";
    Log(strText);
    if (m_pFrame)
        m_pFrame->TellOperator(strText);
}

void CQarServerApp::EndForHolder(const std::string& strFolder) {
    m_holdCheck.stop();
    m_nEndStatus = 1;
    // Nothing more is received there; what was received is answered and handed over, and
    // with everything still owed kept on disk for the holder.
    if (m_pReceiver)
        m_pReceiver->Stop();
    QCoreApplication::sendPostedEvents(&m_uiThread, QEvent::MetaCall);
    const std::string strText = FolderInUse(strFolder) + "; this one ends.";
    Log(strText);
    if (m_pFrame)
        m_pFrame->LeaveOwedWork();
    platform::ShowMessage(strText, platform::MB_OK | platform::MB_ICONERROR);
    if (m_pFrame)
        m_pFrame->RequestExit();
    else
        QCoreApplication::exit(m_nEndStatus);
}

void CQarServerApp::AskForAnotherFolder(const std::string& strTrouble) {
    platform::ShowMessage(strTrouble + "; set another one in the settings.",
                          platform::MB_OK | platform::MB_ICONWARNING);
}

std::string CQarServerApp::FolderInUse(const std::string& strFolder) {
    return "Working folder " + strFolder + " is used by another Qar server";
}

void CQarServerApp::OpenLog() {
    const std::lock_guard<std::mutex> lock(m_logLock);
    m_bLogMade = true;
    m_pLog = std::fopen(m_strLogPath.c_str(), "we");
    for (const std::string& strLine : m_early) {
        if (m_pLog)
            std::fputs(strLine.c_str(), m_pLog);
    }
    m_early.clear();
    if (m_pLog)
        std::fflush(m_pLog);
}

void CQarServerApp::Log(const std::string& strText) {
    const std::string strLine =
        strText.empty() || strText.back() != '\n' ? strText + "\n" : strText;
    const std::lock_guard<std::mutex> lock(m_logLock);
    if (!m_bLogMade) {
        if (m_early.size() < kEarlyLines)
            m_early.push_back(strLine);
        return;
    }
    if (!m_pLog)
        return;
    std::fputs(strLine.c_str(), m_pLog);
    std::fflush(m_pLog);
}
