/*
 * Runs a private cupsd with cups-pdf queues for tests, reached only through a Unix socket in a
 * per-peer folder under /tmp. Start writes that folder's cupsd.conf, cups-files.conf and rewritten
 * cups-pdf.conf. It then forks a child that, in a private mount namespace made by unshare,
 * bind-mounts the rewritten cups-pdf.conf over the system one and execs cupsd in the foreground.
 * CUPS_SERVER and the CUPS library's server point at the socket from Start until Stop, which stops
 * the process group, puts the environment back and deletes the folder. Queues are added with
 * lpadmin; results are read from the output PDFs, the access log, kept spool files and IPP job
 * attributes. Every failing member goes through Fail, which leaves the reason, with the tail of
 * cupsd's error log, in m_strError.
 */
#include "testsupport/cupspeer.h"

#include <cups/cups.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "testsupport/testsupport.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The system cups-pdf configuration: the template for the peer's copy, and the path that copy is
// bound over inside the child's namespace.
const char kCupsPdfConf[] = "/etc/cups/cups-pdf.conf";
// The stock cups-pdf PPD, used as is by queues without margins and rewritten for queues with
// margins.
const char kCupsPdfPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// True when something accepts a stream connection on the socket at path; Start polls this to learn
// that cupsd listens.
bool SocketAnswers(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // At most sizeof(sun_path) - 1 bytes are copied; the value-initialised addr supplies the
    // terminating zero that copy does not write.
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// A text with each line replaced by what `edit` makes of it; nullopt drops the line.
std::string MapLines(const std::string& text,
                     const std::function<std::optional<std::string>(const std::string&)>& edit) {
    // Each line is handed to edit without its "\n", and every kept line gets one back, so "a\nb"
    // becomes "a\nb\n"; an empty text gives an empty result.
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // A last line with no "\n" is still edited: end is then the text's size.
        if (std::optional<std::string> line = edit(text.substr(pos, end - pos)))
            result += *line + "\n";
        // Stepping past the newline; after a final "\n" pos equals the size, so no empty extra
        // line is handed to edit.
        pos = end + 1;
    }
    return result;
}

// cups-pdf.conf with Out (and the anonymous folder) and the spool folder replaced. The
// shared spool folder is made by the first job that needs it: two peers' first jobs at once
// race to make it, and the loser cancels its job.
std::string PdfConf(const std::string& out, const std::string& spool) {
    return MapLines(ReadFile(kCupsPdfConf),
                    [](const std::string& line) -> std::optional<std::string> {
                        // Every Out, AnonDirName and Spool line is dropped wherever it stands, and
                        // each is appended once below, so the result holds exactly one of each,
                        // and anonymous jobs also land in out.
                        if (line.rfind("Out ", 0) == 0 || line.rfind("AnonDirName ", 0) == 0 ||
                            line.rfind("Spool ", 0) == 0)
                            return std::nullopt;
                        return line;
                    }) +
           "Out " + out + "\nAnonDirName " + out + "\nSpool " + spool + "\n";
}

// The cups-pdf PPD with every imageable area moved in by the margins and HWMargins set.
std::string PpdWithMargins(const CPaperMargins& m) {
    // 72 / 25.4 is about 2.8346, so a 10 mm margin is about 28.35 points.
    const double k = 72.0 / 25.4;  // points per mm
    const double l = m.dLeft * k, b = m.dBottom * k, r = m.dRight * k, t = m.dTop * k;
    return MapLines(
        ReadFile(kCupsPdfPpd), [&](const std::string& line) -> std::optional<std::string> {
            char buf[256];
            double x0, y0, x1, y1;
            const std::size_t colon = line.find(": \"");
            // Only an ImageableArea line whose value parses as four numbers (lower left x y, upper
            // right x y) is rewritten; the left and bottom edges move up by their margins, the
            // right and top ones down.
            if (line.rfind("*ImageableArea ", 0) == 0 && colon != std::string::npos &&
                std::sscanf(line.c_str() + colon + 3, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1) == 4) {
                // Example: "0 0 595 842" with 10 mm on every side becomes "28.35 28.35 566.65
                // 813.65"; the text up to the colon keeps the keyword and paper name, and buf
                // brings the closing quote.
                std::snprintf(buf, sizeof(buf), ": \"%.2f %.2f %.2f %.2f\"", x0 + l, y0 + b, x1 - r,
                              y1 - t);
                return line.substr(0, colon) + buf;
            }
            // The whole HWMargins line is replaced with the margins in points, in the order left,
            // bottom, right, top.
            if (line.rfind("*HWMargins:", 0) == 0) {
                std::snprintf(buf, sizeof(buf), "*HWMargins: %.2f %.2f %.2f %.2f", l, b, r, t);
                return std::string(buf);
            }
            return line;
        });
}

}  // namespace

