// The FTP client against a real server on 127.0.0.1: uploads landing whole
// under their names through a temporary name, the fall-back when the server
// refuses renames, the connect failures and their texts, passive and active
// data connections, keep-alive and close, the stop flag and the stall
// time-out, and local files written through a temporary file.
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "FtpTestServer.h"
#include "VsftpdTestServer.h"
#include "publish/FtpClient.h"

namespace fs = std::filesystem;

namespace {

bool ConnectTo(CFTP& ftp, const FtpTestServer& server, bool passive = true) {
    return ftp.Connect("127.0.0.1", server.Port(), server.User(), server.Password(), passive);
}

bool Upload(CFTP& ftp, const std::string& text, const std::string& path) {
    return ftp.UploadBuffer(text.data(), text.size(), path);
}

}  // namespace

TEST(FtpClientTest, UploadsLandWholeThroughATemporaryName) {
    FtpTestServer server;
    CFTP ftp;
    ASSERT_TRUE(ConnectTo(ftp, server)) << ftp.GetError() << " / " << ftp.GetErrorDetail();
    EXPECT_TRUE(ftp.IsConnected());

    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    std::vector<std::pair<int64_t, int64_t>> progress;
    ASSERT_TRUE(
        ftp.UploadBuffer(big.data(), big.size(), "www/graphs/big.bin",
                         [&](int64_t sent, int64_t total) { progress.emplace_back(sent, total); }))
        << ftp.GetError();
    EXPECT_EQ(server.Read("www/graphs/big.bin"), big);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, static_cast<int64_t>(big.size()));
    EXPECT_EQ(progress.back().second, static_cast<int64_t>(big.size()));

    // An empty buffer makes an empty file; a second upload replaces the first.
    ASSERT_TRUE(Upload(ftp, "", "empty.txt")) << ftp.GetError();
    EXPECT_TRUE(server.Has("empty.txt"));
    EXPECT_EQ(server.Read("empty.txt"), "");
    ASSERT_TRUE(Upload(ftp, "first", "data.txt"));
    ASSERT_TRUE(Upload(ftp, "second", "data.txt"));
    EXPECT_EQ(server.Read("data.txt"), "second");
    // Names that need escaping in a URL keep their characters.
    ASSERT_TRUE(Upload(ftp, "x", "a dir/graph #1 %d.png")) << ftp.GetError();
    EXPECT_EQ(server.Read("a dir/graph #1 %d.png"), "x");

    // Each went to a hidden temporary name and was renamed over the target;
    // nothing is left behind; one login served every transfer.
    EXPECT_EQ(server.Count("command STOR .data.txt.part"), 2);
    EXPECT_EQ(server.Count("command RNTO data.txt"), 2);
    EXPECT_EQ(server.Count("command STOR data.txt"), 0);
    for (const auto& entry : fs::recursive_directory_iterator(server.Root()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << entry.path();
    EXPECT_EQ(server.Count("login"), 1);
    EXPECT_FALSE(ftp.TakeRenameRefused());

    ftp.KeepAlive();
    EXPECT_TRUE(server.WaitFor("command NOOP"));
    ftp.Disconnect();
    EXPECT_FALSE(ftp.IsConnected());
    EXPECT_TRUE(server.WaitFor("quit"));
    EXPECT_TRUE(server.WaitFor("disconnect"));
    // Without a connection nothing is sent and the error text stays.
    const std::string before = ftp.GetError();
    EXPECT_FALSE(Upload(ftp, "late", "late.txt"));
    EXPECT_EQ(ftp.GetError(), before);
    ftp.KeepAlive();
    EXPECT_FALSE(server.Has("late.txt"));
    EXPECT_EQ(server.Count("connect"), 1);
}

TEST(FtpClientTest, ARefusedRenameFallsBackToDirectUploadsOnce) {
    FtpTestServer::Options options;
    options.noRename = true;
    FtpTestServer server(options);
    CFTP ftp;
    ASSERT_TRUE(ConnectTo(ftp, server));
    ASSERT_TRUE(Upload(ftp, "one", "data.txt")) << ftp.GetError();
    EXPECT_EQ(server.Read("data.txt"), "one");
    EXPECT_TRUE(ftp.TakeRenameRefused());
    EXPECT_FALSE(ftp.TakeRenameRefused());
    EXPECT_FALSE(server.Has(".data.txt.part"));  // removed after the refusal
    ASSERT_TRUE(Upload(ftp, "two", "data.txt"));
    EXPECT_EQ(server.Read("data.txt"), "two");
    EXPECT_FALSE(ftp.TakeRenameRefused());
    EXPECT_EQ(server.Count("command RNFR"), 1);  // tried once on this connection
    EXPECT_EQ(server.Count("command STOR data.txt"), 2);

    // At the next connection renames are asked for again: the server now
    // allows them, and uploads go through the temporary name once more.
    ftp.Disconnect();
    server.Kill();
    server.NextOptions().noRename = false;
    server.Start();
    ASSERT_TRUE(ConnectTo(ftp, server)) << ftp.GetError();
    ASSERT_TRUE(Upload(ftp, "three", "data.txt")) << ftp.GetError();
    EXPECT_EQ(server.Read("data.txt"), "three");
    EXPECT_FALSE(ftp.TakeRenameRefused());
    EXPECT_EQ(server.Count("command RNTO data.txt"), 1);
    EXPECT_EQ(server.Count("command STOR data.txt"), 2);
}

TEST(FtpClientTest, FailuresThatMayPassAreToldFromTheOthers) {
    FtpTestServer server;
    struct Case {
        const char* what;
        int refuseStor;  // the server's answer to STOR (0: takes the file)
        bool refusedPort;
        std::string password;
        bool transient;
    };
    const std::vector<Case> cases = {
        {"connection refused", 0, true, server.Password(), true},
        {"temporary refusal of the file", 450, false, server.Password(), true},
        {"file refused for good", 553, false, server.Password(), false},
        {"wrong password", 0, false, "Wrong-Pw-771", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpTestServer::Options options;
        options.refuseStor = c.refuseStor;
        FtpTestServer target(options);
        CFTP ftp;
        const int port = c.refusedPort ? FreeLoopbackPort() : target.Port();
        const bool connected = ftp.Connect("127.0.0.1", port, target.User(), c.password, true) &&
                               !Upload(ftp, "x", "x.txt");
        if (c.refuseStor != 0) {
            ASSERT_TRUE(connected) << ftp.GetError();
        }
        EXPECT_EQ(ftp.IsTransientFailure(), c.transient) << ftp.GetError();
    }
    // A name that never resolved is a setting to mend, not an outage.
    CFTP ftp;
    EXPECT_FALSE(
        ftp.Connect("no-such-host.invalid", server.Port(), server.User(), server.Password(), true));
    EXPECT_FALSE(ftp.IsTransientFailure());
}

TEST(FtpClientTest, TheTemporaryFileOfAFailedTransferGoesAtTheNextConnection) {
    FtpTestServer::Options slow;
    slow.readLimit = 20000;
    FtpTestServer server(slow);
    CFTP ftp;
    ASSERT_TRUE(ConnectTo(ftp, server));
    const std::string big(200000, 'w');
    auto upload = std::async(std::launch::async, [&] { return Upload(ftp, big, "www/graph.png"); });
    for (int i = 0; i < 600 && !server.Has("www/.graph.png.part"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(server.Has("www/.graph.png.part"));
    server.Kill();
    EXPECT_FALSE(upload.get());
    EXPECT_TRUE(ftp.IsTransientFailure()) << ftp.GetError();
    ASSERT_TRUE(server.Has("www/.graph.png.part"));
    server.Start();
    ASSERT_TRUE(ConnectTo(ftp, server)) << ftp.GetError();
    EXPECT_FALSE(server.Has("www/.graph.png.part"));
    EXPECT_FALSE(server.Has("www/graph.png"));
    EXPECT_EQ(server.Count("command DELE www/.graph.png.part"), 1);
    // Once gone, it is not asked for again.
    ASSERT_TRUE(ConnectTo(ftp, server));
    EXPECT_EQ(server.Count("command DELE"), 1);
}

TEST(FtpClientTest, PassiveAndActiveDataConnections) {
    FtpTestServer server;
    for (const bool passive : {true, false}) {
        CFTP ftp;
        ASSERT_TRUE(ConnectTo(ftp, server, passive)) << ftp.GetError();
        const std::string name = passive ? "passive.txt" : "active.txt";
        ASSERT_TRUE(Upload(ftp, name, name)) << ftp.GetError();
        EXPECT_EQ(server.Read(name), name);
    }
    EXPECT_EQ(server.Count("command EPSV") + server.Count("command PASV"), 1);
    EXPECT_EQ(server.Count("command EPRT") + server.Count("command PORT"), 1);
}

TEST(FtpClientTest, ConnectFailuresHaveTheirTexts) {
    FtpTestServer::Options options;
    options.checkUserFirst = true;
    FtpTestServer server(options);
    const int closed = FreeLoopbackPort();
    struct Case {
        const char* what;
        std::string host;
        int port;
        std::string user;
        std::string password;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"unknown host", "no-such-host.invalid", server.Port(), server.User(), server.Password(),
         "Unable to connect.\nUnknown FTP server."},
        {"refused port", "127.0.0.1", closed, server.User(), server.Password(),
         "Unable to connect, error 7.\nCheck connection parameters."},
        {"bad user", "127.0.0.1", server.Port(), "nobody", server.Password(),
         "Unable to connect.\nIncorrect user name."},
        {"bad password", "127.0.0.1", server.Port(), server.User(), "Wrong-Pw-771",
         "Unable to connect.\nIncorrect password."},
        {"URL as server", "ftp://127.0.0.1", server.Port(), server.User(), server.Password(),
         "Unable to connect.\nInvalid server address."},
        {"empty server", "", server.Port(), server.User(), server.Password(),
         "Unable to connect.\nInvalid server address."},
    };
    for (const Case& c : cases) {
        CFTP ftp;
        EXPECT_FALSE(ftp.Connect(c.host, c.port, c.user, c.password, true)) << c.what;
        EXPECT_EQ(ftp.GetError(), c.error) << c.what << ": " << ftp.GetErrorDetail();
        EXPECT_FALSE(ftp.IsConnected()) << c.what;
        EXPECT_EQ(ftp.GetError().find(c.password), std::string::npos) << c.what;
        EXPECT_EQ(ftp.GetErrorDetail().find(c.password), std::string::npos) << c.what;
        // The failure leaves nothing half open: a transfer is refused.
        EXPECT_FALSE(Upload(ftp, "x", "x.txt")) << c.what;
    }
    EXPECT_FALSE(server.Has("x.txt"));
    EXPECT_EQ(server.Count("login"), 0);
}

TEST(FtpClientTest, AStopEndsATransferToAServerThatStoppedAnswering) {
    FtpTestServer server;
    CFTP ftp;
    std::atomic<bool> stop{false};
    ftp.SetStopFlag(&stop);
    FtpOptions options;
    options.stallTimeoutSeconds = 3600;  // only the stop can end the wait
    ftp.SetOptions(options);
    ASSERT_TRUE(ConnectTo(ftp, server));
    server.Pause();
    auto upload = std::async(std::launch::async, [&] { return Upload(ftp, "data", "d.txt"); });
    EXPECT_EQ(upload.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    stop = true;
    EXPECT_FALSE(upload.get());
    EXPECT_EQ(ftp.GetError(), "The transfer was stopped.");
    // Closing the connection does not wait for the silent server either.
    ftp.Disconnect();
    server.Resume();
    EXPECT_FALSE(server.Has("d.txt"));
}

TEST(FtpClientTest, ATransferThatStallsFailsAfterTheStallTimeOut) {
    FtpTestServer server;
    CFTP ftp;
    FtpOptions options;
    options.stallTimeoutSeconds = 2;
    ftp.SetOptions(options);
    ASSERT_TRUE(ConnectTo(ftp, server));
    server.Pause();
    EXPECT_FALSE(Upload(ftp, "data", "d.txt"));
    EXPECT_NE(ftp.GetError().find("imeout"), std::string::npos) << ftp.GetError();
    ftp.Disconnect();
    server.Resume();
    // The next connect works again.
    ASSERT_TRUE(ConnectTo(ftp, server)) << ftp.GetError();
    ASSERT_TRUE(Upload(ftp, "data", "d.txt"));
    EXPECT_EQ(server.Read("d.txt"), "data");
}

TEST(FtpClientTest, LocalFilesAreReplacedWholeOrNotAtAll) {
    TempDir dir;
    CFTP ftp;
    const std::string target = dir.File("graph.png");
    ASSERT_TRUE(ftp.WriteLocalFile("old", 3, target)) << ftp.GetError();
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    ASSERT_TRUE(ftp.WriteLocalFile("", 0, dir.File("empty.txt")));
    EXPECT_TRUE(fs::exists(dir.File("empty.txt")));
    EXPECT_EQ(fs::file_size(dir.File("empty.txt")), 0u);

    // A missing folder: the text names the file.
    EXPECT_FALSE(ftp.WriteLocalFile("x", 1, dir.File("missing/graph.png")));
    EXPECT_EQ(ftp.GetError().rfind(
                  "Unable to create or open file " + dir.File("missing/graph.png") + ".", 0),
              0u)
        << ftp.GetError();

    // A write that runs out of room (a file size limit stands for a full
    // disk) leaves the old file and no temporary file.
    std::string big(64 * 1024, 'n');
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = 16 * 1024;
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = ftp.WriteLocalFile(big.data(), big.size(), target);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(ftp.GetError().find("Unable to write file " + target), std::string::npos)
        << ftp.GetError();
    EXPECT_EQ(ReadWholeFile(target), "old");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);  // graph.png and empty.txt

    // A copy goes the same way.
    ASSERT_TRUE(ftp.CopyLocalFile(dir.File("graph.png"), dir.File("copy.png")));
    EXPECT_EQ(ReadWholeFile(dir.File("copy.png")), "old");
    EXPECT_FALSE(ftp.CopyLocalFile(dir.File("none.png"), dir.File("copy.png")));
    EXPECT_EQ(ReadWholeFile(dir.File("copy.png")), "old");
}

TEST(FtpClientTest, FtpsChecksTheServersCertificate) {
    TestCertificate certificate;
    ASSERT_TRUE(certificate.Made());
    FtpTestServer::Options options;
    options.certFile = certificate.Certificate();
    options.keyFile = certificate.Key();
    FtpTestServer server(options);
    FtpOptions tls;
    tls.protocol = FtpProtocol::kFtps;
    {
        // Signed by no authority the client knows: refused.
        CFTP ftp;
        ftp.SetOptions(tls);
        EXPECT_FALSE(ConnectTo(ftp, server));
        EXPECT_EQ(ftp.GetError(), "Unable to connect, error 60.\nCheck connection parameters.");
        EXPECT_NE(ftp.GetErrorDetail().find("certificate"), std::string::npos)
            << ftp.GetErrorDetail();
    }
    EXPECT_EQ(server.Count("login"), 0);
    tls.caFile = certificate.Certificate();
    for (const bool passive : {true, false}) {
        CFTP ftp;
        ftp.SetOptions(tls);
        ASSERT_TRUE(ConnectTo(ftp, server, passive)) << ftp.GetError() << ftp.GetErrorDetail();
        ASSERT_TRUE(Upload(ftp, "secret weather", "tls.txt")) << ftp.GetError();
        EXPECT_EQ(server.Read("tls.txt"), "secret weather");
    }
    // The data goes over TLS on passive connections, whatever was asked.
    EXPECT_EQ(server.Count("command AUTH TLS"), 3);
    EXPECT_EQ(server.Count("command PROT P"), 2);
    EXPECT_EQ(server.Count("login"), 2);
    EXPECT_EQ(server.Count("command EPSV"), 2);
    EXPECT_EQ(server.Count("command EPRT"), 0);

    // Plain FTP to this server: the text says that it wants TLS, on one line
    // of the error text after the fixed first one.
    CFTP plain;
    EXPECT_FALSE(ConnectTo(plain, server));
    EXPECT_EQ(plain.GetError(),
              "Unable to connect.\nThe server asks for FTP over TLS: set Protocol=ftps in the "
              "FTP settings.");
    EXPECT_FALSE(plain.IsTransientFailure());
}

// vsftpd as Debian ships it wants the data connections to resume the TLS
// session of the control connection.
TEST(FtpClientTest, FtpsAgainstAStockVsftpd) {
    if (!HaveVsftpd())
        GTEST_SKIP() << kVsftpdBinary << " is not installed (scripts/install-deps installs it)";
    VsftpdTestServer server(VsftpdTestServer::Options{});
    ASSERT_TRUE(server.Started());
    FtpOptions tls;
    tls.protocol = FtpProtocol::kFtps;
    tls.caFile = server.Certificate();
    CFTP ftp;
    ftp.SetOptions(tls);
    ASSERT_TRUE(ftp.Connect("127.0.0.1", server.Port(), server.User(), server.Password(), true))
        << ftp.GetError() << " / " << ftp.GetErrorDetail();
    // Many data connections on one control connection, each resuming its
    // session.
    for (int i = 0; i < 25; ++i) {
        const std::string text = "upload " + std::to_string(i);
        ASSERT_TRUE(Upload(ftp, text, "pub/data.txt")) << i << ": " << ftp.GetError();
        EXPECT_EQ(server.Read("pub/data.txt"), text);
    }
    EXPECT_FALSE(ftp.TakeRenameRefused());
    EXPECT_FALSE(server.Has("pub/.data.txt.part"));
    ftp.Disconnect();

    // Plain FTP to the same server is told why it is refused.
    CFTP plain;
    EXPECT_FALSE(plain.Connect("127.0.0.1", server.Port(), server.User(), server.Password(), true));
    EXPECT_EQ(plain.GetError(),
              "Unable to connect.\nThe server asks for FTP over TLS: set Protocol=ftps in the "
              "FTP settings.")
        << plain.GetErrorDetail();
}
