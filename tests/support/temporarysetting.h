#pragma once

namespace testsupport {

// Gives a setting a value for the length of a scope and restores the old one
// afterwards, so one test's values never leak into the next.
template <typename Setting, typename T>
class TemporaryValue
{
public:
    TemporaryValue(Setting& setting, const T& value)
        : m_setting(setting)
        , m_old(setting.value())
    {
        m_setting.setValue(value);
    }
    ~TemporaryValue() { m_setting.setValue(m_old); }

    TemporaryValue(const TemporaryValue&) = delete;
    TemporaryValue& operator=(const TemporaryValue&) = delete;

private:
    Setting& m_setting;
    T m_old;
};

template <typename Setting, typename T>
TemporaryValue<Setting, T> temporarily(Setting& setting, const T& value)
{
    return TemporaryValue<Setting, T>(setting, value);
}

} // namespace testsupport
