// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The store of the remembered connection values as the tests reach it. On
// Linux an INI file in a temporary folder, where QSettings' user path is
// moved; on Windows the registry key itself, which QSettings cannot move:
// its values from before the test are put back when the test ends.

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

class TTestSettingsStore
{
public:
    explicit TTestSettingsStore(const QTemporaryDir& dir) : FFile(dir.filePath("dovivov.conf"))
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
#ifdef Q_OS_WIN
        FExisted = Exists();
        const auto store = Open();
        for (const QString& key : store->allKeys())
            FBefore.insert(key, store->value(key));
#endif
    }
    ~TTestSettingsStore()
    {
#ifdef Q_OS_WIN
        Remove();
        if (!FExisted) return;
        const auto store = Open();
        for (auto it = FBefore.cbegin(); it != FBefore.cend(); ++it)
            store->setValue(it.key(), it.value());
#endif
    }
    TTestSettingsStore(const TTestSettingsStore&) = delete;
    TTestSettingsStore& operator=(const TTestSettingsStore&) = delete;

    // The store, opened as the program opens it.
    std::unique_ptr<QSettings> Open() const
    {
#ifdef Q_OS_WIN
        return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\dovivov"),
                                           QSettings::NativeFormat);
#else
        return std::make_unique<QSettings>(FFile, QSettings::IniFormat);
#endif
    }

    bool Exists() const
    {
#ifdef Q_OS_WIN
        QSettings software(SoftwareKey(), QSettings::NativeFormat);
        return software.childGroups().contains(QStringLiteral("dovivov"), Qt::CaseInsensitive);
#else
        return QFile::exists(FFile);
#endif
    }

    void Remove() const
    {
#ifdef Q_OS_WIN
        QSettings software(SoftwareKey(), QSettings::NativeFormat);
        software.remove(QStringLiteral("dovivov"));
#else
        QFile::remove(FFile);
#endif
    }

    // Whether the text is anywhere in the store: in the file's bytes, or in
    // any of the key's values. A file that cannot be read may hold it.
    bool Mentions(const QString& text) const
    {
#ifdef Q_OS_WIN
        const auto store = Open();
        for (const QString& key : store->allKeys())
            if (store->value(key).toString().contains(text)) return true;
        return false;
#else
        QFile file(FFile);
        return !file.open(QIODevice::ReadOnly) || file.readAll().contains(text.toUtf8());
#endif
    }

private:
#ifdef Q_OS_WIN
    static QString SoftwareKey()
    {
        return QStringLiteral("HKEY_CURRENT_USER\\Software");
    }
    bool FExisted = false;
    QVariantMap FBefore;
#endif
    QString FFile;
};
