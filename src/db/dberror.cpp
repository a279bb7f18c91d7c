#include "dberror.h"

TDbError::TDbError(QString message) : FMessage(std::move(message)), FWhat(FMessage.toUtf8()) {}
