/*
 * Plays a scripted HTTP/1.1 server over a QTcpServer on a free local port. accept registers each
 * connection with its own buffer, readFrom cuts complete requests out of that buffer by the blank
 * line and Content-Length, records each one and hands it to answer, and answer picks a reply from
 * the public fields the test set: a redirect, a list body, a held-open event stream, or a bare
 * status. Held streams are kept by path, so send and sendRaw reach them later, while openStreams,
 * streamRequests and posts let the test check what happened.
 */
#include "Adapters/ScriptedOpenCodeServer.h"

#include <algorithm>
#include <charconv>

namespace velquist::test {

ScriptedOpenCodeServer::ScriptedOpenCodeServer(const QHostAddress& address)
{
    // Port 0 lets the system choose a free port, which port() reports; a failed listen is not
    // checked here, and isListening() tells the test.
    m_server.listen(address, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedOpenCodeServer::accept);
}

ScriptedOpenCodeServer::~ScriptedOpenCodeServer()
{
    // The sockets go with the listener, after this object's maps: they must not call back.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
    m_server.close();
}

void ScriptedOpenCodeServer::accept()
{
    // One newConnection signal can stand for several pending sockets, so all of them are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Creates the empty buffer entry up front, so the socket is known before any bytes arrive.
        m_buffers[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Once the socket is deleted, its QPointer entries in m_streams read as null, and sendRaw,
        // openStreams and dropStreams all skip null entries.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedOpenCodeServer::readFrom(QTcpSocket* socket)
{
    // The buffer outlives each readyRead, since a request can arrive split over several reads.
    std::string& buffer = m_buffers[socket];
    buffer += socket->readAll().toStdString();
    // One read can hold several requests, so the loop answers each complete one until only a
    // partial request is left.
    for (;;) {
        const auto headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return;
        const std::string head = buffer.substr(0, headerEnd);
        std::size_t length = 0;
        // A lowercased copy matches the header name in any case, while head keeps the method and
        // path as sent.
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (const auto at = lower.find("content-length:"); at != std::string::npos) {
            // 15 is the length of "content-length:"; for "Content-Length: 12\r\n", spaces are
            // skipped and from_chars reads 12 and stops at the \r.
            auto start = at + 15;
            while (start < lower.size() && lower[start] == ' ')
                ++start;
            std::from_chars(lower.data() + start, lower.data() + lower.size(), length);
        }
        // Waits for the whole body: with the blank line ending at offset 40 and a length of 12, it
        // needs 40 + 4 + 12 = 56 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        Request request;
        // For "POST /session HTTP/1.1" the method is the text before the first space and the path
        // is the text between the first and second spaces.
        const auto firstSpace = head.find(' ');
        const auto secondSpace = head.find(' ', firstSpace + 1);
        request.method = head.substr(0, firstSpace);
        request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        request.body = buffer.substr(headerEnd + 4, length);
        // Drops the request just parsed, so the next pass starts at the following request.
        buffer.erase(0, headerEnd + 4 + length);
        m_requests.push_back(request);
        answer(socket, request);
    }
}

void ScriptedOpenCodeServer::answer(QTcpSocket* socket, const Request& request)
{
    // A redirect comes before every other answer; only GETs are counted, and the Location is
    // redirectTo joined directly to the path.
    if (!redirectTo.empty()) {
        if (request.method == "GET")
            ++m_streamRequests[request.path];
        socket->write(QByteArray::fromStdString("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirectTo +
                                                request.path + "\r\nContent-Length: 0\r\n\r\n"));
        return;
    }
    // A GET outside "/event" is counted as well and answered with the test's list for that path,
    // or "[]".
    if (request.method == "GET" && !request.path.ends_with("/event")) {
        ++m_streamRequests[request.path];
        const auto listed = lists.find(request.path);
        const std::string body = listed == lists.end() ? "[]" : listed->second;
        socket->write(QByteArray::fromStdString(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body));
        return;
    }
    if (request.method == "GET") {
        ++m_streamRequests[request.path];
        // A failing stream status is sent with an empty body and the connection is closed, so
        // nothing is held for this path.
        if (streamStatus != 200) {
            socket->write(
                QByteArray::fromStdString("HTTP/1.1 " + std::to_string(streamStatus) +
                                          " Failed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
            socket->disconnectFromHost();
            return;
        }
        // The headers carry no Content-Length, so the body goes on until the socket closes; flush
        // sends them at once, so the client sees the stream open before any event arrives.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                      "Connection: close\r\n\r\n");
        socket->flush();
        m_streams[request.path].emplace_back(socket);
        return;
    }
    // Every method other than GET ends here; a 200 carries the body "true", and any other status
    // carries an empty body.
    const std::string body = postStatus == 200 ? "true" : "";
    socket->write(QByteArray::fromStdString("HTTP/1.1 " + std::to_string(postStatus) +
                                            " Status\r\nContent-Type: application/json\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body));
}

void ScriptedOpenCodeServer::send(const std::string& path, const std::string& json)
{
    // Frames one server-sent event: "data: " plus the JSON, then a blank line.
    sendRaw(path, "data: " + json + "\n\n");
}

void ScriptedOpenCodeServer::sendRaw(const std::string& path, const std::string& bytes)
{
    // operator[] adds an empty list for a path that has no streams yet; entries that are null or
    // no longer connected are skipped.
    for (const auto& socket : m_streams[path]) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(QByteArray::fromStdString(bytes));
    }
}

// Counts only sockets that are still alive and connected, so a stream that was closed or deleted
// no longer counts.
int ScriptedOpenCodeServer::openStreams(const std::string& path) const
{
    const auto found = m_streams.find(path);
    if (found == m_streams.end())
        return 0;
    return static_cast<int>(std::count_if(found->second.begin(), found->second.end(), [](const auto& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

// Every GET of the path is counted here, including redirected ones and list answers, not only
// event streams.
int ScriptedOpenCodeServer::streamRequests(const std::string& path) const
{
    const auto found = m_streamRequests.find(path);
    return found == m_streamRequests.end() ? 0 : found->second;
}

void ScriptedOpenCodeServer::dropStreams()
{
    for (auto& [path, sockets] : m_streams) {
        for (const auto& socket : sockets) {
            if (socket)
                socket->abort();
        }
        sockets.clear();
    }
}

std::vector<ScriptedOpenCodeServer::Request> ScriptedOpenCodeServer::posts() const
{
    std::vector<Request> result;
    // Keeps the POSTs in the order they arrived.
    for (const auto& request : m_requests) {
        if (request.method == "POST")
            result.push_back(request);
    }
    return result;
}

} // namespace velquist::test
