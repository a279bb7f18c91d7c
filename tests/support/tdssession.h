// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sqlresult.h"
#include "tdsrequest.h"
#include "tdswriter.h"

#include <QHash>
#include <QObject>

class QTcpSocket;
class TTdsReader;
class TTdsTestServer;

// One client connection of the test server: assembles packets into
// messages and answers PRELOGIN, LOGIN7, SQL batches, RPCs and ATTENTION.
// Every reply is written whole before the next message is read.
class TTdsSession : public QObject
{
    Q_OBJECT

public:
    TTdsSession(QTcpSocket* socket, TTdsTestServer& server);

private:
    struct TPrepared
    {
        QString Statement;
        QStringList ParamNames;
    };

    void OnReadyRead();
    void Dispatch(quint8 type, const QByteArray& payload);
    void PreLogin();
    void Login(const QByteArray& payload);
    void Batch(const QByteArray& payload);
    void Rpc(const QByteArray& payload);
    void Attention();
    // False when the server's reply mode leaves the statement unanswered.
    bool Answers();
    void WaitFor(const QString& text);

    void RunRpc(const TTdsRequest& call, TTdsWriter& w, bool moreAfter);
    QList<TSqlResult> RunPrepared(const QString& statement, const QStringList& names,
                                  const QList<TTdsRequest::TParam>& values);
    void Send(const QByteArray& payload);
    void RefuseLogin(const QList<QPair<qint32, QString>>& errors);

    QTcpSocket* FSocket;
    TTdsTestServer& FServer;
    QByteArray FInput;
    QByteArray FMessage;
    bool FLoggedIn = false;
    bool FClosing = false;
    bool FStalled = false; // a statement waits for its answer or a cancel
    bool FFrozen = false;  // nothing is answered any more
    bool FCut = false;     // the connection ends after the next packet
    bool FTrickle = false; // the answers go out slowly
    int FTrickled = 0;
    int FStallId = 0;
    QString FUser;
    QHash<qint32, TPrepared> FPrepared;
    qint32 FNextHandle = 1;
};
