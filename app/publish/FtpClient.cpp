#include "FtpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The fixed texts of the connect failures.
constexpr const char* kInvalidServer = "Unable to connect.\nInvalid server address.";
constexpr const char* kUnknownServer = "Unable to connect.\nUnknown FTP server.";
constexpr const char* kBadUser = "Unable to connect.\nIncorrect user name.";
constexpr const char* kBadPassword = "Unable to connect.\nIncorrect password.";
constexpr const char* kTlsRequired =
    "Unable to connect.\nThe server asks for FTP over TLS: set Protocol=ftps in the FTP "
    "settings.";

// Error texts are shown in a box and logged: the same bound as the log lines.
constexpr size_t kMaxErrorText = 1023;

// The longest wait of a transfer's poll: how often, at least, the stop flag
// is looked at.
constexpr int kPollMilliseconds = 100;

// The answer to a QUIT is not worth waiting long for.
constexpr long kQuitTimeoutSeconds = 3;

CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}
CURLM* Multi(void* handle) {
    return static_cast<CURLM*>(handle);
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host name or address as typed in the settings: no blanks, no URL
// punctuation (a scheme, a path or an account in it is a typing error).
bool IsPlainHost(const std::string& server) {
    if (server.empty())
        return false;
    for (unsigned char c : server) {
        if (c <= ' ' || c == 0x7F || c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' ||
            c == '%')
            return false;
    }
    return true;
}

// Each segment of a remote path percent-encoded; the separators stay.
std::string EscapePath(const std::string& path) {
    std::string escaped;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash - start);
        if (!segment.empty()) {
            char* part =
                curl_easy_escape(nullptr, segment.c_str(), static_cast<int>(segment.size()));
            if (part != nullptr) {
                escaped += part;
                curl_free(part);
            }
        }
        if (slash == std::string::npos)
            break;
        escaped += '/';
        start = slash + 1;
    }
    return escaped;
}

