/*
 * Checks that memFnAdaptor and memFnAdaptorNoParams, kept in a std::function or used directly as
 * MemFnAdaptor, call the member function on the object they were given. They must also pass each
 * argument through, a non-const reference included, so its changes reach the caller.
 */
#include <QtTest>
#include <functional>

#include "utilities/memfnadaptor.h"

namespace {

class Counter
{
public:
    int add(int amount)
    {
        m_total += amount;
        return m_total;
    }
    void append(const QString& text, QString& out) { out += text; }
    void reset() { m_total = 0; }
    int total() const { return m_total; }

private:
    int m_total = 0;
};

} // namespace

// The relays of the downloader store these adaptors as callables: they must
// reach the bound object itself and pass arguments through unchanged.
class MemFnAdaptorTest : public QObject
{
    Q_OBJECT

private slots:
    void callsTheBoundObject()
    {
        Counter counter;
        std::function<int(int)> add = utilities::memFnAdaptor(&counter, &Counter::add);
        // The results are 3 then 7, and the counter itself holds 7: both calls reached the one
        // object, not a copy held by the std::function.
        QCOMPARE(add(3), 3);
        QCOMPARE(add(4), 7);
        QCOMPARE(counter.total(), 7);

        std::function<void()> reset = utilities::memFnAdaptorNoParams(&counter, &Counter::reset);
        reset();
        QCOMPARE(counter.total(), 0);
    }

    void passesReferencesThrough()
    {
        Counter counter;
        QString out;
        const utilities::MemFnAdaptor<Counter, void, const QString&, QString&> append(
            &counter, &Counter::append);
        // The second argument is the caller's QString&, so the two appends build abc in out.
        append(QStringLiteral("ab"), out);
        append(QStringLiteral("c"), out);
        QCOMPARE(out, QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(MemFnAdaptorTest)
#include "tst_memfnadaptor.moc"
