#include "pagesampler.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

#include <pthread.h>
#include <ucontext.h>

#include <QDebug>
#include <QWebFrame>
#include <QWebPage>

namespace {

struct Mark
{
    quintptr word;
    quint64 page;
};

struct Marks
{
    // By word.
    std::vector<Mark> sorted;
    quintptr lowest = 0;
    quintptr highest = 0;
};

// What the signal handler reads: published whole by the window's thread,
// which the handler interrupts, so it never sees one half made.
std::atomic<const Marks*> s_marks{nullptr};
pthread_t s_windowThread;
quintptr s_stackTop = 0;
int s_signal = 0;

const int kMaxFound = 256;
Mark s_found[kMaxFound];
std::atomic<int> s_foundCount{0};
// The request the sampling thread waits on, 0 for none; taken by the
// handler that answers it, which then says which one it answered. A
// signal delivered after its sample gave up answers the next request, or
// nothing: no sample takes an answer made before it asked.
std::atomic<unsigned> s_wanted{0};
std::atomic<unsigned> s_answered{0};

// How long sample() waits for the window's thread to look.
const int kAnswerWaitMs = 50;

__attribute__((no_sanitize("address"), always_inline)) inline quintptr loadWord(quintptr at)
{
    quintptr word;
    __builtin_memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
    return word;
}

// Where a mark is found, from the innermost.
__attribute__((no_sanitize("address"))) int noteMark(const Marks* marks, quintptr word, int found)
{
    if (word < marks->lowest || word > marks->highest || found >= kMaxFound) {
        return found;
    }
    const auto mark =
        std::lower_bound(marks->sorted.begin(), marks->sorted.end(), word,
                         [](const Mark& left, quintptr right) { return left.word < right; });
    if (mark != marks->sorted.end() && mark->word == word) {
        s_found[found++] = *mark;
    }
    return found;
}

// The interrupted code's general registers, then its stack from where it
// stood (below it, the area a function may use without moving the stack
// pointer). The rest of what the system saved for the handler, the vector
// registers among it, holds what earlier code left there.
__attribute__((no_sanitize("address"))) int findMarks(const Marks* marks, void* context)
{
    int found = 0;
    quintptr from = 0;
    const auto* interrupted = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    for (const greg_t value : interrupted->uc_mcontext.gregs) {
        found = noteMark(marks, quintptr(value), found);
    }
    from = quintptr(interrupted->uc_mcontext.gregs[REG_RSP]) - 128;
#elif defined(__aarch64__)
    for (const auto value : interrupted->uc_mcontext.regs) {
        found = noteMark(marks, quintptr(value), found);
    }
    from = quintptr(interrupted->uc_mcontext.sp);
#else
    Q_UNUSED(interrupted)
#endif
    if (from == 0 || from > s_stackTop) {
        from = reinterpret_cast<quintptr>(__builtin_frame_address(0));
    }
    // The stack is read whole, the sanitizer's guard areas between its
    // frames included.
    for (quintptr at = from & ~quintptr(sizeof(quintptr) - 1);
         at + sizeof(quintptr) <= s_stackTop && found < kMaxFound; at += sizeof(quintptr)) {
        found = noteMark(marks, loadWord(at), found);
    }
    return found;
}

void lookForMarks(int /*signal*/, siginfo_t* /*info*/, void* context)
{
    const unsigned request = s_wanted.exchange(0);
    if (request == 0) {
        return;
    }
    const int savedErrno = errno;
    const Marks* marks = s_marks.load(std::memory_order_acquire);
    const int found = marks != nullptr && !marks->sorted.empty() ? findMarks(marks, context) : 0;
    s_foundCount.store(found, std::memory_order_relaxed);
    s_answered.store(request, std::memory_order_release);
    errno = savedErrno;
}

// A free real-time signal for the handler; 0 where there is none.
int installHandler()
{
    for (int signal = SIGRTMIN + 2; signal <= SIGRTMAX; ++signal) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action = {};
        action.sa_sigaction = lookForMarks;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0) {
            return signal;
        }
    }
    return 0;
}