// A remote path as the URLs take it: relative to the login folder.
std::string UrlPath(const std::string& remotePath) {
    size_t start = 0;
    while (start < remotePath.size() && remotePath[start] == '/')
        ++start;
    return remotePath.substr(start);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name a transfer goes to before it is renamed over `name`: hidden, so
// that directory listings of a web server do not show it either.
std::string TemporaryName(const std::string& name) {
    return "." + name + ".part";
}

struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void Add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Mode of a new file: the one of the file it replaces, else rw-r--r-- (a web
// server must be able to read what is published).
mode_t ModeFor(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return 0644;
}

bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ParseFtpProtocol(const std::string& text, FtpProtocol* protocol) {
    if (strcasecmp(text.c_str(), "ftp") == 0) {
        *protocol = FtpProtocol::kFtp;
    } else if (strcasecmp(text.c_str(), "ftps") == 0) {
        *protocol = FtpProtocol::kFtps;
    } else {
        return false;
    }
    return true;
}

// What one upload reads from: a memory buffer or an open file.
struct CFTP::Transfer {
    const char* data = nullptr;
    size_t length = 0;
    size_t offset = 0;
    FILE* file = nullptr;
    int64_t total = 0;
    const FtpProgress* progress = nullptr;
    const std::atomic<bool>* stop = nullptr;

    void Rewind() {
        offset = 0;
        if (file != nullptr)
            rewind(file);
    }

    static size_t Read(char* out, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t room = size * count;
        if (t->file != nullptr) {
            const size_t n = fread(out, 1, room, t->file);
            return n == 0 && ferror(t->file) ? CURL_READFUNC_ABORT : n;
        }
        const size_t n = std::min(room, t->length - t->offset);
        if (n > 0)
            std::memcpy(out, t->data + t->offset, n);
        t->offset += n;
        return n;
    }

    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
        auto* t = static_cast<Transfer*>(user);
        if (t->stop != nullptr && t->stop->load())
            return 1;  // the transfer ends with "aborted by callback"
        if (t->progress != nullptr && *t->progress)
            (*t->progress)(sent, t->total);
        return 0;
    }
};

CFTP::CFTP() {
    GlobalInit();
}

CFTP::~CFTP() {
    Disconnect();
}

bool CFTP::TakeRenameRefused() {
    const bool notice = m_renameNotice;
    m_renameNotice = false;
    return notice;
}

std::string CFTP::BaseUrl() const {
    std::string host = m_server;
    if (host.find(':') != std::string::npos && host.front() != '[')
        host = "[" + host + "]";  // an IPv6 address
    std::string url = "ftp://" + host;
    if (m_port != 0)
        url += ":" + std::to_string(m_port);
    return url + "/";
}

std::string CFTP::UrlOf(const std::string& remotePath) const {
    return BaseUrl() + EscapePath(UrlPath(remotePath));
}

// The password may come back in a server's answer or a library message; it
// never reaches a text the program shows or logs.
std::string CFTP::Hide(std::string text) const {
    if (m_password.size() >= 3) {
        for (size_t at = text.find(m_password); at != std::string::npos;
             at = text.find(m_password, at + 3))
            text.replace(at, m_password.size(), "***");
    }
    if (text.size() > kMaxErrorText)
        text.resize(kMaxErrorText);
    return text;
}

int CFTP::OnDebug(void*, int type, char* data, size_t size, void* self) {
    auto* ftp = static_cast<CFTP*>(self);
    if (type == CURLINFO_HEADER_OUT) {
        ++ftp->m_commands;
        ftp->m_loginReplyPending = false;
        if (size >= 5 && strncasecmp(data, "USER ", 5) == 0) {
            ftp->m_lastLogin = LastLogin::kUser;
            ftp->m_loginReplyPending = true;
        } else if (size >= 5 && strncasecmp(data, "PASS ", 5) == 0) {
            ftp->m_lastLogin = LastLogin::kPass;
            ftp->m_loginReplyPending = true;
        }
    } else if (type == CURLINFO_HEADER_IN && ftp->m_loginReplyPending) {
        // The answer to the login, kept to tell why a login was refused.
        ftp->m_loginReply.assign(data, std::min<size_t>(size, 256));
        ftp->m_loginReplyPending = false;
    }
    return 0;
}

void CFTP::NoteReplyCode() {
    m_replyCode = 0;
    if (m_easy != nullptr)
        curl_easy_getinfo(Easy(m_easy), CURLINFO_RESPONSE_CODE, &m_replyCode);
}

bool CFTP::IsTransientFailure() const {
    switch (m_code) {
        case CURLE_OK:
        case CURLE_ABORTED_BY_CALLBACK: return false;
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_WEIRD_SERVER_REPLY:
        case CURLE_FTP_PORT_FAILED: return true;
        // A name that resolved before: the link, not the setting, is down.
        case CURLE_COULDNT_RESOLVE_HOST: return m_reached;
        // A transfer cut short without the server's refusal (the connection
        // went) may pass; a 5xx refusal of the file does not.
        case CURLE_UPLOAD_FAILED: return m_replyCode < 500;
        default: return m_replyCode >= 400 && m_replyCode < 500;
    }
}

void CFTP::PrepareHandle(const std::string& url) {
    CURL* curl = Easy(m_easy);
    curl_easy_reset(curl);
    m_curlError[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_curlError);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_options.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_options.stallTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_options.stallTimeoutSeconds));
    // The connection is the program's to close (DynamicConnection), not the
    // library's after two idle minutes.
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, 86400L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // feeds OnDebug
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    // Passive: EPSV, then PASV. Active: the address of the control
    // connection's own end. FTP over TLS is always passive: libcurl (7.88)
    // sends the data of an active connection without TLS.
    if (!m_passive && m_options.protocol == FtpProtocol::kFtp)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    if (m_options.protocol == FtpProtocol::kFtps) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        // TLS 1.2. Servers such as vsftpd accept a data connection only when
        // it resumes the TLS session of the control connection. Under TLS 1.3
        // a session is resumed with a ticket the server takes once, and the
        // library offers the same ticket again when it did not read the new
        // one the server sent on the previous data connection (an upload
        // never reads there): the server then answers "522 session reuse
        // required". A TLS 1.2 session id can be resumed any number of times.
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_options.verifyCertificate ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_options.verifyCertificate ? 2L : 0L);
    if (!m_options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.caFile.c_str());
}

