#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include "categorynode.h"

// One entry that an add-on offers.
class BaseChannel
{
public:
    explicit BaseChannel(int number);
    virtual ~BaseChannel() = 0;

    BaseChannel(const BaseChannel&) = delete;
    BaseChannel& operator=(const BaseChannel&) = delete;

    int number() const { return m_number; }

private:
    int m_number;
};

// An entry that can be browsed: it lists further entries level by level.
class BaseNavigationChannel : public BaseChannel
{
public:
    BaseNavigationChannel(int number, const QString& name);

    virtual QString name() const;
    // The URL of child index, or of the entry itself.
    virtual QUrl url(int index, bool resolve);
    virtual QIcon icon() const;
    // The CategoryNode type under which the entry is listed.
    virtual int kind() const;
    // The picture of child index; -1 the entry itself.
    virtual QString itemImage(int index) const;
    // Back to the entry's own top level.
    virtual void reset();
    // Lists one level into out: the level below the entry's current child
    // chain when force is set, else the level on show.
    virtual bool loadItems(QList<CategoryNode>& out, int index, bool force) = 0;

    void setName(const QString& name) { m_name = name; }

    // The entry's own first level comes from the cache unless force is set.
    bool getItems(QList<CategoryNode>* out, int index, bool force);
    const QList<CategoryNode>& cache() const { return m_cache; }

protected:
    // Whether the last listing was the entry's own first level: only that
    // one is cached, so re-entering the entry always shows that level.
    virtual bool listsOwnLevel() const;

private:
    QString m_name;
    QList<CategoryNode> m_cache;
};
