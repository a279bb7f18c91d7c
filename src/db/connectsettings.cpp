// SPDX-License-Identifier: GPL-3.0-or-later

#include "connectsettings.h"

#include "dberror.h"

#include <QSettings>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

std::unique_ptr<QSettings> OpenStore()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\dovivov"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("dovivov"));
#endif
}

void ReadValue(const QSettings& store, const QString& name, QString& field)
{
    const QVariant value = store.value(name);
    if (!value.isValid()) return;
    if (value.typeId() == QMetaType::QString) {
        field = value.toString();
        return;
    }
    // Like the registry's reader: a value of another kind reads as text only when empty.
    const bool empty = (value.typeId() == QMetaType::QByteArray && value.toByteArray().isEmpty()) ||
                       (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty());
    if (!empty) throw TDbError(QStringLiteral("Invalid data type for '%1'").arg(name));
    field.clear();
}

} // namespace

void TConnectSettings::Load()
{
#ifdef Q_OS_WIN
    // Qt opens a registry key to read it by creating it: a user who never
    // connected keeps no empty key.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\dovivov", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    RegCloseKey(key);
#endif
    const auto store = OpenStore();
    ReadValue(*store, QStringLiteral("Server"), Server);
    ReadValue(*store, QStringLiteral("Database"), Database);
    ReadValue(*store, QStringLiteral("User"), User);
}

void TConnectSettings::Save() const
{
    const auto store = OpenStore();
    store->setValue(QStringLiteral("Server"), Server);
    store->setValue(QStringLiteral("Database"), Database);
    store->setValue(QStringLiteral("User"), User);
    store->sync();
}