// Runs the prepared request on the multi handle, looking at the stop flag
// between waits (when `transfer` carries one). Answers the request's code.
int CFTP::Perform(Transfer* transfer) {
    CURL* curl = Easy(m_easy);
    CURLM* multi = Multi(m_multi);
    const std::atomic<bool>* stop = transfer != nullptr ? transfer->stop : m_stop;
    if (transfer != nullptr) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Transfer::Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, transfer);
    }
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int wait = 1;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            result = CURLE_FAILED_INIT;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                    result = message->data.result;
            }
            break;
        }
        if (stop != nullptr && stop->load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // In some states of a transfer (the passive data connection just
        // made) the library gives no socket to wait on and only a poll
        // brings it on: the wait starts at 1 ms and doubles while nothing
        // happens, so that a short transfer is not held for the full wait.
        int active = 0;
        curl_multi_poll(multi, nullptr, 0, wait, &active);
        wait = active > 0 ? 1 : std::min(wait * 2, kPollMilliseconds);
    }
    // Removing a request that has not ended closes its connection without
    // waiting for the server.
    curl_multi_remove_handle(multi, curl);
    return result;
}

bool CFTP::Connect(const std::string& server, int port, const std::string& user,
                   const std::string& password, bool passive) {
    Disconnect();
    if (server != m_server || port != m_port || user != m_user) {
        m_reached = false;
        m_leftovers.clear();  // they were on another server or account
    }
    m_server = server;
    m_user = user;
    m_password = password;
    m_port = static_cast<uint16_t>(port);
    m_passive = passive;
    m_detail.clear();
    m_code = 0;
    m_replyCode = 0;
    m_loginReply.clear();
    m_loginReplyPending = false;
    m_commands = 0;
    m_lastLogin = LastLogin::kNone;
    // A server that refused a rename may allow it now (another server behind
    // the name, a changed configuration): asked again at each connection.
    m_renameRefused = false;
    if (!IsPlainHost(server)) {
        m_error = kInvalidServer;
        return false;
    }
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (m_multi == nullptr || m_easy == nullptr) {
        m_error = "Unable to connect, error 2.\nCheck connection parameters.";
        Disconnect();
        return false;
    }
    // A request without a body opens the connection, logs in and stays in
    // the connection cache for the transfers that follow.
    PrepareHandle(BaseUrl());
    curl_easy_setopt(Easy(m_easy), CURLOPT_NOBODY, 1L);
    // The temporary files that failed transfers left are deleted once logged
    // in ("*": a file that is gone already is no failure).
    SList cleanup;
    for (const std::string& leftover : m_leftovers)
        cleanup.Add("*DELE " + leftover);
    if (cleanup.list != nullptr)
        curl_easy_setopt(Easy(m_easy), CURLOPT_QUOTE, cleanup.list);
    const int result = Perform(nullptr);
    if (result != CURLE_OK) {
        SetConnectError(result);
        Disconnect();
        return false;
    }
    m_connected = true;
    m_reached = true;
    m_leftovers.clear();
    return true;
}

// A refused login whose answer speaks of TLS: the server wants FTP over TLS.
static bool AsksForTls(const std::string& reply) {
    for (const char* word : {"TLS", "SSL", "encrypt"}) {
        if (strcasestr(reply.c_str(), word) != nullptr)
            return true;
    }
    return false;
}

