// SPDX-License-Identifier: GPL-3.0-or-later

#include "tdstestserver.h"

#include "tdssession.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <stdexcept>

// Runs the listener and its sessions on a thread of their own. Start moves a QTcpServer to FThread
// and makes it listen there, each new connection gets a TTdsSession parented to the listener, and
// Stop deletes the listener in that thread, taking the sessions with it. Calls that touch the
// listener use blocking queued invocations, so the caller waits for them. FLogMutex guards the
// request log, because sessions record from the server thread while tests read it.
TTdsTestServer::TTdsTestServer() : TTdsTestServer(TOptions{}) {}

TTdsTestServer::TTdsTestServer(TOptions options)
    : FOptions(std::move(options)), FEngine(FOptions.Database)
{
    FThread.setObjectName(QStringLiteral("tds-test-server"));
}

TTdsTestServer::~TTdsTestServer()
{
    Stop();
}

quint16 TTdsTestServer::Start()
{
    // A second Start returns the port already in use.
    if (FListener) return FPort;
    FThread.start();
    QString error;
    auto* listener = new QTcpServer;
    listener->moveToThread(&FThread);
    // Because the invocation blocks, the lambda can fill error or FPort by reference before Start
    // continues.
    QMetaObject::invokeMethod(
        listener,
        [&] {
            QObject::connect(listener, &QTcpServer::newConnection, listener,
                             [this] { OnNewConnection(); });
            if (listener->listen(QHostAddress::LocalHost, FOptions.Port))
                FPort = listener->serverPort();
            else
                error = listener->errorString();
        },
        Qt::BlockingQueuedConnection);
    // FListener is set even when listening failed, so that Stop can delete it in its own thread
    // before the throw.
    FListener = listener;
    if (!error.isEmpty()) {
        Stop();
        throw std::runtime_error("test server cannot listen: " + error.toStdString());
    }
    return FPort;
}

void TTdsTestServer::Stop()
{
    if (FListener) {
        // Sessions are children of the listener and go with it, in its thread.
        QMetaObject::invokeMethod(
            FListener, [this] { delete FListener; }, Qt::BlockingQueuedConnection);
        FListener = nullptr;
    }
    FThread.quit();
    FThread.wait();
    FPort = 0;
}

QString TTdsTestServer::Address() const
{
    return QStringLiteral("127.0.0.1,%1").arg(FPort);
}

void TTdsTestServer::OnNewConnection()
{
    while (QTcpSocket* socket = FListener->nextPendingConnection()) {
        auto* session = new TTdsSession(socket, *this);
        session->setParent(FListener);
    }
}

void TTdsTestServer::DropConnections()
{
    if (!FListener) return;
    QMetaObject::invokeMethod(
        FListener,
        [this] {
            // Only the sockets are aborted; each session then deletes itself on its socket's
            // disconnected signal.
            for (QTcpSocket* socket : FListener->findChildren<QTcpSocket*>())
                socket->abort();
        },
        Qt::BlockingQueuedConnection);
}

QList<TTdsRequest> TTdsTestServer::Requests() const
{
    const QMutexLocker lock(&FLogMutex);
    return FRequests;
}

void TTdsTestServer::ClearLog()
{
    {
        const QMutexLocker lock(&FLogMutex);
        FRequests.clear();
    }
    FEngine.ClearStatements();
}

void TTdsTestServer::Record(const TTdsRequest& request)
{
    const QMutexLocker lock(&FLogMutex);
    FRequests << request;
    if (!FOptions.Verbose) return;
    // Indexed by TTdsRequest::TKind, so this order must match the enumeration.
    static const char* const Kinds[] = {"login", "batch", "rpc", "attention"};
    QTextStream err(stderr);
    err << Kinds[request.Kind] << ": " << request.Text;
    for (const auto& p : request.Params)
        err << "\n    " << (p.Name.isEmpty() ? QStringLiteral("(unnamed)") : p.Name) << " = "
            << (p.Value.isNull() ? QStringLiteral("NULL") : p.Value.toString());
    err << Qt::endl;
}