CCupsPeer::CCupsPeer() = default;

// Stopping here means a peer going out of scope leaves no cupsd and no folder behind.
CCupsPeer::~CCupsPeer() {
    Stop();
}

// Always returns false, so callers can `return Fail(...)`. Only the last 4000 bytes of the error
// log are added: from a 10000-byte log, bytes 6000 to the end.
bool CCupsPeer::Fail(const std::string& text) {
    m_strError = text;
    std::string log = Log();
    if (!log.empty())
        m_strError += "\n--- cupsd error log (tail) ---\n" +
                      log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    return false;
}

bool CCupsPeer::Start() {
    // A second Start while cupsd runs does nothing and succeeds.
    if (m_pid > 0)
        return true;
    // unshare -m and mount --bind in the child need root.
    if (::geteuid() != 0)
        return Fail("cupsd needs root for its own mount namespace");
    if (!Exists(kCupsPdfConf) || !Exists(kCupsPdfPpd))
        return Fail("cups-pdf is not installed");
    // The filters run as user lp and must reach the spool, so this folder cannot live in the
    // private (mode 0700) temp folder; a unique name under /tmp, world-traversable.
    char tmpl[] = "/tmp/corvane-cups.XXXXXX";
    // mkdtemp replaces the XXXXXX with a unique name and makes the folder with mode 0700; the
    // chmod below opens it to traversal.
    if (!::mkdtemp(tmpl))
        return Fail("mkdtemp failed");
    m_strDir = tmpl;
    ::chmod(m_strDir.c_str(), 0755);
    m_strOut = m_strDir + "/out";
    m_strSocket = m_strDir + "/cups.sock";
    std::string root = m_strDir + "/root";
    // Spool and tmp become sticky and world-writable (01777) and out world-writable, so cupsd and
    // its filters, running as lp, can write there.
    for (const char* sub :
         {"/root", "/root/ppd", "/spool", "/cache", "/state", "/log", "/out", "/tmp"})
        fs::create_directories(m_strDir + sub);
    ::chmod((m_strDir + "/spool").c_str(), 01777);
    ::chmod((m_strDir + "/tmp").c_str(), 01777);
    ::chmod(m_strOut.c_str(), 0777);
    // cupsd listens only on the socket, has no web interface, browsing or authentication, and
    // keeps job files and history; LastJobId and LastJobDocument read what is kept.
    // cups-files.conf moves every folder and log cupsd writes into m_strDir.
    bool written =
        WriteFile(root + "/cupsd.conf",
                  "Listen " + m_strSocket +
                      "\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                      "PreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                      "</Policy>\n") &&
        WriteFile(root + "/cups-files.conf",
                  "ServerRoot " + root + "\nRequestRoot " + m_strDir + "/spool\nCacheDir " +
                      m_strDir + "/cache\nStateDir " + m_strDir + "/state\nTempDir " + m_strDir +
                      "/tmp\nAccessLog " + m_strDir + "/log/access_log\nErrorLog " + m_strDir +
                      "/log/error_log\nPageLog " + m_strDir +
                      "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n") &&
        WriteFile(m_strDir + "/cups-pdf.conf", PdfConf(m_strOut, m_strDir + "/pdfspool"));
    if (!written)
        return Fail("cannot write the cupsd configuration in " + m_strDir);

    // && keeps cupsd from starting if the bind mount fails. -f keeps cupsd in the foreground, so
    // the child stays the process Start and Stop wait on.
    std::string script = "mount --bind " + ShellQuote(m_strDir + "/cups-pdf.conf") + " " +
                         kCupsPdfConf + " && exec cupsd -f -c " + ShellQuote(root + "/cupsd.conf") +
                         " -s " + ShellQuote(root + "/cups-files.conf");
    std::string logFile = m_strDir + "/log/stdout";
    pid_t pid = ::fork();
    if (pid < 0)
        return Fail("fork failed");
    // setpgid makes the child's pid its process group id, which kill(-m_pid, ...) in Stop targets.
    // PR_SET_PDEATHSIG sends the child SIGTERM when the parent thread dies.
    if (pid == 0) {
        // Its own process group (so Stop reaches the filters) and dies with the test.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // stderr joins the log file only when stdout could be redirected to it; that file is what
        // Start reports when cupsd ends early.
        FILE* out = std::freopen(logFile.c_str(), "w", stdout);
        if (out)
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        // _exit(127) is reached only when execlp fails; _exit skips the atexit handlers and stdio
        // buffers copied from the parent.
        std::freopen("/dev/null", "r", stdin);
        ::execlp("unshare", "unshare", "-m", "--propagation", "private", "sh", "-c", script.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    m_pid = pid;

    // The old value, or its absence, is kept for Stop to restore.
    const char* old = std::getenv("CUPS_SERVER");
    m_bHadOldServer = old != nullptr;
    m_strOldServer = old ? old : "";
    ::setenv("CUPS_SERVER", m_strSocket.c_str(), 1);
    // The environment variable serves programs started from here; cupsSetServer serves this
    // process's own CUPS calls on CUPS_HTTP_DEFAULT, as in WaitForOutput, LastJobId and
    // JobAttribute.
    cupsSetServer(m_strSocket.c_str());

    // Polls every 50 ms for up to 15 s. A child that ended is reaped, and m_pid goes back to -1 so
    // Stop signals nothing; after a timeout m_pid stays set, so Stop still ends the child.
    auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!SocketAnswers(m_strSocket)) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return Fail("cupsd ended at start: " + ReadFile(logFile));
        }
        if (Clock::now() > deadline)
            return Fail("cupsd did not answer on " + m_strSocket);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// args are put on the command line as given, so names in them must already be shell-quoted. Status
// -1 (popen failed or lpadmin did not exit normally) counts as failure too.
bool CCupsPeer::Admin(const std::string& args) {
    int status = -1;
    std::string out =
        RunCommand("lpadmin -h " + ShellQuote(m_strSocket) + " " + args + " 2>&1", &status);
    if (status != 0)
        return Fail("lpadmin " + args + ": " + out);
    return true;
}

bool CCupsPeer::AddPdfQueue(const std::string& name, const CPaperMargins& margins) {
    // Checking m_pid gives a clear error before Start, rather than an lpadmin error from a missing
    // socket.
    if (m_pid <= 0)
        return Fail("cupsd is not running");
    std::string ppd = kCupsPdfPpd;
    // Only a positive margin on some side gives the queue its own PPD, named after the queue, in
    // m_strDir; zero or negative margins keep the stock one.
    if (margins.dLeft > 0 || margins.dBottom > 0 || margins.dRight > 0 || margins.dTop > 0) {
        ppd = m_strDir + "/" + name + ".ppd";
        if (!WriteFile(ppd, PpdWithMargins(margins)))
            return Fail("cannot write " + ppd);
    }
    // -E enables the queue and makes it accept jobs; cups-pdf:/ is the backend URI, and the option
    // sets the queue's pdftops renderer default.
    return Admin("-p " + ShellQuote(name) + " -E -v cups-pdf:/ -P " + ShellQuote(ppd) +
                 " -o pdftops-renderer-default=pdftocairo");
}

bool CCupsPeer::AddRejectingQueue(const std::string& name) {
    // The queue is first made as an ordinary PDF queue, then set to reject jobs.
    if (!AddPdfQueue(name))
        return false;
    int status = -1;
    std::string out = RunCommand(
        "cupsreject -h " + ShellQuote(m_strSocket) + " " + ShellQuote(name) + " 2>&1", &status);
    if (status != 0)
        return Fail("cupsreject: " + out);
    return true;
}

bool CCupsPeer::SetDefault(const std::string& name) {
    return Admin("-d " + ShellQuote(name));
}

// Stop may be called again: a second call finds m_pid at -1 and m_strDir empty and does nothing.
void CCupsPeer::Stop() {
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        // Waits up to 5 s in 20 ms steps for cupsd to end after SIGTERM, then kills the group and
        // waits for cupsd without a limit.
        auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(-m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(-m_pid, SIGKILL);  // filters left behind by the scheduler
        // From here on no signal goes to the old pid.
        m_pid = -1;
        if (m_bHadOldServer)
            ::setenv("CUPS_SERVER", m_strOldServer.c_str(), 1);
        else
            ::unsetenv("CUPS_SERVER");
        // nullptr sends the library back to its default server, which comes from the CUPS_SERVER
        // just restored or from the system default.
        cupsSetServer(nullptr);
    }
    // Runs even when Start failed after making the folder; removal errors are ignored.
    if (!m_strDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_strDir, ec);
        m_strDir.clear();
    }
}

