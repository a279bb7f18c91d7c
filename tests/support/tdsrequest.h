// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// One request as the test server received it, kept so that a test can check
// what actually went over the wire.
struct TTdsRequest
{
    enum TKind { rqLogin, rqBatch, rqRpc, rqAttention };

    struct TParam
    {
        QString Name;
        quint8 Status = 0; // 0x01: output
        quint8 Type = 0;   // TDS type byte
        QVariant Value;
    };

    TKind Kind = rqBatch;
    QString Text;         // batch text, procedure name, or login user name
    QList<TParam> Params; // RPC parameters in order; for a login, the database
};
