// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reads a log on to the end of the bytes, which hold what was read and more,
// as following a growing file does.

#include "tracereader.h"

#include <QByteArray>

inline void ReadOn(TEventLog& log, const QByteArray& bytes)
{
    TTraceReader::SetText(log, TTextStore::FromBytes(bytes));
    TTraceReader reader(log);
    const qint64 from = log.IsEmpty() ? 0 : log[log.Count() - 1].HeaderPos;
    reader.ReadOn(from, TTraceReader::TextOf(log).Size());
    reader.BuildTypeList();
}
