#include "Shared/FileUtil.h"
#include "Usage/ClaudeUsageProvider.h"
#include "support/HttpRequest.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThreadPool>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace velquist::test {
namespace {

using namespace std::chrono_literals;

// An https server on 127.0.0.1 with a certificate made for this test alone, answering every
// request with one usage reply and recording what it was sent.
class LocalTlsServer
{
  public:
    explicit LocalTlsServer(const std::filesystem::path& folder)
    {
        const QString key = QString::fromStdString((folder / "key.pem").string());
        const QString certificate = QString::fromStdString((folder / "cert.pem").string());
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                       certificate});
        if (!openssl.waitForFinished(60'000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0)
            return;
        QFile keyFile(key);
        QFile certificateFile(certificate);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
            return;
        m_certificate = QSslCertificate(certificateFile.readAll());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(m_certificate);
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
            while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    requests.push_back(buffer->toStdString());
                    const std::string body = R"({"limits":[{"kind":"session","percent":42}]})";
                    socket->write(QByteArray::fromStdString(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    bool isRunning() const
    {
        return QSslSocket::supportsSsl() && !m_certificate.isNull() && m_server.isListening();
    }
    const QSslCertificate& certificate() const { return m_certificate; }
    QUrl url() const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/api/oauth/usage").arg(m_server.serverPort()));
    }

    std::vector<std::string> requests;

  private:
    QSslCertificate m_certificate;
    QSslServer m_server;
};

// Qt's network thread outlives its access manager by a moment, while it frees its TLS state; the
// test waits for it to end, so the process never exits under it and leaves that state behind.
bool networkThreadRunning()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // The thread's name, cut to the fifteen bytes the kernel keeps.
        if (FileUtil::read(task.path() / "comm").bytes.starts_with("QNetworkAccessM"))
            return true;
    }
    return false;
}

TEST(ClaudeUsageProviderTlsTest, ReadsFromALocalServerItWasToldToTrustAndFromNoOtherUntrusted)
{
    TemporaryFolder folder;
    LocalTlsServer server(folder.path());
    if (!server.isRunning())
        GTEST_SKIP() << "no openssl or no TLS backend";
    std::ofstream(folder.path() / ".credentials.json")
        << R"({"claudeAiOauth":{"accessToken":"local-token","scopes":["user:profile"]}})";
    ManualScheduler clock;
    QThreadPool workers;
    const auto read = [&](bool trusted) {
        ClaudeUsageProvider::Options options;
        // As main() takes it from the environment.
        const auto url = ClaudeUsageProvider::usageURLOverride(server.url().toString().toStdString());
        EXPECT_TRUE(url);
        options.usageURL = url.value_or(QUrl());
        options.credentialsFile = folder.path() / ".credentials.json";
        options.globalConfigFile = folder.path() / ".claude.json";
        if (trusted)
            options.extraTrustedCertificates = {server.certificate()};
        std::optional<UsageResult<QuotaData>> outcome;
        {
            ClaudeUsageProvider provider(clock, clock, workers, options);
            provider.fetch([&](UsageResult<QuotaData> result) { outcome = std::move(result); });
            EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
            workers.waitForDone();
        }
        EXPECT_TRUE(pollUntil([] { return !networkThreadRunning(); }));
        return outcome;
    };

    // Not trusted: the handshake fails before the token is sent.
    const auto refused = read(false);
    ASSERT_TRUE(refused && std::holds_alternative<UsageError>(*refused));
    EXPECT_EQ(std::get<UsageError>(*refused), UsageError::transport());
    EXPECT_TRUE(server.requests.empty());

    const auto accepted = read(true);
    ASSERT_TRUE(accepted && std::holds_alternative<QuotaData>(*accepted));
    const QuotaData& data = std::get<QuotaData>(*accepted);
    ASSERT_EQ(data.windows.size(), 1u);
    EXPECT_EQ(data.windows.front().usagePercent, 42);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests.front().starts_with("GET /api/oauth/usage HTTP/1.1\r\n"));
    EXPECT_TRUE(test::hasHeader(server.requests.front(), "Authorization", "Bearer local-token"))
        << server.requests.front();
}

TEST(ClaudeUsageProviderTlsTest, OnlyHttpsOrLoopbackHttpMayTakeTheToken)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://usage.example.test/api/oauth/usage", true},
        {"https://127.0.0.1:8443/u", true},
        {"http://127.0.0.1:8080/api/oauth/usage", true},
        {"http://[::1]:8080/u", true},
        {"http://localhost:8080/u", true},
        {"http://usage.example.test/u", false},
        {"http://10.0.0.5/u", false},
        {"https://user:secret@usage.example.test/u", false},
        {"ftp://127.0.0.1/u", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& [value, accepted] : cases)
        EXPECT_EQ(ClaudeUsageProvider::usageURLOverride(value).has_value(), accepted) << value;
}

} // namespace
} // namespace velquist::test
