#pragma once

#include <utility>

namespace utilities {

// A callable that calls one member function of one object, so that classes
// which are not QObjects can be reached from Qt signals through a relay.
template <typename Object, typename Result, typename... Params> class MemFnAdaptor
{
public:
    using Method = Result (Object::*)(Params...);

    MemFnAdaptor(Object* object, Method method)
        : m_object(object)
        , m_method(method)
    {}

    template <typename... Args> Result operator()(Args&&... args) const
    {
        return (m_object->*m_method)(std::forward<Args>(args)...);
    }

private:
    Object* m_object;
    Method m_method;
};

// The same for a member function without parameters.
template <typename Object, typename Result = void> class MemFnAdaptorNoParams
{
public:
    using Method = Result (Object::*)();

    MemFnAdaptorNoParams(Object* object, Method method)
        : m_object(object)
        , m_method(method)
    {}

    Result operator()() const { return (m_object->*m_method)(); }

private:
    Object* m_object;
    Method m_method;
};

template <typename Object, typename Result, typename... Params>
MemFnAdaptor<Object, Result, Params...> memFnAdaptor(Object* object,
                                                     Result (Object::*method)(Params...))
{
    return MemFnAdaptor<Object, Result, Params...>(object, method);
}

template <typename Object, typename Result>
MemFnAdaptorNoParams<Object, Result> memFnAdaptorNoParams(Object* object,
                                                          Result (Object::*method)())
{
    return MemFnAdaptorNoParams<Object, Result>(object, method);
}

} // namespace utilities
