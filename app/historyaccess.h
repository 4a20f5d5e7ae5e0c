#pragma once

#include "historyconnection.h"

#include <QString>

class HistoryDatabase;
class QWidget;

// Where the windows find the history: the setting in view.ini (a URL without its password, or
// nothing for the embedded default) and, when the server asks for one, a password typed at
// connect and kept in memory only, for the rest of this run.
class HistoryAccess
{
public:
    static const char* const kSettingKey;

    explicit HistoryAccess(const QString& settingsFile);

    // The URL kept, empty for the embedded default.
    QString setting() const;
    // Checks and keeps url (empty: the embedded default). A password in it is kept in memory
    // only. False with the reason when it cannot be read.
    bool setSetting(const QString& url, QString* error);
    // The connection the setting names, with the password typed earlier in this run.
    HistoryConnection connection() const;

    // Opens db, asking for the password while the server wants one and the user gives it.
    // False with the sentence to show, empty when the user declined to give a password.
    bool open(HistoryDatabase* db, QWidget* parent, QString* message) const;

    // The passwords typed so far are forgotten (tests).
    static void forgetPasswords();

private:
    QString m_settingsFile;
};