void CFTP::SetConnectError(int code) {
    m_code = code;
    NoteReplyCode();
    m_detail = Hide(m_curlError[0] != '\0' ? m_curlError : curl_easy_strerror(CURLcode(code)));
    if (!m_loginReply.empty()) {
        std::string reply = m_loginReply;
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
            reply.pop_back();
        m_detail += "; the server said: " + Hide(reply);
    }
    switch (code) {
        case CURLE_URL_MALFORMAT: m_error = kInvalidServer; break;
        case CURLE_COULDNT_RESOLVE_HOST: m_error = kUnknownServer; break;
        case CURLE_LOGIN_DENIED:
            if (m_options.protocol == FtpProtocol::kFtp && AsksForTls(m_loginReply))
                m_error = kTlsRequired;
            else
                m_error = m_lastLogin == LastLogin::kUser ? kBadUser : kBadPassword;
            break;
        default: {
            char text[128];
            std::snprintf(text, sizeof text,
                          "Unable to connect, error %d.\nCheck connection parameters.", code);
            m_error = text;
            break;
        }
    }
}

void CFTP::SetTransferError(int code) {
    m_code = code;
    NoteReplyCode();
    if (code == CURLE_ABORTED_BY_CALLBACK && Stopped()) {
        m_error = "The transfer was stopped.";
        return;
    }
    std::string text = curl_easy_strerror(CURLcode(code));
    // An active data connection leaves a harmless first message in the
    // buffer that would hide the real one.
    if (std::strstr(m_curlError, "inet_ntop()") != nullptr)
        m_curlError[0] = '\0';
    if (m_curlError[0] != '\0')
        text += " (" + std::string(m_curlError) + ")";
    m_error = Hide(text);
}

void CFTP::Disconnect() {
    if (m_easy != nullptr && m_connected) {
        // A last request on the open connection that closes it after use:
        // the QUIT is sent with a short wait for its answer, so that a server
        // that stopped answering does not hold the service.
        curl_socket_t socket = CURL_SOCKET_BAD;
        curl_easy_getinfo(Easy(m_easy), CURLINFO_ACTIVESOCKET, &socket);
        bool alive = socket != CURL_SOCKET_BAD;
        if (alive) {
            pollfd p{socket, POLLIN, 0};
            char byte;
            // Readable with nothing to read: the server closed it.
            if (poll(&p, 1, 0) > 0 && recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                alive = false;
        }
        if (alive) {
            PrepareHandle(BaseUrl());
            CURL* curl = Easy(m_easy);
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kQuitTimeoutSeconds);
            curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kQuitTimeoutSeconds);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 2 * kQuitTimeoutSeconds);
            const std::atomic<bool>* stop = m_stop;
            m_stop = nullptr;
            Perform(nullptr);
            m_stop = stop;
        }
    }
    m_connected = false;
    if (m_easy != nullptr) {
        curl_easy_cleanup(Easy(m_easy));
        m_easy = nullptr;
    }
    if (m_multi != nullptr) {
        curl_multi_cleanup(Multi(m_multi));
        m_multi = nullptr;
    }
}

void CFTP::KeepAlive() {
    if (!m_connected)
        return;
    PrepareHandle(BaseUrl());
    CURL* curl = Easy(m_easy);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    SList quote;
    quote.Add("NOOP");
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote.list);
    Perform(nullptr);
}

