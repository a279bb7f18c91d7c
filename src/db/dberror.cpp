// SPDX-License-Identifier: GPL-3.0-or-later

#include "dberror.h"

// FWhat is declared after FMessage, so it copies the moved-in message; what() returns those UTF-8
// bytes.
TDbError::TDbError(QString message, QString state)
    : FMessage(std::move(message)), FState(std::move(state)), FWhat(FMessage.toUtf8())
{
}
