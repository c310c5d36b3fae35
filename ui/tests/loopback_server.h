// A tiny HTTP server on the loopback interface for the web view's tests: serves fixed pages
// (or errors, or redirects) by path and counts the requests for each.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket listening on a free loopback port, made before the application exists so that its
// port can go into the engine's command line; -1 when none could be made.
inline int listen_on_loopback(quint16& port) {
    const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_fd < 0 || ::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), length) != 0
        || ::listen(socket_fd, 16) != 0
        || ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket_fd >= 0) {
            ::close(socket_fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return socket_fd;
}

class LoopbackServer final : public QObject {
public:
    // Serves on `listening_socket` (from listen_on_loopback), which it takes over.
    explicit LoopbackServer(int listening_socket) {
        connect(&server_, &QTcpServer::newConnection, this, &LoopbackServer::accept_connections);
        server_.setSocketDescriptor(listening_socket);
    }

    quint16 port() const { return server_.serverPort(); }
    // Written in a served page, stands for the number of the request it answers, counted per
    // path from 1: a test can tell which answer the document it meets came from.
    static constexpr const char* request_number_mark = "{request}";

    // `path` as it appears in the request line, percent-encoding included.
    void serve(const QByteArray& path, const QByteArray& html, int status = 200) {
        pages_[path] = { status, html, {} };
    }
    // Answers `path` with "302 Found" and `location`.
    void redirect(const QByteArray& path, const QByteArray& location) { pages_[path] = { 302, {}, location }; }
    int requests(const QByteArray& path) const { return requests_.value(path); }

private:
    void accept_connections() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(*socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket& socket) {
        QByteArray& request = pending_[&socket];
        request += socket.readAll();
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        const QByteArray path = request.split(' ').value(1);
        pending_.remove(&socket);
        ++requests_[path];
        const Page page = pages_.value(path, { 404, "not found", {} });
        const QByteArray body = QByteArray(page.body).replace(request_number_mark, QByteArray::number(requests_[path]));
        const QByteArray location = page.location.isEmpty() ? QByteArray() : "Location: " + page.location + "\r\n";
        socket.write("HTTP/1.1 " + QByteArray::number(page.status) + " " + reason(page.status) + "\r\n" + location
            + "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
            + "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket.disconnectFromHost();
    }

    struct Page {
        int status = 200;
        QByteArray body;
        QByteArray location;
    };

    static QByteArray reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Error";
        }
    }

    QTcpServer server_;
    QMap<QByteArray, Page> pages_;
    QMap<QByteArray, int> requests_;
    QMap<QTcpSocket*, QByteArray> pending_;
};
