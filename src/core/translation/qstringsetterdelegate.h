#pragma once

#include <QString>
#include <QtGlobal>
#include <cstring>

namespace utilities {
namespace Tr {

// Applies a text to one setter of one object; the key of a bound rule.
class IQStringSetterDelegate
{
public:
    virtual ~IQStringSetterDelegate();
    virtual void set(const QString& text) = 0;
    virtual bool equals(const IQStringSetterDelegate& other) const = 0;
    virtual quint32 hash() const = 0;
};

template <typename T> class QStringSetterDelegateImpl : public IQStringSetterDelegate
{
public:
    using Setter = void (T::*)(const QString&);

    // The key is the setter converted to T (with the this-adjustment that the
    // conversion puts into it); the call goes through the class that declares
    // it, where GCC's vptr check takes no adjusted object for a wrong type.
    template <typename Base>
    QStringSetterDelegateImpl(T* object, void (Base::*setter)(const QString&))
        : m_object(object)
        , m_setter(setter)
        , m_call(&callAs<Base>)
    {}

    void set(const QString& text) override { m_call(m_object, m_setter, text); }

    // The objects are not compared: all delegates of one object's rules point
    // at that object.
    bool equals(const IQStringSetterDelegate& other) const override
    {
        const auto* same = dynamic_cast<const QStringSetterDelegateImpl<T>*>(&other);
        return same != nullptr && same->m_setter == m_setter;
    }

    // Sums the words of the member-function pointer: the function's address
    // (or virtual slot) and, where the pointer carries one, the this-adjustment.
    quint32 hash() const override
    {
        constexpr size_t words = (sizeof(Setter) + sizeof(quintptr) - 1) / sizeof(quintptr);
        quintptr raw[words] = {};
        std::memcpy(raw, &m_setter, sizeof(Setter));
        quint32 sum = 0;
        for (const quintptr word : raw) {
            sum += static_cast<quint32>(word);
        }
        return sum;
    }

private:
    using Call = void (*)(T*, Setter, const QString&);

    template <typename Base> static void callAs(T* object, Setter setter, const QString& text)
    {
        using BaseSetter = void (Base::*)(const QString&);
        (static_cast<Base*>(object)->*static_cast<BaseSetter>(setter))(text);
    }

    T* m_object;
    Setter m_setter;
    Call m_call;
};

} // namespace Tr
} // namespace utilities