// Sends its calibration scripts' console lines to the sampler, as a
// scripted page does.
class ScratchPage : public QWebPage
{
public:
    explicit ScratchPage(PageSampler* sampler)
        : m_sampler(sampler)
    {}

protected:
    void javaScriptConsoleMessage(const QString& message, int line, const QString& source) override
    {
        if (!m_sampler->noteCalibrationStack()) {
            QWebPage::javaScriptConsoleMessage(message, line, source);
        }
    }

private:
    PageSampler* m_sampler;
};

} // namespace

PageSampler& PageSampler::instance()
{
    static PageSampler sampler;
    return sampler;
}

PageSampler::PageSampler()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            m_stackBottom = reinterpret_cast<quintptr>(address);
            m_stackTop = m_stackBottom + size;
        }
        pthread_attr_destroy(&attributes);
    }
    if (m_stackTop != 0) {
        s_windowThread = pthread_self();
        s_stackTop = m_stackTop;
        s_signal = installHandler();
    }
    if (s_signal == 0) {
        qWarning() << "PageSampler: the window's thread cannot be sampled; a script stopped for "
                      "running too long is not laid to its page";
        return;
    }
    // What any two documents have alike on their stacks: the engine's own,
    // the program's. Both pages live at once, so that nothing of one is
    // taken for the other's.
    ScratchPage first(this);
    ScratchPage second(this);
    m_common = stackWordsOfAScript(first.mainFrame()) & stackWordsOfAScript(second.mainFrame());
}

void PageSampler::calibrate(QWebFrame* frame, quint64 page)
{
    if (s_signal == 0 || frame == nullptr) {
        return;
    }
    Frame& entry = m_frames[frame];
    if (entry.frame.isNull()) {
        entry.frame = frame;
        QObject::connect(frame, &QObject::destroyed, [this, frame] {
            m_frames.remove(frame);
            publish();
        });
    }
    entry.page = page;
    entry.words = stackWordsOfAScript(frame);
    entry.words.subtract(m_common);
    publish();
}

void PageSampler::forgetPage(quint64 page)
{
    bool forgot = false;
    for (auto entry = m_frames.begin(); entry != m_frames.end();) {
        if (entry->page == page) {
            entry = m_frames.erase(entry);
            forgot = true;
        } else {
            ++entry;
        }
    }
    if (forgot) {
        publish();
    }
}

// Two scripts that reach the console from different depths: what both
// leave on the stack is the document's, not the call's. What the frames
// of the program that called stand on the stack with is no mark either:
// the program's own code would be taken for the page's.
__attribute__((noinline)) QSet<quintptr> PageSampler::stackWordsOfAScript(QWebFrame* frame)
{
    const auto wordsOf = [this, frame](const QString& script) {
        QSet<quintptr> words;
        m_calibrationTop = reinterpret_cast<quintptr>(__builtin_frame_address(0));
        m_calibrationWords = &words;
        frame->evaluateJavaScript(script);
        m_calibrationWords = nullptr;
        return words;
    };
    QSet<quintptr> words =
        wordsOf(QStringLiteral("console.log('')")) &
        wordsOf(QStringLiteral("(function (a, b) { return (function () {"
                               " console.log(a + b); return a; })(); })('marks', 1);"));
    return words.subtract(
        objectWords(reinterpret_cast<quintptr>(__builtin_frame_address(0)), m_stackTop));
}

__attribute__((no_sanitize("address"))) bool PageSampler::noteCalibrationStack()
{
    if (m_calibrationWords == nullptr) {
        return false;
    }
    *m_calibrationWords =
        objectWords(reinterpret_cast<quintptr>(__builtin_frame_address(0)), m_calibrationTop);
    m_calibrationWords = nullptr;
    return true;
}