bool CFTP::Upload(Transfer& transfer, const std::string& remotePath, const FtpProgress& progress) {
    transfer.progress = &progress;
    transfer.stop = m_stop;
    m_code = 0;
    m_replyCode = 0;
    const std::string folder = FolderOf(remotePath);
    const std::string name = NameOf(remotePath);

    const auto put = [&](const std::string& target, const SList& after) {
        transfer.Rewind();
        PrepareHandle(UrlOf(target));
        CURL* curl = Easy(m_easy);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, Transfer::Read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer.total));
        curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
        if (after.list != nullptr)
            curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after.list);
        return Perform(&transfer);
    };

    int result = CURLE_OK;
    if (m_options.atomicUploads && !m_renameRefused && !name.empty()) {
        const std::string temporary = TemporaryName(name);
        SList rename;
        // After the transfer the connection is in the file's folder.
        rename.Add("RNFR " + temporary);
        rename.Add("RNTO " + name);
        result = put(folder + temporary, rename);
        if (result != CURLE_QUOTE_ERROR) {
            if (result != CURLE_OK) {
                SetTransferError(result);
                // The server may hold part of the file under the temporary
                // name: it goes at the next connection.
                const std::string leftover = UrlPath(folder + temporary);
                if (std::find(m_leftovers.begin(), m_leftovers.end(), leftover) ==
                    m_leftovers.end())
                    m_leftovers.push_back(leftover);
            }
            return result == CURLE_OK;
        }
        // The server took the file but not the rename: uploads go straight
        // to their targets from now on, and the temporary file goes.
        m_renameRefused = true;
        m_renameNotice = true;
        SList cleanup;
        cleanup.Add("*DELE " + temporary);
        result = put(remotePath, cleanup);
    } else {
        result = put(remotePath, SList());
    }
    if (result != CURLE_OK)
        SetTransferError(result);
    return result == CURLE_OK;
}

bool CFTP::UploadBuffer(const void* buffer, size_t length, const std::string& remotePath,
                        const FtpProgress& progress) {
    if (!m_connected)
        return false;
    Transfer transfer;
    transfer.data = static_cast<const char*>(buffer);
    transfer.length = length;
    transfer.total = static_cast<int64_t>(length);
    return Upload(transfer, remotePath, progress);
}

bool CFTP::UploadFile(const std::string& localPath, const std::string& remotePath,
                      const FtpProgress& progress) {
    if (!m_connected)
        return false;
    FILE* file = fopen(localPath.c_str(), "rb");
    if (file == nullptr) {
        m_error = "Unable to open file " + localPath + ". " + ErrnoText(errno) + ".";
        return false;
    }
    struct stat st {};
    fstat(fileno(file), &st);
    Transfer transfer;
    transfer.file = file;
    transfer.total = st.st_size;
    const bool ok = Upload(transfer, remotePath, progress);
    fclose(file);
    return ok;
}

namespace {

// Writes what `fill` gives into a temporary file beside `target`, then
// renames it over the target. On failure the temporary file is gone and
// `error` says what failed.
template <typename Fill>
bool ReplaceFile(const std::string& target, Fill fill, std::string* error) {
    const std::string folder = FolderOf(target);
    std::string temporary =
        (folder.empty() ? std::string() : folder) + TemporaryName(NameOf(target)) + "XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *error = "Unable to create or open file " + target + ". " + ErrnoText(errno) + ".";
        return false;
    }
    fchmod(fd, ModeFor(target));
    int failure = 0;
    if (!fill(fd))
        failure = errno != 0 ? errno : EIO;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        unlink(temporary.c_str());
        *error = "Unable to write file " + target + ". " + ErrnoText(failure) + ".";
        return false;
    }
    return true;
}

}  // namespace

bool CFTP::WriteLocalFile(const void* buffer, size_t length, const std::string& path) {
    return ReplaceFile(
        path,
        [&](int fd) {
            errno = 0;
            return WriteAll(fd, static_cast<const char*>(buffer), length);
        },
        &m_error);
}

bool CFTP::CopyLocalFile(const std::string& source, const std::string& target) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        m_error = "Unable to open file " + source + ". " + ErrnoText(errno) + ".";
        return false;
    }
    const bool ok = ReplaceFile(
        target,
        [&](int fd) {
            char block[65536];
            for (;;) {
                errno = 0;
                const ssize_t n = read(in, block, sizeof block);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return n == 0;
                if (!WriteAll(fd, block, static_cast<size_t>(n)))
                    return false;
                if (Stopped()) {
                    errno = ECANCELED;
                    return false;
                }
            }
        },
        &m_error);
    close(in);
    return ok;
}
