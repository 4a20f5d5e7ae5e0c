/*
 * Keeps the history database connection in an INI settings file and opens the database with it,
 * asking for a password when the server needs one. The file holds the connection's display string.
 * Passwords are kept in a process-wide table keyed by that string. The table is filled when a
 * setting with a password is stored or an open succeeds with one, and emptied by
 * forgetPasswords().
 */
#include "historyaccess.h"

#include "historydatabase.h"

#include <QHash>
#include <QInputDialog>
#include <QLineEdit>
#include <QObject>
#include <QSettings>

const char* const HistoryAccess::kSettingKey = "history/database";

namespace {

// Keyed by the connection as shown (no password in it).
QHash<QString, QString>& passwords()
{
    static QHash<QString, QString> kept;
    return kept;
}

} // namespace

HistoryAccess::HistoryAccess(const QString& settingsFile) : m_settingsFile(settingsFile) {}

QString HistoryAccess::setting() const
{
    // With no settings file there is no stored setting, and connection() falls back to the
    // embedded default.
    if (m_settingsFile.isEmpty())
        return QString();
    return QSettings(m_settingsFile, QSettings::IniFormat).value(QLatin1String(kSettingKey)).toString();
}

bool HistoryAccess::setSetting(const QString& url, QString* error)
{
    const QString text = url.trimmed();
    HistoryConnection c;
    // An empty text clears the setting; any other text must parse, or the error is returned and
    // nothing is stored.
    if (!text.isEmpty() && !HistoryConnection::parse(text, &c, error))
        return false;
    if (!c.password.isEmpty())
        passwords().insert(c.toDisplayString(), c.password);
    if (m_settingsFile.isEmpty())
        return true;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    if (text.isEmpty())
        settings.remove(QLatin1String(kSettingKey));
    else
        settings.setValue(QLatin1String(kSettingKey), c.toDisplayString());
    return true;
}

HistoryConnection HistoryAccess::connection() const
{
    const QString text = setting();
    HistoryConnection c;
    // A setting that cannot be read any more is shown as the error of the open.
    if (text.isEmpty() || !HistoryConnection::parse(text, &c, nullptr))
        c = HistoryConnection::embeddedDefault();
    // A connection whose setting holds no password takes one from the table, if it was set or
    // opened with one before in this process.
    if (c.password.isEmpty())
        c.password = passwords().value(c.toDisplayString());
    return c;
}

bool HistoryAccess::open(HistoryDatabase* db, QWidget* parent, QString* message) const
{
    message->clear();
    const QString text = setting();
    HistoryConnection c;
    QString error;
    // Unlike connection(), this reports a setting that does not parse instead of falling back to
    // the default.
    if (!text.isEmpty() && !HistoryConnection::parse(text, &c, &error)) {
        *message = QObject::tr("The history database setting cannot be read: %1").arg(error);
        return false;
    }
    c = connection();
    // A missing or refused password asks again and retries with what was typed; any other failure
    // ends the loop with the database's message.
    for (;;) {
        if (db->open(c)) {
            if (!c.password.isEmpty())
                passwords().insert(c.toDisplayString(), c.password);
            return true;
        }
        const HistoryError::Kind kind = db->lastError().kind;
        if (kind != HistoryError::Kind::PasswordNeeded && kind != HistoryError::Kind::WrongPassword) {
            *message = db->lastError().message;
            return false;
        }
        const QString prompt = kind == HistoryError::Kind::WrongPassword
                                   ? QObject::tr("The server refused the password. Password of \"%1\" at %2:")
                                   : QObject::tr("Password of \"%1\" at %2:");
        bool ok = false;
        const QString typed = QInputDialog::getText(parent, QObject::tr("History database"),
                                                    prompt.arg(c.user, c.toDisplayString()),
                                                    QLineEdit::Password, QString(), &ok);
        // Any kept password is dropped whether or not the user answers, so a refused one is not
        // offered again.
        passwords().remove(c.toDisplayString());
        if (!ok) {
            // Declining the first question needs no answer; a refused password is told.
            if (kind == HistoryError::Kind::WrongPassword)
                *message = db->lastError().message;
            return false;
        }
        c.password = typed;
    }
}

void HistoryAccess::forgetPasswords()
{
    passwords().clear();
}