// The words of the stack from bottom to top that may be addresses of
// objects: small numbers and the stack's own addresses tell nothing.
__attribute__((no_sanitize("address"))) QSet<quintptr> PageSampler::objectWords(quintptr bottom,
                                                                                quintptr top) const
{
    QSet<quintptr> words;
    for (quintptr at = bottom & ~quintptr(sizeof(quintptr) - 1); at + sizeof(quintptr) <= top;
         at += sizeof(quintptr)) {
        const quintptr word = loadWord(at);
        if (word >= 0x10000 && word % sizeof(quintptr) == 0 &&
            (word < m_stackBottom || word >= m_stackTop)) {
            words.insert(word);
        }
    }
    return words;
}

void PageSampler::publish()
{
    QHash<quintptr, quint64> owners;
    QSet<quintptr> shared;
    for (const Frame& entry : qAsConst(m_frames)) {
        for (const quintptr word : entry.words) {
            const auto owner = owners.constFind(word);
            if (owner == owners.constEnd()) {
                owners.insert(word, entry.page);
            } else if (owner.value() != entry.page) {
                shared.insert(word);
            }
        }
    }
    auto* marks = new Marks;
    marks->sorted.reserve(owners.size());
    for (auto owner = owners.constBegin(); owner != owners.constEnd(); ++owner) {
        if (!shared.contains(owner.key())) {
            marks->sorted.push_back({owner.key(), owner.value()});
        }
    }
    std::sort(marks->sorted.begin(), marks->sorted.end(),
              [](const Mark& left, const Mark& right) { return left.word < right.word; });
    if (!marks->sorted.empty()) {
        marks->lowest = marks->sorted.front().word;
        marks->highest = marks->sorted.back().word;
    }
    // The handler runs on this thread: it reads the old marks or the new.
    delete s_marks.exchange(marks, std::memory_order_acq_rel);
}

quint64 PageSampler::sample()
{
    if (s_signal == 0) {
        return 0;
    }
    static unsigned lastRequest = 0;
    const unsigned request = ++lastRequest != 0 ? lastRequest : ++lastRequest;
    s_wanted.store(request);
    if (pthread_kill(s_windowThread, s_signal) != 0) {
        s_wanted.store(0);
        return 0;
    }
    const timespec pause = {0, 100 * 1000};
    for (int waited = 0; s_answered.load(std::memory_order_acquire) != request; ++waited) {
        unsigned unanswered = request;
        if (waited >= kAnswerWaitMs * 10 && s_wanted.compare_exchange_strong(unanswered, 0)) {
            return 0;
        }
        nanosleep(&pause, nullptr);
    }
    // Each page counts each of its marks once: a mark left over from an
    // earlier call weighs no more than one. The code running now is the
    // innermost: where a page's script waits on a dialog, another page's
    // runs above it.
    const int count = std::min(s_foundCount.load(std::memory_order_relaxed), kMaxFound);
    std::vector<Mark> distinct;
    for (int i = 0; i < count; ++i) {
        const Mark found = s_found[i];
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&found](const Mark& mark) { return mark.word == found.word; })) {
            distinct.push_back(found);
        }
    }
    // From the innermost.
    std::vector<std::pair<quint64, int>> pages;
    for (const Mark& mark : distinct) {
        const auto page = std::find_if(pages.begin(), pages.end(), [&mark](const auto& counted) {
            return counted.first == mark.page;
        });
        if (page == pages.end()) {
            pages.emplace_back(mark.page, 1);
        } else {
            ++page->second;
        }
    }
    if (!pages.empty() && pages.front().second >= 2) {
        return pages.front().first;
    }
    std::stable_sort(pages.begin(), pages.end(), [](const auto& left, const auto& right) {
        return left.second > right.second;
    });
    const quint64 best = pages.empty() ? 0 : pages[0].first;
    const int bestCount = pages.empty() ? 0 : pages[0].second;
    const int secondCount = pages.size() < 2 ? 0 : pages[1].second;
    return bestCount >= 2 && bestCount > secondCount ? best : 0;
}
