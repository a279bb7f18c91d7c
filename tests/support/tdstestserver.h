// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlengine.h"
#include "tdsrequest.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>

class QTcpServer;

// A small stand-in for SQL Server: speaks TDS 7.4 on 127.0.0.1 from a thread
// of its own and runs what it receives with SQLite. A test starts it, seeds
// tables and procedure sources through Engine(), connects with the real
// client stack, and then checks what arrived with Requests().
class TTdsTestServer
{
public:
    struct TOptions
    {
        QString User = QStringLiteral("user");
        QString Password = QStringLiteral("pass");
        QString Database = QStringLiteral("orvo");
        quint16 Port = 0;     // 0: any free port
        bool Verbose = false; // print every request on stderr
    };

    TTdsTestServer();
    explicit TTdsTestServer(TOptions options);
    ~TTdsTestServer();
    TTdsTestServer(const TTdsTestServer&) = delete;
    TTdsTestServer& operator=(const TTdsTestServer&) = delete;

    // Starts listening and returns the port. Throws std::runtime_error.
    quint16 Start();
    void Stop();

    quint16 Port() const { return FPort; }
    // The server as the connection dialog takes it: "127.0.0.1,PORT".
    QString Address() const;
    const TOptions& Options() const { return FOptions; }
    TSqlEngine& Engine() { return FEngine; }

    // How the server treats each statement (SQL batch or RPC) it receives.
    enum TReplyMode {
        rmAnswer,  // run it and answer
        rmStall,   // send nothing until the client cancels it (answered), as a long query
        rmFreeze,  // send nothing at all, cancels included, as a stopped server
        rmDrop,    // close the connection without an answer
        rmCut,     // send the answer's first packet, then close: a link lost during a fetch
        rmTrickle, // answer, its first packets slowly, as over a slow network
    };
    void SetReplyMode(TReplyMode mode) { FReplyMode = mode; }
    TReplyMode ReplyMode() const { return FReplyMode; }
    // Accepts connections but answers nothing of a login, as a server that
    // hangs: the client waits for its own login time-out.
    void SetSilentLogin(bool silent) { FSilentLogin = silent; }
    bool SilentLogin() const { return FSilentLogin; }
    // Closes every client connection now, as a server that went away.
    void DropConnections();

    QList<TTdsRequest> Requests() const;
    void ClearLog();
    void Record(const TTdsRequest& request);

private:
    void OnNewConnection();

    TOptions FOptions;
    TSqlEngine FEngine;
    QThread FThread;
    QTcpServer* FListener = nullptr;
    quint16 FPort = 0;
    mutable QMutex FLogMutex;
    QList<TTdsRequest> FRequests;
    std::atomic<TReplyMode> FReplyMode = rmAnswer;
    std::atomic<bool> FSilentLogin = false;
};
