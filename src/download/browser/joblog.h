#pragma once

#include <QString>
#include <QtGlobal>

#include "utilities/credentials.h"

// The log of one link's job. Every line a page can make the program write
// passes here: its own log calls, and the lines about its requests, headers,
// scripts, dialogs, countdowns and the decoding of its answers. They are
// held within a number of lines and of characters as the log writes them;
// past either, one more line says the rest is left out. The account the
// job's pages may read never shows in them.
class JobLog
{
public:
    static const int kMaxLines = 500;
    static const qint64 kMaxCharacters = 1024 * 1024;

    // Whether the line was written.
    bool write(const QString& line);
    // A new job: the budget is whole again.
    void reset();
    // The account whose login and password the lines leave out from now on.
    void hide(const utilities::Credentials& account);

private:
    QString withoutAccount(const QString& text) const;

    int m_lines = 0;
    qint64 m_characters = 0;
    bool m_spent = false;
    QString m_login;
    QString m_password;
};
