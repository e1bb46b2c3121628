#include "basechannel.h"

BaseChannel::BaseChannel(int number)
    : m_number(number)
{}

BaseChannel::~BaseChannel() = default;

BaseNavigationChannel::BaseNavigationChannel(int number, const QString& name)
    : BaseChannel(number)
    , m_name(name)
{}

QString BaseNavigationChannel::name() const
{
    return m_name;
}

QUrl BaseNavigationChannel::url(int, bool)
{
    return QUrl();
}

QIcon BaseNavigationChannel::icon() const
{
    return QIcon();
}

int BaseNavigationChannel::kind() const
{
    return 0;
}

QString BaseNavigationChannel::itemImage(int) const
{
    return QString();
}

void BaseNavigationChannel::reset()
{}

bool BaseNavigationChannel::listsOwnLevel() const
{
    return true;
}

bool BaseNavigationChannel::getItems(QList<CategoryNode>* out, int index, bool force)
{
    if (!force && !m_cache.isEmpty()) {
        *out = m_cache;
        return true;
    }
    QList<CategoryNode> list;
    if (!loadItems(list, index, force)) {
        return false;
    }
    if (listsOwnLevel()) {
        m_cache = list;
    }
    *out = list;
    return true;
}
