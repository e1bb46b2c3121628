/*
 * Derives RAR volume names from one another as byte strings, in two schemes: part numbering, where
 * the last digit group before the extension counts up, and extension numbering, where ".r00" to
 * ".r99" follow and then the letter moves on. nextVolumeName steps one volume forward, while
 * followsInSet decides from the two names alone whether one lies anywhere after the first, so no
 * chain of names is built. hasPartNumber tells whether a first name can use part numbering at all.
 */
#include "volumenames.h"

#include <algorithm>
#include <cctype>

namespace rar {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Start of the extension (the last "." after the last "/"), or size.
int extensionStart(const QByteArray& name)
{
    const int dot = name.lastIndexOf('.');
    const int slash = name.lastIndexOf('/');
    // A dot only in a directory gives size: "d.x/name" has its dot at 1, before the slash at 3.
    return dot > slash ? dot : name.size();
}

// The last group of digits before the extension: [start, end).
bool partDigits(const QByteArray& name, int* start, int* end)
{
    const int extension = extensionStart(name);
    int last = extension;
    // Walks back over non-digits from the extension; a slash ends the search, so digits in a
    // directory are never used. "x.part07.rar" gives [6, 8), the "07".
    while (last > 0 && !isDigit(name.at(last - 1))) {
        if (name.at(last - 1) == '/') {
            return false;
        }
        --last;
    }
    if (last == 0) {
        return false;
    }
    int first = last;
    while (first > 0 && isDigit(name.at(first - 1))) {
        --first;
    }
    *start = first;
    *end = last;
    return true;
}

QByteArray nextPartName(const QByteArray& name, int start, int end)
{
    QByteArray digits = name.mid(start, end - start);
    // Decimal increment from the right with carry, keeping the width; all nines gain a leading
    // one: "09" to "10", "99" to "100".
    int i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits.at(i) != '9') {
            digits[i] = static_cast<char>(digits.at(i) + 1);
            break;
        }
        digits[i] = '0';
    }
    if (i < 0) {
        digits.prepend('1');
    }
    return name.left(start) + digits + name.mid(end);
}

QByteArray nextExtensionName(const QByteArray& name)
{
    const int dot = extensionStart(name);
    const QByteArray extension = name.mid(dot + 1);
    const bool upper =
        !extension.isEmpty() && std::isupper(static_cast<unsigned char>(extension.at(0)));
    if (extension.size() == 3 && isDigit(extension.at(1)) && isDigit(extension.at(2))) {
        int number = (extension.at(1) - '0') * 10 + (extension.at(2) - '0') + 1;
        char letter = extension.at(0);
        // "r07" steps to "r08"; past 99 the letter moves on and the number restarts: "r99" gives
        // "s00".
        if (number > 99) {
            number = 0;
            letter = static_cast<char>(letter + 1);
        }
        QByteArray next = name.left(dot + 1);
        next += letter;
        next += static_cast<char>('0' + number / 10);
        next += static_cast<char>('0' + number % 10);
        return next;
    }
    // Any other extension, or none, gives ".r00", upper case when the extension starts with an
    // upper-case letter.
    return name.left(dot) + (upper ? QByteArray(".R00") : QByteArray(".r00"));
}

} // namespace

bool hasPartNumber(const QByteArray& name)
{
    int start = 0;
    int end = 0;
    // The digits must end right at the extension: "x.part1.rar" qualifies, "x1.y.rar" does not.
    return partDigits(name, &start, &end) && end == extensionStart(name);
}

QByteArray nextVolumeName(const QByteArray& name, bool partNumbering)
{
    int start = 0;
    int end = 0;
    // Without digits, part numbering falls back to the extension scheme, as followsInSet does too.
    if (partNumbering && partDigits(name, &start, &end)) {
        return nextPartName(name, start, end);
    }
    return nextExtensionName(name);
}

bool followsInSet(const QByteArray& first, const QByteArray& name, bool partNumbering)
{
    int start = 0;
    int end = 0;
    if (partNumbering && partDigits(first, &start, &end)) {
        // The digits count up keeping their width and gain one when they
        // run out ("99" to "100"): a later number is larger at the same
        // width, or wider without a leading zero.
        const int tail = first.size() - end;
        // The candidate's digit width is what is left between the shared prefix and suffix:
        // "x.part09.rar" against "x.part100.rar" gives 13 - 6 - 4 = 3.
        const int width = name.size() - start - tail;
        if (width < end - start || !name.startsWith(first.left(start)) ||
            !name.endsWith(first.mid(end))) {
            return false;
        }
        const QByteArray digits = name.mid(start, width);
        if (!std::all_of(digits.cbegin(), digits.cend(), isDigit)) {
            return false;
        }
        // Same-width digit strings compare bytewise as numbers do; an equal number is not after
        // itself, so "x.part09.rar" does not follow itself.
        return width > end - start ? digits.at(0) != '0' : digits > first.mid(start, width);
    }
    // ".rar" (or any extension but a numbered one) is followed by ".r00";
    // the number runs to 99 and then moves the letter on.
    const int dot = extensionStart(first);
    const QByteArray extension = first.mid(dot + 1);
    const bool numbered =
        extension.size() == 3 && isDigit(extension.at(1)) && isDigit(extension.at(2));
    const QByteArray stem = first.left(dot) + '.';
    // The candidate must be the stem plus three characters whose last two are digits.
    if (name.size() != stem.size() + 3 || !name.startsWith(stem) ||
        !isDigit(name.at(stem.size() + 1)) || !isDigit(name.at(stem.size() + 2))) {
        return false;
    }
    const bool upper =
        !extension.isEmpty() && std::isupper(static_cast<unsigned char>(extension.at(0)));
    const auto letter = static_cast<unsigned char>(name.at(stem.size()));
    // A numbered first keeps its own letter as the baseline; otherwise any number under 'r' or 'R'
    // follows. "x.rar" is followed by "x.s03"; "x.r05" is not followed by "x.r04".
    const auto firstLetter = static_cast<unsigned char>(numbered ? extension.at(0)
                                                        : upper  ? 'R'
                                                                 : 'r');
    const QByteArray number = name.right(2);
    return letter > firstLetter ||
           (letter == firstLetter && (!numbered || number > extension.right(2)));
}

} // namespace rar
