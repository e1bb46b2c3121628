#pragma once

#include <functional>

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "settings/memorystorage.h"
#include "settings/registrystorage.h"
#include "settings/xmlstorage.h"

namespace settings {

// One typed setting, bound to one storage through that storage's accessor.
// Its value is registered by address with the storage, so a setting is a
// global object that never moves. Reading a setting that holds no value
// yields the default (computed once when given as a function) and keeps it,
// so it is saved from then on. Values loaded from config.xml are strings;
// every read converts the stored value to T.
template <typename T, auto Storage = &xmlStorage> class Property
{
public:
    using DefaultFunction = std::function<T()>;

    // A read-only setting is loaded but never saved.
    Property(const QString& key, const T& defaultValue, bool readOnly = false)
        : m_key(key)
        , m_default(defaultValue)
    {
        registerWithStorage(readOnly);
    }

    Property(const QString& key, DefaultFunction defaultFunction, bool readOnly = false)
        : m_key(key)
        , m_default()
        , m_defaultFunction(std::move(defaultFunction))
    {
        registerWithStorage(readOnly);
    }

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    T value() const
    {
        QMutexLocker locker(&m_lock);
        if (!m_value.isValid()) {
            m_value = QVariant::fromValue(m_defaultFunction ? m_defaultFunction() : m_default);
        }
        return m_value.template value<T>();
    }

    // The value as it stands, without the default: invalid when the setting
    // has none yet; a loaded value is the text of config.xml.
    QVariant storedValue() const
    {
        QMutexLocker locker(&m_lock);
        return m_value;
    }

    // Changes the value in memory; the next StorageManager::saveAll writes it.
    void setValue(const T& value) { assign(QVariant::fromValue(value)); }

    const QString& key() const { return m_key; }

protected:
    void assign(const QVariant& value)
    {
        QMutexLocker locker(&m_lock);
        m_value = value;
    }

private:
    void registerWithStorage(bool readOnly)
    {
        StorageInterface& storage = Storage();
        StorageInterface::insertPath(storage.loadTree(), m_key, &m_value);
        if (!readOnly) {
            StorageInterface::insertPath(storage.saveTree(), m_key, &m_value);
        }
    }

    QString m_key;
    T m_default;
    DefaultFunction m_defaultFunction;
    mutable QVariant m_value;
    // The download folder is read by extraction threads while the GUI may
    // change it.
    mutable QMutex m_lock;
};

template <typename T> using MemoryProperty = Property<T, &memoryStorage>;
template <typename T> using RegistryProperty = Property<T, &projectRegistryStorage>;
template <typename T> using PlayerProperty = Property<T, &playerRegistryStorage>;

// The text split at every run of "/" and "\", joined with the native
// separator, with one separator at the end and one in front when the text
// began with one. An empty text stays empty rather than becoming the root.
QVariant normalizeFolderPath(const QString& text);

// The home folder for a leading "~" alone or followed by "/"; any other text
// as it is.
QString expandHomeFolder(const QString& text);

// A folder setting of config.xml: its setter normalises the text, and a
// leading "~" stands for the home folder, also in a text read from the file.
class FolderProperty : public Property<QString>
{
public:
    // The folders this setting held before, each with its place in time
    // (the latest the highest), go into earlier when it is given.
    FolderProperty(const QString& key, DefaultFunction defaultFunction,
                   Property<QVariantMap>* earlier = nullptr);

    QString value() const { return expandHomeFolder(Property<QString>::value()); }
    void setValue(const QString& text);
    // The folders this setting held before, the latest first; a bounded
    // number of them, without the current one.
    QStringList earlierFolders() const;

private:
    Property<QVariantMap>* m_earlier;
};

// config.xml neither loads nor saves the setting from now on.
template <typename T> void removeXmlSetting(const Property<T, &xmlStorage>& setting)
{
    xmlStorage().remove(setting.key());
}

} // namespace settings