// Sorted by full path; with an empty m_strOut (before Start) or a missing folder the list is
// empty, because the iterator's error leaves it at end.
std::vector<std::string> CCupsPeer::OutputFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    if (m_strOut.empty())
        return files;
    for (const auto& entry : fs::directory_iterator(m_strOut, ec))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string CCupsPeer::WaitForOutput(int timeoutMs, std::size_t count) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        std::vector<std::string> files = OutputFiles();
        cups_job_t* jobs = nullptr;
        // cupsGetJobs2 returns the job count, or -1 on failure; only 0 counts as "no active job",
        // so a failed query never ends the wait.
        int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        // The clamp keeps -1 from reaching cupsFreeJobs.
        cupsFreeJobs(active > 0 ? active : 0, jobs);
        // Done when at least count PDFs exist and no job is still active; otherwise tries again
        // every 50 ms until timeoutMs, then returns empty.
        if (files.size() >= count && active == 0) {
            // The newest by modification time; among equal times the one first in path order wins.
            std::string newest = files.front();
            for (const std::string& file : files)
                if (fs::last_write_time(file) > fs::last_write_time(newest))
                    newest = file;
            return newest;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::string CCupsPeer::Log() const {
    return m_strDir.empty() ? std::string() : ReadFile(m_strDir + "/log/error_log");
}

int CCupsPeer::JobRequests() const {
    const std::string log =
        m_strDir.empty() ? std::string() : ReadFile(m_strDir + "/log/access_log");
    int n = 0;
    // Each " Print-Job " or " Create-Job " in the access log adds one, so a job created with
    // Create-Job is counted once, not once for its documents too.
    for (const char* op : {" Print-Job ", " Create-Job "}) {
        for (auto p = log.find(op); p != std::string::npos; p = log.find(op, p + 1))
            ++n;
    }
    return n;
}

int CCupsPeer::LastJobId() const {
    if (m_pid <= 0)
        return 0;
    cups_job_t* jobs = nullptr;
    // CUPS_WHICHJOBS_ALL includes completed jobs, which PreserveJobHistory keeps, so the highest
    // id is the last job whatever its state; 0 when there is none.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    int nLast = 0;
    for (int i = 0; i < n; ++i)
        nLast = std::max(nLast, jobs[i].id);
    cupsFreeJobs(n > 0 ? n : 0, jobs);
    return nLast;
}

std::string CCupsPeer::LastJobDocument() const {
    const int nJob = LastJobId();
    if (nJob <= 0)
        return {};
    char name[32];
    // The first document of job 7 is spool/d00007-001; the file stays because cupsd.conf sets
    // PreserveJobFiles.
    std::snprintf(name, sizeof(name), "/spool/d%05d-001", nJob);
    return Exists(m_strDir + name) ? m_strDir + name : std::string();
}

std::string CCupsPeer::JobAttribute(int nJob, const std::string& name) const {
    if (m_pid <= 0)
        return {};
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(nJob);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const char* wanted = name.c_str();
    // Only the asked-for attribute is requested; the job is named by its URI and the request
    // carries the current user's name.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                  &wanted);
    // Sent to "/" over the default connection, which cupsSetServer pointed at the socket.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string value;
    if (ipp_attribute_t* attr = ippFindAttribute(response, wanted, IPP_TAG_ZERO)) {
        char buf[1024];
        // The attribute as text, cut to fit 1023 characters; an attribute missing from the
        // response leaves value empty.
        ippAttributeString(attr, buf, sizeof(buf));
        value = buf;
    }
    ippDelete(response);
    return value;
}

}  // namespace testsupport
