// The small file-transfer client under the FTP exports and the real-time
// export: one connection to one server, kept open between transfers, through
// which memory buffers and local files are put as remote files; and the
// writing of the same buffers and files to local paths. libcurl carries the
// protocol (FTP, and FTP with explicit TLS); this is the one file of the
// program that knows it.
//
// Every transfer lands whole or not at all: it goes to a temporary name
// beside the target and is renamed over the target, so that a web server
// reading the folder never serves a half file. A server that refuses the
// rename gets direct uploads until the next connection, where renames are
// tried again (RenameRefused says so once). The temporary file of a transfer
// that failed is deleted at the next connection.
//
// Failures never throw: each operation answers false and leaves the reason in
// GetError, a text for the user that never holds the password.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class FtpProtocol {
    kFtp,   // plain FTP
    kFtps,  // FTP with explicit TLS (AUTH TLS) on control and data
};

// "ftp" or "ftps" (any case); false for any other text.
bool ParseFtpProtocol(const std::string& text, FtpProtocol* protocol);

// How to reach the server beyond its address and account.
struct FtpOptions {
    FtpProtocol protocol = FtpProtocol::kFtp;
    // TLS (FTPS): the server's certificate and name are checked against the
    // system's authorities, and also against `caFile` when it is set.
    bool verifyCertificate = true;
    std::string caFile;
    int connectTimeoutSeconds = 15;
    // A transfer or an answer that moves nothing for this long fails.
    int stallTimeoutSeconds = 30;
    // Uploads go to a temporary name and are renamed over the target.
    bool atomicUploads = true;
};

// Upload progress: bytes sent and bytes to send.
using FtpProgress = std::function<void(int64_t sent, int64_t total)>;

class CFTP {
  public:
    CFTP();
    // Disconnects.
    virtual ~CFTP();
    CFTP(const CFTP&) = delete;
    CFTP& operator=(const CFTP&) = delete;

    // Transfers and connects check `stop` about ten times a second and give
    // up when it is set (GetError then says the transfer was stopped).
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    void SetOptions(const FtpOptions& options) { m_options = options; }
    const FtpOptions& GetOptions() const { return m_options; }

    // Stores the settings, drops any connection, then opens one and logs in.
    // `passive` false asks for active data connections (plain FTP only: FTP
    // over TLS is always passive).
    // False with the error text of the failure ("Unable to connect.\nUnknown
    // FTP server." ...), and disconnected.
    bool Connect(const std::string& server, int port, const std::string& user,
                 const std::string& password, bool passive);
    // Closes the connection (QUIT); nothing when there is none.
    void Disconnect();
    bool IsConnected() const { return m_connected; }

    // Puts `length` bytes as `remotePath` (relative to the login folder;
    // missing folders are made). Without a connection answers false and
    // leaves the error text alone. `progress` is called as bytes go.
    bool UploadBuffer(const void* buffer, size_t length, const std::string& remotePath,
                      const FtpProgress& progress = nullptr);
    // The same with the bytes of a local file, read as they go.
    bool UploadFile(const std::string& localPath, const std::string& remotePath,
                    const FtpProgress& progress = nullptr);
    // Creates or replaces the local file `path` with the buffer, through a
    // temporary file beside it: on any failure the target is as it was.
    bool WriteLocalFile(const void* buffer, size_t length, const std::string& path);
    // Copies a local file over another the same way.
    bool CopyLocalFile(const std::string& source, const std::string& target);
    // Sends "NOOP" on the open connection; nothing without one.
    void KeepAlive();

    const std::string& GetError() const { return m_error; }
    // The transfer library's code of the last failed request (0: none).
    int GetErrorCode() const { return m_code; }
    // Details of the last connect failure from the transfer library, for the
    // log (never holds the password).
    const std::string& GetErrorDetail() const { return m_detail; }
    // True when the last failure may pass by itself, so that the same work
    // is worth trying again later: the server could not be reached or the
    // connection was lost, the server did not answer in time, or it answered
    // with a 4xx code (a temporary refusal). A refused login, a refused file
    // or a stop are not.
    bool IsTransientFailure() const;
    // True once, after the server refused the rename of a finished upload
    // (the uploads go direct until the next connection).
    bool TakeRenameRefused();
    // Commands sent since the connect (for tests and the log at high levels).
    int GetCommandCount() const { return m_commands; }

  private:
    struct Transfer;
    enum class LastLogin { kNone, kUser, kPass };

    bool Upload(Transfer& transfer, const std::string& remotePath, const FtpProgress& progress);
    int Perform(Transfer* transfer);
    void PrepareHandle(const std::string& url);
    std::string BaseUrl() const;
    std::string UrlOf(const std::string& remotePath) const;
    std::string Hide(std::string text) const;
    void SetConnectError(int code);
    void SetTransferError(int code);
    bool Stopped() const { return m_stop != nullptr && m_stop->load(); }
    void NoteReplyCode();
    static int OnDebug(void* handle, int type, char* data, size_t size, void* self);

    std::string m_error;
    std::string m_detail;
    int m_code = 0;
    long m_replyCode = 0;      // the server's last reply code at the failure
    std::string m_loginReply;  // the server's answer to USER or PASS
    bool m_loginReplyPending = false;
    bool m_reached = false;  // a login to this server succeeded once
    // Temporary files of failed transfers, deleted at the next connection.
    std::vector<std::string> m_leftovers;
    void* m_multi = nullptr;  // the connection cache lives here
    void* m_easy = nullptr;
    bool m_connected = false;
    std::string m_server;
    std::string m_user;
    std::string m_password;
    uint16_t m_port = 21;
    bool m_passive = true;
    FtpOptions m_options;
    const std::atomic<bool>* m_stop = nullptr;
    bool m_renameRefused = false;
    bool m_renameNotice = false;
    LastLogin m_lastLogin = LastLogin::kNone;
    int m_commands = 0;
    char m_curlError[256] = {};
};
